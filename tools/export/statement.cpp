// The statement read from its Markdown into blocks, and its three renderings. Paragraphs and items
// mark code with backticks, as Markdown does; the other forms turn them into their own.
#include "export/statement.h"

#include <sstream>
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

struct Block {
    Kind kind;
    std::string text;  // a code block's lines each end with a newline
};

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The blocks of SOURCE, in order.
std::vector<Block> blocks_of(const std::string &source)
{
    std::vector<Block> blocks;
    std::istringstream in(source);
    bool in_code = false;
    bool joining = false;  // the last block is a paragraph or item that the next plain line goes on
    for (std::string line; std::getline(in, line);) {
        if (in_code) {
            if (line == "```")
                in_code = false;
            else
                blocks.back().text += line + "\n";
            continue;
        }
        if (starts_with(line, "<!--"))
            continue;
        bool was_joining = joining;
        joining = false;
        if (line == "```") {
            blocks.push_back({Kind::code, ""});
            in_code = true;
        } else if (starts_with(line, "### ")) {
            blocks.push_back({Kind::subheading, line.substr(4)});
        } else if (starts_with(line, "## ")) {
            blocks.push_back({Kind::heading, line.substr(3)});
        } else if (starts_with(line, "# ")) {
            blocks.push_back({Kind::title, line.substr(2)});
        } else if (starts_with(line, "- ")) {
            blocks.push_back({Kind::item, line.substr(2)});
            joining = true;
        } else if (!line.empty()) {
            if (was_joining)
                blocks.back().text += " " + line;
            else
                blocks.push_back({Kind::paragraph, line});
            joining = true;
        }
    }
    return blocks;
}

// TEXT with each `code` span rendered by CODE and the rest by PLAIN.
template <typename Plain, typename Code>
std::string spans(const std::string &text, Plain plain_text, Code code)
{
    std::string out;
    bool in_code = false;
    std::string piece;
    for (char c : text) {
        if (c == '`') {
            out += in_code ? code(piece) : plain_text(piece);
            piece.clear();
            in_code = !in_code;
        } else {
            piece += c;
        }
    }
    return out + plain_text(piece);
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

std::string latex_inline(const std::string &text)
{
    return spans(text, latex_escaped, [](const std::string &code) { return "\\texttt{" + latex_escaped(code) + "}"; });
}

}  // namespace

std::string statement_markdown(const std::string &source)
{
    std::string out;
    Kind previous = Kind::title;
    for (const Block &block : blocks_of(source)) {
        // A blank line between blocks, but none between the items of one list.
        if (!out.empty() && !(block.kind == Kind::item && previous == Kind::item))
            out += "\n";
        previous = block.kind;
        switch (block.kind) {
        case Kind::title: out += "# " + block.text + "\n"; break;
        case Kind::heading: out += "## " + block.text + "\n"; break;
        case Kind::subheading: out += "### " + block.text + "\n"; break;
        case Kind::paragraph: out += block.text + "\n"; break;
        case Kind::item: out += "- " + block.text + "\n"; break;
        case Kind::code: out += "```\n" + block.text + "```\n"; break;
        }
    }
    return out;
}

std::string statement_latex(const std::string &source)
{
    std::string out;
    bool in_list = false;
    for (const Block &block : blocks_of(source)) {
        if (in_list && block.kind != Kind::item) {
            out += "\\end{itemize}\n";
            in_list = false;
        }
        switch (block.kind) {
        case Kind::title:
            // Kattis's tools read the title from \problemname as it is written, and would take an
            // escaped one for LaTeX: the comment gives them the plain text.
            if (latex_escaped(block.text) != block.text)
                out += "%% plainproblemname: " + block.text + "\n";
            out += "\\problemname{" + latex_escaped(block.text) + "}\n";
            break;
        case Kind::heading: out += "\n\\section*{" + latex_escaped(block.text) + "}\n"; break;
        case Kind::subheading: out += "\n\\subsection*{" + latex_escaped(block.text) + "}\n"; break;
        case Kind::paragraph: out += "\n" + latex_inline(block.text) + "\n"; break;
        case Kind::item:
            if (!in_list)
                out += "\n\\begin{itemize}\n";
            in_list = true;
            out += "\\item " + latex_inline(block.text) + "\n";
            break;
        case Kind::code: out += "\n\\begin{verbatim}\n" + block.text + "\\end{verbatim}\n"; break;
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
std::string inline_markup(const std::string &text)
{
    return spans(text, escaped, [](const std::string &code) {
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
        return heading || (block.kind == Kind::paragraph && !block.text.empty() && block.text.back() == ':');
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
            pango_layout_set_markup(layout, inline_markup(block.text).c_str(), -1);
        } else {
            std::string text = block.text;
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
            Block bullet{Kind::item, "\u2022"};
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
    std::vector<Block> blocks = blocks_of(source);
    double width = letter ? letter_width : a4_width, height = letter ? letter_height : a4_height;
    std::string pdf;
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(append_to_string, &pdf, width, height);
    if (!blocks.empty() && blocks.front().kind == Kind::title)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, blocks.front().text.c_str());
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
