// Many players graded at once: each compiled apart and graded on every test, one summary and one
// JSON for all, a folder of players, each one's runs kept, shown and drawn under its name, and no
// file name taken for an option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "grade_tool.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// barsplit-grade run in the folder DIR, where players and tests have the short names a grader types.
ProcessResult run_grade_in(const std::string &dir, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir, grade};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "", 300);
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
    EXPECT_EQ(read_file(dir + "/kept/optimal.cpp/a-ten-by-seven/verdict"), kept_verdict_ok);
    EXPECT_EQ(read_file(dir + "/kept/halving.c/a-ten-by-seven/verdict"), kept_verdict_lost);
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
    // A count of runs not OK is marked where it is not zero, and only there.
    EXPECT_NE(page.find("optimal.cpp</a></td><td class=\"figure\">2</td><td class=\"figure\">0</td>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("halving.c</a></td><td class=\"figure\">1</td><td class=\"figure failed\">1</td>"),
              std::string::npos)
        << page;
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

}  // namespace
