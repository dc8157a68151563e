// Process runner for the end-to-end tests: fork, redirect, exec, wait.
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A plain array, not a std::string: the clean-up at exit must not outlive what it removes.
char temp_folder[] = "/tmp/barsplit-test-XXXXXX";

void remove_temp_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(temp_folder, ignored);
}

std::string temp_dir()
{
    static bool made = [] {
        if (mkdtemp(temp_folder) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        std::atexit(remove_temp_folder);
        return true;
    }();
    (void)made;
    return temp_folder;
}

void redirect(const std::string &path, int fd, int flags)
{
    int opened = open(path.c_str(), flags, 0600);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(126);
    close(opened);
}

}  // namespace

std::string temp_path(const std::string &name)
{
    return temp_dir() + "/" + name;
}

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

std::vector<char *> c_args(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// Files for one process's standard streams, named from BASE; removed by collect().
struct Streams {
    std::string base;
    explicit Streams(const std::string &input) : base(temp_path("run" + std::to_string(++serial)))
    {
        write_file(base + ".in", input);
    }
    static int serial;
};
int Streams::serial = 0;

// Starts ARGV with standard input from the file of STREAMS, or IN when it is not -1, and standard
// output to the file, or OUT; closes every descriptor in CLOSE_IN_CHILD first. A hanging program
// dies of SIGALRM after timeout_seconds.
pid_t start_process(const std::vector<std::string> &argv, const Streams &streams, int in, int out,
                    const std::vector<int> &close_in_child, unsigned timeout_seconds)
{
    std::vector<char *> args = c_args(argv);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (in >= 0)
            dup2(in, 0);
        else
            redirect(streams.base + ".in", 0, O_RDONLY);
        if (out >= 0)
            dup2(out, 1);
        else
            redirect(streams.base + ".out", 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(streams.base + ".err", 2, O_WRONLY | O_CREAT | O_TRUNC);
        for (int fd : close_in_child)
            if (fd > 2)
                close(fd);
        alarm(timeout_seconds);  // survives exec
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

ProcessResult collect(pid_t pid, const Streams &streams)
{
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ProcessResult result{read_file(streams.base + ".out"), read_file(streams.base + ".err"),
                         WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                         WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss};
    for (const char *suffix : {".in", ".out", ".err"})
        unlink((streams.base + suffix).c_str());
    return result;
}

struct Channel {
    int to_player[2];
    int from_player[2];
    Channel()
    {
        if (pipe(to_player) != 0 || pipe(from_player) != 0)
            throw std::runtime_error("pipe failed");
    }
    std::vector<int> all() const { return {to_player[0], to_player[1], from_player[0], from_player[1]}; }
    void close_all() const
    {
        for (int fd : all())
            close(fd);
    }
    std::vector<std::string> manager_argv(const std::string &manager) const
    {
        return {manager, "/dev/fd/" + std::to_string(from_player[0]), "/dev/fd/" + std::to_string(to_player[1])};
    }
};

// Starts MANAGER on CHANNEL, keeping only its own two ends.
pid_t start_manager(const std::string &manager, const Channel &channel, const Streams &streams,
                    unsigned timeout_seconds)
{
    return start_process(channel.manager_argv(manager), streams, -1, -1, {channel.to_player[0], channel.from_player[1]},
                         timeout_seconds);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string> &argv, const std::string &input,
                          unsigned timeout_seconds)
{
    Streams streams(input);
    return collect(start_process(argv, streams, -1, -1, {}, timeout_seconds), streams);
}

SeparateResult run_separate(const std::string &manager, const std::vector<std::string> &player_argv,
                            const std::string &judge_input, unsigned timeout_seconds)
{
    Channel channel;
    Streams judge(judge_input), player("");
    pid_t manager_pid = start_manager(manager, channel, judge, timeout_seconds);
    pid_t player_pid = start_process(player_argv, player, channel.to_player[0], channel.from_player[1], channel.all(),
                                     timeout_seconds);
    channel.close_all();
    ProcessResult player_result = collect(player_pid, player);
    return {collect(manager_pid, judge), player_result};
}

ManagerRun run_manager(const std::string &manager, const std::string &judge_input, const std::string &requests,
                       unsigned timeout_seconds)
{
    Channel channel;
    Streams judge(judge_input);
    pid_t manager_pid = start_manager(manager, channel, judge, timeout_seconds);
    // The fake stub writes from a child of its own, so that replies are read while it writes.
    pid_t writer = fork();
    if (writer == 0) {
        signal(SIGPIPE, SIG_IGN);
        for (int fd : {channel.to_player[0], channel.to_player[1], channel.from_player[0]})
            close(fd);
        for (size_t written = 0; written < requests.size();) {
            ssize_t n = write(channel.from_player[1], requests.data() + written, requests.size() - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
        _exit(0);
    }
    for (int fd : {channel.to_player[1], channel.from_player[0], channel.from_player[1]})
        close(fd);
    std::string replies;
    char buffer[4096];
    for (ssize_t n; (n = read(channel.to_player[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            replies.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(channel.to_player[0]);
    waitpid(writer, nullptr, 0);
    return {collect(manager_pid, judge), replies};
}

namespace {

std::string visible(const std::string &bytes, size_t from, size_t length)
{
    std::string shown;
    for (size_t i = from; i < bytes.size() && i < from + length; i++) {
        unsigned char c = bytes[i];
        if (c == '\n')
            shown += "\\n";
        else if (c < 32 || c >= 127)
            shown += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

}  // namespace

testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure()
           << "outputs differ at byte " << at << " (actual " << actual.size() << " bytes, expected "
           << expected.size() << ")\n  actual:   ..." << visible(actual, from, 120)
           << "\n  expected: ..." << visible(expected, from, 120);
}

std::vector<std::string> command_lines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        lines.emplace_back(line, std::strcspn(line, "\n"));
    pclose(pipe);
    return lines;
}

std::set<std::string> defined_globals(const std::string &object)
{
    std::vector<std::string> names =
        command_lines("nm --defined-only --extern-only --format=just-symbols '" + object + "'");
    return {names.begin(), names.end()};
}

testing::AssertionResult holds_no_token(const std::string &path, const std::vector<std::string> &tokens)
{
    std::string bytes = read_file(path);
    if (bytes.empty())
        return testing::AssertionFailure() << path << " is empty or missing";
    for (const std::string &token : tokens) {
        unsigned value = unsigned(std::stoul(token));
        std::string as_number;
        for (int i = 0; i < 4; i++)
            as_number += static_cast<char>(value >> (8 * i) & 0xff);
        if (bytes.find(token) != std::string::npos)
            return testing::AssertionFailure() << path << " holds the token " << token << " as text";
        if (bytes.find(as_number) != std::string::npos)
            return testing::AssertionFailure() << path << " holds the token " << token << " as a number";
    }
    return testing::AssertionSuccess();
}

bool statically_linked(const std::string &path)
{
    for (const std::string &line : command_lines("readelf --program-headers --wide '" + path + "' 2>&1"))
        if (line.find("INTERP") != std::string::npos || line.find("DYNAMIC") != std::string::npos)
            return false;
    return true;
}
