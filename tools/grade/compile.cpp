// One compile step of a player; see compile.h.
#include "grade/compile.h"

#include "run/box.h"
#include "box_io.h"
#include "common/common.h"
#include "common/text.h"
#include "grade/languages.h"
#include "run/stop.h"
#include "run/process.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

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

namespace {

std::string joined(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

std::vector<std::string> split_words(const std::string &text)
{
    std::istringstream words(text);
    std::vector<std::string> all;
    for (std::string word; words >> word;)
        all.push_back(word);
    return all;
}

// The compiler's messages as the tool shows them: every control byte but newline and tab escaped,
// so that no message can draw on the terminal, and a line for what was left out.
void show_messages(const CompileResult &compiled)
{
    std::string text = shown(compiled.messages, true);
    if (!text.empty() && text.back() != '\n')
        text += "\n";
    if (compiled.dropped > 0)
        text += "[" + std::to_string(compiled.dropped) + " more bytes of the compiler's messages left out]\n";
    fputs(text.c_str(), stderr);
}

// Why a compile that did not make a program ended, for its error message.
std::string compile_failure(const CompileResult &compiled, const std::vector<std::string> &command,
                            const PlayerBuild &build)
{
    if (compiled.end != CompileEnd::failed && compiled.end != CompileEnd::kit_error)
        return "does not compile within the " + build.limit_words(compiled.end);
    if (compiled.end == CompileEnd::kit_error)
        return "could not be compiled: " + compiled.error;
    if (!compiled.messages.empty())
        return "does not compile (the compiler's messages are above)";
    return "does not compile: '" + joined(command) + "' ended with " + compiled.status + " and printed nothing";
}

// STEP of BUILD in a fresh folder COMPILE_DIR.
std::filesystem::path run_step(const CompileStep &step, const PlayerBuild &build, const fs::path &compile_dir)
{
    std::error_code error;
    fs::create_directories(compile_dir, error);
    CompileResult compiled = compile_step(step, build.box, compile_dir.string(), build.limits);
    // A stopped tool ends by its signal once the build returns, with nothing more said.
    if (stopping())
        throw BuildError{"stopped"};
    show_messages(compiled);
    if (compiled.end != CompileEnd::done)
        throw BuildError{build.player + " " + compile_failure(compiled, step.command, build)};
    return fs::path(compiled.program).parent_path();
}

// The player's language's compiler, as its variable ($CC, $CXX) names it or else the kit's own.
std::vector<std::string> compiler_words(const Language &language)
{
    const char *compiler_setting = getenv(language.compiler_variable);
    std::string compiler =
        compiler_setting != nullptr && *compiler_setting != '\0' ? compiler_setting : language.kit_compiler;
    return split_words(compiler);
}

// The kit's object that the player links with, for its language and the options.
fs::path library_object(const PlayerBuild &build, const Language &language)
{
    // With --c-linkage, C's objects, which languages() lists first.
    const char *objects = build.c_linkage ? languages().front().objects : language.objects;
    fs::path object = build.kit / "lib" / (build.library + objects);
    require_kit_file(object);
    return object;
}

// The compiler and its flags: the kit's, then --cflags or the language's defaults.
std::vector<std::string> compiler_command(const PlayerBuild &build, const Language &language)
{
    std::vector<std::string> command = compiler_words(language);
    if (command.empty() || real_program(command[0]).empty())
        throw BuildError{"cannot run the compiler '" + (command.empty() ? std::string() : command[0]) + "': set $" +
                         language.compiler_variable + " to one that is installed"};
    for (const std::string &flag : split_words(language.kit_flags))
        command.push_back(flag);
    if (build.c_linkage && *language.c_linkage_flag != '\0')
        command.push_back(language.c_linkage_flag);
    for (const std::string &flag : split_words(build.cflags_given ? build.cflags : language.default_flags))
        command.push_back(flag);
    return command;
}

// The compile of the player with OBJECT. In the sandbox it sees copies, bound read-only: of PLAYER
// at /src, since the caller's file could be changed or be a link while the compile reads it, and of
// the kit's headers and OBJECT at /kit, since the box hides the kit's own files wherever it shows
// them; it writes /box/player. On the host, the files' own paths, and the program in WORK.
CompileStep player_compile_step(std::vector<std::string> command, const PlayerBuild &build, const fs::path &object)
{
    CompileStep step;
    // A name such as "-o.c", given after --, is the compiler's file and never one of its options.
    std::string source = build.player[0] == '-' ? "./" + build.player : build.player;
    std::string include = (build.kit / "include").string(), linked = object.string();
    step.product = (build.work / "player").string();
    if (!build.box.empty()) {
        std::error_code error;
        fs::path copies = build.work / "bound";
        fs::path source_copy = copies / ("player" + fs::path(build.player).extension().string());
        fs::path include_copy = copies / "include", object_copy = copies / object.filename();
        fs::create_directories(copies, error);
        auto copied = [&](const fs::path &from, const fs::path &to) {
            fs::copy(from, to, fs::copy_options::recursive, error);
            return !error;
        };
        if (!copied(build.player, source_copy) || !copied(build.kit / "include", include_copy) ||
            !copied(object, object_copy))
            throw BuildError{"cannot copy the files of the compile to " + copies.string() + ": " + error.message()};
        source = "/src/" + source_copy.filename().string();
        include = "/kit/include";
        linked = "/kit/lib/" + object.filename().string();
        step.product = "/box/player";
        step.binds = {{source, source_copy.string()}, {include, include_copy.string()}, {linked, object_copy.string()}};
    }
    for (const std::string &argument :
         {"-I" + include, source, linked, std::string("-lm"), std::string("-o"), step.product})
        command.push_back(argument);
    step.command = command;
    return step;
}

}  // namespace

void require_kit_file(const fs::path &path)
{
    std::string missing = missing_kit_file(path);
    if (!missing.empty())
        throw BuildError{missing};
}

CompileRunner compile_runner(const PlayerBuild &build)
{
    // The steps of one build are numbered in its own folder.
    return [&build, steps = 0](const CompileStep &step) mutable {
        return run_step(step, build, build.work / ("compile-" + std::to_string(++steps)));
    };
}

std::string build_with_the_kit(const PlayerBuild &build, const Language &language, const CompileRunner &run)
{
    fs::path object = library_object(build, language);
    CompileStep step = player_compile_step(compiler_command(build, language), build, object);
    fs::path built = run(step);
    return (built / fs::path(step.product).filename()).string();
}
