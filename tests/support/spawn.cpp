// Process starting for the tests and the benchmarks: fork, redirect, exec, wait.
#include "spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "protocol.h"

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

// In the child only: a failure here ends it with the status a shell gives a command it cannot run.
void redirect(const std::string &path, int fd, int flags)
{
    int opened = open(path.c_str(), flags, 0644);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(126);
    close(opened);
}

std::vector<char *> c_args(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

pid_t start_process(const std::vector<std::string> &argv, const Streams &streams,
                    const std::vector<int> &close_in_child, unsigned timeout_seconds)
{
    std::vector<char *> args = c_args(argv);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        alarm(timeout_seconds);  // first, so that it also ends a child stuck opening a FIFO; survives exec
        if (streams.in_fd >= 0)
            dup2(streams.in_fd, 0);
        else
            redirect(streams.in, 0, O_RDONLY);
        if (streams.out_fd >= 0)
            dup2(streams.out_fd, 1);
        else
            redirect(streams.out, 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(streams.err, 2, O_WRONLY | O_CREAT | O_TRUNC);
        for (int fd : close_in_child)
            if (fd > 2)
                close(fd);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

Ended wait_for(pid_t pid)
{
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return {status, usage.ru_maxrss};
}

Channel::Channel(Link link)
{
    if (pipe(to_player) != 0 || pipe(from_player) != 0)
        throw std::runtime_error("pipe failed");
    if (link == Link::pipes)
        return;
    shared = memfd_create("barsplit-channel", MFD_ALLOW_SEALING);
    if (shared < 0 || ftruncate(shared, shared_bytes) != 0 ||
        fcntl(shared, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        throw std::runtime_error("cannot make the shared channel");
}

std::vector<int> Channel::all() const
{
    std::vector<int> fds = {to_player[0], to_player[1], from_player[0], from_player[1]};
    if (shared >= 0)
        fds.push_back(shared);
    return fds;
}

void Channel::close_all() const
{
    for (int fd : all())
        close(fd);
}

pid_t start_manager(const std::string &manager, const Channel &channel, const Streams &judge,
                    unsigned timeout_seconds)
{
    std::string from = "/dev/fd/" + std::to_string(channel.from_player[0]);
    if (channel.shared >= 0)
        return start_process({manager, "--shared", "/dev/fd/" + std::to_string(channel.shared), from}, judge,
                             {channel.to_player[0], channel.to_player[1], channel.from_player[1]}, timeout_seconds);
    std::vector<std::string> argv = {manager, from, "/dev/fd/" + std::to_string(channel.to_player[1])};
    return start_process(argv, judge, {channel.to_player[0], channel.from_player[1]}, timeout_seconds);
}

Started start_separate(const std::string &manager, const std::vector<std::string> &player_argv,
                       const Streams &judge, const Streams &player, unsigned timeout_seconds, Link link)
{
    Channel channel(link);
    pid_t manager_pid = start_manager(manager, channel, judge, timeout_seconds);
    Streams on_channel = player;
    on_channel.in_fd = link == Link::shared ? channel.shared : channel.to_player[0];
    on_channel.out_fd = channel.from_player[1];
    pid_t player_pid = start_process(player_argv, on_channel, channel.all(), timeout_seconds);
    channel.close_all();
    return {manager_pid, player_pid};
}
