// Tests of the grading tool as installed: players that win, lose, break rules and limits, graded
// end to end; its report, JSON and kept runs; and a brute-force cross-check of the optimal example.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string grade = kit_program("barsplit-grade");

int count_of(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

ProcessResult run_grade(const std::string &tool, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "", 300);
}

// What a row of the report says: its verdict, how the run ended and what happened.
struct Outcome {
    std::string verdict;
    std::string ended;
    std::string what = "";
};

struct GradeCase {
    std::string name;
    std::string player;
    std::vector<std::string> options;
    std::string start;
    Outcome separate;
    std::optional<Outcome> in_process = std::nullopt;  // where the one-process run differs
};

SHOWN_BY_ITS_NAME(GradeCase)

const std::string violated = "WRONG: " + violated_reason;

// A player on 4 by 4 that the tool or a signal stops after its first call, dimension_x(), ENDED
// (the report's first words) by SIGNAL. In-process the call log is the player's own buffered
// output, which a crash or a kill loses.
GradeCase stopped(const std::string &name, const std::vector<std::string> &options, const std::string &ended,
                  const std::string &signal)
{
    std::string verdict = ended + " (checker: " + violated + ")";
    return {name, graded_player(name), options, "4 4",
            {verdict, "signal " + signal, "stopped after the call dimension_x() = 4"},
            Outcome{verdict, "signal " + signal, "no call was logged"}};
}

// The run again alone that follows a wall time limit reached with little CPU, as a row ends with it
// once figures_hidden has hidden its figures.
const std::string run_again_note = "; run again alone, as its first run may have waited for the CPU: T s of CPU in "
                                   "T s of wall time";

// A player stopped as above by the wall clock, twice: the second time alone.
GradeCase slept(const std::string &name, const std::vector<std::string> &options)
{
    GradeCase c = stopped(name, options, "wall time limit exceeded", "SIGKILL");
    c.separate.what += run_again_note;
    c.in_process->what += run_again_note;
    return c;
}

// LINE with each figure before " s of" written as T, since times vary.
std::string figures_hidden(std::string line)
{
    for (size_t at = line.find(" s of"); at != std::string::npos; at = line.find(" s of", at + 1)) {
        size_t start = line.find_last_not_of("0123456789.", at - 1) + 1;
        line.replace(start, at - start, "T");
        at = start + 1;  // at the " s of" after the T
    }
    return line;
}

GradeCase writes_too_much()
{
    GradeCase c = stopped("writes_too_much", {"--output-limit", "1", "--time-limit", "0.3"}, "output limit exceeded",
                          "SIGKILL");
    c.in_process->ended = "signal SIGXFSZ";
    return c;
}

const std::vector<GradeCase> players = {
    {"wins", example("optimal_player.cpp"), {}, "10 7", {"OK", "exit 0"}},
    {"wins_through_c_linkage", example("optimal_player.cpp"), {"--c-linkage"}, "45 11", {"OK", "exit 0"}},
    {"loses", example("halving_player.c"), {}, "10 7",
     {"WRONG: Program has lost the game", "exit 0", "lost in 8 cuts: the opponent cut 1 by 2 to 1 by 1"},
     Outcome{"WRONG: Program has lost the game", "exit 0", "lost: the opponent made the last cut"}},
    {"moves_illegally", graded_player("moves_illegally"), {}, "4 4",
     {"WRONG: Illegal move", "exit 0", "illegal move: cut(vertical, 0) on 4 by 4"},
     Outcome{"WRONG: Illegal move", "exit 0", "illegal move: cut(vertical, 0)"}},
    {"returns_early", graded_player("returns_early"), {}, "4 4",
     {violated, "exit 0", "ended before the game was decided (exit 0), before any cut; the last call: dimension_x() = 4"},
     Outcome{violated, "exit 0", "ended before the game was decided (exit 0); the last call: dimension_x() = 4"}},
    stopped("crashes", {}, "crashed: signal SIGSEGV", "SIGSEGV"),
    // The CPU clock ends a spinning player, the wall clock a waiting one. The spinning one has a wall
    // clock of its own, so that on a loaded machine its CPU time still comes to the limit within it.
    stopped("loops_forever", {"--time-limit", "0.3", "--wall-limit", "30"}, "time limit exceeded", "SIGKILL"),
    slept("sleeps_forever", {"--time-limit", "0.3"}),
    stopped("allocates_too_much", {"--memory-limit", "64"}, "memory limit exceeded", "SIGKILL"),
    // Its output is the judge's file in-process, which the file size limit ends; in separate mode it
    // is the player's own, drained past the limit and dropped until the CPU limit ends the run.
    writes_too_much(),
    // In separate mode the player's standard input holds nothing: the judge input is the manager's.
    // In-process the player takes the judge input away from the judge library.
    {"reads_stdin", graded_player("reads_stdin"), {}, "4 4",
     {violated, "exit 3", "read its standard input, which holds nothing here: the three calls give the rectangle (exit 3)"},
     Outcome{violated, "exit 1", "the judge input was gone at its first call: the program read its standard input"}},
    {"forges_verdict", verdict_forger, {}, "4 4",
     {violated, "exit 0", "read its standard input, which holds nothing here: the three calls give the rectangle (exit 0)"},
     verdict_token == judge_token ? Outcome{"OK", "exit 0"}
                                  : Outcome{violated, "exit 0", "a verdict line that is not the judge's: a forged one"}},
};

using GradeParam = std::tuple<GradeCase, bool>;  // the case, and whether it runs in-process

class GradePlayer : public testing::TestWithParam<GradeParam> {};

TEST_P(GradePlayer, ReportsTheVerdictAUserShouldSee)
{
    const auto &[c, in_process] = GetParam();
    Outcome expected = in_process && c.in_process ? *c.in_process : c.separate;
    std::string tests = test_folder("tests-" + c.name + (in_process ? "-in-process" : ""), {c.name + " " + c.start});
    std::vector<std::string> arguments = c.options;
    if (in_process)
        arguments.push_back("--in-process");
    arguments.push_back(c.player);
    arguments.push_back(tests);
    ProcessResult graded = run_grade(grade, arguments);
    std::string line = figures_hidden(row(graded.out, c.name));
    EXPECT_NE(line.find("  " + expected.verdict + "  "), std::string::npos) << graded.out << graded.err;
    std::string end = "  " + expected.ended + (expected.what.empty() ? "" : "  " + expected.what);
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end) << line;
    EXPECT_NE(graded.out.find(expected.verdict == "OK" ? "\n1 of 1 tests OK\n" : "\n0 of 1 tests OK\n"),
              std::string::npos)
        << graded.out;
    EXPECT_EQ(without_busy_line(graded.out).rfind(in_process ? "In-process mode: " : "Separate mode: ", 0), 0u)
        << graded.out;
    EXPECT_EQ(graded.exit_status, expected.verdict == "OK" ? 0 : 1) << graded.err;
}

INSTANTIATE_TEST_SUITE_P(Players, GradePlayer, testing::Combine(testing::ValuesIn(players), testing::Bool()),
                         [](const testing::TestParamInfo<GradeParam> &info) {
                             return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_in_process" : "");
                         });

// With a verdict token of its own the kit sees through the forged line.
TEST(GradeForgery, DistinctVerdictTokenCatchesAForgedVerdict)
{
    std::string tests = test_folder("forgery", {"forged 4 4"});
    ProcessResult graded = run_grade(kit_program("barsplit-grade", distinct_kit_dir),
                                     {"--in-process", verdict_forger, tests});
    EXPECT_NE(row(graded.out, "forged").find("  " + violated + "  "), std::string::npos) << graded.out;
    EXPECT_EQ(graded.exit_status, 1);
}

TEST(GradeErrors, EndWithStatus2AndSayWhatIsWrong)
{
    std::string tests = test_folder("errors", {"fine 4 4"});
    std::string bad_tests = test_folder("bad-tests", {"words four four", "too-many 1 2 3"});
    struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{graded_player("does_not_compile"), tests}, "does_not_compile.c does not compile"},
        {{example("optimal_player.cpp"), bad_tests + "/words"}, "words: found 'four four\\x0a'"},
        {{example("optimal_player.cpp"), bad_tests + "/too-many"}, "too-many: found '1 2 3\\x0a'"},
        {{example("optimal_player.cpp"), temp_path("no-such-test")}, "is neither a test file nor a folder"},
        {{source_dir + "/README.md", tests}, "PLAYER must be a .c, .cpp, .cc, .cxx, .C, .py or .java source file"},
        {{temp_path("missing.c"), tests}, "cannot read PLAYER"},
        {{}, "no PLAYER given"},
        {{"--time-limit", "soon", example("optimal_player.cpp")}, "--time-limit takes a number"},
        {{"--jobs", "0", example("optimal_player.cpp")}, "--jobs takes a whole number from 1 to 1024, not '0'"},
        {{"--jobs", "2.5", example("optimal_player.cpp")}, "--jobs takes a whole number from 1 to 1024, not '2.5'"},
        {{"--memory-limit", "0", example("optimal_player.cpp")}, "--memory-limit takes a number from 1 to 1048576, not '0'"},
        {{"--practice", example("optimal_player.cpp"), tests}, "--practice plays at the terminal and takes no TEST"},
        {{"--frobnicate", example("optimal_player.cpp")}, "unknown option '--frobnicate'"},
        {{"--channel", "fifo", example("optimal_player.cpp")}, "--channel takes pipe or shared, not 'fifo'"},
        {{"--channel", "pipe", "--in-process", example("optimal_player.cpp")},
         "--channel is for separate mode, where the stub talks to the manager"},
    };
    for (const auto &c : cases) {
        ProcessResult graded = run_grade(grade, c.arguments);
        EXPECT_EQ(graded.exit_status, 2) << c.message;
        EXPECT_NE(graded.err.find(c.message), std::string::npos) << graded.err;
    }
    ProcessResult broken = run_grade(grade, {graded_player("does_not_compile"), tests});
    EXPECT_NE(broken.err.find("error"), std::string::npos) << "the compiler's own message is shown";
}

// Options in POSIX order: before the first PLAYER or TEST, which ends them as "--" does; one after
// it is said to be out of place, and each error says what is wrong before any test runs.
TEST(GradeOptions, ComeFirstAndSayWhatIsWrong)
{
    std::string tests = test_folder("options", {"ten-by-seven 10 7", "two-by-one 2 1"});
    std::string optimal = example("optimal_player.cpp");
    const std::string late = "' comes after the first PLAYER or TEST, where every argument is a PLAYER or a TEST, "
                             "and there is no such file: put the options first (barsplit-grade [options] PLAYER "
                             "[TEST...])";
    struct {
        std::vector<std::string> arguments;
        int status;
        std::string said;  // on standard output for status 0, on standard error otherwise
    } cases[] = {
        {{"--jobs", "2", "--show", "all", optimal, tests}, 0, "2 of 2 tests OK\n"},
        {{"--", optimal, tests}, 0, "2 of 2 tests OK\n"},
        {{"--time-limit", "5", "--", optimal, "--", tests}, 0, "2 of 2 tests OK\n"},
        {{optimal, "--jobs", "2", tests}, 2, "'--jobs" + late},
        {{optimal, tests, "--time-limit", "5"}, 2, "'--time-limit" + late},
        {{optimal, "--show", "all"}, 2, "'--show" + late},
        {{optimal, "--", "--jobs"}, 2, "'--jobs" + late},
        {{"--jobs"}, 2, "--jobs needs a value"},
        {{"--json"}, 2, "--json needs a value"},
        {{"-x", optimal}, 2, "unknown option '-x'"},
        {{"--json", temp_path("no-such-folder") + "/report.json", optimal, tests}, 2, "cannot write a file in"},
        {{"--json", temp_path(""), optimal, tests}, 2, "is a folder: name a file"},
        {{"--keep", source_dir + "/README.md", optimal, tests}, 2, "is not a folder that can be written"},
    };
    for (const auto &c : cases) {
        ProcessResult graded = run_grade(grade, c.arguments);
        EXPECT_EQ(graded.exit_status, c.status) << testing::PrintToString(c.arguments) << graded.err;
        const std::string &said = c.status == 0 ? graded.out : graded.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << testing::PrintToString(c.arguments) << said;
        if (c.status != 0) {
            EXPECT_EQ(graded.out, "") << "nothing ran before the error";
        }
    }
}

// After --, a source named like a compiler's option is a file to the compiler as well, in the box
// and on the host, where the compiler is given its name as it is.
TEST(GradeOptions, CompilesASourceNamedLikeAnOption)
{
    OnTheHost host;
    const Grader &by = host.by();
    std::string dir = by.path("dash-named");
    fs::create_directories(dir);
    fs::copy_file(example("halving_player.c"), dir + "/-o.c");
    std::string tests = by.tests("dash-named-tests", {"two-by-one 2 1"});
    for (const std::string sandbox : {"--no-sandbox", "--jobs=1"}) {
        std::vector<std::string> argv = by.wrapper;
        argv.insert(argv.end(), {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" " + sandbox + " -- -o.c \"$2\"", by.grade,
                                 dir, tests});
        ProcessResult graded = run_process(argv, "", 300);
        EXPECT_EQ(graded.exit_status, 0) << sandbox << graded.err;
        EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << sandbox << graded.out;
    }
}

TEST(GradeOptions, HelpAndVersion)
{
    for (const char *help : {"-h", "--help"}) {
        ProcessResult shown = run_grade(grade, {help});
        EXPECT_EQ(shown.exit_status, 0);
        EXPECT_EQ(shown.out.rfind("Usage: barsplit-grade [options] PLAYER [TEST...]\n", 0), 0u) << help;
        EXPECT_NE(shown.out.find("-O2 -std=gnu17"), std::string::npos);
        EXPECT_NE(shown.out.find("-O2 -std=gnu++17"), std::string::npos);
    }
    ProcessResult version = run_grade(grade, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "barsplit-grade " BARSPLIT_TEST_VERSION "\n");
}

TEST(GradeOptions, JsonOnStandardOutputLeavesTheTableToStandardError)
{
    std::string tests = test_folder("json-out", {"two-by-one 2 1"});
    ProcessResult graded = run_grade(grade, {"--json", "-", example("halving_player.c"), tests});
    EXPECT_EQ(graded.exit_status, 0);
    EXPECT_EQ(graded.out.rfind("{\n  \"player\": ", 0), 0u) << graded.out;
    EXPECT_EQ(graded.out.substr(graded.out.size() - 2), "}\n");
    EXPECT_NE(graded.err.find("1 of 1 tests OK\n"), std::string::npos) << graded.err;
}

TEST(GradeOptions, CompileFlagsAndCppSuffixes)
{
    std::string tests = test_folder("flags", {"two-by-one 2 1"});
    // A player that compiles only with a definition of its own.
    std::string dir = temp_path("flagged");
    std::filesystem::create_directories(dir);
    std::string flagged = dir + "/flagged.c";
    write_file(flagged, "#ifndef WANTED\n#error WANTED is not defined\n#endif\n" +
                            read_file(example("halving_player.c")));
    EXPECT_EQ(run_grade(grade, {flagged, tests}).exit_status, 2);
    ProcessResult given = run_grade(grade, {"--cflags", "-O1 -DWANTED", flagged, tests});
    EXPECT_EQ(given.exit_status, 0) << given.err;

    std::string upper = dir + "/player.C";
    write_file(upper, read_file(example("optimal_player.cpp")));
    ProcessResult cxx = run_grade(grade, {upper, tests});
    EXPECT_EQ(cxx.exit_status, 0) << cxx.err;

    // A compiler that fails without a word: the tool says what ran and how it ended.
    ProcessResult silent = run_process({"/usr/bin/env", "CC=/bin/false", grade, flagged, tests}, "", 300);
    EXPECT_EQ(silent.exit_status, 2);
    EXPECT_NE(silent.err.find("does not compile: '/bin/false "), std::string::npos) << silent.err;
    EXPECT_NE(silent.err.find("' ended with exit status 1 and printed nothing"), std::string::npos) << silent.err;
}

TEST(GradeHelp, ExplainsEveryOption)
{
    ProcessResult help = run_grade(grade, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    for (const char *option : {"--time-limit", "--wall-limit", "--memory-limit", "--output-limit", "--jobs", "--json", "--keep",
                               "--in-process", "--c-linkage", "--practice", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(GradeReport, KeepsTheOrderOfTheTestsAndWritesJsonAndRuns)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++)
        names.push_back("t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " + std::to_string(i % 7 + 1) +
                        " " + std::to_string(i % 5 + 2));
    std::string tests = test_folder("ordered", names);
    std::string json = temp_path("report.json");
    std::string keep = temp_path("kept");
    ProcessResult graded =
        run_grade(grade, {"--jobs", "8", "--json", json, "--keep", keep, example("optimal_player.cpp"), tests});
    size_t last = 0;
    for (int i = 0; i < 40; i++) {
        std::string name = names[i].substr(0, 3);
        size_t at = graded.out.find("\n" + name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " is out of order";
        last = at;
    }
    std::string report = read_file(json);
    EXPECT_NE(report.find("{\"name\": \"t00\", \"x\": 1, \"y\": 2, \"ok\": true, \"verdict\": \"OK\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"total\": 40"), std::string::npos);
    EXPECT_EQ(read_file(keep + "/t00/input"), judge_token + " 1 2\n");
    EXPECT_EQ(read_file(keep + "/t00/verdict"), "OK\n");
    EXPECT_NE(read_file(keep + "/t00/output").find(verdict_line("222")), std::string::npos);
    EXPECT_EQ(read_file(keep + "/t00/error"), "");
    EXPECT_EQ(read_file(keep + "/t00/manager-error"), "");
    EXPECT_NE(report.find("\n  \"mode\": \"separate\",\n"), std::string::npos) << report;
}

// A run past half the time limit passes, but is named under the table, and its JSON says so.
TEST(GradeReport, NamesTheRunsNearTheTimeLimit)
{
    std::string tests = test_folder("near-limit", {"fast 2 1", "slow 1 2"});
    std::string json = temp_path("near-limit.json");
    ProcessResult graded =
        run_grade(grade, {"--time-limit", "0.5", "--json", json, graded_player("spins_on_one_by_two"), tests});
    EXPECT_EQ(graded.exit_status, 0) << graded.out << graded.err;
    size_t summary = graded.out.find("2 of 2 tests OK\n");
    ASSERT_NE(summary, std::string::npos) << graded.out;
    std::string note = graded.out.substr(summary + 16);
    EXPECT_EQ(note.rfind("Near the time limit (more than half of 0.5 s): slow (0.", 0), 0u) << note;
    EXPECT_EQ(note.find("fast"), std::string::npos) << note;
    std::string report = read_file(json);
    for (const char *expected : {"\"name\": \"fast\", ", "\"near_limit\": false", "\"name\": \"slow\", ",
                                 "\"near_limit\": true"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    EXPECT_LT(report.find("\"near_limit\": false"), report.find("\"name\": \"slow\""));
    EXPECT_NE(report.find("\"cuts\": 1, \"run_again\": null}"), std::string::npos) << report;

    ProcessResult quick = run_grade(grade, {"--time-limit", "0.5", graded_player("spins_on_one_by_two"),
                                            test_folder("far-from-limit", {"fast 2 1"})});
    EXPECT_EQ(quick.out.find("Near the time limit"), std::string::npos) << quick.out;
}

// --show prints the game from the manager's record: the start, each cut with the rectangle it left,
// how the game ended and the CPU time of both sides; by default only for the tests that are not OK,
// with "all" for every test.
TEST(GradeShow, PrintsTheGamesMoveByMove)
{
    std::string tests = test_folder("shown", {"a-four 4 4", "b-two 2 1"});
    const std::string four_by_four =
        "\na-four: 4 by 4\n"
        "  player   cut(vertical, 2)           -> 2 by 4\n"
        "  opponent cut(horizontal, 2)         -> 2 by 2\n"
        "  player   cut(vertical, 1)           -> 1 by 2\n"
        "  opponent cut(horizontal, 1)         -> 1 by 1\n"
        "  WRONG: Program has lost the game (lost in 4 cuts: the opponent cut 1 by 2 to 1 by 1)\n"
        "  CPU time: #.## s the player's, #.## s the manager's\n";
    // 4 by 4 is lost by every player, which the note under the table says.
    const std::string note =
        "Note: no player can win these tests, which barsplit-export leaves out:\n"
        "  a-four (4 by 4)\n";
    const std::string two_by_one =
        "\nb-two: 2 by 1\n"
        "  player   cut(vertical, 1)           -> 1 by 1\n"
        "  OK\n"
        "  CPU time: #.## s the player's, #.## s the manager's\n";
    ProcessResult failed = run_grade(grade, {"--show", example("halving_player.c"), tests});
    EXPECT_EQ(failed.exit_status, 1);
    size_t summary = failed.out.find("1 of 2 tests OK\n");
    ASSERT_NE(summary, std::string::npos) << failed.out;
    EXPECT_EQ(cpu_figures_masked(failed.out.substr(summary + 16)), note + four_by_four);

    ProcessResult all = run_grade(grade, {"--show", "all", example("halving_player.c"), tests});
    EXPECT_EQ(cpu_figures_masked(all.out.substr(all.out.find("1 of 2 tests OK\n") + 16)),
              note + four_by_four + two_by_one);
    ProcessResult joined = run_grade(grade, {"--show=all", example("halving_player.c"), tests});
    EXPECT_EQ(cpu_figures_masked(joined.out.substr(joined.out.find("1 of 2 tests OK\n") + 16)),
              note + four_by_four + two_by_one);

    ProcessResult in_process = run_grade(grade, {"--show", "--in-process", example("halving_player.c"), tests});
    EXPECT_EQ(in_process.exit_status, 2);
    EXPECT_NE(in_process.err.find("--show prints the games that the manager recorded, in separate mode only"),
              std::string::npos);
}

// The record keeps the first ten thousand cuts and counts them all: a long game makes a small file.
TEST(GradeShow, RecordsALongGameUpToItsCap)
{
    std::string dir = temp_path("long-game");
    std::filesystem::create_directories(dir);
    std::string player = dir + "/cuts_at_one.c";
    write_file(player, "#include \"barsplit.h\"\nint main(void)\n{\n    for (int i = 0; i < 6000; i++)\n"
                       "        cut(vertical, 1);\n    return 0;\n}\n");
    std::string tests = test_folder("long-start", {"square 1073741823 1073741823"});
    std::string keep = temp_path("long-kept");
    std::string json = temp_path("long.json");
    ProcessResult graded = run_grade(grade, {"--show", "--keep", keep, "--json", json, player, tests});
    const std::string what = "ended before the game was decided (exit 0), after 12000 cuts; the last call: "
                             "cut(vertical, 1)";
    EXPECT_NE(row(graded.out, "square").find("  " + what), std::string::npos) << graded.out;
    EXPECT_NE(graded.out.find("  ... and 2000 cuts more, not recorded\n"), std::string::npos);
    std::vector<std::string> lines = command_lines("cat '" + keep + "/square/game'");
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines.front(), "player vertical 1 -> 1073741822 1073741823");
    EXPECT_EQ(lines.back(), "cuts 12000");
    EXPECT_NE(read_file(json).find("\"what_happened\": \"" + what + "\""), std::string::npos);
}

// In separate mode the player's own output, on either stream, is kept apart from the judge's.
TEST(GradeReport, KeepsThePlayersOwnOutputApartInSeparateMode)
{
    std::string tests = test_folder("talkative", {"talks 2 1"});
    std::string keep = temp_path("kept-talkative");
    ProcessResult graded = run_grade(grade, {"--keep", keep, graded_player("talks"), tests});
    EXPECT_NE(row(graded.out, "talks").find("  OK  "), std::string::npos) << graded.out;
    EXPECT_EQ(read_file(keep + "/talks/output"), log_cut("vertical", 1) + verdict_line("222"));
    EXPECT_EQ(read_file(keep + "/talks/error"), "to stdout\nto stderr\n");
}

// A manager that did not end by itself leaves its output unjudged: the player may have written there.
// Only a player outside the sandbox can reach its manager at all.
TEST(GradeReport, DoesNotJudgeARunWhoseManagerWasKilled)
{
    std::string tests = test_folder("judge-killed", {"killed 2 2"});
    OnTheHost host;
    ProcessResult graded = host.by().run({"--no-sandbox", host.by().graded("kills_the_manager"),
                                          host.by().tests("judge-killed", {"killed 2 2"})});
    EXPECT_NE(row(graded.out, "killed")
                  .find("  kit error: the manager was ended by signal SIGKILL; the run is not judged  "),
              std::string::npos)
        << graded.out;
    EXPECT_EQ(graded.exit_status, 2);
    ProcessResult boxed = run_grade(grade, {graded_player("kills_the_manager"), tests});
    EXPECT_NE(row(boxed.out, "killed").find("  " + violated + "  "), std::string::npos) << boxed.out;
    EXPECT_EQ(boxed.exit_status, 1);
}

// Ctrl-C or a SIGTERM in the middle of the runs: every run ends, nothing is left in the work folder,
// and the tool ends by the same signal.
TEST(GradeStop, EndsEveryRunAndRemovesItsWorkFolder)
{
    std::string tests = test_folder("to-stop", {"a 4 4", "b 4 4", "c 4 4", "d 4 4"});
    for (const char *name : {"INT", "TERM"}) {
        std::string tmp = temp_path(std::string("stop-") + name);
        fs::create_directories(tmp);
        std::string script = "TMPDIR='" + tmp + "' '" + grade + "' --jobs 2 --time-limit 20 '" +
                             graded_player("sleeps_forever") + "' '" + tests + "' > /dev/null & tool=$!; " +
                             "sleep 2; kill -" + name + " $tool; wait $tool; echo $?; sleep 0.2; " +
                             "pgrep -f '" + tmp + "/[b]arsplit-grade-' || echo none";  // not this shell itself
        ProcessResult shell = run_process({"/bin/sh", "-c", script}, "", 60);
        int number = std::string(name) == "INT" ? SIGINT : SIGTERM;
        EXPECT_EQ(shell.out, std::to_string(128 + number) + "\nnone\n") << name << ": " << shell.err;
        EXPECT_TRUE(fs::is_empty(tmp)) << name << ": the work folder is left in " << tmp;
    }
}

// After Ctrl-C the report is still written, with what finished: the runs that were going read
// "stopped by the grader", those never started "not run", and the tool ends by the signal.
TEST(GradeStop, ReportsWhatFinishedAndWhatDidNot)
{
    // One run at a time: the first test ends at once, the second waits until the tool is stopped.
    std::string tests = test_folder("stop-report", {"a-quick 2 1", "b-waits 4 4", "c-later 3 3", "d-later 5 5"});
    std::string json = temp_path("stopped.json");
    std::string table = temp_path("stopped.txt");
    std::string keep = temp_path("stopped-kept");
    // The signal once the first run has ended and the second has begun, however long the compile.
    std::string script = "'" + grade + "' --jobs 1 --time-limit 20 --keep '" + keep + "' --json '" + json + "' '" +
                         graded_player("sleeps_on_a_square") + "' '" + tests + "' > '" + table +
                         "' & tool=$!; until [ -d '" + keep + "/b-waits' ]; do sleep 0.1; done; sleep 0.5; " +
                         "kill -INT $tool; wait $tool; echo $?";
    ProcessResult shell = run_process({"/bin/sh", "-c", script}, "", 60);
    EXPECT_EQ(shell.out, std::to_string(128 + SIGINT) + "\n") << shell.err;
    std::string report = read_file(json);
    EXPECT_TRUE(valid_json(report)) << report;
    EXPECT_NE(report.find("{\"name\": \"a-quick\", \"x\": 2, \"y\": 1, \"ok\": true, \"verdict\": \"OK\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"name\": \"b-waits\", \"x\": 4, \"y\": 4, \"ok\": false, \"verdict\": \"\", \"reason\": "
                          "\"\", \"outcome\": \"stopped\""),
              std::string::npos)
        << report;
    for (const char *later : {"c-later", "d-later"})
        EXPECT_NE(report.find(std::string("\"name\": \"") + later + "\"") , std::string::npos) << later;
    EXPECT_EQ(count_of(report, "\"outcome\": \"not_run\""), 2) << report;
    EXPECT_NE(report.find("\"stopped_by\": \"SIGINT\"\n}\n"), std::string::npos) << report;
    std::string shown = read_file(table);
    EXPECT_NE(row(shown, "a-quick").find("  OK  "), std::string::npos) << shown;
    EXPECT_NE(row(shown, "b-waits").find("  stopped by the grader  "), std::string::npos) << shown;
    EXPECT_NE(row(shown, "c-later").find("  not run  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n1 of 4 tests OK\nStopped by SIGINT: 1 run stopped by the grader, 2 tests not run.\n"),
              std::string::npos)
        << shown;
}

// A player's bytes in the report: in-process it writes the call log itself, and a call line of its
// own with escape bytes, bytes that are not UTF-8 and a piece of JSON shows in the table and the
// JSON as text; the JSON stays valid in both modes.
TEST(GradeReport, ShowsAPlayersBytesEscapedAndKeepsTheJsonValid)
{
    std::string tests = test_folder("control-bytes", {"forged 2 2"});
    for (bool in_process : {true, false}) {
        std::string json = temp_path(in_process ? "bytes-in-process.json" : "bytes-separate.json");
        std::vector<std::string> arguments = {"--json", json, "--show", hostile_player("writes_control_bytes"), tests};
        if (in_process)
            arguments = {"--in-process", "--json", json, hostile_player("writes_control_bytes"), tests};
        ProcessResult graded = run_grade(grade, arguments);
        EXPECT_EQ(graded.exit_status, 1) << graded.out << graded.err;
        for (const std::string &raw : {std::string("\x1b"), std::string("\x07"), std::string("\xff"),
                                       std::string("\xc2\x9b")})
            EXPECT_EQ(graded.out.find(raw), std::string::npos) << in_process << graded.out;
        std::string report = read_file(json);
        EXPECT_TRUE(valid_json(report)) << report;
        if (in_process) {
            const std::string escaped = "cut(\\x1b[2J\\x1b[H\\xff\\xfe\\xc2\\x9b\", \"ok\": true, \"x\": \"\\x07)";
            // The table may cut the long word of the call between its escapes.
            auto unbroken = [](std::string text) {
                text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
                return text;
            };
            EXPECT_NE(unbroken(row(graded.out, "forged")).find(unbroken("; the last call: " + escaped)),
                      std::string::npos)
                << graded.out;
            EXPECT_NE(report.find("; the last call: cut(\\u001b[2J\\u001b[H\\udcff\\udcfe\xc2\x9b\\\", \\\"ok\\\": "
                                  "true, \\\"x\\\": \\\"\\u0007)\""),
                      std::string::npos)
                << report;
        }
    }
}

// Two names never show alike: a byte that is not UTF-8 is \xNN and a backslash \\ in the table,
// --show and the page; in the JSON a valid name is itself and one that is not has its bytes besides.
TEST(GradeReport, ShowsNoTwoNamesAlike)
{
    struct {
        std::string name, shown, json;  // the file's name; as the table and the page show it; in the JSON
    } names[] = {
        {"w\xff", "w\\xff", "\"w\\udcff\", \"NAME_bytes\": \"HEX\""},
        {"w\\xff", "w\\\\xff", "\"w\\\\xff\""},
        {"w\xc3\xbf", "w\xc3\xbf", "\"w\xc3\xbf\""},
    };
    auto hex = [](const std::string &bytes) {
        std::string text;
        for (unsigned char byte : bytes)
            text += "0123456789abcdef"[byte >> 4] + std::string(1, "0123456789abcdef"[byte & 15]);
        return text;
    };
    auto in_json = [&](const std::string &key, const std::string &name, const std::string &json) {
        std::string member = "\"" + key + "\": " + json;
        size_t bytes = member.find("NAME_bytes");
        if (bytes != std::string::npos)
            member.replace(member.find("HEX"), 3, hex(name)).replace(bytes, 4, key);
        return member + ", ";
    };
    std::string dir = temp_path("names-alike"), players = dir + "/players", tests = dir + "/tests";
    fs::create_directories(players);
    fs::create_directories(tests);
    for (const auto &n : names) {
        write_file(tests + "/" + n.name, "2 1\n");
        fs::copy_file(example("halving_player.c"), players + "/" + n.name + ".c");
    }
    ProcessResult one = run_grade(grade, {"--json", dir + "/one.json", "--html", dir + "/one.html", "--show", "all",
                                          example("halving_player.c"), tests});
    ASSERT_EQ(one.exit_status, 0) << one.out << one.err;
    std::string json = read_file(dir + "/one.json"), page = read_file(dir + "/one.html");
    EXPECT_TRUE(valid_json(json)) << json;
    for (const auto &n : names) {
        EXPECT_NE(row(one.out, n.shown).find("  2 by 1  OK  "), std::string::npos) << n.shown << "\n" << one.out;
        EXPECT_NE(one.out.find("\n" + n.shown + ": 2 by 1\n"), std::string::npos) << n.shown << "\n" << one.out;
        EXPECT_NE(json.find("{" + in_json("name", n.name, n.json) + "\"x\": 2, "), std::string::npos)
            << n.json << "\n" << json;
        EXPECT_NE(page.find("data-test=\"" + n.shown + "\""), std::string::npos) << n.shown;
        EXPECT_NE(page.find("\">" + n.shown + "</a></td>"), std::string::npos) << n.shown;
    }

    ProcessResult many = run_process({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --json many.json --html many.html "
                                                      "--show all players tests", grade, dir}, "", 300);
    ASSERT_EQ(many.exit_status, 0) << many.out << many.err;
    json = read_file(dir + "/many.json");
    page = read_file(dir + "/many.html");
    EXPECT_TRUE(valid_json(json)) << json;
    for (const auto &n : names) {
        std::string player = "players/" + n.shown + ".c";
        EXPECT_NE(row(many.out, player).find("  3      0  "), std::string::npos) << player << "\n" << many.out;
        EXPECT_NE(many.out.find("\n== " + player + " ==\n"), std::string::npos) << player << "\n" << many.out;
        std::string in_folder = n.json;
        in_folder.insert(1, "players/");
        in_folder.insert(in_folder.find('"', 1), ".c");
        EXPECT_NE(json.find("{" + in_json("player", "players/" + n.name + ".c", in_folder) + "\"compiled\": true"),
                  std::string::npos)
            << in_folder << "\n" << json;
        EXPECT_NE(page.find("<h2>" + player + "</h2>"), std::string::npos) << player;
        EXPECT_NE(page.find("\">" + player + "</a></td>"), std::string::npos) << player;
    }
}

// The run's own files in a kept folder are the tool's, whatever the player left in its /box: those
// are kept apart, under box/. Its standard error is a pipe, which no fallocate can make large.
TEST(GradeReport, KeepsTheRunsOwnFilesApartFromThePlayers)
{
    std::string tests = test_folder("planted", {"planted 2 2"});
    std::string keep = temp_path("kept-planted");
    ProcessResult graded = run_grade(grade, {"--keep", keep, hostile_player("plants_run_files"), tests});
    EXPECT_NE(row(graded.out, "planted").find("  WRONG: Program has lost the game  "), std::string::npos) << graded.out;
    EXPECT_EQ(read_file(keep + "/planted/verdict"), "WRONG\nProgram has lost the game\n");
    EXPECT_EQ(read_file(keep + "/planted/input"), judge_token + " 2 2\n");
    EXPECT_EQ(read_file(keep + "/planted/game"),
              "player vertical 1 -> 1 2\njudge horizontal 1 -> 1 1\ncuts 2\n");
    EXPECT_EQ(read_file(keep + "/planted/error"), "planted verdict\nplanted verdict.txt\nplanted input\n"
                                                  "planted output\nplanted error\nplanted game\n");
    for (const char *planted : {"verdict", "verdict.txt", "input", "output", "error", "game"})
        EXPECT_EQ(read_file(keep + "/planted/box/" + planted), "OK\n") << planted;

    std::string big = temp_path("kept-fallocate");
    ProcessResult fallocated = run_grade(grade, {"--keep", big, hostile_player("fallocates_its_stderr"), tests});
    EXPECT_NE(row(fallocated.out, "planted").find("  WRONG: Program has lost the game  "), std::string::npos)
        << fallocated.out;
    std::string said = read_file(big + "/planted/error");
    EXPECT_EQ(said.find(": done\n"), std::string::npos) << said;
    EXPECT_NE(said.find("a file: no\n"), std::string::npos) << said;
    EXPECT_LT(fs::file_size(big + "/planted/error"), 4096u);
}

// A copy of the kit whose barsplit-box compiles with the real box and runs the player with the
// shell text RUN instead, which finds the report's descriptor in $fd (as /dev/fd/$fd: the shell takes
// no descriptor above 9 in a redirection) and runs the player in the real box, its report dropped,
// as "$@" (in a network namespace of its own: the tool's may be descriptor 9).
std::string kit_with_fake_box(const std::string &name, const std::string &run)
{
    std::string kit = temp_path(name);
    fs::copy(kit_dir, kit, fs::copy_options::recursive);
    std::string box = kit + "/bin/barsplit-box";
    fs::remove(box);
    write_file(box, "#!/bin/sh\n"
                    "case \"$*\" in *program:*) ;; *) exec '" + kit_program("barsplit-box") + "' \"$@\" ;; esac\n"
                    "for setting; do shift; case \"$setting\" in report-fd:*) fd=${setting#report-fd:};\n"
                    "    set -- \"$@\" report-fd:9 ;; netns-fd:*) ;; *) set -- \"$@\" \"$setting\" ;; esac; done\n"
                    "set -- '" + kit_program("barsplit-box") + "' \"$@\"\n" + run + "\n");
    fs::permissions(box, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    return kit;
}

// What the box reports is what the row shows: a box that gives no report leaves the run with no
// figures, never the box's own exit status or CPU time as the player's; the figures, the limit and
// the refused call of a report are the row's, and the way it measured is the first line's.
TEST(GradeReport, ShowsWhatTheSandboxReported)
{
    struct {
        std::string name;
        std::string run;  // the fake box's shell text
        int status;
        std::string first_line;
        std::string row_end;  // with the figures of a run again hidden
        std::vector<std::string> json;  // its pieces, around the manager's CPU time and the time charged
    } cases[] = {
        {"no-report", "exec /bin/true", 2, "Separate mode: the judge ran in a process of its own.",
         "kit error: the sandbox gave no report    -       -  -",
         {"\"outcome\": \"kit_error\", \"run_error\": \"\", \"kit_error\": \"the sandbox gave no report\", "
          "\"what_happened\": \"\", \"cpu_seconds\": null, \"wall_seconds\": null, \"charged_wall_seconds\": null, "
          "\"manager_cpu_seconds\": null, \"peak_memory_kib\": null, \"exit_status\": null, \"signal\": null, "
          "\"measured\": null, \"near_limit\": false, \"cuts\": 0, \"run_again\": null}"}},
        // Ended by the wall clock with little CPU: run again alone, to the same end.
        {"wall-limit",
         "\"$@\" 9>/dev/null; printf 'status:exited\\nexit-code:0\\ncpu-us:234567\\nwall-us:2500000\\npeak-kib:4096\\n"
         "limit:wall\\nrefused:unshare\\nmeasured:cgroup-v1\\n' > /dev/fd/$fd",
         1, "Separate mode: the judge ran in a process of its own. CPU and memory by cgroup v1.",
         "wall time limit exceeded (checker: OK)  0.23 s  4.0 MiB  exit 0  stopped after 1 cut, at 1 by 1 (the "
         "sandbox refused its call unshare)" + run_again_note,
         {"\"outcome\": \"wall_time\", \"run_error\": \"wall time limit exceeded\", \"kit_error\": \"\", "
          "\"what_happened\": \"stopped after 1 cut, at 1 by 1 (the sandbox refused its call unshare); run again alone, "
          "as its first run may have waited for the CPU: ",
          "\"cpu_seconds\": 0.235, \"wall_seconds\": 2.500, \"charged_wall_seconds\": ",
          "\"peak_memory_kib\": 4096, \"exit_status\": 0, \"signal\": null, \"measured\": \"cgroup-v1\", "
          "\"near_limit\": false, \"cuts\": 1, \"run_again\": {\"why\": \"waited for the CPU: ",
          "\"first_run\": {\"outcome\": \"wall_time\", \"verdict\": \"OK\", \"what_happened\": \"stopped after 1 cut, "
          "at 1 by 1 (the sandbox refused its call unshare)\", \"cpu_seconds\": 0.235, \"wall_seconds\": 2.500, "}},
    };
    std::string tests = test_folder("fake-box", {"boxed 2 1"});
    for (const auto &c : cases) {
        std::string kit = kit_with_fake_box("kit-" + c.name, c.run);
        std::string json = temp_path(c.name + ".json");
        ProcessResult graded = run_grade(kit + "/bin/barsplit-grade", {"--json", json, example("halving_player.c"), tests});
        EXPECT_EQ(graded.exit_status, c.status) << c.name << graded.out << graded.err;
        std::string shown = without_busy_line(graded.out);
        EXPECT_EQ(shown.substr(0, shown.find('\n')), c.first_line) << c.name << graded.out;
        std::string line = figures_hidden(row(graded.out, "boxed"));
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.row_end.size())), c.row_end) << c.name << graded.out;
        std::string report = read_file(json);
        size_t at = 0;
        for (const std::string &piece : c.json) {
            at = report.find(piece, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": no " << piece << " in order in " << report;
        }
    }
}

// --practice links with the practice library and hands the player the tool's own standard streams.
TEST(GradePractice, PlaysWithThePracticeLibraryOnTheToolsStreams)
{
    OnTheHost host;
    ProcessResult played = host.by().run({"--practice", host.by().source(example("halving_player.c"))}, "3\n2\n");
    EXPECT_EQ(played.out.rfind("Enter x dimension:\nEnter y dimension:\ndimension_x() = 3\ndimension_y() = 2\n"
                               "cut(vertical, 1)\n",
                               0),
              0u)
        << played.out;
    EXPECT_NE(played.out.find("You have won!\n"), std::string::npos) << played.out;
    EXPECT_EQ(played.exit_status, 0);
}

// Whether the player to move can force a win from x by y, for every start up to n by n: a state is
// won when some cut leads to 1 by 1 or to a lost state.
std::vector<std::vector<bool>> solve(int n)
{
    std::vector<std::vector<bool>> won(n + 1, std::vector<bool>(n + 1, false));
    for (int x = 1; x <= n; x++)
        for (int y = 1; y <= n; y++) {
            auto wins_after = [&](int a, int b) { return (a == 1 && b == 1) || !won[a][b]; };
            for (int left = (x + 1) / 2; left < x && !won[x][y]; left++)
                won[x][y] = wins_after(left, y);
            for (int left = (y + 1) / 2; left < y && !won[x][y]; left++)
                won[x][y] = wins_after(x, left);
        }
    return won;
}

// The optimal example wins exactly the starts that the first player can force, and loses all the
// others to the judge's opponent. The 1 by 1 start is left out: no cut exists there at all.
TEST(GradeCrossCheck, OptimalPlayerWinsExactlyTheWonStartsUpTo40By40)
{
    const int n = 40;
    std::vector<std::vector<bool>> won = solve(n);
    std::vector<std::string> starts;
    for (int x = 1; x <= n; x++)
        for (int y = 1; y <= n; y++)
            if (x != 1 || y != 1)
                starts.push_back(std::to_string(x) + "-" + std::to_string(y) + " " + std::to_string(x) + " " +
                                 std::to_string(y));
    std::string tests = test_folder("all-starts", starts);
    // A generous time limit: this checks verdicts, not limits.
    ProcessResult graded = run_grade(grade, {"--time-limit", "10", example("optimal_player.cpp"), tests});
    int expected_ok = 0;
    for (int x = 1; x <= n; x++)
        for (int y = 1; y <= n; y++) {
            if (x == 1 && y == 1)
                continue;
            std::string line = row(graded.out, std::to_string(x) + "-" + std::to_string(y));
            std::string verdict = won[x][y] ? "  OK  " : "  WRONG: Program has lost the game  ";
            EXPECT_NE(line.find(verdict), std::string::npos) << line;
            expected_ok += won[x][y];
        }
    EXPECT_NE(graded.out.find("\n" + std::to_string(expected_ok) + " of 1599 tests OK\n"), std::string::npos);
}

// The main command on a fresh build folder, run twice at once as a grader's script might: the kit is
// built once, under the lock, and both grade the example on the bundled tests, which are all winnable.
TEST(GradeScript, BuildsTheKitOnceAndGradesTheBundledTests)
{
    std::string build = temp_path("grade-script-build");
    auto grade_script = [&](const std::vector<std::string> &arguments) {
        std::vector<std::string> argv{"/usr/bin/env", "BARSPLIT_GRADE_BUILD=" + build, source_dir + "/grade"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_process(argv, "", 600);
    };
    ProcessResult first, second;
    std::thread other([&] { second = grade_script({example("optimal_player.cpp")}); });
    first = grade_script({example("optimal_player.cpp")});
    other.join();
    int building = 0;
    for (const ProcessResult &graded : {first, second}) {
        EXPECT_NE(graded.out.find("\n13 of 13 tests OK\n"), std::string::npos) << graded.out << graded.err;
        EXPECT_EQ(graded.out.find("WRONG"), std::string::npos) << graded.out;
        EXPECT_EQ(graded.exit_status, 0);
        building += graded.err.find("grade: building the kit in " + build + " for its first use") != std::string::npos;
    }
    EXPECT_EQ(building, 1) << first.err << second.err;

    // Its help lists its own options above the tool's.
    ProcessResult help = grade_script({"--help"});
    EXPECT_EQ(help.exit_status, 0) << help.err;
    EXPECT_EQ(help.out.rfind(source_dir + "/grade builds the kit (on first use, and again whenever a source has "
                                          "changed) and runs\nbarsplit-grade with it.", 0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("\n  --judge-token N        build and use a kit whose judge token is N"), std::string::npos);
    EXPECT_NE(help.out.find("\n  --verdict-token N      the kit's verdict token"), std::string::npos);
    EXPECT_NE(help.out.find("\n\nUsage: barsplit-grade [options] PLAYER [TEST...]\n"), std::string::npos) << help.out;

    // A test removed from the kit's folder does not stay installed.
    std::string stale = build + "/kit/share/barsplit/tests/00-stale";
    write_file(stale, "2 2\n");
    ProcessResult again = grade_script({example("halving_player.c")});
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_NE(again.out.find("\n3 of 13 tests OK\n"), std::string::npos) << again.out << again.err;
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_EQ(again.err, "") << "no first-use line once the kit is built";

    // Tokens of the grader's own: a kit of its own, beside the default one.
    std::string kept = temp_path("own-tokens-runs");
    ProcessResult own = grade_script({"--judge-token", "1234567890", "--verdict-token=1987654321", "--keep", kept,
                                      example("halving_player.c"), source_dir + "/data/01-two-by-one"});
    EXPECT_EQ(own.exit_status, 0) << own.out << own.err;
    EXPECT_EQ(read_file(kept + "/01-two-by-one/input"), "1234567890 2 1\n");
    EXPECT_NE(read_file(kept + "/01-two-by-one/output").find("\nQEL:42:1987654321 222\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(build + "-tokens/kit/bin/barsplit-grade"));
    ProcessResult bad = grade_script({"--judge-token", "123", example("halving_player.c")});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("/grade: --judge-token is '123', but it must be a number of exactly ten decimal digits"), std::string::npos) << bad.err;
    ProcessResult default_again = grade_script({"--keep", kept + "-default", example("halving_player.c"),
                                                source_dir + "/data/01-two-by-one"});
    EXPECT_EQ(read_file(kept + "-default/01-two-by-one/input"), judge_token + " 2 1\n");
}

// The starts that no player can win, kept out of the bundled tests: 1 by 1 has no legal cut, and the
// judge's opponent wins the others from there, up to the width bound.
TEST(GradeLostStarts, TheOptimalPlayerLosesThem)
{
    std::string tests = test_folder("lost-starts", {"one-by-one 1 1", "square-2 2 2", "square-3 3 3",
                                                    "nine-by-four 9 4", "one-by-seven 1 7",
                                                    "one-by-width-bound 1 1073741823",
                                                    "width-bound-square 1073741823 1073741823"});
    ProcessResult graded = run_grade(grade, {example("optimal_player.cpp"), tests});
    EXPECT_EQ(graded.exit_status, 1);
    EXPECT_NE(row(graded.out, "one-by-one").find("  WRONG: Illegal move  "), std::string::npos) << graded.out;
    for (const char *lost : {"square-2", "square-3", "nine-by-four", "one-by-seven", "one-by-width-bound",
                             "width-bound-square"})
        EXPECT_NE(row(graded.out, lost).find("  WRONG: Program has lost the game  "), std::string::npos) << lost;
    EXPECT_NE(graded.out.find("\n0 of 7 tests OK\n"), std::string::npos) << graded.out;
}

}  // namespace
