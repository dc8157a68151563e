// The statement parsed from its Markdown by cmark and walked into blocks, and its three renderings:
// Markdown as cmark writes it back, LaTeX and the PDF from each block's text and code spans.
#include "export/statement.h"

#include <cmark.h>

#include <cstdlib>
#include <vector>

#if BARSPLIT_STATEMENT_PDF
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#ifdef __SANITIZE_ADDRESS__
// Fontconfig keeps its font lists for the process's life in blocks that it no longer points to, and
// freeing them early (FcFini) races with Pango's own use: the sanitizer build's leak checker is told
// that those are fontconfig's, not this tool's.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
#endif

namespace {

enum class Kind { title, heading, subheading, paragraph, item, code };

// A stretch of a block's text, in code type or not.
struct Span {
    bool code;
    std::string text;
};

struct Block {
    Kind kind;
    cmark_node *node;         // the block in cmark's tree, which holds it as Markdown
    std::vector<Span> spans;  // a code block's one span holds its lines, each ending with a newline
};

// The statement's tree as cmark parses it, freed with it.
class Document {
public:
    explicit Document(const std::string &source)
        : root_(cmark_parse_document(source.data(), source.size(), CMARK_OPT_DEFAULT))
    {
    }
    ~Document() { cmark_node_free(root_); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    cmark_node *root() const { return root_; }

private:
    cmark_node *root_;
};

void add_span(std::vector<Span> &spans, bool code, const char *text)
{
    if (!code && !spans.empty() && !spans.back().code)
        spans.back().text += text;
    else
        spans.push_back({code, text});
}

// The text of NODE's inlines: code spans apart, the rest (emphasis and links included) as plain text,
// and a line break as a space, since the renderings wrap lines themselves.
std::vector<Span> spans_of(cmark_node *node)
{
    std::vector<Span> spans;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *inline_node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER)
            continue;
        switch (cmark_node_get_type(inline_node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE: add_span(spans, false, cmark_node_get_literal(inline_node)); break;
        case CMARK_NODE_CODE: add_span(spans, true, cmark_node_get_literal(inline_node)); break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: add_span(spans, false, " "); break;
        default: break;
        }
    }
    cmark_iter_free(iter);
    return spans;
}

std::string plain_text(const std::vector<Span> &spans)
{
    std::string text;
    for (const Span &span : spans)
        text += span.text;
    return text;
}

Kind heading_kind(cmark_node *heading)
{
    int level = cmark_node_get_heading_level(heading);
    return level == 1 ? Kind::title : level == 2 ? Kind::heading : Kind::subheading;
}

// The blocks from FIRST and the siblings after it, in order, with each list item's paragraph an item
// block and what else the item holds the blocks after it. HTML blocks (the template's <!-- notes -->)
// and thematic breaks are left out.
void add_blocks(cmark_node *first, std::vector<Block> &blocks)
{
    for (cmark_node *node = first; node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING: blocks.push_back({heading_kind(node), node, spans_of(node)}); break;
        case CMARK_NODE_PARAGRAPH: blocks.push_back({Kind::paragraph, node, spans_of(node)}); break;
        case CMARK_NODE_CODE_BLOCK: blocks.push_back({Kind::code, node, {{true, cmark_node_get_literal(node)}}}); break;
        case CMARK_NODE_ITEM: {
            cmark_node *content = cmark_node_first_child(node);
            if (content && cmark_node_get_type(content) == CMARK_NODE_PARAGRAPH) {
                blocks.push_back({Kind::item, content, spans_of(content)});
                content = cmark_node_next(content);
            }
            add_blocks(content, blocks);
            break;
        }
        case CMARK_NODE_LIST:
        case CMARK_NODE_BLOCK_QUOTE: add_blocks(cmark_node_first_child(node), blocks); break;
        default: break;
        }
    }
}

std::vector<Block> blocks_of(const Document &document)
{
    std::vector<Block> blocks;
    add_blocks(cmark_node_first_child(document.root()), blocks);
    return blocks;
}

// A heading or paragraph in Markdown as cmark writes it, escapes and all, on one line.
std::string markdown_of(cmark_node *node)
{
    char *text = cmark_render_commonmark(node, CMARK_OPT_NOBREAKS, 0);
    std::string markdown = text;
    free(text);
    return markdown;
}

// SPANS with each code span rendered by CODE and the rest by PLAIN.
template <typename Plain, typename Code>
std::string rendered(const std::vector<Span> &spans, Plain plain, Code code)
{
    std::string out;
    for (const Span &span : spans)
        out += span.code ? code(span.text) : plain(span.text);
    return out;
}

std::string latex_escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\textbackslash{}"; break;
        case '~': out += "\\textasciitilde{}"; break;
        case '^': out += "\\textasciicircum{}"; break;
        case '<': out += "\\textless{}"; break;
        case '>': out += "\\textgreater{}"; break;
        case '#': case '$': case '%': case '&': case '_': case '{': case '}':
            out += '\\';
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

std::string latex_inline(const std::vector<Span> &spans)
{
    return rendered(spans, latex_escaped, [](const std::string &code) { return "\\texttt{" + latex_escaped(code) + "}"; });
}

}  // namespace

std::string statement_markdown(const std::string &source)
{
    std::string out;
    Kind previous = Kind::title;
    Document document(source);
    for (const Block &block : blocks_of(document)) {
        // A blank line between blocks, but none between the items of one list.
        if (!out.empty() && !(block.kind == Kind::item && previous == Kind::item))
            out += "\n";
        previous = block.kind;
        if (block.kind == Kind::item)
            out += "- " + markdown_of(block.node);
        else if (block.kind == Kind::code)
            out += "```\n" + block.spans.front().text + "```\n";
        else
            out += markdown_of(block.node);
    }
    return out;
}

// Written here rather than by cmark's LaTeX renderer, which numbers the sections, knows no
// \problemname, and writes quotes as \textquotedbl{} and \textquotesingle{}, which pdflatex's
// default font encoding (OT1) lacks.
std::string statement_latex(const std::string &source)
{
    std::string out;
    bool in_list = false;
    Document document(source);
    for (const Block &block : blocks_of(document)) {
        if (in_list && block.kind != Kind::item) {
            out += "\\end{itemize}\n";
            in_list = false;
        }
        switch (block.kind) {
        case Kind::title: {
            // Kattis's tools read the title from \problemname as it is written, and would take an
            // escaped one for LaTeX: the comment gives them the plain text.
            std::string title = plain_text(block.spans);
            if (latex_escaped(title) != title)
                out += "%% plainproblemname: " + title + "\n";
            out += "\\problemname{" + latex_escaped(title) + "}\n";
            break;
        }
        case Kind::heading: out += "\n\\section*{" + latex_inline(block.spans) + "}\n"; break;
        case Kind::subheading: out += "\n\\subsection*{" + latex_inline(block.spans) + "}\n"; break;
        case Kind::paragraph: out += "\n" + latex_inline(block.spans) + "\n"; break;
        case Kind::item:
            if (!in_list)
                out += "\n\\begin{itemize}\n";
            in_list = true;
            out += "\\item " + latex_inline(block.spans) + "\n";
            break;
        case Kind::code: out += "\n\\begin{verbatim}\n" + block.spans.front().text + "\\end{verbatim}\n"; break;
        }
    }
    if (in_list)
        out += "\\end{itemize}\n";
    return out;
}

#if BARSPLIT_STATEMENT_PDF

namespace {

// Sizes in points.
const double a4_width = 595.276, a4_height = 841.89;
const double letter_width = 612, letter_height = 792;
const double margin = 64;
const double bullet_indent = 14;
const double code_padding = 6;

struct Style {
    const char *font;  // a Pango font description
    double space_before;
    double space_after;
};

Style style_of(Kind kind)
{
    switch (kind) {
    case Kind::title: return {"DejaVu Sans Bold 20", 0, 14};
    case Kind::heading: return {"DejaVu Sans Bold 14", 12, 6};
    case Kind::subheading: return {"DejaVu Sans Bold 11.5", 8, 4};
    case Kind::paragraph: return {"DejaVu Sans 10.5", 0, 7};
    case Kind::item: return {"DejaVu Sans 10.5", 0, 4};
    case Kind::code: return {"DejaVu Sans Mono 9", 2, 9};
    }
    return {"DejaVu Sans 10.5", 0, 0};
}

std::string escaped(const std::string &text)
{
    gchar *escaped_text = g_markup_escape_text(text.c_str(), -1);
    std::string out = escaped_text;
    g_free(escaped_text);
    return out;
}

// Pango markup of a paragraph or item: its code spans in the monospaced face.
std::string inline_markup(const std::vector<Span> &spans)
{
    return rendered(spans, escaped, [](const std::string &code) {
        return "<span font_family=\"DejaVu Sans Mono\" size=\"94%\">" + escaped(code) + "</span>";
    });
}

cairo_status_t append_to_string(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Lays the blocks out down the pages, starting a new page where a block would not fit, and keeping
// a heading on the page of what follows it.
class Pages {
public:
    Pages(cairo_t *cr, double width, double height) : cr_(cr), width_(width), height_(height), y_(margin) {}

    void lay_out(const std::vector<Block> &blocks)
    {
        for (size_t i = 0; i < blocks.size(); i++) {
            const Block &block = blocks[i];
            double needed = height_of(block);
            for (size_t next = i; next + 1 < blocks.size() && keeps_with_next(blocks[next]); next++)
                needed += height_of(blocks[next + 1]);
            if (y_ > margin && y_ + style_of(block.kind).space_before + needed > height_ - margin) {
                cairo_show_page(cr_);
                y_ = margin;
            } else if (y_ > margin) {
                y_ += style_of(block.kind).space_before;
            }
            draw(block);
        }
    }

private:
    // A heading, or a paragraph that ends with a colon, goes on the page of the block after it.
    static bool keeps_with_next(const Block &block)
    {
        bool heading = block.kind == Kind::title || block.kind == Kind::heading || block.kind == Kind::subheading;
        if (heading || block.kind != Kind::paragraph)
            return heading;
        std::string text = plain_text(block.spans);
        return !text.empty() && text.back() == ':';
    }

    double text_width(Kind kind) const
    {
        double width = width_ - 2 * margin;
        if (kind == Kind::item)
            width -= bullet_indent;
        if (kind == Kind::code)
            width -= 2 * code_padding;
        return width;
    }

    PangoLayout *layout_of(const Block &block) const
    {
        PangoLayout *layout = pango_cairo_create_layout(cr_);
        // Font sizes in points of the page: cairo's PDF units are points, and Pango's default 96 dpi
        // would draw every font a third larger.
        pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
        pango_layout_context_changed(layout);
        PangoFontDescription *font = pango_font_description_from_string(style_of(block.kind).font);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, int(text_width(block.kind) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        if (block.kind == Kind::paragraph || block.kind == Kind::item) {
            pango_layout_set_markup(layout, inline_markup(block.spans).c_str(), -1);
        } else {
            std::string text = plain_text(block.spans);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            pango_layout_set_text(layout, text.c_str(), -1);
        }
        return layout;
    }

    double height_of(const Block &block) const
    {
        PangoLayout *layout = layout_of(block);
        int width = 0, height = 0;
        pango_layout_get_size(layout, &width, &height);
        g_object_unref(layout);
        double padding = block.kind == Kind::code ? 2 * code_padding : 0;
        return double(height) / PANGO_SCALE + padding + style_of(block.kind).space_after;
    }

    void draw(const Block &block)
    {
        PangoLayout *layout = layout_of(block);
        int width = 0, height = 0;
        pango_layout_get_size(layout, &width, &height);
        double text_height = double(height) / PANGO_SCALE;
        double x = margin;
        if (block.kind == Kind::code) {
            cairo_set_source_rgb(cr_, 0.94, 0.94, 0.94);
            cairo_rectangle(cr_, margin, y_, width_ - 2 * margin, text_height + 2 * code_padding);
            cairo_fill(cr_);
            x += code_padding;
            y_ += code_padding;
        }
        if (block.kind == Kind::item) {
            Block bullet{Kind::item, nullptr, {{false, "\u2022"}}};
            PangoLayout *mark = layout_of(bullet);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            cairo_move_to(cr_, x + 3, y_);
            pango_cairo_show_layout(cr_, mark);
            g_object_unref(mark);
            x += bullet_indent;
        }
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_move_to(cr_, x, y_);
        pango_cairo_show_layout(cr_, layout);
        g_object_unref(layout);
        y_ += text_height + (block.kind == Kind::code ? code_padding : 0) + style_of(block.kind).space_after;
    }

    cairo_t *cr_;
    double width_;
    double height_;
    double y_;
};

}  // namespace

std::string statement_pdf(const std::string &source, bool letter, std::string &why)
{
    Document document(source);
    std::vector<Block> blocks = blocks_of(document);
    double width = letter ? letter_width : a4_width, height = letter ? letter_height : a4_height;
    std::string pdf;
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(append_to_string, &pdf, width, height);
    if (!blocks.empty() && blocks.front().kind == Kind::title)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, plain_text(blocks.front().spans).c_str());
    cairo_t *cr = cairo_create(surface);
    Pages(cr, width, height).lay_out(blocks);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        why = std::string("cairo could not write it: ") + cairo_status_to_string(status);
        return "";
    }
    return pdf;
}

#else

std::string statement_pdf(const std::string &, bool, std::string &why)
{
    why = "this kit was built with BARSPLIT_STATEMENT_PDF off, without pango and cairo";
    return "";
}

#endif
