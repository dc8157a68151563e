// The task's statement: the same facts in Markdown, in LaTeX and in the PDF, the PDF laid out on the
// paper asked for, and the call log's cap and the example game as the judge keeps to them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "contestant.h"
#include "export_task.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

// The facts a contestant needs, as each form says them: none holds a code span, so each reads the
// same in Markdown, LaTeX and the PDF's text.
const std::vector<std::string> statement_facts = {
    "Bar Split",
    "The player who leaves a 1 by 1 rectangle wins. Your program moves first; the judge plays the other side.",
    "The judge plays perfectly: whenever the rectangle you leave it lets it force a win, it wins.",
    "The judge always plays the same way:",
    "The judge logs your first 100,000 calls (of the three functions together); later calls are not logged, but "
    "they work the same.",
    "A game has at most x + y - 2 cuts in all, since every cut takes at least 1 from a dimension. On these tests, the "
    "longest game of the model solution takes 115 cuts.",
    "At the start, x and y are from 1 to 1073741823.",
    "Time limit: 1 second. Memory limit: 256 MiB.",
    "A game from 10 by 7 that your program wins",
    "judge: cuts x at 5 5 by 7",
    "int dimension_x(void);",
    "void cut(__direction direction, int position);",
    "from barsplit import dimension_x, dimension_y, cut, vertical, horizontal",
    "cut(direction, position) # your move",
    "void Barsplit.cut(int direction, int position) // your move",
    "Your file is the main program: the judge runs it from its first line.",
};

TEST(Statement, SaysTheSameInMarkdownLatexAndPdf)
{
    std::string markdown = one_line(read_file(exported("cms") + "/att/statement.md"));
    std::string latex = one_line(read_file(exported("kattis") + "/problem_statement/problem.en.tex"));
    EXPECT_EQ(markdown.rfind("# Bar Split A rectangle", 0), 0u) << markdown.substr(0, 80);
    EXPECT_EQ(latex.rfind("\\problemname{Bar Split} A rectangle", 0), 0u) << latex.substr(0, 80);
    for (const char *heading : {"The judge", "Interface", "Limits", "Example", "Trying it at home", "Submitting"}) {
        EXPECT_NE(markdown.find(std::string(" ## ") + heading + " "), std::string::npos) << heading;
        EXPECT_NE(latex.find(std::string(" \\section*{") + heading + "} "), std::string::npos) << heading;
    }
    for (const char *language : {"C and C++", "Python 3", "Java"}) {
        EXPECT_NE(markdown.find(std::string(" ### ") + language + " "), std::string::npos) << language;
        EXPECT_NE(latex.find(std::string(" \\subsection*{") + language + "} "), std::string::npos) << language;
    }
    // The note for whoever adds another language's interface stays in the template.
    EXPECT_EQ(markdown.find("<!--"), std::string::npos);
    EXPECT_EQ(latex.find("<!--"), std::string::npos);
    for (const std::string &fact : statement_facts) {
        EXPECT_NE(markdown.find(fact), std::string::npos) << fact;
        EXPECT_NE(latex.find(fact), std::string::npos) << fact;
    }
    EXPECT_NE(markdown.find("Submit one file, `barsplit.c` or `barsplit.cpp`, holding your `main`; `barsplit.py`; or "
                            "`barsplit.java`, whose class `barsplit` holds your `main`."),
              std::string::npos);
    EXPECT_NE(latex.find("Submit your source file, holding your \\texttt{main} (in Python, your program)."),
              std::string::npos);
    // CMS's statement says what a user test takes and gives; Kattis has no user tests.
    EXPECT_NE(markdown.find("A user test plays your program against the judge from a start of your own: its input "
                            "is the start, x and y, two numbers on one line such as `10 7`"),
              std::string::npos);
    EXPECT_EQ(latex.find("user test"), std::string::npos);
    std::string why = pdf_unchecked();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string pdf = exported("cms") + "/statement/statement.pdf";
    ProcessResult text = shell("pdftotext -layout '" + pdf + "' -");
    ASSERT_EQ(text.exit_status, 0) << text.err;
    std::string words = one_line(text.out);
    for (const std::string &fact : statement_facts)
        EXPECT_NE(words.find(fact), std::string::npos) << fact << "\nin: " << words;
    EXPECT_NE(words.find("Submit one file, barsplit.c or barsplit.cpp"), std::string::npos);
    EXPECT_NE(words.find("opponent: cut(horizontal, 5) -> 3 by 5"), std::string::npos) << words;
    // No Markdown is left for the reader to decode.
    for (const char *markup : {"`", "## ", "```"})
        EXPECT_EQ(words.find(markup), std::string::npos) << markup;
}

// Laid out by a text-layout library in a proportional face, with bold headings and monospaced code,
// on A4 unless letter is asked for, on pages that each hold something.
TEST(Statement, PdfIsSetOnTheAskedPaper)
{
    if (!TEST_STATEMENT_PDF) {
        // A kit that cannot lay out a PDF says that CMS still needs one.
        std::string dir = fresh_dir("no-pdf");
        ProcessResult result = export_task({"--format", "cms", dir});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_NE(result.err.find("statement/statement.pdf is not written: this kit was built with "
                                  "BARSPLIT_STATEMENT_PDF off"),
                  std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir + "/statement/statement.pdf"));
    }
    std::string why = pdf_unchecked();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string letter = fresh_dir("letter") + "/barsplit";
    ProcessResult exported_letter = export_task({"--format", "cms", "--paper", "letter", letter});
    ASSERT_EQ(exported_letter.exit_status, 0) << exported_letter.err;
    struct Case {
        std::string pdf;
        const char *size;
    };
    for (const Case &c : {Case{exported("cms") + "/statement/statement.pdf", "595.276 x 841.89 pts (A4)"},
                          Case{exported("cms-batch") + "/statement/statement.pdf", "595.276 x 841.89 pts (A4)"},
                          Case{letter + "/statement/statement.pdf", "612 x 792 pts (letter)"}}) {
        SCOPED_TRACE(c.pdf);
        EXPECT_EQ(pdf_info(c.pdf, "Page size"), c.size);
        EXPECT_EQ(pdf_info(c.pdf, "Title"), "Bar Split");
        int pages = std::stoi(pdf_info(c.pdf, "Pages"));
        EXPECT_GE(pages, 1);
        EXPECT_LE(pages, 3);
        std::string fonts = shell("pdffonts '" + c.pdf + "'").out;
        for (const char *face : {"DejaVuSans ", "DejaVuSans-Bold ", "DejaVuSansMono "})
            EXPECT_NE(fonts.find(face), std::string::npos) << face << " in\n" << fonts;
        EXPECT_EQ(fonts.find("Courier"), std::string::npos) << fonts;
        // Every page rendered, and none blank: a page in gray, as plain bytes after its header.
        std::string images = fresh_dir("pages");
        fs::create_directories(images);
        ASSERT_EQ(shell("pdftoppm -r 20 -gray '" + c.pdf + "' '" + images + "/page'").exit_status, 0);
        std::vector<std::string> rendered = files_under(images);
        ASSERT_EQ(int(rendered.size()), pages);
        for (const std::string &page : rendered) {
            std::string image = read_file(images + "/" + page);
            size_t pixels = image.find("255\n") + 4;
            EXPECT_TRUE(std::any_of(image.begin() + long(pixels), image.end(),
                                    [](char byte) { return (unsigned char)byte < 128; }))
                << page << " is blank";
        }
    }
}

// The call log's cap that the statement gives is the judge's: that many calls are logged, and no more.
TEST(Statement, CallLogCapIsTheJudges)
{
    std::string markdown = read_file(exported("cms") + "/att/statement.md");
    const std::string before = "The judge logs your first ";
    size_t at = markdown.find(before);
    ASSERT_NE(at, std::string::npos);
    std::string stated = markdown.substr(at + before.size(), markdown.find(' ', at + before.size()) - at - before.size());
    stated.erase(std::remove(stated.begin(), stated.end(), ','), stated.end());
    long cap = std::stol(stated);
    ProcessResult played =
        run_player({player_program("scripted_c"), "x " + std::to_string(cap + 5)}, judge_token + " 10 7\n");
    EXPECT_EQ(std::count(played.out.begin(), played.out.end(), '\n'), cap);
}

// The example game in the statement is the game the judge plays: its cuts, played against the
// judge library, leave the rectangles it shows, and the game is won.
TEST(Statement, ExampleGameIsWhatTheJudgePlays)
{
    std::string markdown = read_file(exported("cms") + "/att/statement.md");
    std::vector<std::string> script;
    std::string expected_log;
    std::string expected_verdict;
    std::istringstream lines(markdown);
    int x = 0, y = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string who;
        words >> who;
        if (who == "start") {
            words >> x;
            std::string by;
            words >> by >> y;
        } else if (who == "you:") {
            char direction[16];
            int position = 0, after_x = 0, after_y = 0;
            ASSERT_EQ(sscanf(line.c_str(), "you: cut(%15[a-z], %d) %d by %d", direction, &position, &after_x, &after_y),
                      4) << line;
            int code = std::string(direction) == "horizontal";
            script.insert(script.end(), {"x", "y", "cut " + std::to_string(code) + " " + std::to_string(position)});
            expected_log += log_x(x) + log_y(y) + log_cut(direction, position);
            x = after_x;
            y = after_y;
            if (x == 1 && y == 1)
                expected_verdict = verdict_line("222");
        } else if (who == "judge:") {
            ASSERT_EQ(sscanf(line.c_str(), "judge: cuts x at %*d %d by %d", &x, &y), 2) << line;
        }
    }
    ASSERT_GE(script.size(), 6u) << markdown;
    ASSERT_FALSE(expected_verdict.empty()) << "the example game is not won";
    std::vector<std::string> argv{player_program("scripted_c")};
    argv.insert(argv.end(), script.begin(), script.end());
    ProcessResult played = run_player(argv, judge_token + " 10 7\n");
    EXPECT_TRUE(same_bytes(played.out, expected_log + expected_verdict));
}

}  // namespace
