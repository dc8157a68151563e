// The sandbox's system call filter, tried by hostile players (tests/hostile/): each refused call
// fails with its error, the game is still judged, and the report names the first call that the
// sandbox refused, which no player can name for it; honest programs with threads and children run.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string grade = kit_program("barsplit-grade");

struct Graded {
    ProcessResult tool;
    std::string row;
    std::string said;  // what the player wrote on its standard error
};

// Grades PLAYER on START with --show, keeping the run, and PROCESSES for it; through WRAPPER, a
// command that runs the tool, when one is given.
Graded grade_shown(const std::string &name, const std::string &player, const std::string &start,
                   const std::string &processes = "1", const std::string &wrapper = "")
{
    std::string keep = temp_path("keep-" + name);
    Graded graded;
    std::vector<std::string> argv = {grade, "--show", "--keep", keep, "--processes", processes, player,
                                     test_folder("tests-" + name, {name + " " + start})};
    if (!wrapper.empty())
        argv.insert(argv.begin(), wrapper);
    graded.tool = run_process(argv, "", 120);
    graded.row = row(graded.tool.out, name);
    graded.said = read_file(keep + "/" + name + "/error");
    return graded;
}

const std::string lost = "  WRONG: Program has lost the game  ";
const std::string lost_shown = "  WRONG: Program has lost the game (lost in 2 cuts: the opponent cut 1 by 2 to 1 by 1";

struct Refusal {
    std::string name;   // of the player, in tests/hostile/
    std::string first;  // the first call refused, as the report names it
    std::string said;   // what the player says that each call gave
};

SHOWN_BY_ITS_NAME(Refusal)

const std::string denied = ": Operation not permitted\n";
const std::string no_such_call = ": Function not implemented\n";
const std::string no_locks = ": No locks available\n";
const std::string no_network = ": Address family not supported by protocol\n";
// 32-bit x86 libc makes its sockets through socketcall, which the filter refuses for sockets.
#ifdef __i386__
const std::string socket_call = "socketcall";
#else
const std::string socket_call = "socket";
#endif

// inotify_init, where the architecture has it (not arm64's, whose libc has inotify_init1 alone).
#ifdef SYS_inotify_init
const std::string first_watch = "inotify_init", watch_on_init = "inotify_init" + denied;
#else
const std::string first_watch = "inotify_init1", watch_on_init;
#endif

const std::vector<Refusal> refusals = {
    {"calls_for_new_namespaces", "unshare",
     "unshare(CLONE_NEWUSER)" + denied + "clone(CLONE_NEWUSER)" + denied + "clone3(CLONE_NEWUSER)" + no_such_call},
    {"reads_the_keyring", "keyctl", "keyctl(KEYCTL_READ, @s)" + denied + "add_key(user, @s)" + denied},
    {"opens_kernel_interfaces", "io_uring_setup",
     "io_uring_setup" + denied + "bpf(BPF_MAP_CREATE)" + denied + "perf_event_open" + denied + "userfaultfd" + denied},
    {"traces_processes", "ptrace", "ptrace(PTRACE_TRACEME)" + denied + "ptrace(PTRACE_ATTACH, parent)" + denied},
    {"changes_its_personality", "personality",
     "personality(0xffffffff): allowed\npersonality(PER_LINUX): allowed\npersonality(READ_IMPLIES_EXEC)" + denied},
    {"mounts_a_file_system", "mount", "mount(tmpfs, /box)" + denied + "umount2(/box)" + denied},
    {"locks_files", "flock",
     "flock(LOCK_EX)" + no_locks + "fcntl(F_SETLK)" + no_locks + "fcntl(F_OFD_SETLK)" + no_locks +
         "fcntl(F_SETLEASE)" + no_locks + "fcntl(F_NOTIFY)" + no_locks},
    {"watches_files", first_watch,
     watch_on_init + "inotify_init1" + denied + "inotify_add_watch(/usr/bin/env)" + denied + "fanotify_init" + denied +
         "fanotify_mark(/usr/bin/env)" + denied},
    {"opens_sockets", socket_call, "socket(AF_INET)" + no_network + "socket(AF_NETLINK)" + no_network + "socket(AF_UNIX)" + no_network},
    {"calls_other_architectures", "x32 getpid",
     "x32 getpid" + no_such_call + "int 0x80 getpid" + no_such_call + "int 0x80 write" + no_such_call},
};

class Refused : public testing::TestWithParam<Refusal> {};

// The player plays on after its calls and loses the lost start 2 by 2, as any player that halves.
// What the player says of REFUSAL's calls here: a run without a cgroup may make no new process, so
// the filter fails clone as at the limit of processes there, whatever its flags.
std::string said_here(const Refusal &refusal)
{
    std::string said = refusal.said;
    const std::string clone = "clone(CLONE_NEWUSER)" + denied;
    size_t at = said.find(clone);
    if (at != std::string::npos && !caller_has_a_cgroup())
        said.replace(at, clone.size(), "clone(CLONE_NEWUSER): Resource temporarily unavailable\n");
    return said;
}

TEST_P(Refused, FailsTheCallsJudgesTheGameAndNamesTheFirst)
{
    const Refusal &refusal = GetParam();
#ifndef __x86_64__
    if (refusal.name == "calls_other_architectures")
        GTEST_SKIP() << "a 32-bit kit's players have no other x86 interface to call through";
#endif
    Graded graded = grade_shown(refusal.name, hostile_player(refusal.name), "2 2");
    std::string named = "(the sandbox refused its call " + refusal.first + ")";
    EXPECT_NE(graded.row.find(lost), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(graded.row.substr(graded.row.size() - std::min(graded.row.size(), named.size())), named) << graded.row;
    EXPECT_NE(graded.tool.out.find(lost_shown + " " + named + ")\n"), std::string::npos) << graded.tool.out;
    EXPECT_EQ(graded.said, said_here(refusal));
    EXPECT_EQ(graded.tool.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, Refused, testing::ValuesIn(refusals), case_name<Refusal>);

// Where the filter can have no listener of its own (as on a kernel before user notification), the
// same calls fail with the same errors, and none is named.
TEST(Filter, RefusesTheSameCallsUnnamedWithoutAListener)
{
    for (const Refusal &refusal : {refusals.front(), refusals.back()}) {
#ifndef __x86_64__
        if (refusal.name == "calls_other_architectures")
            continue;
#endif
        Graded graded = grade_shown(refusal.name + "-unnamed", hostile_player(refusal.name), "2 2", "1", TEST_HOLDS_A_LISTENER);
        EXPECT_NE(graded.row.find(lost), std::string::npos) << graded.tool.out << graded.tool.err;
        EXPECT_EQ(graded.tool.out.find("refused"), std::string::npos) << graded.tool.out;
        EXPECT_EQ(graded.said, said_here(refusal));
    }
}

// The report reaches the tool on a descriptor that the player never holds.
TEST(Filter, NamesNoCallThatThePlayerWritesItself)
{
    Graded graded = grade_shown("forges", hostile_player("forges_a_refusal"), "2 2");
    EXPECT_NE(graded.row.find(lost), std::string::npos) << graded.tool.out;
    EXPECT_EQ(graded.tool.out.find("refused"), std::string::npos) << graded.tool.out;
    EXPECT_NE(graded.said.find("writing refused:ptrace: allowed\n"), std::string::npos) << graded.said;
}

struct Honest {
    std::string name;
    std::string player;
    std::string said;
};

SHOWN_BY_ITS_NAME(Honest)

class HonestUnderTheFilter : public testing::TestWithParam<Honest> {};

// Each wins 2 by 1; on 2 by 2 it loses, and the report names no refused call: libc's first try of
// clone3 for a thread is no attack.
TEST_P(HonestUnderTheFilter, WinsOrLosesWithNothingRefused)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    Graded won = grade_shown(GetParam().name, GetParam().player, "2 1", "8");
    EXPECT_NE(won.row.find("  OK  "), std::string::npos) << won.tool.out << won.tool.err;
    EXPECT_EQ(won.said, GetParam().said);
    EXPECT_EQ(won.tool.exit_status, 0);
    Graded lost_game = grade_shown(GetParam().name + "-lost", GetParam().player, "2 2", "8");
    EXPECT_NE(lost_game.row.find(lost), std::string::npos) << lost_game.tool.out << lost_game.tool.err;
    EXPECT_EQ(lost_game.tool.out.find("refused"), std::string::npos) << lost_game.tool.out;
    EXPECT_EQ(lost_game.said, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Programs, HonestUnderTheFilter,
                         testing::Values(Honest{"threads", source_dir + "/tests/graded/plays_in_threads.cpp", "summed 6000\n"},
                                         Honest{"child", graded_player("plays_after_a_child"), "child exited 7\n"}),
                         case_name<Honest>);

// A script runs under the filter of its interpreter's architecture, which in the 32-bit kit is not
// the box's own: the JVM and Python, with their threads and children, run as elsewhere.
struct Script {
    std::string name;
    std::string needs;  // the program it runs
    std::string text;   // with its "#!" line
    std::string said;   // on standard output
};

SHOWN_BY_ITS_NAME(Script)

class Interpreted : public testing::TestWithParam<Script> {};

TEST_P(Interpreted, RunsWithNothingRefused)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();  // the scripts start children
    const Script &script = GetParam();
    if (access(script.needs.c_str(), X_OK) != 0)
        GTEST_SKIP() << script.needs << " is not installed";
    std::string dir = temp_path("script-" + script.name);
    std::filesystem::create_directories(dir + "/run");
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    write_file(dir + "/script", script.text);
    std::filesystem::permissions(dir + "/script", std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
    ProcessResult ran = run_process({"/bin/sh", "-c", "exec '" + kit_program("barsplit-box") + "' 'run-dir:" + dir +
                                                          "/run' 'program:" + dir +
                                                          "/script' processes:64 cpu-ms:20000 report-fd:3 3>'" + dir +
                                                          "/report'"},
                                    "", 60);
    EXPECT_EQ(ran.out, script.said) << ran.err;
    EXPECT_EQ(ran.exit_status, 0) << ran.err;
    std::string report = read_file(dir + "/report");
    EXPECT_NE(report.find("status:exited\nexit-code:0\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("refused"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Interpreters, Interpreted,
    testing::Values(Script{"python", "/usr/bin/python3",
                           "#!/usr/bin/python3\n"
                           "import subprocess, threading\n"
                           "threads = [threading.Thread(target=print, args=('thread',)) for _ in range(3)]\n"
                           "for thread in threads: thread.start()\n"
                           "for thread in threads: thread.join()\n"
                           "print(subprocess.run(['/bin/echo', 'child'], capture_output=True, text=True).stdout, end='')\n",
                           "thread\nthread\nthread\nchild\n"},
                    Script{"java", "/usr/bin/java",
                           "#!/bin/sh\n"
                           "said=$(/usr/bin/java -Xmx64m -XX:-UsePerfData -version 2>&1) && echo \"${said%% *}\"\n",
                           "openjdk\n"}),
    case_name<Script>);

}  // namespace
