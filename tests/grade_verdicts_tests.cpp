// The verdicts of the grading tool as installed: players that win, lose, break rules and limits,
// graded end to end in both modes; a forged verdict, a killed manager and what the sandbox reported,
// as each row shows them; and a brute-force cross-check of the optimal example, on every start it
// can win and on those that no player can.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "grade_tool.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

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
    // Without a cgroup the address space is bounded at the memory limit: the allocation fails, and
    // the run ends as the player makes of that, here its exit 3.
    if (c.name == "allocates_too_much" && !caller_has_a_cgroup())
        expected = {violated, "exit 3",
                    std::string("ended before the game was decided (exit 3)") + (in_process ? "" : ", before any cut") +
                        "; the last call: dimension_x() = 4"};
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
