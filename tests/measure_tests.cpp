// How a graded run is measured and bounded: the limits count every process of the run together,
// with memory that no process's resident count shows, CPU of children whoever reaps them and pages
// that workers share once; the box's report and the tool's first line say how it was measured (by a
// cgroup, or by sampling /proc); the box ends a run past its wall time, reports one whose PID 1 was
// killed and removes a killed box's cgroup; and the player's rlimits and priority are the box's,
// whatever the tool's caller had.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

TEST(Sandbox, BoundsTheProcessesOfARun)
{
    std::vector<std::pair<std::string, std::string>> bounds = {{"1", "forked 0\n"}};
    if (caller_has_a_cgroup())  // without one, a run has one process
        bounds.push_back({"4", "forked 3\n"});
    for (const auto &[processes, said] : bounds) {
        Graded graded = grade_one("forks-" + processes, "2 2", hostile_player("forks_without_end"), {"--processes", processes});
        EXPECT_EQ(read_file(graded.kept + "/error"), said) << graded.tool.out << graded.tool.err;
    }
}

// The limits count the run's processes together, and the figures in the report are theirs.
TEST(Sandbox, CountsTheMemoryAndCpuOfEveryProcess)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    Graded memory = grade_one("memory-in-children", "2 2", hostile_player("uses_memory_in_children"),
                              {"--processes", "5", "--memory-limit", "256"});
    EXPECT_NE(memory.row.find("  memory limit exceeded"), std::string::npos) << memory.tool.out;
    Graded cpu = grade_one("cpu-in-children", "2 2", hostile_player("spins_in_children"),
                           {"--processes", "5", "--time-limit", "0.5"});
    EXPECT_NE(cpu.row.find("  time limit exceeded"), std::string::npos) << cpu.tool.out;
    EXPECT_GE(figure(cpu.row, " s  "), 0.5) << cpu.row;
}

TEST(Sandbox, ReportsThePlayersOwnMemory)
{
    if (std::string(TEST_PLAYER_C_FLAGS).find("-fsanitize") != std::string::npos)
        GTEST_SKIP() << "a sanitizer kit's players carry the sanitizers' runtime and shadow memory";
    Graded graded = grade_one("tiny", "2 1", example("halving_player.c"));
    double mib = figure(graded.row, " MiB");
    EXPECT_GT(mib, 0) << graded.row;
    EXPECT_LT(mib, 2.0) << graded.row;
}

// The player's rlimits are the box's, whatever the tool's caller had: core files and the stack here
// raised to no limit, and the caller's own descriptors, locked memory and message queues.
TEST(Sandbox, SetsThePlayersLimitsWhateverTheCallerHad)
{
    Grader raised = caller;
    raised.wrapper = {"/usr/bin/prlimit", "--core=unlimited:unlimited", "--stack=unlimited:unlimited", "--"};
    Graded graded = grade_one("limits", "2 2", hostile_player("reads_its_limits"),
                              {"--memory-limit", "256", "--output-limit", "16", "--time-limit", "1.5"}, raised);
    if (graded.tool.out.empty() && graded.tool.err.find("prlimit: failed") != std::string::npos)
        GTEST_SKIP() << "the caller's limits cannot be raised here: " << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error"), "nofile 64 64\n"
                                                 "fsize 16777216 16777216\n"
                                                 "core 0 0\n"
                                                 "stack 268435456 268435456\n"
                                                 "memlock 0 0\n"
                                                 "msgqueue 0 0\n"
                                                 "cpu 3 4\n"
                                                 "nproc 2 2\n")
        << graded.tool.out << graded.tool.err;
}

// As root, one copy of the kit for nobody that the measuring tests share, made on first use.
const Grader *shared_nobody()
{
    static const std::unique_ptr<NobodyKit> kit = as_root() ? std::make_unique<NobodyKit>() : nullptr;
    return kit ? &kit->grader : nullptr;
}

// The shell command that runs BY's box on /bin/sh (whose script comes on its standard input) in
// RUN_DIR, a folder of BY's, with its report on descriptor 3 and SETTINGS besides: the box's
// command line in one place.
std::string box_command(const std::string &run_dir, const std::vector<std::string> &settings = {},
                        const Grader &by = caller)
{
    fs::create_directories(run_dir);
    fs::permissions(run_dir, fs::perms::all);
    std::string command = "'" + by.box() + "' 'run-dir:" + run_dir +
                          "' exec:/bin/sh processes:4 cpu-ms:1000 memory-kib:262144 report-fd:3";
    for (const std::string &setting : settings)
        command += " '" + setting + "'";
    return command;
}

// The box run directly on /bin/sh, with SCRIPT on its standard input and SETTINGS besides, by BY:
// its report, one line each.
std::vector<std::string> box_report(const std::string &script, const std::vector<std::string> &settings = {},
                                    const Grader &by = caller)
{
    std::string command = "exec " + box_command(by.path("box-run"), settings, by) + " 3>&1 >/dev/null";
    std::vector<std::string> argv = by.wrapper;
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    ProcessResult box = run_process(argv, script);
    EXPECT_EQ(box.exit_status, 0) << box.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = box.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(box.out.substr(at, end - at));
    return lines;
}

// The value of the report item KEY, or "" when the report has none.
std::string report_value(const std::vector<std::string> &report, const std::string &key)
{
    for (const std::string &line : report)
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return line.substr(key.size() + 1);
    return "";
}

// How the box measures here, for BY.
std::string measured_by(const Grader &by)
{
    return report_value(box_report("exit 0\n", {}, by), "measured");
}

// How the box measures here for the suite's user.
const std::string &measured_here()
{
    static const std::string way = measured_by(caller);
    return way;
}

bool has_a_cgroup()
{
    return measured_here() != "sampler";
}

const std::string no_cgroup = "the box can make no cgroup here: it measures by sampling /proc, which cannot see this";

// The graders of the measuring tests, whose players have processes beside their first, which only
// a cgroup allows (without one a run is a single process: limits_tests.cpp): the caller where the
// box can make one, and nobody with a cgroup delegated to it where the suite runs as root.
std::vector<const Grader *> measuring_graders()
{
    std::vector<const Grader *> graders;
    if (has_a_cgroup())
        graders.push_back(&caller);
    if (nobody_with_a_cgroup() != nullptr)
        graders.push_back(nobody_with_a_cgroup());
    return graders;
}

// The report says how the run was measured: by a cgroup where the box may make one, as root here;
// by the sampler for a normal user, who may make none on cgroup v1.
TEST(Measure, TheReportSaysHowTheRunWasMeasured)
{
    std::vector<std::string> report = box_report("exit 3\n");
    EXPECT_EQ(report_value(report, "status"), "exited");
    EXPECT_EQ(report_value(report, "exit-code"), "3");
    EXPECT_EQ(report_value(report, "limit"), "");
    long long peak_kib = atoll(report_value(report, "peak-kib").c_str());
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 8 << 10);
    std::string way = report_value(report, "measured");
    EXPECT_TRUE(way == "cgroup-v2" || way == "cgroup-v1" || way == "sampler") << way;
    // The grading tool's first line says it too.
    Graded graded = grade_one("measured-line", "2 1", example("halving_player.c"));
    std::string table = without_busy_line(graded.tool.out);
    std::string first_line = table.substr(0, table.find('\n'));
    std::string said = way == "sampler" ? " CPU and memory sampled, without a cgroup."
                                        : " CPU and memory by cgroup " + way.substr(7) + ".";
    EXPECT_NE(first_line.find(said), std::string::npos) << first_line;
    if (shared_nobody() != nullptr) {
        std::string nobody_way = measured_by(*shared_nobody());
        EXPECT_TRUE(nobody_way == "sampler" || (way == "cgroup-v2" && nobody_way == way)) << nobody_way;
    }
}

// Past its wall time a run that waits ends as the wall limit's, apart from the CPU limit's, with the
// little CPU it used.
TEST(Measure, EndsARunPastItsWallTime)
{
    std::vector<std::string> report = box_report("exec sleep 5\n", {"wall-ms:300"});
    EXPECT_EQ(report_value(report, "limit"), "wall");
    EXPECT_EQ(report_value(report, "status"), "signaled");
    long long wall_us = atoll(report_value(report, "wall-us").c_str());
    EXPECT_GE(wall_us, 300000);
    EXPECT_LT(wall_us, 1000000);
    std::string cpu_us = report_value(report, "cpu-us");
    EXPECT_FALSE(cpu_us.empty());
    EXPECT_LT(atoll(cpu_us.c_str()), 200000);
}

// A box killed before it could remove its cgroup leaves it behind; a later box removes it (here, or
// in any test that runs at the same time).
TEST(Measure, RemovesTheCgroupOfAKilledBox)
{
    if (!has_a_cgroup())
        GTEST_SKIP() << no_cgroup;
    std::string box = box_command(caller.path("killed-box")) + " 3>/dev/null";
    std::string command = "echo 'sleep 5' | " + box + " & box=$!; sleep 0.5; "
                          "find /sys/fs/cgroup -maxdepth 6 -name barsplit-box-$box | wc -l; kill -9 $box; wait $box; "
                          "for try in 1 2 3 4 5; do echo 'exit 0' | " + box + " 2>/dev/null; sleep 0.1; done; "
                          "find /sys/fs/cgroup -maxdepth 6 -name barsplit-box-$box | wc -l";
    std::vector<std::string> counts = command_lines(command);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NE(counts[0], "0") << "the box made no cgroup: nothing was tried";
    EXPECT_EQ(counts[1], "0") << "the killed box's cgroup is still there";
}

// The kernel may end the box's PID 1 with the run (a kill for memory of the whole cgroup): the box's
// outer process then reports the run from the cgroup. Here root plays the kernel's part.
TEST(Measure, ReportsARunWhosePid1WasKilled)
{
    if (!has_a_cgroup())
        GTEST_SKIP() << no_cgroup;
    std::string command = "echo 'sleep 5' | " + box_command(caller.path("killed-pid-1")) +
                          " 3>&1 >/dev/null & box=$!; sleep 0.5; "
                          "kill -9 $(cat /proc/$box/task/$box/children); wait $box; echo exit $?";
    std::vector<std::string> report = command_lines(command);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report_value(report, "status"), "signaled");
    EXPECT_EQ(report_value(report, "signal"), "9");
    EXPECT_EQ(report_value(report, "measured"), measured_here());
    EXPECT_EQ(report_value(report, "limit"), "");
    EXPECT_EQ(report.back(), "exit 0");
}

// A player's memory that no process's resident count shows is the run's all the same: each of
// these ends as the memory limit's, at the limit, in a cgroup (without one, limits_tests.cpp).
struct Hidden {
    std::string name;  // of the player, in tests/hostile/
    std::string tried; // the start of what it says
    std::vector<std::string> options;
};

SHOWN_BY_ITS_NAME(Hidden)

const std::vector<Hidden> hidden_memory = {
    {"holds_memory_in_a_memfd", "filling memfds with 1024 MiB, not mapped\n", {}},
    {"holds_memory_in_a_file", "writing 1024 MiB to /box/held\n", {"--output-limit", "1024"}},
    {"holds_memory_in_page_tables", "reading a byte in every 2 MiB of a 256 GiB mapping\n", {}},
    {"holds_memory_in_socket_buffers", "filling socket pairs, up to ", {"--processes", "8"}},
    {"keeps_memory_after_its_first_thread_ends", "the first thread ends\nthe second thread fills 1024 MiB\n",
     {"--processes", "2"}},
};

class HiddenMemory : public testing::TestWithParam<Hidden> {};

TEST_P(HiddenMemory, CountsAgainstTheLimit)
{
    const Hidden &attack = GetParam();
    bool players_are_32_bit = std::string(TEST_PLAYER_C_FLAGS).find("-m32") != std::string::npos;
    if (attack.name == "holds_memory_in_page_tables" && players_are_32_bit)
        GTEST_SKIP() << "its page tables would need more room than a 32-bit address space has";
    int tried = 0;
    for (const Grader *by : measuring_graders()) {
        std::vector<std::string> options = attack.options;
        options.insert(options.end(), {"--memory-limit", "256"});
        Graded graded = grade_one(attack.name + (by->is_nobody ? "-nobody" : ""), "2 2", by->hostile(attack.name),
                                  options, *by);
        std::string said = read_file(graded.kept + "/error");
        EXPECT_EQ(said.compare(0, attack.tried.size(), attack.tried), 0) << said;
        tried++;
        // The filter refuses memfd_create: such an attack holds nothing, which the attack tests check.
        if (said.find("held 0 MiB in 0 memfds") != std::string::npos)
            continue;
        EXPECT_NE(graded.row.find("  memory limit exceeded"), std::string::npos) << graded.tool.out << said;
        double mib = figure(graded.row, " MiB");
        EXPECT_GE(mib, 240) << graded.row;
        EXPECT_LE(mib, 257) << graded.row;
    }
    if (tried == 0)
        GTEST_SKIP() << no_cgroup;
}

INSTANTIATE_TEST_SUITE_P(Measure, HiddenMemory, testing::ValuesIn(hidden_memory), case_name<Hidden>);

// CPU spent in children counts as it goes, whoever reaps them: the run ends as the time limit's,
// near it.
TEST(Measure, CountsTheCpuOfChildrenAsItGoes)
{
    if (measuring_graders().empty())
        GTEST_SKIP() << no_cgroup;
    for (const std::string &spinner :
         std::vector<std::string>{"spins_in_children_it_reaps", "spins_in_children_it_never_waits_for"})
        for (const Grader *by : measuring_graders()) {
            // A machine too loaded to give the run its second of CPU within its two of wall time ends it
            // by the wall limit, which says nothing of the counting: then it is tried again.
            Graded graded;
            double wall_seconds = 0;
            for (int attempt = 0; attempt < 3 && (attempt == 0 || wall_seconds >= 2); attempt++) {
                std::string name = spinner + (by->is_nobody ? "-nobody-" : "-") + std::to_string(attempt);
                graded = grade_one(name, "2 2", by->hostile(spinner),
                                   {"--processes", "5", "--time-limit", "1", "--json", "report.json"}, *by);
                std::string json = read_file(graded.cwd + "/report.json");
                wall_seconds = json_figure(json, "wall_seconds", first_result(json));
            }
            EXPECT_NE(graded.row.find("  time limit exceeded"), std::string::npos)
                << graded.tool.out << graded.tool.err;
            double seconds = figure(graded.row, " s  ");
            EXPECT_GE(seconds, 1.0) << graded.row << " (" << wall_seconds << " s of wall time)";
            EXPECT_LE(seconds, 1.3) << graded.row;
        }
}

// The box's PID 1 runs ahead of the run's processes, so that it ends a run on time on a loaded
// machine; the program runs at the usual priority and cannot take a better one, nor a real-time
// policy, even where the tool's caller may (as root here, its nice and real-time rlimits raised).
TEST(Measure, ThePlayerCannotRaiseItsPriority)
{
    Grader raised = caller;
    raised.wrapper = {"/usr/bin/prlimit", "--nice=40:40", "--rtprio=99:99", "--"};
    for (const Grader *by : std::vector<const Grader *>{&caller, &raised}) {
        Graded graded = grade_one(by == &raised ? "raises-its-priority-raised" : "raises-its-priority", "2 2",
                                  hostile_player("raises_its_priority"), {}, *by);
        if (by == &raised && graded.tool.out.empty() && graded.tool.err.find("prlimit: failed") != std::string::npos)
            GTEST_SKIP() << "the caller's limits cannot be raised here: " << graded.tool.err;
        EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos)
            << graded.tool.out << graded.tool.err;
        EXPECT_EQ(read_file(graded.kept + "/error"), "nice 0; setting it to -5: Permission denied\n"
                                                     "sched_setscheduler(SCHED_FIFO, 1): Operation not permitted\n");
    }
}

// An honest program's workers share the table they read: its pages count once, so 7 workers and
// a 60 MiB table fit well within 256 MiB.
TEST(Measure, CountsPagesSharedBetweenWorkersOnce)
{
    if (measuring_graders().empty())
        GTEST_SKIP() << no_cgroup;
    for (const Grader *by : measuring_graders()) {
        Graded graded = grade_one(std::string("shares-a-table") + (by->is_nobody ? "-nobody" : ""), "2 1",
                                  by->graded("shares_a_table_between_workers"),
                                  {"--processes", "8", "--memory-limit", "256", "--time-limit", "2"}, *by);
        EXPECT_NE(graded.row.find("  OK  "), std::string::npos) << graded.tool.out << graded.tool.err;
        EXPECT_EQ(read_file(graded.kept + "/error"),
                  "7 workers read a table of 60 MiB written before they were forked\n7 workers read it\n");
        double mib = figure(graded.row, " MiB");
        EXPECT_GE(mib, 60) << graded.row;
        EXPECT_LE(mib, 100) << graded.row;
    }
}

}  // namespace
