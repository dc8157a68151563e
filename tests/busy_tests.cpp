// The grading tool on a machine that others use too: a run that the wall clock ended while it used
// little of its CPU is run again alone, and its row and JSON say so; the wall limit's default; and
// the line that opens a report when more tasks were ready to run than the machine has cores; and the
// CPUs that a run's player and manager may use, which are never the same one.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boxed.h"
#include "busy_loops.h"
#include "cases.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string grade = kit_program("barsplit-grade");

struct Rerun {
    std::string name;
    std::string player;
    std::string time_limit;
    std::string outcome;  // of the run whose result stands
    bool run_again;
};

SHOWN_BY_ITS_NAME(Rerun)

// The wall limit is its default, twice the time limit plus a second, in every case.
const std::vector<Rerun> reruns = {
    // Asleep both times: the second run's wall time limit stands.
    {"sleeps", graded_player("sleeps_forever"), "0.2", "wall_time", true},
    // It used more than half its CPU limit before it slept: it got the CPU it asked for.
    {"spins_then_sleeps", graded_player("spins_then_sleeps"), "0.5", "wall_time", false},
    {"wins", example("optimal_player.cpp"), "0.2", "ok", false},
};

class RunAgain : public testing::TestWithParam<Rerun> {};

TEST_P(RunAgain, OnlyWhenTheWallClockEndedARunThatUsedLittleCpu)
{
    const Rerun &c = GetParam();
    std::string tests = test_folder("tests-" + c.name, {"game 4 3"});
    std::string json = temp_path(c.name + ".json");
    ProcessResult graded = run_process({grade, "--time-limit", c.time_limit, "--json", json, c.player, tests}, "", 120);
    std::string report = read_file(json);
    ASSERT_TRUE(valid_json(report)) << report << graded.err;
    EXPECT_NE(report.find("\"outcome\": \"" + c.outcome + "\""), std::string::npos) << report;
    std::string row_text = row(graded.out, "game");
    const std::string note = "run again alone, as its first run may have waited for the CPU: ";
    if (!c.run_again) {
        EXPECT_NE(report.find("\"run_again\": null}"), std::string::npos) << report;
        EXPECT_EQ(row_text.find("run again"), std::string::npos) << graded.out;
    } else {
        size_t first = report.find("\"run_again\": {\"why\": \"waited for the CPU: ");
        ASSERT_NE(first, std::string::npos) << report;
        EXPECT_NE(report.find("\"first_run\": {\"outcome\": \"wall_time\"", first), std::string::npos) << report;
        // The first run's figures and the second's, each past the default wall limit.
        double limit = 2 * atof(c.time_limit.c_str()) + 1;
        EXPECT_GE(json_figure(report, "wall_seconds", first_result(report)), limit - 0.01) << report;
        EXPECT_GE(json_figure(report, "wall_seconds", first), limit - 0.01) << report;
        EXPECT_NE(row_text.find(note), std::string::npos) << graded.out;
        EXPECT_NE(row_text.find(" s of CPU in "), std::string::npos) << graded.out;
    }
    EXPECT_EQ(graded.exit_status, c.outcome == "ok" ? 0 : 1) << graded.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunAgain, testing::ValuesIn(reruns), case_name<Rerun>);

// Busy loops that take no CPU from anyone else (SCHED_IDLE) but are always ready to run, more of
// them than the machine has cores: to the kernel's count, a busy machine.
const std::vector<std::string> ready_but_idle = {"/usr/bin/chrt", "--idle", "0"};

TEST(BusyMachine, TheReportOpensWithALineThatSaysSo)
{
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::string tests = test_folder("busy-tests", {"a 2 1", "b 3 2", "c 10 7"});
    std::string json = temp_path("busy.json");
    ProcessResult graded;
    {
        BusyLoops loops(int(3 * cores + 2), ready_but_idle);
        graded = run_process({grade, "--json", json, example("optimal_player.cpp"), tests}, "", 120);
    }
    std::string first_line = graded.out.substr(0, graded.out.find('\n'));
    EXPECT_EQ(first_line.rfind("Busy machine: ", 0), 0u) << graded.out;
    EXPECT_NE(first_line.find(" tasks ready to run on " + std::to_string(cores) +
                              " cores on average while the tests ran; the times are inflated."),
              std::string::npos)
        << first_line;
    EXPECT_NE(graded.out.find("\nSeparate mode: "), std::string::npos) << graded.out;
    EXPECT_NE(graded.out.find("\n3 of 3 tests OK\n"), std::string::npos) << graded.out;
    std::string report = read_file(json);
    EXPECT_TRUE(valid_json(report)) << report;
    EXPECT_NE(report.find("\"cores\": " + std::to_string(cores) + ", \"busy\": true}"), std::string::npos) << report;
    EXPECT_GT(json_figure(report, "ready_tasks"), double(cores)) << report;
    EXPECT_EQ(graded.exit_status, 0) << graded.err;
}

// Two CPUs that this process may run on, "A,B" as taskset takes them; empty where it has one.
std::string two_cpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; cpu++)
            if (CPU_ISSET(cpu, &allowed))
                cpus.push_back(cpu);
    return cpus.size() < 2 ? "" : std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
}

// The CPUs the tells_its_cpus player wrote for WHOSE ("player" or "manager"): "0 1", or "unseen".
std::string told_cpus(const std::string &error, const std::string &whose)
{
    size_t at = ("\n" + error).find("\n" + whose + ": ");
    if (at == std::string::npos)
        return "not told";
    at += whose.size() + 2;
    return error.substr(at, error.find('\n', at) - at);
}

struct Split {
    std::string name;
    std::vector<std::string> options;
    bool apart;  // the player and its manager on one CPU each, not the same
};

SHOWN_BY_ITS_NAME(Split)

class CpusOfARun : public testing::TestWithParam<Split> {};

const Split splits[] = {
    {"InTheBox", {}, true},
    {"WithoutTheBox", {"--no-sandbox"}, true},
    // One process: nothing to keep apart.
    {"InProcess", {"--in-process"}, false},
};

// The tool is given two CPUs: a separate-mode run's manager gets one and its player the other, so
// that however busy the machine, the scheduler cannot put the two on one CPU, where every cut would
// cost each a sleep and a wake.
TEST_P(CpusOfARun, KeepThePlayerAndItsManagerApart)
{
    std::string cpus = two_cpus();
    if (cpus.empty())
        GTEST_SKIP() << "this process may run on one CPU only";
    OnTheHost host;
    const Grader &by = host.by();
    Graded graded = grade_one("cpus", "7 4", by.graded("tells_its_cpus"), GetParam().options, by,
                              "/usr/bin/taskset -p -c " + cpus + " $$ >/dev/null &&");
    ASSERT_EQ(graded.tool.exit_status, 0) << graded.tool.out << graded.tool.err;
    std::string error = read_file(graded.kept + "/error");
    std::string player = told_cpus(error, "player"), manager = told_cpus(error, "manager");
    std::string first = cpus.substr(0, cpus.find(',')), second = cpus.substr(cpus.find(',') + 1);
    if (!GetParam().apart) {
        EXPECT_EQ(player, first + " " + second) << error;
        return;
    }
    EXPECT_TRUE(player == first || player == second) << error;
    // Outside the box the player sees its manager beside it.
    if (GetParam().options.empty())
        EXPECT_EQ(manager, "unseen") << error;
    else
        EXPECT_EQ(manager, player == first ? second : first) << error;
}

INSTANTIATE_TEST_SUITE_P(Runs, CpusOfARun, testing::ValuesIn(splits), case_name<Split>);

}  // namespace
