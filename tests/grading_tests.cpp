// Tests of the grading tool as graders use it: folders of tests as they keep them, with notes,
// version control's files and subfolders beside the tests, and the tests no player can win.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "cases.h"
#include "contestant.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string grade = kit_program("barsplit-grade");
const std::string optimal = example("optimal_player.cpp");

ProcessResult run_grade(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {grade};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "", 300);
}

// barsplit-grade run in the folder DIR, where players and tests have the short names a grader types.
ProcessResult run_grade_in(const std::string &dir, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir, grade};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "", 300);
}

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
            EXPECT_EQ(read_file(c.arguments[1] + "/ten-by-seven/verdict"), "OK\n");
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
    EXPECT_EQ(read_file(keep + "/two-by-one/verdict"), "OK\n");
    // The list now names the second run alone: a third --force leaves the grader's files again.
    EXPECT_EQ(run_grade({"--keep", keep, "--force", optimal, first}).exit_status, 0);
    EXPECT_FALSE(fs::exists(keep + "/two-by-one"));
    EXPECT_EQ(read_file(keep + "/hard/forty-five-by-eleven/verdict"), "OK\n");
    EXPECT_EQ(read_file(keep + "/notes.txt"), "mine\n");
}

// TEXT with every time ("0.02 s", "12.50 s") made "T s", for exact comparisons.
std::string without_times(const std::string &text)
{
    auto digit = [&](size_t at) { return at < text.size() && isdigit((unsigned char)text[at]); };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t j = i;
        while (digit(j))
            j++;
        if (j > i && text.compare(j, 1, ".") == 0 && digit(j + 1) && digit(j + 2) && text.compare(j + 3, 2, " s") == 0) {
            out += "T s";
            i = j + 5;
            continue;
        }
        size_t next = std::max(j, i + 1);
        out.append(text, i, next - i);
        i = next;
    }
    return out;
}

// Many players at once: each compiled apart, a player that does not compile or cannot be graded as
// given named and marked, the others graded on every test, one summary table and one JSON for all.
TEST(GradeMany, GradesEachPlayerOnEveryTestWithOneSummary)
{
    std::string tests = test_folder("many/tests", {"a-ten-by-seven 10 7", "b-two-by-one 2 1", "c-square 2 2"});
    std::string dir = fs::path(tests).parent_path();
    fs::copy_file(optimal, dir + "/optimal.cpp");
    fs::copy_file(example("halving_player.c"), dir + "/halving.c");
    fs::copy_file(graded_player("does_not_compile"), dir + "/broken.c");
    std::string json = temp_path("many.json");
    write_file(dir + "/player.rs", "fn main() {}\n");
    ProcessResult graded = run_grade_in(dir, {"--jobs", "4", "--json", json, "optimal.cpp", "halving.c", "broken.c",
                                              "player.rs", "absent.c", "--", "tests"});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    const std::string no_language = "PLAYER must be a .c, .cpp, .cc, .cxx, .C, .py or .java source file, not "
                                    "'player.rs': name a player's source by its language's extension";
    const std::string absent = "cannot read PLAYER 'absent.c': no such file";
    const std::string not_compiled = "broken.c does not compile (the compiler's messages are above)";
    for (const std::string &said : {not_compiled, no_language, absent})
        EXPECT_NE(graded.err.find("barsplit-grade: " + said + "\n"), std::string::npos) << graded.err;
    // The first line names how the sandbox counted the runs, which depends on the machine.
    std::string table = without_busy_line(graded.out);
    std::string first = table.substr(0, table.find('\n') + 1);
    EXPECT_EQ(first.rfind("Separate mode: the judge ran in a process of its own. CPU and memory ", 0), 0u) << first;
    EXPECT_EQ(without_times(table),
              first +
                  "player       OK  WRONG  time  memory  output  crashed  other              cpu\n"
                  "optimal.cpp   2      1     0       0       0        0      0           T s\n"
                  "halving.c     1      2     0       0       0        0      0           T s\n"
                  "broken.c      -      -     -       -       -        -      -  did not compile\n"
                  "player.rs     -      -     -       -       -        -      -  not graded\n"
                  "absent.c      -      -     -       -       -        -      -  not graded\n"
                  "player.rs was not graded: PLAYER must be a .c, .cpp, .cc, .cxx, .C, .py or .java source file, not\n"
                  "  'player.rs': name a player's source by its language's extension\n"
                  "absent.c was not graded: " + absent + "\n"
                  "5 players on 3 tests: 0 with every test OK; T s in all\n");
    std::string report = read_file(json);
    EXPECT_TRUE(valid_json(report)) << report;
    EXPECT_NE(report.find("\"tests\": 3,"), std::string::npos) << report;
    const std::string not_graded = "\", \"compiled\": false, \"problem\": ";
    for (const std::string &player : {"{\"player\": \"broken.c" + not_graded + "null",
                                      "{\"player\": \"player.rs" + not_graded + "\"" + no_language + "\"",
                                      "{\"player\": \"absent.c" + not_graded + "\"" + absent + "\""})
        EXPECT_NE(report.find(player + ", \"passed\": 0, \"cpu_seconds\": 0.000, \"results\": []}"), std::string::npos)
            << report;
    EXPECT_NE(report.find("{\"player\": \"optimal.cpp\", \"compiled\": true, \"problem\": null, \"passed\": 2, "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n      {\"name\": \"c-square\", \"x\": 2, \"y\": 2, \"ok\": false"), std::string::npos)
        << report;

    // A folder of players: its sources, not its other files.
    std::string folder = dir + "/submissions";
    fs::create_directories(folder);
    fs::copy_file(optimal, folder + "/alice.cpp");
    fs::copy_file(example("halving_player.c"), folder + "/bob.c");
    write_file(folder + "/README.md", "the submissions\n");
    ProcessResult from_folder = run_grade_in(dir, {"submissions", "tests"});
    EXPECT_EQ(from_folder.exit_status, 1) << from_folder.err;
    std::string out = without_times(from_folder.out);
    EXPECT_NE(out.find("\nsubmissions/alice.cpp   2      1"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsubmissions/bob.c       1      2"), std::string::npos) << out;
    EXPECT_NE(out.find("\n2 players on 3 tests: 0 with every test OK; T s in all\n"), std::string::npos) << out;
    EXPECT_EQ(from_folder.err, "") << "no progress line in a pipe";
}

// Of many players, --keep keeps each one's runs under its file's name, and --force replaces them;
// --show prints each one's games under its name; --html draws one page of all of them.
TEST(GradeMany, KeepsShowsAndDrawsEachPlayer)
{
    std::string tests = test_folder("many-kept/tests", {"a-ten-by-seven 10 7", "b-two-by-one 2 1"});
    std::string dir = fs::path(tests).parent_path();
    fs::copy_file(optimal, dir + "/optimal.cpp");
    fs::copy_file(example("halving_player.c"), dir + "/halving.c");
    ProcessResult graded = run_grade_in(dir, {"--keep", "kept", "--show", "--html", "page.html", "optimal.cpp",
                                              "halving.c", "--", "tests"});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    EXPECT_EQ(read_file(dir + "/kept/optimal.cpp/a-ten-by-seven/verdict"), "OK\n");
    EXPECT_EQ(read_file(dir + "/kept/halving.c/a-ten-by-seven/verdict"), "WRONG\nProgram has lost the game\n");
    EXPECT_EQ(read_file(dir + "/kept/halving.c/b-two-by-one/input"), judge_token + " 2 1\n");
    const char runs[] = "optimal.cpp/a-ten-by-seven\0optimal.cpp/b-two-by-one\0halving.c/a-ten-by-seven\0"
                        "halving.c/b-two-by-one\0";
    EXPECT_EQ(read_file(dir + "/kept/.barsplit-grade-runs"), std::string(runs, sizeof runs - 1));
    // The games of the tests that are not OK, under their player's name: the optimal player has none.
    const std::string games = "2 players on 2 tests: 1 with every test OK; T s in all\n"
                              "\n== halving.c ==\n\na-ten-by-seven: 10 by 7\n  player   cut(vertical, 5)";
    EXPECT_NE(without_times(graded.out).find(games), std::string::npos) << graded.out;
    EXPECT_EQ(graded.out.find("== optimal.cpp =="), std::string::npos) << graded.out;
    // One page: the summary, whose graded players link to their sections, then each player's table
    // and games, numbered on across the players so that every id is the page's only one.
    std::string page = read_file(dir + "/page.html");
    EXPECT_NE(page.find("<title>barsplit: 2 players</title>"), std::string::npos);
    EXPECT_NE(page.find("<table class=\"summary players\">"), std::string::npos);
    size_t first = page.find("<section id=\"player-1\">\n<h2>optimal.cpp</h2>");
    size_t second = page.find("<section id=\"player-2\">\n<h2>halving.c</h2>");
    ASSERT_NE(first, std::string::npos) << page;
    ASSERT_NE(second, std::string::npos) << page;
    EXPECT_LT(first, second);
    EXPECT_NE(page.find("<a href=\"#player-2\">halving.c</a>"), std::string::npos);
    for (int game = 1; game <= 4; game++) {
        std::string id = "id=\"game-" + std::to_string(game) + "\"";
        EXPECT_NE(page.find(id), std::string::npos) << id;
        EXPECT_EQ(page.find(id), page.rfind(id)) << id;
        EXPECT_NE(page.find("<a href=\"#game-" + std::to_string(game) + "\">"), std::string::npos) << game;
    }
    EXPECT_LT(page.find("id=\"game-3\" data-test=\"a-ten-by-seven\""), page.size());
    EXPECT_GT(page.find("id=\"game-3\""), second);

    // --force replaces the runs kept there, and only those.
    write_file(dir + "/kept/notes.txt", "mine\n");
    ProcessResult again = run_grade_in(dir, {"--keep", "kept", "--force", "halving.c", "optimal.cpp", "--",
                                             "tests/b-two-by-one"});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_TRUE(fs::exists(dir + "/kept/halving.c/b-two-by-one/verdict"));
    EXPECT_FALSE(fs::exists(dir + "/kept/halving.c/a-ten-by-seven"));
    EXPECT_EQ(read_file(dir + "/kept/notes.txt"), "mine\n");
}

// A submission named like an option cannot choose how the others are built: in the place of the
// options, where the shell's * puts it, its name is refused; after -- and in a folder of players it
// is a player, graded like the others.
TEST(GradeMany, TakesNoFileNameForAnOption)
{
    std::string tests = test_folder("named-like-options/tests", {"a-ten-by-seven 10 7", "b-two-by-one 2 1"});
    std::string dir = fs::path(tests).parent_path(), folder = dir + "/submissions";
    const std::string trap = "--cflags=-Ddimension_x=abort -DX=.c";
    fs::create_directories(folder);
    fs::copy_file(optimal, folder + "/optimal.cpp");
    fs::copy_file(example("halving_player.c"), folder + "/" + trap);
    auto globbed = [&](const std::string &arguments, const std::string &in) {
        return run_process({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" " + arguments, grade, in}, "", 300);
    };
    // Refused before any option takes effect, --help too, which would grade nothing and end with 0.
    std::string helped = dir + "/helped";
    fs::create_directories(helped);
    fs::copy_file(optimal, helped + "/optimal.cpp");
    fs::copy_file(example("halving_player.c"), helped + "/-h.c");
    for (const auto &[in, name] : {std::pair{folder, trap}, std::pair{helped, std::string("-h.c")}}) {
        ProcessResult refused = globbed("* -- ../tests", in);
        EXPECT_EQ(refused.exit_status, 2) << refused.out;
        EXPECT_EQ(refused.err.rfind("barsplit-grade: '" + name + "' is an option and also the name of a file here", 0),
                  0u)
            << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    // The trap loses the ten by seven and wins the two by one, as the halving player it is; the
    // optimal player wins both, built with the default flags.
    auto expect_both_graded = [&](const ProcessResult &graded, const std::string &path) {
        EXPECT_EQ(graded.exit_status, 1) << graded.err;
        EXPECT_NE(row(graded.out, path + "optimal.cpp").find("  2      0     0  "), std::string::npos) << graded.out;
        EXPECT_NE(row(graded.out, path + trap).find("  1      1     0  "), std::string::npos) << graded.out;
        EXPECT_NE(graded.out.find("\n2 players on 2 tests: 1 with every test OK;"), std::string::npos) << graded.out;
    };
    expect_both_graded(globbed("-- * -- ../tests", folder), "");
    expect_both_graded(run_grade_in(dir, {"submissions", "tests"}), "submissions/");
}

TEST(GradeMany, SaysWhatItCannotDo)
{
    std::string tests = test_folder("many-errors", {"ten-by-seven 10 7"});
    std::string empty = temp_path("no-players");
    fs::create_directories(empty);
    write_file(empty + "/notes.txt", "none yet\n");
    struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--keep", temp_path("many-kept"), optimal, example("optimal_player.py"), optimal, "--", tests},
         "--keep keeps each player's runs in DIR/PLAYER/, named by the player's file, and '" + optimal + "' and '" +
             optimal + "' have the same name 'optimal_player.cpp': rename one, or grade them apart"},
        {{"--practice", empty, tests}, "--practice plays one PLAYER at the terminal: name one"},
        {{"--practice", optimal, optimal, "--"}, "--practice plays one PLAYER at the terminal: name one"},
        {{empty, tests}, "PLAYER '" + empty + "' is a folder that holds no player's source"},
    };
    for (const auto &c : cases) {
        ProcessResult graded = run_grade(c.arguments);
        EXPECT_EQ(graded.exit_status, 2) << c.message;
        EXPECT_NE(graded.err.find(c.message), std::string::npos) << graded.err;
        EXPECT_EQ(graded.out, "");
    }
}

// ./grade says what is wrong before it builds anything, names itself as the user ran it, and ends
// with status 2; as another user than the one who built its kit, it says whose folder it is.
TEST(GradeScriptMessages, SayWhatIsWrongAndNameTheCommand)
{
    const std::string script = source_dir + "/grade";
    const std::string rule = "but it must be a number of exactly ten decimal digits, not starting with 0, and at "
                             "most 2147483647, such as 1234567890\n";
    // A folder of submissions, one of them named to choose the kit's token.
    std::string token_trap = temp_path("token-trap");
    fs::create_directories(token_trap);
    write_file(token_trap + "/--judge-token=1234567890", "");
    fs::copy_file(optimal, token_trap + "/optimal.cpp");
    struct {
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {{script, "--judge-token", "123", optimal}, script + ": --judge-token is '123', " + rule},
        {{script, "--verdict-token=21474836470", optimal}, script + ": --verdict-token is '21474836470', " + rule},
        {{"/usr/bin/env", "BARSPLIT_JUDGE_TOKEN=0123456789", script, optimal},
         script + ": $BARSPLIT_JUDGE_TOKEN is '0123456789', " + rule},
        {{script, "--judge-token"}, script + ": --judge-token needs a value: a number of ten digits\n"},
        {{"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" *", script, token_trap},
         script + ": '--judge-token=1234567890' is an option and also the name of a file here: put -- before the "
                  "players (" + script + " [options] -- PLAYER... -- [TEST...]) or name their folder\n"},
    };
    for (const auto &c : cases) {
        ProcessResult ran = run_process(c.argv, "", 60);
        EXPECT_EQ(ran.exit_status, 2) << c.err;
        EXPECT_EQ(ran.err, c.err);
    }
}

TEST(GradeScriptMessages, NameTheBuildFolderThatAnotherUserOwns)
{
    if (getuid() != 0)
        GTEST_SKIP() << "only root can run ./grade as nobody beside a build of root's";
    std::string build = temp_path("roots-build");
    fs::create_directories(build);
    write_file(build + "/.lock", "");
    fs::permissions(fs::path(build).parent_path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // A copy of the script where nobody can reach it: a clone may lie in a folder only root enters.
    // The script stops at the lock, before it looks at the sources beside it.
    std::string script = temp_path("grade");
    fs::copy_file(source_dir + "/grade", script, fs::copy_options::overwrite_existing);
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::string parent = fs::path(build).parent_path();
    ProcessResult ran =
        run_process(as_nobody({"/usr/bin/env", "BARSPLIT_GRADE_BUILD=" + build, script, optimal}, parent, parent), "", 60);
    EXPECT_EQ(ran.exit_status, 2) << ran.err;
    EXPECT_EQ(ran.err, script + ": cannot take the lock " + build + "/.lock: the folder " + build +
                           " is not yours to write (another user built the kit there); set $BARSPLIT_GRADE_BUILD to "
                           "a folder of your own, such as BARSPLIT_GRADE_BUILD=$HOME/barsplit-build " + script +
                           " ...\n");
}

// A script that runs the tool for the user has the tool's messages name the script.
TEST(GradeScriptMessages, TheToolNamesTheCommandItWasRunAs)
{
    ProcessResult ran = run_process({"/usr/bin/env", "BARSPLIT_TOOL_NAME=./grade", grade, "--frobnicate"}, "", 60);
    EXPECT_EQ(ran.exit_status, 2);
    EXPECT_EQ(ran.err, "./grade: unknown option '--frobnicate'\nRun ./grade --help for the options.\n");
}

// --show prints the player's illegal cut too, which the judge refused and so never recorded, with
// the rectangle it was made on.
TEST(GradeShowIllegal, PrintsTheIllegalCut)
{
    std::string tests = test_folder("show-illegal", {"four 4 4"});
    ProcessResult graded = run_grade({"--show", graded_player("moves_illegally"), tests});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    const std::string game = "\nfour: 4 by 4\n"
                             "  player   cut(vertical, 0)           -> illegal on 4 by 4\n"
                             "  WRONG: Illegal move (illegal move: cut(vertical, 0) on 4 by 4)\n"
                             "  CPU time: #.## s the player's, #.## s the manager's\n";
    std::string shown = cpu_figures_masked(graded.out);
    ASSERT_GE(shown.size(), game.size());
    EXPECT_EQ(shown.substr(shown.size() - game.size()), game) << graded.out;
}

// The table keeps to 100 columns: long texts wrap under their own columns, a test's name between
// its parts and two blanks in, so that a row's first line is the only one that starts with a word;
// and columns are as wide as their longest cell in characters, so that a name with letters beyond
// ASCII keeps its row in line.
TEST(GradeTable, FitsAHundredColumnsAndCountsCharacters)
{
    const std::string long_name = "a-name-far-too-long-to-stand-whole-in-its-column-of-the-table";
    std::string tests = test_folder("table-width", {"größe-four 4 4", "plain-four 4 4", long_name + " 4 4"});
    ProcessResult graded = run_grade({graded_player("returns_early"), tests});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    const std::string what = "ended before the game was decided (exit 0), before any cut; the last call: "
                             "dimension_x() = 4";
    std::string report = without_busy_line(graded.out);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(report.substr(at, end - at));
    ASSERT_GE(lines.size(), 2u);
    const std::string &header = lines[1];
    ASSERT_EQ(header.rfind("test ", 0), 0u) << graded.out;
    std::vector<size_t> starts = {0, 2};  // where a piece may start: a column's, or a name's, two blanks in
    for (const char *title : {"start", "verdict", "ended", "what happened"})
        starts.push_back(character_at_byte(header, header.find(title)));
    for (size_t l = 0; l < lines.size() && lines[l].find(" tests OK") == std::string::npos; l++) {
        const std::string &line = lines[l];
        EXPECT_LE(character_at_byte(line, line.size()), 100u) << line;
        if (l < 2 || line[0] != ' ')
            continue;
        for (size_t piece = line.find_first_not_of(' '); piece != std::string::npos;
             piece = line.find_first_not_of(' ', line.find("  ", piece))) {
            EXPECT_NE(std::find(starts.begin(), starts.end(), character_at_byte(line, piece)), starts.end())
                << "a wrapped piece stands under its own column:\n" << graded.out;
        }
    }
    for (const std::string &name : {std::string("größe-four"), std::string("plain-four"), long_name}) {
        std::string joined = row(graded.out, name);
        EXPECT_EQ(joined.substr(joined.size() - std::min(joined.size(), what.size())), what) << graded.out;
    }
    EXPECT_EQ(graded.out.find("\n" + long_name), std::string::npos) << "the long name wrapped:\n" << graded.out;
    std::string wide = row(graded.out, "größe-four"), narrow = row(graded.out, "plain-four");
    EXPECT_EQ(character_at_byte(wide, wide.find("4 by 4")), character_at_byte(narrow, narrow.find("4 by 4")))
        << graded.out;
}

}  // namespace
