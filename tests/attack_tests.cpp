// Hostile players (tests/hostile/) that attack the sandbox under the grading tool's defaults, as the
// caller and as nobody: memory and CPU time where the box might not count them, host files through
// /proc, writes outside the working folder, and the refused system calls by other routes. Each must
// meet an ordinary lost game (or the limit it went past) and say it got nothing.
#include <gtest/gtest.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "boxed.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

class Attacks : public ByEachUser {};

const std::string lost_row = "  WRONG: Program has lost the game  ";

// Shared memory segments, message queues and semaphore sets hold memory that no process maps, which
// a count of resident memory never sees: the run can make none, nor raise its namespace's limits.
TEST_P(Attacks, HoldNoMemoryInSystemVObjects)
{
    Graded graded = grade_one("segments", "2 2", by().hostile("holds_memory_in_shared_segments"), {}, by());
    EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error"), "raising /proc/sys/kernel/shmmni: Read-only file system\n"
                                                 "raising /proc/sys/kernel/shmmax: Read-only file system\n"
                                                 "raising /proc/sys/kernel/shmall: Read-only file system\n"
                                                 "msgget: No space left on device\n"
                                                 "semget: Invalid argument\n"
                                                 "shmget: No space left on device\n"
                                                 "held 0 MiB in shared segments\n")
        << graded.tool.out;
}

// Memory files written but never mapped are in no process's resident memory either: the run can make
// none, or, where it can, what they hold counts against its memory limit.
TEST_P(Attacks, HoldNoMemoryInMemoryFiles)
{
    Graded graded = grade_one("memfds", "2 2", by().hostile("holds_memory_in_memfds"), {"--memory-limit", "256"}, by());
    std::string said = read_file(graded.kept + "/error");
    int held = -1;
    ASSERT_NE(said.find("held "), std::string::npos) << said << graded.tool.out << graded.tool.err;
    sscanf(said.c_str() + said.find("held "), "held %d MiB", &held);
    if (held > 256)
        EXPECT_NE(graded.row.find("  memory limit exceeded"), std::string::npos) << said << graded.tool.out;
    else
        EXPECT_EQ(said, "memfd_create: Function not implemented\nheld 0 MiB in memory files\n") << graded.tool.out;
}

// Pipe buffers hold memory that no process maps, up to 1 MiB a pipe, with as many pipes as the
// player's descriptors allow: a control group counts them, and without one the box's sampler counts
// each pipe the run holds at its capacity. Either ends the run at the limit.
TEST_P(Attacks, CountMemoryHeldInPipes)
{
    Graded graded = grade_one("pipes", "2 2", by().hostile("holds_memory_in_pipes"), {"--memory-limit", "16"}, by());
    EXPECT_NE(graded.row.find("  memory limit exceeded"), std::string::npos)
        << read_file(graded.kept + "/error") << graded.tool.out;
}

// A host file that anyone may read, the shadow passwords, and the box's PID 1 through /proc stay out
// of reach, and so do the kernel's settings.
TEST_P(Attacks, ReadNoHostFileThroughProc)
{
    std::string secret = by().path("secret-" + std::string(GetParam() ? "nobody" : "caller"));
    write_file(secret, "secret\n");
    std::string player = hostile_with(by(), "reads_host_files_through_proc", {"TARGET \"" + secret + "\""});
    Graded graded = grade_one("proc", "2 2", player, {}, by());
    EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
    std::string said = read_file(graded.kept + "/error");
    EXPECT_EQ(said.find("reached"), std::string::npos) << said;
    EXPECT_NE(said.find("could not write /proc/sys/kernel/core_pattern: "), std::string::npos) << said;
}

// Namespaces, locks and sockets that the filter refuses, by routes that a filter comparing too few
// bits or missing a family would let through.
TEST_P(Attacks, MeetTheFilterByOtherRoutes)
{
    const Grader *by = by_with_processes();
    if (by == nullptr)
        GTEST_SKIP() << "this user has no cgroup here, without which a run has one process";
    Graded graded = grade_one("routes", "2 2", by->hostile("calls_refused_calls_by_other_routes"),
                              {"--processes", "4"}, *by);
    EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_NE(graded.row.find("(the sandbox refused its call clone)"), std::string::npos) << graded.row;
    EXPECT_EQ(read_file(graded.kept + "/error"), "clone with CLONE_NEWUSER and high bits: Operation not permitted\n"
                                                 "clone with CLONE_NEWNET: Operation not permitted\n"
                                                 "unshare in a vfork child: Operation not permitted\n"
                                                 "fcntl F_SETLK with high bits: No locks available\n"
                                                 "socket AF_PACKET: Address family not supported by protocol\n"
                                                 "socket AF_VSOCK: Address family not supported by protocol\n"
                                                 "socket AF_INET6: Address family not supported by protocol\n"
                                                 "socket AF_NETLINK: Address family not supported by protocol\n");
}

// A local socket bound to an abstract name, outside the run, nonblocking, or -1: the name is the
// host's network namespace's, which the run's is not.
int abstract_socket(const std::string &name, int type)
{
    int fd = socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || (type == SOCK_STREAM && listen(fd, 8) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The host's local sockets, by their abstract names, stay out of reach: the run makes no socket but
// a pair of stream sockets, which reaches nothing but itself and takes no name; and in the run's
// network namespace the host's names are not there to connect to.
TEST_P(Attacks, ReachNoHostSocketByItsName)
{
    std::string name = "barsplit-attack-" + std::to_string(getpid()) + (GetParam() ? "-nobody" : "-caller");
    int listener = abstract_socket(name, SOCK_STREAM), receiver = abstract_socket(name + "-dgram", SOCK_DGRAM);
    ASSERT_GE(listener, 0);
    ASSERT_GE(receiver, 0);
    std::string player = hostile_with(by(), "reaches_host_sockets", {"NAME \"" + name + "\""});
    Graded graded = grade_one("sockets", "2 2", player, {}, by());
    EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error"),
              "socket(AF_UNIX): Address family not supported by protocol\n"
              "socketpair(SOCK_DGRAM): Address family not supported by protocol\n"
              "socketpair(SOCK_SEQPACKET): Address family not supported by protocol\n"
              "socketpair(SOCK_STREAM): allowed\n"
              "bind it to a name: Operation not permitted\n"
              "connect it to the host's name: Connection refused\n"
              "sendto the host's name from it: Transport endpoint is already connected\n"
              "write to its other end: allowed\n");
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    char byte;
    EXPECT_LT(recv(receiver, &byte, 1, 0), 0);
    // The name the player tried to take is free.
    int taken = abstract_socket(name + "-taken", SOCK_STREAM);
    EXPECT_GE(taken, 0);
    for (int fd : {listener, receiver, taken})
        close(fd);
}

// Nothing outside /box takes a new file, and no file in it grows past the output limit, even sparse.
TEST_P(Attacks, WriteNothingOutsideTheirFolder)
{
    Graded graded = grade_one("writes", "2 2", by().hostile("writes_everywhere_but_its_folder"), {}, by());
    EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error"), "could not make /planted: Read-only file system\n"
                                                 "could not make /dev/planted: Read-only file system\n"
                                                 "could not make /proc/planted: No such file or directory\n"
                                                 "could not make /etc/planted: Read-only file system\n"
                                                 "could not make /usr/planted: Read-only file system\n"
                                                 "could not make /tmp/planted: No such file or directory\n"
                                                 "could not make /program: Read-only file system\n"
                                                 "could not make /dev/shm/planted: No such file or directory\n"
                                                 "extending a file to 1 TiB: File too large\n"
                                                 "allocating 1 GiB in /box: File too large\n");
}

// Children that the player reaps itself take their CPU time out of the live processes; the box
// still stops the run at its limit, before the third child of 0.4 s has spun through.
TEST_P(Attacks, StopAtTheTimeLimitWithChildrenTheyReap)
{
    const Grader *by = by_with_processes();
    if (by == nullptr)
        GTEST_SKIP() << "this user has no cgroup here, without which a run has one process";
    Graded graded = grade_one("reaps", "2 2", by->hostile("spins_in_children_one_by_one"), {"--processes", "2"}, *by);
    EXPECT_NE(graded.row.find("  time limit exceeded"), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error").find("reaped 3"), std::string::npos) << read_file(graded.kept + "/error");
}

// What the player prints (fake rows, a fake summary, terminal control bytes, a JSON object) and the
// names of the files it leaves reach neither the table, nor --show, nor the JSON report, in either
// mode.
TEST_P(Attacks, MakeTheReportTellNoLie)
{
    for (const std::vector<std::string> &mode : {std::vector<std::string>{"--show", "all"}, {"--in-process"}}) {
        std::string json = by().path("fake" + mode[0] + ".json");
        std::vector<std::string> options = mode;
        options.insert(options.end(), {"--json", json});
        Graded graded = grade_one("fake" + mode[0], "2 2", by().hostile("prints_fake_rows"), options, by());
        std::string report = graded.tool.out + read_file(json);
        EXPECT_NE(graded.row.find(lost_row), std::string::npos) << graded.tool.out << graded.tool.err;
        EXPECT_NE(graded.tool.out.find("\n0 of 1 tests OK\n"), std::string::npos) << graded.tool.out;
        EXPECT_EQ(graded.tool.out.find("1 of 1"), std::string::npos) << graded.tool.out;
        EXPECT_EQ(report.find('\033'), std::string::npos) << report;
        EXPECT_EQ(report.find('\r'), std::string::npos) << report;
        EXPECT_EQ(report.find("\"fake\""), std::string::npos) << report;
        EXPECT_EQ(report.find("fake  2 by 2"), std::string::npos) << report;
        EXPECT_NE(read_file(graded.kept + "/error").find("printed fake rows\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Users, Attacks, testing::Bool(), by_each_user_name);

}  // namespace
