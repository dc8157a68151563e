// The statement as a list of blocks, and its three renderings. Paragraphs mark code with backticks,
// as Markdown does; the other forms turn them into their own.
#include "statement.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "common.h"

namespace {

enum class Kind { heading, paragraph, code };

struct Block {
    Kind kind;
    std::string text;
};

const char example_game[] =
    "$ ./player\n"
    "Enter x dimension:\n"
    "10\n"
    "Enter y dimension:\n"
    "7\n"
    "dimension_x() = 10\n"
    "dimension_y() = 7\n"
    "cut(vertical, 5)\n"
    "dimension_x() = 4\n"
    "dimension_y() = 7\n"
    "cut(horizontal, 3)\n"
    "dimension_x() = 2\n"
    "dimension_y() = 4\n"
    "cut(horizontal, 2)\n"
    "dimension_x() = 2\n"
    "dimension_y() = 1\n"
    "cut(vertical, 1)\n"
    "You have won!\n";

std::vector<Block> blocks(const StatementFacts &facts)
{
    return {
        {Kind::paragraph,
         "A rectangle of x by y squares lies on the table. Two players take turns to cut it: a cut goes "
         "across one dimension, along a grid line strictly inside it, and the larger of the two pieces "
         "stays (either one when they are equal) while the other is thrown away. The player who leaves a "
         "1 by 1 rectangle wins. Your program moves first; the judge plays the other side."},
        {Kind::heading, "Interaction"},
        {Kind::paragraph,
         "Your program reads no input and writes no output. It includes `barsplit.h` and calls three "
         "functions:"},
        {Kind::code,
         "int dimension_x(void);                          /* the current x dimension */\n"
         "int dimension_y(void);                          /* the current y dimension */\n"
         "void cut(__direction direction, int position);  /* your move */\n"},
        {Kind::paragraph,
         "`cut(vertical, p)` cuts across x: x becomes the larger of p and x - p. `cut(horizontal, p)` "
         "does the same to y. A cut is legal when p is above 0 and below that dimension. When `cut` "
         "returns, the judge has made its own cut: call `dimension_x()` and `dimension_y()` again for the "
         "new rectangle. A cut that ends the game (your win, your loss or an illegal move) does not "
         "return: your program ends there. Standard input holds nothing for your program, and its "
         "standard output is not read."},
        {Kind::heading, "Limits"},
        {Kind::paragraph, "At the start, x and y are from 1 to " + std::to_string(facts.largest_dimension) +
                              ", and the first player can force a win. Time limit: " + plain(facts.time_limit) +
                              (facts.time_limit == 1 ? " second" : " seconds") +
                              ". Memory limit: " + std::to_string(facts.memory_limit) + " MiB."},
        {Kind::heading, "Trying it at home"},
        {Kind::paragraph,
         "The attachments hold the header, the practice library (`test_barsplit.c` for C, "
         "`test_barsplit.cpp` for C++), whose opponent cuts at random, and an example player, "
         "`halving_player.c`. Build a player with the practice library and play it at a terminal:"},
        {Kind::code, "cc -O2 halving_player.c test_barsplit.c -o player\n"
                     "c++ -O2 player.cpp test_barsplit.cpp -o player\n"},
        {Kind::paragraph, "The first call asks for the two dimensions. A game may go like this:"},
        {Kind::code, example_game},
        {Kind::heading, "Submitting"},
        {Kind::paragraph, facts.submitting},
    };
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

std::string same(const std::string &text)
{
    return text;
}

// TEXT broken into lines of at most WIDTH characters at spaces.
std::vector<std::string> wrapped(const std::string &text, size_t width)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The statement as plain lines of fixed-width text, for the PDF.
std::vector<std::string> text_lines(const StatementFacts &facts)
{
    const size_t width = 78;
    std::vector<std::string> lines{facts.title, std::string(facts.title.size(), '='), ""};
    for (const Block &block : blocks(facts)) {
        std::vector<std::string> more;
        if (block.kind == Kind::heading)
            more = {block.text, std::string(block.text.size(), '-')};
        else if (block.kind == Kind::paragraph)
            more = wrapped(spans(block.text, same, same), width);
        else
            for (const std::string &line : lines_of(block.text))
                more.push_back("    " + line);
        lines.insert(lines.end(), more.begin(), more.end());
        lines.push_back("");
    }
    return lines;
}

std::string pdf_string(const std::string &text)
{
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

}  // namespace

std::string statement_markdown(const StatementFacts &facts)
{
    std::string out = "# " + facts.title + "\n";
    for (const Block &block : blocks(facts)) {
        if (block.kind == Kind::heading)
            out += "\n## " + block.text + "\n";
        else if (block.kind == Kind::paragraph)
            out += "\n" + block.text + "\n";
        else
            out += "\n```\n" + block.text + "```\n";
    }
    return out;
}

std::string statement_latex(const StatementFacts &facts)
{
    std::string out = "\\problemname{" + latex_escaped(facts.title) + "}\n";
    auto code = [](const std::string &text) { return "\\texttt{" + latex_escaped(text) + "}"; };
    for (const Block &block : blocks(facts)) {
        if (block.kind == Kind::heading)
            out += "\n\\section*{" + latex_escaped(block.text) + "}\n";
        else if (block.kind == Kind::paragraph)
            out += "\n" + spans(block.text, latex_escaped, code) + "\n";
        else
            out += "\n\\begin{verbatim}\n" + block.text + "\\end{verbatim}\n";
    }
    return out;
}

// A PDF of the plain text in Courier, 54 lines to a US Letter page: a file of numbered objects and
// a table of their byte offsets, which is all a reader needs.
std::string statement_pdf(const StatementFacts &facts)
{
    const size_t lines_per_page = 54;
    std::vector<std::string> lines = text_lines(facts);
    size_t pages = (lines.size() + lines_per_page - 1) / lines_per_page;

    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content stream for each page.
    std::vector<std::string> objects(3 + 2 * pages);
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string kids;
    for (size_t page = 0; page < pages; page++)
        kids += std::to_string(4 + 2 * page) + " 0 R ";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    for (size_t page = 0; page < pages; page++) {
        std::string stream = "BT /F1 10 Tf 12 TL 72 720 Td\n";
        for (size_t i = page * lines_per_page; i < lines.size() && i < (page + 1) * lines_per_page; i++)
            stream += pdf_string(lines[i]) + " Tj T*\n";
        stream += "ET";
        objects[3 + 2 * page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                                "/F1 3 0 R >> >> /Contents " +
                                std::to_string(5 + 2 * page) + " 0 R >>";
        objects[4 + 2 * page] =
            "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    }

    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}
