// One compile step of a player; see compile.h.
#include "grade/compile.h"

#include "run/box.h"
#include "box_io.h"
#include "run/process.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A compiler runs a few programs at once (the driver, cc1, as, collect2, ld) and opens many files;
// javac is a JVM, whose threads the sandbox counts as processes.
const int compile_processes = 64;
const int compile_open_files = 256;
// The folders the box binds from the host, where a compiler runs as it is.
const char *const box_system_folders[] = {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/"};
// Past its wall limit's real-time bound and this, the tool ends a box that has not ended the compile
// itself.
const double box_grace_seconds = 2;

bool under_system_folder(const std::string &path)
{
    for (const char *folder : box_system_folders)
        if (path.rfind(folder, 0) == 0)
            return true;
    return false;
}

std::string ended_as(const Watch &seen)
{
    return seen.signal() != 0 ? "signal " + signal_name(seen.signal()) : "exit status " + std::to_string(seen.exit_status());
}

std::string ended_as(const BoxReport &report)
{
    return report.exited ? "exit status " + std::to_string(report.exit_code) : "signal " + signal_name(report.signal);
}

CompileEnd limit_end(const std::string &limit)
{
    return limit == box_limit_time ? CompileEnd::time : limit == box_limit_wall ? CompileEnd::wall_time
         : limit == box_limit_memory ? CompileEnd::memory : limit == box_limit_output ? CompileEnd::output
         : CompileEnd::done;
}

// In the box: the compiler at its real path, bound at the same path where no system folder holds
// it; a clean environment; only the step's binds of the host.
CompileResult compile_in_box(const CompileStep &step, const std::string &box, const std::string &run_dir,
                             const CompileLimits &limits, Capture &messages)
{
    CompileResult result;
    std::string compiler = real_program(step.command[0]);
    if (compiler.empty()) {
        result.error = "cannot find the compiler '" + step.command[0] + "'";
        return result;
    }
    Pipe report;
    if (!make_pipe(report)) {
        result.error = "cannot make a pipe: " + std::string(strerror(errno));
        return result;
    }
    BoxSettings settings;
    settings.run_dir = run_dir;
    settings.exec = compiler;
    settings.args.assign(step.command.begin() + 1, step.command.end());
    settings.binds = step.binds;
    if (!under_system_folder(compiler)) {
        std::string folder = fs::path(compiler).parent_path().string();
        settings.binds.push_back({folder, folder});
    }
    settings.env = {"TMPDIR=/box"};
    settings.processes = compile_processes;
    // A compiler's driver waits for the programs it runs, whose CPU it then counts.
    settings.children = true;
    settings.cgroups = limits.cgroups;
    settings.headroom_kib = step.headroom_bytes / 1024;
    settings.cpu_ms = (long long)std::llround(limits.cpu_seconds * 1000);
    settings.wall_ms = (long long)std::llround(limits.wall_seconds * 1000);
    settings.memory_kib = limits.memory_bytes / 1024;
    settings.output_kib = limits.output_bytes / 1024;
    settings.open_files = compile_open_files;
    settings.report_fd = report.write.get();
    NetworkNamespace network;
    settings.netns_fd = network.take(box);
    Child child;
    child.argv = box_command(box, settings);
    if (child.argv.empty()) {
        result.error = "a path of the compile is too long for the sandbox";
        return result;
    }
    Fd nothing = empty_input();
    child.in = nothing.get();
    child.out = child.err = messages.writer();
    child.kept = box_descriptors(settings);
    pid_t pid = spawn(child);
    int spawn_error = errno;
    messages.close_writer();
    report.write.close();
    if (pid < 0) {
        result.error = "cannot start the sandbox " + box + ": " + strerror(spawn_error);
        return result;
    }
    watch(pid, seconds_now(), limits.wall_seconds * box_real_wall_factor + box_grace_seconds, 0, {&messages});
    BoxReport said = read_box_report(report.read.get());
    if (!said.error.empty() || !said.given) {
        result.error = said.error.empty() ? "the sandbox gave no report" : "the sandbox could not be made: " + said.error;
        return result;
    }
    result.status = ended_as(said);
    result.end = limit_end(said.limit);
    if (result.end == CompileEnd::done && !(said.exited && said.exit_code == 0))
        result.end = CompileEnd::failed;
    // The box keeps what the compile left, execute bits and all, in RUN_DIR/box/.
    result.program = run_dir + "/box/" + fs::path(step.product).filename().string();
    return result;
}

// Without the box: the step as it is, with its CPU time, file size and wall time bounded, and its
// memory not at all.
CompileResult compile_on_host(const CompileStep &step, const CompileLimits &limits, Capture &messages)
{
    CompileResult result;
    Child child;
    child.argv = step.command;
    child.search_path = true;
    Fd nothing = empty_input();
    child.in = nothing.get();
    child.out = child.err = messages.writer();
    // Each of the compiler's processes has its own CPU rlimit, and the driver's figure counts those it
    // reaped: a second past the limit, so that the figure of a compile ended by it is past it too.
    child.cpu_seconds = rlim_t(std::ceil(limits.cpu_seconds)) + 1;
    child.file_bytes = rlim_t(limits.output_bytes);
    pid_t pid = spawn(child);
    int spawn_error = errno;
    messages.close_writer();
    if (pid < 0) {
        result.error = "cannot start the compiler: " + std::string(strerror(spawn_error));
        return result;
    }
    Watch seen = watch(pid, seconds_now(), limits.wall_seconds, 0, {&messages});
    result.status = ended_as(seen);
    result.end = seen.over_wall ? CompileEnd::wall_time
               : seen.signal() == SIGXCPU || seen.cpu_seconds() > limits.cpu_seconds ? CompileEnd::time
               : seen.signal() == SIGXFSZ ? CompileEnd::output
               : seen.exit_status() == 0 ? CompileEnd::done : CompileEnd::failed;
    result.program = step.product;
    return result;
}

}  // namespace

std::string real_program(const std::string &name)
{
    std::string found = name;
    if (name.find('/') == std::string::npos) {
        const char *path = getenv("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        found.clear();
        for (size_t at = 0; at <= folders.size() && found.empty();) {
            size_t end = folders.find(':', at);
            std::string folder = folders.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                found = candidate;
            at = end == std::string::npos ? folders.size() + 1 : end + 1;
        }
    }
    char *real = found.empty() ? nullptr : realpath(found.c_str(), nullptr);
    std::string resolved = real != nullptr ? real : "";
    free(real);
    struct stat info {};
    return !resolved.empty() && stat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? resolved : "";
}

CompileResult compile_step(const CompileStep &step, const std::string &box, const std::string &run_dir,
                           const CompileLimits &limits)
{
    Capture messages(compile_message_bytes);
    if (!messages.open()) {
        CompileResult result;
        result.error = "cannot make a pipe for the compiler's messages: " + std::string(strerror(errno));
        return result;
    }
    CompileResult result = box.empty() ? compile_on_host(step, limits, messages)
                                       : compile_in_box(step, box, run_dir, limits, messages);
    result.messages = messages.text(size_t(compile_message_bytes));
    result.dropped = messages.dropped();
    struct stat info {};
    if (result.end == CompileEnd::done && (lstat(result.program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
        result.end = CompileEnd::failed;
        result.status += ", and made no program";
    }
    return result;
}
