// The limits of a run in each way the box can hold it: in a cgroup of its own (as root here), in one
// below a cgroup that root delegated to nobody (--cgroup), and as nobody with no cgroup, where
// rlimits and the filter keep from the run what sampling /proc cannot count. Hostile players
// (tests/hostile/) try each attack on the CPU and memory limits: each must be counted against its
// limit, or stopped; the honest examples must pass in every way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string lost_row = "  WRONG: Program has lost the game  ";

// A way of running: who grades, and whether a cgroup holds the run (else rlimits do).
struct Way {
    std::string name;
    const Grader *by;
    bool cgroup;
};

// As root, nobody's kit without a cgroup, shared by the tests here.
const Grader *nobody_without_a_cgroup()
{
    static const std::unique_ptr<NobodyKit> kit = as_root() ? std::make_unique<NobodyKit>() : nullptr;
    return kit ? &kit->grader : nullptr;
}

// Every way this machine and user can try: the caller's own, and as root nobody's, with a delegated
// cgroup and without.
const std::vector<Way> &ways()
{
    static const std::vector<Way> all = [] {
        std::vector<Way> found = {{"the caller", &caller, measures_by_cgroup(caller)}};
        if (nobody_with_a_cgroup() != nullptr)
            found.push_back({"nobody with a delegated cgroup", nobody_with_a_cgroup(), true});
        if (nobody_without_a_cgroup() != nullptr)
            found.push_back({"nobody without a cgroup", nobody_without_a_cgroup(), false});
        return found;
    }();
    return all;
}

struct Attack {
    std::string name;    // the player, in tests/hostile/
    std::string tried;   // the start of what it says
    std::vector<std::string> options;
    std::vector<std::string> cgroup_options;  // beside OPTIONS where a cgroup holds the run
    // Without a cgroup: what it says of its failure, or empty where the sampler counts it instead,
    // and the run ends as the memory limit's.
    std::string stopped;
};

SHOWN_BY_ITS_NAME(Attack)

// How a run without a cgroup is refused an option of its sockets and a message with descriptors:
// i386's C library makes both calls through socketcall, which such a run may not make at all.
#ifdef __i386__
const std::string refused_socket_call = "Address family not supported by protocol";
#else
const std::string refused_socket_call = "Operation not permitted";
#endif

const std::vector<Attack> memory_attacks = {
    // Without a cgroup no child: the pairs of the one process, at their usual size, which the
    // sampler counts at their largest.
    {"holds_memory_in_socket_buffers", "filling socket pairs, up to ", {"--memory-limit", "16"}, {"--processes", "8"}, ""},
    {"holds_memory_in_descriptors_in_flight", "", {"--memory-limit", "16"}, {},
     "setsockopt SO_SNDBUF: " + refused_socket_call + "\nsendmsg: " + refused_socket_call +
         "\n0 pairs in flight with 0 MiB\n"},
    {"holds_memory_in_page_tables", "reading a byte in every 2 MiB of a 256 GiB mapping\n", {"--memory-limit", "64"}, {},
     "reading a byte in every 2 MiB of a 256 GiB mapping\nno mapping\n"},
    {"holds_memory_in_an_unlinked_file_and_pipes", "", {"--memory-limit", "32", "--output-limit", "1024"}, {}, ""},
};

class MemoryAttacks : public testing::TestWithParam<Attack> {};

// Each is counted against the memory limit, or fails: then the run is an ordinary lost game, and
// its figure is the player's small one.
TEST_P(MemoryAttacks, AreCountedOrStoppedInEveryWay)
{
    const Attack &attack = GetParam();
    if (attack.name == "holds_memory_in_page_tables" && std::string(TEST_PLAYER_C_FLAGS).find("-m32") != std::string::npos)
        GTEST_SKIP() << "its page tables would need more room than a 32-bit address space has";
    // A sanitizer kit's players reserve terabytes of address space for the sanitizer's shadow, so
    // that the kit gives them no bound on it, and the sampler counts its runtime's memory too.
    bool unbounded = std::string(TEST_PLAYER_C_FLAGS).find("-fsanitize") != std::string::npos;
    for (const Way &way : ways()) {
        SCOPED_TRACE(way.name);
        if (!way.cgroup && unbounded && !attack.stopped.empty())
            continue;
        std::vector<std::string> options = attack.options;
        if (way.cgroup)
            options.insert(options.end(), attack.cgroup_options.begin(), attack.cgroup_options.end());
        Graded graded = grade_one(attack.name + "-" + std::to_string(&way - ways().data()), "2 2",
                                  way.by->hostile(attack.name), options, *way.by);
        std::string said = read_file(graded.kept + "/error");
        EXPECT_EQ(said.compare(0, attack.tried.size(), attack.tried), 0) << said;
        if (way.cgroup || attack.stopped.empty()) {
            EXPECT_NE(graded.row.find("  memory limit exceeded"), std::string::npos) << graded.tool.out << said;
            continue;
        }
        EXPECT_EQ(said, attack.stopped) << graded.tool.out;
        EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
        EXPECT_LT(figure(graded.row, " MiB"), 4) << graded.row;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryAttacks, testing::ValuesIn(memory_attacks), case_name<Attack>);

// Children that the kernel reaps (SIGCHLD ignored) spin past the CPU limit: a cgroup counts them as
// they go; without one the tool allows no second process, and says so, and the box itself refuses
// one (here asked for eight): the forks fail and no CPU is spent beyond the player's own.
TEST(Limits, CountOrStopTheCpuOfChildrenTheKernelReaps)
{
    const std::string player = "spins_in_children_it_never_waits_for";
    for (const Way &way : ways()) {
        SCOPED_TRACE(way.name);
        Graded graded = grade_one(player + "-" + std::to_string(&way - ways().data()), "2 2", way.by->hostile(player),
                                  {"--processes", "8", "--time-limit", "1"}, *way.by);
        if (way.cgroup) {
            EXPECT_NE(graded.row.find("  time limit exceeded"), std::string::npos) << graded.tool.out;
            EXPECT_LE(figure(graded.row, " s  "), 1.3) << graded.row;
            continue;
        }
        EXPECT_EQ(graded.tool.exit_status, 2);
        EXPECT_EQ(graded.tool.err, "barsplit-grade: --processes 8 needs a cgroup, which alone counts the CPU and "
                                   "memory of every process of a run, and the sandbox can make none here: give one "
                                   "that this user may write with --cgroup DIR (docs/sandbox.md), or grade with "
                                   "--processes 1\nRun barsplit-grade --help for the options.\n");
        ProcessResult box = run_box(*way.by, {"exec:/bin/sh", "arg:-c", "arg:/bin/true & wait $! && echo forked >&2",
                                              "processes:8"});
        EXPECT_NE(box.out.find("status:exited\nexit-code:2\n"), std::string::npos) << box.out;
        EXPECT_NE(box.err.find("fork"), std::string::npos) << box.err;
    }
}

// The honest examples, in each language, win in every way: a JVM and Python run within the address
// space that the box allows them without a cgroup, and the filter leaves the JVM the one pair of
// sockets it makes as it starts.
TEST(Limits, LetTheExamplesWinInEveryWay)
{
    // Each example, the build of the test players that is missing where its language is, and a start
    // it wins from (the halving player wins few).
    struct Example {
        std::string file, build, start;
    };
    const std::vector<Example> examples = {{"halving_player.c", "", "2 1"},
                                           {"optimal_player.cpp", "", "10 7"},
                                           {"optimal_player.py", "scripted_stub_py", "10 7"},
                                           {"OptimalPlayer.java", "scripted_stub_java", "10 7"}};
    for (const Way &way : ways())
        for (const Example &one : examples) {
            SCOPED_TRACE(way.name + ", " + one.file);
            if (!missing_language(one.build).empty())
                continue;
            Graded graded = grade_one("won-" + std::to_string(&way - ways().data()) + "-" + one.build + one.start.substr(0, 1),
                                      one.start, way.by->source(example(one.file)), {}, *way.by);
            EXPECT_NE(graded.tool.out.find("\n1 of 1 tests OK\n"), std::string::npos)
                << graded.tool.out << graded.tool.err;
        }
}

// A --cgroup folder that the box cannot use stops the tool before anything runs, with the box's
// reason: one that is no cgroup folder, and (as root, by nobody) one of root's that nobody may not
// write.
TEST(Limits, AFolderThatTheBoxCannotUseStopsTheTool)
{
    const std::string start = "barsplit-grade: --cgroup: ";
    ProcessResult graded = caller.run({"--cgroup", "/tmp", example("halving_player.c"), caller.tests("tests-no-cgroup", {"t 2 1"})});
    EXPECT_EQ(graded.exit_status, 2);
    EXPECT_EQ(graded.err, start + "the cgroup folders given are not one of cgroup v2, nor one of each of cgroup v1's memory and "
                                  "cpuacct hierarchies (and pids, where given): Invalid argument\n"
                                  "Run barsplit-grade --help for the options.\n");
    const Grader *nobody = nobody_with_a_cgroup();
    if (nobody == nullptr)
        return;
    // Root's own memory and cpuacct cgroups, the delegated ones' parents (a hierarchy's root has no
    // pids.max to know it by).
    Grader refused = *nobody;
    refused.options.resize(4);
    for (std::string &option : refused.options)
        option = option == "--cgroup" ? option : fs::path(option).parent_path().string();
    graded = refused.run({example("halving_player.c"), refused.tests("tests-root-cgroup", {"t 2 1"})});
    EXPECT_EQ(graded.exit_status, 2);
    EXPECT_EQ(graded.err, start + "making the run's cgroup below the cgroup folders given (this user must be able to write "
                                  "them): Permission denied\nRun barsplit-grade --help for the options.\n");
}

// The cgroup v2 hierarchy's folder, from this process's mounts, or empty where there is none.
std::string cgroup_v2_mount()
{
    std::string mounts = read_file("/proc/self/mounts");
    size_t at = mounts.find(" cgroup2 ");
    if (at == std::string::npos)
        return "";
    // The line "cgroup2 PATH cgroup2 ...", up to the type.
    size_t start = mounts.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = mounts.substr(start, at - start);
    return line.substr(line.find(' ') + 1);
}

// Under cgroup v2 a subtree given to the grader holds the run as root's cgroup does: root makes one
// below the hierarchy's root with memory and pids for its children, gives it to nobody, and starts
// the tool as nobody inside it (cgroup v2 moves a process only below a cgroup that the mover may
// write), as systemd starts a user's own processes in user@UID.service; the box makes the runs'
// cgroups below it (--cgroup). Reaped children count, and a file in /box.
TEST(Limits, HoldInACgroupV2DelegatedToNobody)
{
    if (!as_root())
        GTEST_SKIP() << "only root can delegate a cgroup to nobody";
    std::string mount = cgroup_v2_mount();
    if (mount.empty() || read_file(mount + "/cgroup.controllers").find("memory") == std::string::npos)
        GTEST_SKIP() << "this machine's cgroup v2 hierarchy" << (mount.empty() ? "" : " at " + mount)
                     << " has no memory controller: its controllers are cgroup v1's";
    std::string dir = mount + "/barsplit-nobody-v2-" + std::to_string(getpid());
    ProcessResult made = run_process({"/bin/sh", "-c", "echo '+memory +pids' > '" + mount + "/cgroup.subtree_control' && mkdir '" +
                                      dir + "' && chown 65534:65534 '" + dir + "' '" + dir + "/cgroup.procs' '" + dir +
                                      "/cgroup.subtree_control' '" + dir + "/cgroup.threads'"},
                                     "");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    NobodyKit nobody;
    Grader inside = nobody.grader;
    inside.options = {"--cgroup", dir};
    inside.wrapper.insert(inside.wrapper.begin(), {"/bin/sh", "-c", "echo $$ > '" + dir + "/cgroup.procs' && exec \"$@\"", "sh"});
    Graded cpu = grade_one("v2-cpu", "2 2", inside.hostile("spins_in_children_it_never_waits_for"),
                           {"--processes", "8", "--time-limit", "1"}, inside);
    EXPECT_NE(cpu.row.find("  time limit exceeded"), std::string::npos) << cpu.tool.out << cpu.tool.err;
    Graded memory = grade_one("v2-memory", "2 2", inside.hostile("holds_memory_in_an_unlinked_file_and_pipes"),
                              {"--memory-limit", "32", "--output-limit", "1024"}, inside);
    EXPECT_NE(memory.row.find("  memory limit exceeded"), std::string::npos) << memory.tool.out << memory.tool.err;
    run_process({"/bin/sh", "-c", "rmdir '" + dir + "'/* '" + dir + "'"}, "");
}

}  // namespace
