// Process runner for the end-to-end tests: fork, redirect, exec, wait.
#include "process.h"

#include <errno.h>
#include <fcntl.h>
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

ProcessResult run_process(const std::vector<std::string> &argv, const std::string &input,
                          unsigned timeout_seconds)
{
    static int serial = 0;
    std::string base = temp_path("run" + std::to_string(++serial));
    write_file(base + ".in", input);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        redirect(base + ".in", 0, O_RDONLY);
        redirect(base + ".out", 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(base + ".err", 2, O_WRONLY | O_CREAT | O_TRUNC);
        alarm(timeout_seconds);  // survives exec: a hanging program dies of SIGALRM
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ProcessResult result{read_file(base + ".out"), read_file(base + ".err"),
                         WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                         WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss};
    for (const char *suffix : {".in", ".out", ".err"})
        unlink((base + suffix).c_str());
    return result;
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
