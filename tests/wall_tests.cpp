// The wall time charged to a run: real time less the time its processes waited for a CPU. A run
// kept from the CPU by the machine's load ends within its wall limit, charged about its CPU time; a
// run that sleeps is charged all of it, however its threads crowd each other out meanwhile; the
// manager's waits count for the run too; and in real time a run still ends at a bound of its own.
// The load is this suite's own busy loops, on the one CPU that the run under test is given too.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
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

const std::string box = kit_program("barsplit-box");
const std::string spins_for = TEST_SPINS_FOR;

// A CPU this process may run on, as taskset takes it: one of them by this process's number, so that
// suites run at once on a machine of many cores (other builds') load different ones.
std::string a_cpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) == 0)
        return "0";
    int pick = getpid() % CPU_COUNT(&allowed), cpu = 0;
    for (; cpu < CPU_SETSIZE - 1; cpu++)
        if (CPU_ISSET(cpu, &allowed) && pick-- == 0)
            break;
    return std::to_string(cpu);
}

// How busy loops are pinned to one CPU, which they keep busy while they last: whatever else runs
// there gets a share of it, and waits for the rest.
std::vector<std::string> pinned_to(const std::string &cpu)
{
    return {"/usr/bin/taskset", "-c", cpu};
}

// The box's report as KEY:VALUE lines, and the figure of one of its keys.
struct BoxRun {
    ProcessResult box;
    std::string report;

    std::string value(const std::string &key) const
    {
        std::string lines = "\n" + report;
        size_t at = lines.find("\n" + key + ":");
        if (at == std::string::npos)
            return "";
        at += key.size() + 2;
        return lines.substr(at, lines.find('\n', at) - at);
    }
    long long number(const std::string &key) const { return atoll(value(key).c_str()); }
};

// The box run by the shell with SETTINGS and its report on descriptor 3, after BEFORE, shell text
// (descriptors it opens for the box, say), and pinned to the CPU PINNED where one is given.
BoxRun run_box(const std::vector<std::string> &settings, const std::string &before = "", const std::string &pinned = "")
{
    static int serial = 0;
    std::string report = temp_path("wall-report-" + std::to_string(++serial));
    std::string command = "exec " + (pinned.empty() ? "" : "/usr/bin/taskset -c " + pinned + " ") + "'" + box + "'";
    for (const std::string &setting : settings)
        command += " '" + setting + "'";
    command += " report-fd:3 3>'" + report + "' " + before;
    ProcessResult ran = run_process({"/bin/sh", "-c", command}, "", 60);
    return {ran, read_file(report)};
}

// A program that wants 0.5 s of CPU, given a wall limit of a second on a CPU that two busy loops
// share with it: it gets a third of that CPU at the most, so it takes well over a second (and
// within the real-time bound of three seconds on a machine busy besides), but it is charged its
// CPU time, not its waits, and ends by itself. Charged no less than it ran, either.
TEST(Wall, ARunThatWaitsForACpuIsChargedItsCpuTime)
{
    std::string cpu = a_cpu();
    BusyLoops loops(2, pinned_to(cpu));
    // A sanitizer build's LeakSanitizer would want a task of its own at exit.
    BoxRun run = run_box({"program:" + spins_for, "arg:0.5", "processes:4", "cpu-ms:5000", "wall-ms:1000",
                          "env:ASAN_OPTIONS=detect_leaks=0"},
                         "", cpu);
    ASSERT_EQ(run.box.exit_status, 0) << run.box.err;
    EXPECT_EQ(run.value("status"), "exited") << run.report;
    EXPECT_EQ(run.value("exit-code"), "0") << run.report;
    EXPECT_EQ(run.value("limit"), "") << run.report;
    long long wall_us = run.number("wall-us"), charged_us = run.number("charged-us"), cpu_us = run.number("cpu-us");
    EXPECT_GT(wall_us, 1000000) << "the busy loops did not keep the run from its CPU: " << run.report;
    EXPECT_LT(charged_us, wall_us / 2) << run.report;
    EXPECT_GE(charged_us, cpu_us - 50000) << run.report;
}

// The manager is a process outside the box, whose waits for a CPU are the run's: with its
// schedstat given, a program that only waits for it (here, sleeps while the stand-in for the
// manager waits for its busy CPU) is charged what is left; without it, all of its sleep.
TEST(Wall, TheManagersWaitsCountForTheRun)
{
    BusyLoops loops(5, pinned_to(a_cpu()));
    std::string manager = "/proc/" + std::to_string(loops.first()) + "/schedstat";
    std::vector<std::string> settings = {"exec:/bin/sleep", "arg:1.5", "wall-ms:1000"};
    BoxRun without = run_box(settings);
    EXPECT_EQ(without.value("limit"), "wall") << without.report;
    EXPECT_GT(without.number("charged-us"), without.number("wall-us") - 50000) << without.report;

    settings.push_back("schedstat-fd:4");
    BoxRun with = run_box(settings, "4<" + manager);
    EXPECT_EQ(with.value("limit"), "") << with.report;
    EXPECT_EQ(with.value("exit-code"), "0") << with.report;
    EXPECT_LT(with.number("charged-us"), with.number("wall-us") - 500000) << with.report;
}

// However little of it is charged, a run ends at three times its wall limit in real time: here a
// sleep of the program's while the stand-in for the manager waits for a CPU that nine busy loops
// share, charged about a ninth of the time (a third of it would still be under the limit, for a
// machine whose other work takes that CPU too).
TEST(Wall, InRealTimeARunEndsAtThreeTimesItsWallLimit)
{
    BusyLoops loops(9, pinned_to(a_cpu()));
    std::string manager = "/proc/" + std::to_string(loops.first()) + "/schedstat";
    BoxRun run = run_box({"exec:/bin/sleep", "arg:10", "wall-ms:500", "schedstat-fd:4"}, "4<" + manager);
    EXPECT_EQ(run.value("limit"), "wall") << run.report;
    EXPECT_GE(run.number("wall-us"), 1500000) << run.report;
    EXPECT_LT(run.number("wall-us"), 2500000) << run.report;
    EXPECT_LT(run.number("charged-us"), 500000) << run.report;
}

TEST(Wall, TheManagersSchedstatMustBeAnOpenDescriptor)
{
    ProcessResult box_alone = run_process({box, "exec:/bin/true", "schedstat-fd:9"}, "");
    EXPECT_EQ(box_alone.exit_status, 2);
    EXPECT_EQ(box_alone.err, "schedstat-fd, the manager's schedstat descriptor: Bad file descriptor\n");
}

struct Mode {
    std::string name;
    std::vector<std::string> options;
};

SHOWN_BY_ITS_NAME(Mode)

const std::vector<Mode> modes = {{"in_the_sandbox", {}}, {"without_a_sandbox", {"--no-sandbox"}}};

// Graded in the sandbox by the caller; without one, with a contestant's rights (OnTheHost).
class WallCharged : public testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        if (!GetParam().options.empty())
            host = std::make_unique<OnTheHost>();
    }
    const Grader &by() const { return host ? host->by() : caller; }

    // PLAYER (a file the grader can read) graded on one test (a start the player loses) with
    // OPTIONS besides the mode's, on the CPU PINNED where one is given: the JSON report.
    std::string graded(const std::string &name, const std::string &player, std::vector<std::string> options,
                       const std::string &pinned = "")
    {
        std::string json = by().path(name + ".json");
        std::vector<std::string> argv;
        if (!pinned.empty())
            argv = {"/usr/bin/taskset", "-c", pinned};
        argv.insert(argv.end(), by().wrapper.begin(), by().wrapper.end());
        argv.push_back(by().grade);
        options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--json", json, player, by().tests("tests-" + name, {"game 2 2"})});
        ProcessResult ran = run_process(argv, "", 120);
        EXPECT_TRUE(ran.exit_status == 0 || ran.exit_status == 1) << ran.out << ran.err;
        return read_file(json);
    }

    std::unique_ptr<OnTheHost> host;
};

// Asleep, it is charged all of its time, and ends at its wall limit: at it, and well before the
// real-time bound of three times the limit.
TEST_P(WallCharged, ASleepingPlayerEndsAtItsWallLimit)
{
    std::string json =
        graded("sleeps", by().graded("sleeps_forever"), {"--time-limit", "0.2", "--wall-limit", "0.5"});
    EXPECT_NE(json.find("\"outcome\": \"wall_time\""), std::string::npos) << json;
    double wall = json_figure(json, "wall_seconds", first_result(json)), charged = json_figure(json, "charged_wall_seconds");
    EXPECT_GE(charged, 0.5) << json;
    EXPECT_LE(charged, wall) << json;
    EXPECT_LT(wall, 1.2) << json;
}

// Kept from its CPU by busy loops, a player that wants 0.5 s of CPU takes well over its wall limit
// of a second, and is judged all the same: both its and the manager's waits left out.
TEST_P(WallCharged, APlayerKeptFromItsCpuIsJudged)
{
    std::string source = by().path("spins_then_plays.c");
    write_file(source, "#include <time.h>\n#include \"barsplit.h\"\n"
                       "int main(void)\n{\n    while (clock() < CLOCKS_PER_SEC / 2) {\n    }\n"
                       "    cut(vertical, 1);\n    return 0;\n}\n");
    std::string cpu = a_cpu();
    BusyLoops loops(2, pinned_to(cpu));
    std::string json = graded("kept-from-its-cpu", source, {"--time-limit", "2", "--wall-limit", "1"}, cpu);
    EXPECT_NE(json.find("\"outcome\": \"wrong\""), std::string::npos) << json;
    double wall = json_figure(json, "wall_seconds", first_result(json)), charged = json_figure(json, "charged_wall_seconds");
    EXPECT_GT(wall, 1) << "the busy loops did not keep the run from its CPU: " << json;
    EXPECT_LT(charged, wall / 2) << json;
}

INSTANTIATE_TEST_SUITE_P(Modes, WallCharged, testing::ValuesIn(modes), case_name<Mode>);

// A hostile player's threads crowd each other out on one CPU while its first thread sleeps: their
// waits are the player's own doing, not the machine's, and excuse none of the sleep.
// Ended at the charged limit, well before the real-time bound of three times it (a CPU busy
// besides would excuse a share of the time, and no more).
TEST(Wall, ThreadsThatCrowdEachOtherOutExcuseNoSleep)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    std::string tests = test_folder("tests-crowds", {"game 2 2"}), json = temp_path("crowds.json");
    ProcessResult ran = run_process({"/usr/bin/taskset", "-c", a_cpu(), kit_program("barsplit-grade"), "--processes",
                                     "4", "--time-limit", "5", "--wall-limit", "1", "--json", json,
                                     hostile_player("crowds_its_own_cpu"), tests},
                                    "", 120);
    std::string report = read_file(json);
    EXPECT_NE(report.find("\"outcome\": \"wall_time\""), std::string::npos) << report << ran.err;
    EXPECT_LT(json_figure(report, "wall_seconds", first_result(report)), 2.5) << report;
}

}  // namespace
