// Running one graded test under limits: CPU time and file size by rlimits, wall time and resident
// memory by watching the process while it runs, each run in a process group of its own so that a
// kill reaches everything it started.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// Process groups of the players now running, for kill_running_players.
const int max_running = 1024;
std::atomic<pid_t> running[max_running];

void remember(pid_t group)
{
    for (auto &slot : running) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void forget(pid_t group)
{
    for (auto &slot : running) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

double seconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

long long file_size(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

long resident_kib(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE *statm = fopen(path, "r");
    long pages_total = 0, pages_resident = 0;
    if (statm != nullptr) {
        if (fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2)
            pages_resident = 0;
        fclose(statm);
    }
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// In the child, between vfork and exec: only system calls, which touch none of the parent's memory.
// vfork rather than fork, since parallel runs would otherwise queue up copying the tool's page
// tables, and the wall time of a large test set would stop falling with more jobs.
[[noreturn]] void exec_player(const char *player, int input, int output, int error, const Limits &limits)
{
    setpgid(0, 0);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    // A whole second more than the limit before SIGXCPU, then SIGKILL one second later.
    rlim_t cpu = rlim_t(std::ceil(limits.cpu_seconds)) + 1;
    set_limit(RLIMIT_CPU, cpu, cpu + 1);
    set_limit(RLIMIT_FSIZE, rlim_t(limits.output_bytes), rlim_t(limits.output_bytes));
    set_limit(RLIMIT_CORE, 0, 0);
    signal(SIGPIPE, SIG_DFL);
    char *const argv[] = {const_cast<char *>(player), nullptr};
    execv(player, argv);
    _exit(127);
}

struct Watch {
    int status = 0;
    rusage usage{};
    bool over_time = false;
    bool over_memory = false;
    double wall_seconds = 0;
};

// Waits for the player to end, killing its group when it runs past the wall clock or the memory
// limit. A pidfd wakes the wait as soon as the player exits; without one, the wait polls.
Watch watch(pid_t pid, const Limits &limits)
{
    Watch seen;
    double start = seconds_now();
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd exited{pidfd, POLLIN, 0};
    for (;;) {
        pid_t done = wait4(pid, &seen.status, WNOHANG, &seen.usage);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        double elapsed = seconds_now() - start;
        bool over_time = elapsed > 2 * limits.cpu_seconds;
        bool over_memory = resident_kib(pid) * 1024LL > limits.memory_bytes;
        if (over_time || over_memory) {
            seen.over_time |= over_time;
            seen.over_memory |= over_memory;
            kill(-pid, SIGKILL);
        }
        poll(pidfd >= 0 ? &exited : nullptr, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? 10 : 1);
    }
    seen.wall_seconds = seconds_now() - start;
    if (pidfd >= 0)
        close(pidfd);
    return seen;
}

double cpu_seconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

std::string run_error(const Watch &seen, const RunResult &result, const Limits &limits, long long output_size)
{
    if (seen.over_memory || result.peak_memory_kib * 1024LL > limits.memory_bytes)
        return "memory limit exceeded";
    if (seen.over_time || result.signal == SIGXCPU || result.cpu_seconds > limits.cpu_seconds)
        return "time limit exceeded";
    if (result.signal == SIGXFSZ || output_size >= limits.output_bytes)
        return "output limit exceeded";
    if (result.signal != 0)
        return "crashed: signal " + signal_name(result.signal);
    return "";
}

// The checker's two lines, or what went wrong with it.
void check(const std::string &checker, const std::string &run_dir, RunResult &result)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        result.kit_error = "cannot start the checker: " + std::string(strerror(errno));
        return;
    }
    std::string input = run_dir + "/input", output = run_dir + "/output";
    pid_t pid = vfork();
    if (pid == 0) {
        dup2(out[1], 1);
        char *const argv[] = {const_cast<char *>(checker.c_str()), const_cast<char *>(input.c_str()),
                              const_cast<char *>(output.c_str()), nullptr};
        execv(checker.c_str(), argv);
        _exit(127);
    }
    close(out[1]);
    std::string said;
    char buffer[256];
    for (;;) {
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            said.append(buffer, size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    size_t end_of_verdict = said.find('\n');
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || end_of_verdict == std::string::npos) {
        result.kit_error = "the checker " + checker + " gave no verdict on " + output;
        return;
    }
    result.verdict = said.substr(0, end_of_verdict);
    size_t end_of_reason = said.find('\n', end_of_verdict + 1);
    if (end_of_reason != std::string::npos)
        result.reason = said.substr(end_of_verdict + 1, end_of_reason - end_of_verdict - 1);
}

}  // namespace

RunResult run_test(const std::string &player, const std::string &checker, const std::string &judge_input,
                   const std::string &run_dir, const Limits &limits)
{
    RunResult result;
    write_file(run_dir + "/input", judge_input);
    std::string output_path = run_dir + "/output";
    int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int error = open((run_dir + "/error").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int input[2] = {-1, -1};
    if (output < 0 || error < 0 || pipe2(input, O_CLOEXEC) != 0) {
        result.kit_error = "cannot set up the run in " + run_dir + ": " + strerror(errno);
        for (int fd : {output, error, input[0], input[1]})
            if (fd >= 0)
                close(fd);
        return result;
    }

    pid_t pid = vfork();
    if (pid == 0)
        exec_player(player.c_str(), input[0], output, error, limits);
    if (pid > 0) {
        setpgid(pid, pid);  // as the child does, so that a kill right away already reaches the group
        remember(pid);
    }
    close(input[0]);
    close(output);
    close(error);
    // The judge input is a few bytes, well within a pipe's buffer: this write never blocks.
    if (pid > 0 && write(input[1], judge_input.data(), judge_input.size()) < 0 && errno != EPIPE)
        result.kit_error = "cannot write the judge input: " + std::string(strerror(errno));
    close(input[1]);
    if (pid < 0) {
        result.kit_error = "cannot start the player: " + std::string(strerror(errno));
        return result;
    }

    Watch seen = watch(pid, limits);
    kill(-pid, SIGKILL);  // whatever the player left running in its group
    forget(pid);
    result.exit_status = WIFEXITED(seen.status) ? WEXITSTATUS(seen.status) : -1;
    result.signal = WIFSIGNALED(seen.status) ? WTERMSIG(seen.status) : 0;
    result.cpu_seconds = cpu_seconds(seen.usage);
    result.wall_seconds = seen.wall_seconds;
    result.peak_memory_kib = seen.usage.ru_maxrss;
    result.run_error = run_error(seen, result, limits, file_size(output_path));

    check(checker, run_dir, result);
    std::string verdict = result.verdict + "\n" + (result.reason.empty() ? "" : result.reason + "\n");
    write_file(run_dir + "/verdict", verdict + (result.run_error.empty() ? "" : result.run_error + "\n"));
    return result;
}

std::string signal_name(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

void kill_running_players()
{
    for (auto &slot : running) {
        pid_t group = slot.load();
        if (group > 0)
            kill(-group, SIGKILL);
    }
}

int run_attached(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0)
        return 127;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
