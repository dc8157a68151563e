// Folders of tests as graders keep them, with notes, version control's files and subfolders beside
// the tests, bad tests named at once and the starts that no player can win marked; and --keep's
// folder, new or empty, which --force lets a later run replace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "grade_tool.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// The rows' first words, in the order the report prints them: the tests' names. The rows lie
// between the header and the summary line, "N of M tests OK"; a line that starts blank continues one.
std::vector<std::string> row_names(const std::string &report)
{
    std::vector<std::string> names;
    size_t line = report.find('\n', report.find("\ntest ") + 1) + 1;
    for (size_t end; (end = report.find('\n', line)) != std::string::npos; line = end + 1) {
        std::string text = report.substr(line, end - line);
        if (text.size() >= 9 && text.compare(text.size() - 9, 9, " tests OK") == 0)
            break;
        if (text.empty() || text[0] == ' ')
            continue;  // a row's text wrapped under it
        names.push_back(text.substr(0, text.find(' ')));
    }
    return names;
}

// A folder as a grader keeps it: tests with no extension or .in, in subfolders too; beside them a
// README, a .gitkeep, notes, a hidden folder and a folder of version control's, none of them tests.
TEST(GradeFolders, GradesTheTestsAndSkipsWhatIsNotATest)
{
    std::string dir = test_folder("kept-by-a-grader", {"ten-by-seven 10 7", "two-by-one.in 2 1", "10.7 10 7"});
    fs::create_directories(dir + "/more/deeper");
    fs::create_directories(dir + "/.git/objects");
    fs::create_directories(dir + "/more/.drafts");
    write_file(dir + "/more/forty-five-by-eleven", "45 11\n");
    write_file(dir + "/more/deeper/three-by-two.in", "3 2\n");
    for (const char *not_a_test : {"/.gitkeep", "/README.md", "/notes.txt", "/more/answers.ans", "/more/v2.bak", "/.git/HEAD",
                                   "/.git/objects/1f", "/more/.drafts/draft", "/more/.hidden-test"})
        write_file(dir + not_a_test, "not a test\n");
    fs::create_symlink(dir, dir + "/more/loop");
    std::string keep = temp_path("kept-folders");
    ProcessResult graded = run_grade({"--keep", keep, optimal, dir});
    EXPECT_EQ(graded.exit_status, 0) << graded.err;
    EXPECT_EQ(graded.err, "");
    EXPECT_EQ(row_names(graded.out), (std::vector<std::string>{"10.7", "more/deeper/three-by-two.in",
                                                                "more/forty-five-by-eleven", "ten-by-seven",
                                                                "two-by-one.in"}))
        << graded.out;
    EXPECT_NE(graded.out.find("\n5 of 5 tests OK\n"), std::string::npos) << graded.out;
    EXPECT_EQ(read_file(keep + "/more/deeper/three-by-two.in/input"), judge_token + " 3 2\n");
    // A file named on the command line is a test whatever its name.
    write_file(dir + "/start.txt", "10 7\n");
    ProcessResult named = run_grade({optimal, dir + "/start.txt"});
    EXPECT_EQ(named.exit_status, 0) << named.err;
    EXPECT_EQ(row_names(named.out), std::vector<std::string>{"start.txt"}) << named.out;
}

// Every file that is not a test is named at once, its bytes shown as they are, control bytes and
// newlines escaped, and long contents cut.
TEST(GradeFolders, NamesEveryBadTestInOneMessage)
{
    std::string dir = test_folder("bad-ones", {"fine 4 4", "too-many 1 2 3", "words four four"});
    write_file(dir + "/clears-the-screen", "\x1b[2J");
    fs::create_directories(dir + "/sub");
    write_file(dir + "/sub/empty", "");
    write_file(dir + "/too-big", "4294967296 1\n");
    write_file(dir + "/long", std::string(100, '7') + "\n");
    ProcessResult graded = run_grade({optimal, dir});
    EXPECT_EQ(graded.exit_status, 2);
    EXPECT_EQ(graded.out, "");
    EXPECT_EQ(graded.err,
              "barsplit-grade: expected the starting x and y, two 32-bit integers, in each test file; these hold "
              "something else:\n"
              "  " + dir + "/clears-the-screen: found '\\x1b[2J'\n"
              "  " + dir + "/long: found '" + std::string(60, '7') + "' and 41 more bytes\n"
              "  " + dir + "/sub/empty: found ''\n"
              "  " + dir + "/too-big: found '4294967296 1\\x0a'\n"
              "  " + dir + "/too-many: found '1 2 3\\x0a'\n"
              "  " + dir + "/words: found 'four four\\x0a'\n"
              "Correct them, or move the files that are not tests out of the folder\n");
}

// Starts that no player can win, and those that are no start at all, are graded and then named
// under the table, as barsplit-export names the tests it leaves out.
TEST(GradeFolders, MarksTheStartsNoPlayerCanWin)
{
    std::string dir = test_folder("unwinnable", {"fine 10 7", "negative -3 5", "one-by-one 1 1", "square 2 2",
                                                 "zero-wide 0 5"});
    ProcessResult graded = run_grade({optimal, dir});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    EXPECT_EQ(row_names(graded.out),
              (std::vector<std::string>{"fine", "negative", "one-by-one", "square", "zero-wide"}))
        << graded.out;
    const std::string note = "\n1 of 5 tests OK\n"
                             "Note: no player can win these tests, which barsplit-export leaves out:\n"
                             "  negative (-3 by 5, not a start: a side is below 1)\n"
                             "  one-by-one (1 by 1)\n"
                             "  square (2 by 2)\n"
                             "  zero-wide (0 by 5, not a start: a side is below 1)\n";
    ASSERT_GE(graded.out.size(), note.size());
    EXPECT_EQ(graded.out.substr(graded.out.size() - note.size()), note) << graded.out;
    ProcessResult winnable = run_grade({optimal, dir + "/fine"});
    EXPECT_EQ(winnable.out.find("Note:"), std::string::npos) << winnable.out;
}

// --keep DIR takes a new folder, made in one that exists, or an empty one; anything else is refused
// before a test runs, and nothing of the path but its last folder is ever made.
TEST(GradeKeep, TakesANewOrEmptyFolderAndMakesOnlyItsLastComponent)
{
    std::string tests = test_folder("keep-tests", {"ten-by-seven 10 7"});
    std::string used = temp_path("keep-used");
    fs::create_directories(used);
    write_file(used + "/mine", "a grader's file\n");
    std::string empty = temp_path("keep-empty");
    fs::create_directories(empty);
    struct {
        std::vector<std::string> arguments;
        int status;
        std::string said;  // the summary line on success, else the message
    } cases[] = {
        {{"--keep", temp_path("keep-new"), optimal, tests}, 0, "1 of 1 tests OK\n"},
        {{"--keep", empty, optimal, tests}, 0, "1 of 1 tests OK\n"},
        {{"--keep", temp_path("keep-absent") + "/dir/x", optimal, tests}, 2,
         "barsplit-grade: --keep '" + temp_path("keep-absent") + "/dir/x': the folder '" + temp_path("keep-absent") +
             "/dir' does not exist; --keep makes only the last folder of its path: make the others first\n"},
        {{"--keep", used, optimal, tests}, 2,
         "barsplit-grade: --keep '" + used + "' is not empty: give a new or empty folder, or add --force to "
         "replace the runs an earlier barsplit-grade kept there\n"},
        {{"--keep", used, "--force", optimal, tests}, 2,
         "barsplit-grade: --keep '" + used + "' --force: the folder holds files that no barsplit-grade run kept "
         "(it has no .barsplit-grade-runs): give a new or empty folder\n"},
        {{"--force", optimal, tests}, 2,
         "barsplit-grade: --force replaces the runs that an earlier --keep DIR kept: give it with --keep DIR\n"},
    };
    for (const auto &c : cases) {
        ProcessResult graded = run_grade(c.arguments);
        EXPECT_EQ(graded.exit_status, c.status) << testing::PrintToString(c.arguments) << graded.err;
        if (c.status == 0) {
            EXPECT_NE(graded.out.find(c.said), std::string::npos) << graded.out;
            EXPECT_EQ(read_file(c.arguments[1] + "/ten-by-seven/verdict"), kept_verdict_ok);
        } else {
            EXPECT_EQ(graded.err, c.said + "Run barsplit-grade --help for the options.\n");
            EXPECT_EQ(graded.out, "") << "nothing ran";
        }
    }
    EXPECT_FALSE(fs::exists(temp_path("keep-absent")));
    EXPECT_EQ(read_file(used + "/mine"), "a grader's file\n");
}

// --force replaces the runs an earlier run kept, subfolders of tests too, and leaves the grader's
// own files in the folder alone.
TEST(GradeKeep, ForceReplacesOnlyTheEarlierRuns)
{
    std::string first = test_folder("force-first", {"ten-by-seven 10 7"});
    fs::create_directories(first + "/hard");
    write_file(first + "/hard/forty-five-by-eleven", "45 11\n");
    std::string second = test_folder("force-second", {"two-by-one 2 1"});
    std::string keep = temp_path("force-kept");
    ASSERT_EQ(run_grade({"--keep", keep, optimal, first}).exit_status, 0);
    write_file(keep + "/notes.txt", "mine\n");
    fs::create_directories(keep + "/hard/mine");
    ProcessResult again = run_grade({"--keep", keep, "--force", optimal, second});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_FALSE(fs::exists(keep + "/ten-by-seven"));
    EXPECT_FALSE(fs::exists(keep + "/hard/forty-five-by-eleven"));
    EXPECT_TRUE(fs::is_directory(keep + "/hard/mine")) << "a folder that still holds the grader's files stays";
    EXPECT_EQ(read_file(keep + "/notes.txt"), "mine\n");
    EXPECT_EQ(read_file(keep + "/two-by-one/verdict"), kept_verdict_ok);
    // The list now names the second run alone: a third --force leaves the grader's files again.
    EXPECT_EQ(run_grade({"--keep", keep, "--force", optimal, first}).exit_status, 0);
    EXPECT_FALSE(fs::exists(keep + "/two-by-one"));
    EXPECT_EQ(read_file(keep + "/hard/forty-five-by-eleven/verdict"), kept_verdict_ok);
    EXPECT_EQ(read_file(keep + "/notes.txt"), "mine\n");
}

}  // namespace
