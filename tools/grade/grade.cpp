// barsplit-grade: grades a player program on a set of tests with the installed kit.
// Usage: barsplit-grade [options] PLAYER [TEST...]; see usage_text in options.cpp or run it with --help.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/common.h"
#include "run/box.h"
#include "grade/compile.h"
#include "report/html.h"
#include "grade/jobs.h"
#include "grade/keep.h"
#include "grade/many.h"
#include "grade/languages.h"
#include "grade/options.h"
#include "grade/replay.h"
#include "grade/schedule.h"
#include "run/stop.h"
#include "run/process.h"
#include "report/report.h"
#include "run/run.h"
#include "common/text.h"

namespace fs = std::filesystem;

const char tool_name[] = "barsplit-grade";

namespace {

// What the box reports of an empty run in the cgroup folders CGROUPS: how it measures, or its error.
BoxReport empty_box_run(const fs::path &box, const std::vector<std::string> &cgroups)
{
    BoxSettings settings;
    settings.exec = "/bin/true";
    settings.cgroups = cgroups;
    Pipe report;
    if (!make_pipe(report))
        fail(std::string("cannot make a pipe: ") + strerror(errno));
    settings.report_fd = report.write.get();
    Child child;
    child.argv = box_command(box.string(), settings);
    if (child.argv.empty())
        usage_error("a --cgroup folder's path is too long for the sandbox");
    child.kept = box_descriptors(settings);
    pid_t pid = spawn(child);
    report.write.close();
    BoxReport said = read_box_report(report.read.get());
    if (pid > 0)
        watch(pid, seconds_now(), 0, 0);
    return said;
}

// The tool's own arguments, for it to run itself again in a scope of its own.
char **tool_arguments;

// Set in the environment of a tool that runs itself again in a scope, which it then does not again.
const char in_a_scope[] = "BARSPLIT_IN_A_DELEGATED_SCOPE";

// Where the box can make no cgroup, a user's systemd may delegate one: the tool runs itself again in
// a scope of its own with its controllers delegated, below which each box makes its run's. Tried
// first with a program that does nothing, quietly: without a user manager or its bus, systemd-run
// fails, and the tool goes on as it is.
void run_again_in_a_delegated_scope()
{
    if (getenv(in_a_scope) != nullptr)
        return;
    std::vector<std::string> scope = {"systemd-run", "--user", "--scope", "-p", "Delegate=yes", "--quiet", "--"};
    Child probe;
    probe.argv = scope;
    probe.argv.push_back("/bin/true");
    probe.search_path = true;
    Fd nothing = empty_input(), quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
    probe.in = nothing.get();
    probe.out = probe.err = quiet.get();
    pid_t pid = spawn(probe);
    if (pid <= 0 || watch(pid, seconds_now(), 0, 0).exit_status() != 0)
        return;
    std::vector<char *> argv;
    for (std::string &word : scope)
        argv.push_back(word.data());
    std::string self = fs::read_symlink("/proc/self/exe").string();
    argv.push_back(self.data());
    for (char **argument = tool_arguments + 1; *argument != nullptr; argument++)
        argv.push_back(*argument);
    argv.push_back(nullptr);
    setenv(in_a_scope, "1", 1);
    execvp(argv[0], argv.data());
    unsetenv(in_a_scope);
}

// Stops at once, with the box's own reason above, where this machine cannot make a sandbox; and
// where it cannot hold the run as the options ask: in the cgroup folders given, or to more than one
// process without a cgroup, which alone counts the CPU of every process and their memory together.
// Where the box would have no cgroup, the tool runs itself again where it may have one.
void require_sandbox(const fs::path &kit, const Options &options)
{
    fs::path box = kit / "bin" / "barsplit-box";
    require_file(box);
    if (run_attached({box.string(), "--check"}) != 0)
        fail("cannot make a sandbox for the players here (the reason is above); --no-sandbox runs them "
             "without one, in this folder, as this user");
    BoxReport said = empty_box_run(box, options.cgroups);
    if (said.measured == "sampler" && options.cgroups.empty()) {
        run_again_in_a_delegated_scope();
        said = empty_box_run(box, options.cgroups);
    }
    if (!said.error.empty() && !options.cgroups.empty())
        usage_error("--cgroup: " + said.error);
    if (!said.error.empty())
        fail("the sandbox cannot run a program here: " + said.error);
    if (said.measured == "sampler" && options.numbers[processes] > 1)
        usage_error("--processes " + plain(options.numbers[processes]) + " needs a cgroup, which alone counts the "
                    "CPU and memory of every process of a run, and the sandbox can make none here: give one that "
                    "this user may write with --cgroup DIR (docs/sandbox.md), or grade with --processes 1");
}

}  // namespace

// The players' languages and builds, outside the anonymous namespace: the grading of many players and
// the runs call them too (languages.h).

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

const struct {
    const char *extension;
    Language language;
} player_extensions[] = {{".c", Language::c},     {".cpp", Language::cxx},       {".cc", Language::cxx},
                         {".cxx", Language::cxx}, {".C", Language::cxx},         {".py", Language::python},
                         {".java", Language::java}};

// Whether PLAYER names a source of a player's language; its language in LANGUAGE.
bool known_language(const std::string &player, Language &language)
{
    std::string extension = fs::path(player).extension().string();
    for (const auto &known : player_extensions)
        if (extension == known.extension) {
            language = known.language;
            return true;
        }
    return false;
}

std::string unknown_language_text(const std::string &player)
{
    return "PLAYER must be a .c, .cpp, .cc, .cxx, .C, .py or .java source file, not '" + player +
           "': name a player's source by its language's extension";
}

Language player_language(const std::string &player)
{
    Language language;
    if (!known_language(player, language))
        usage_error(unknown_language_text(player));
    return language;
}

// The players in FOLDER: its files whose extensions are a player's language, sorted by name.
std::vector<std::string> players_in_folder(const std::string &folder)
{
    std::vector<std::string> players;
    std::error_code error;
    Language language;
    for (const auto &entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().filename().string().front() != '.' &&
            known_language(entry.path().string(), language))
            players.push_back(entry.path().string());
    std::sort(players.begin(), players.end());
    if (players.empty())
        usage_error("PLAYER '" + folder + "' is a folder that holds no player's source (.c, .cpp, .cc, .cxx, .C, "
                    ".py or .java)");
    return players;
}

bool compiled_with_the_kit(Language language)
{
    return language == Language::c || language == Language::cxx;
}

// What keeps the player of OPTIONS from being graded as given, or empty: no such file, no player's
// language, or, for a Python or Java player, the options of C and C++ builds or a mode that needs
// the judge library linked in.
std::string player_problem(const Options &options)
{
    Language language;
    if (!fs::is_regular_file(options.player))
        return "cannot read PLAYER '" + options.player + "': no such file";
    if (!known_language(options.player, language))
        return unknown_language_text(options.player);
    if (compiled_with_the_kit(language))
        return "";
    if (options.cflags_given || options.c_linkage)
        return "--cflags and --c-linkage are for C and C++ players, not for '" + options.player + "'";
    if (options.mode == Mode::in_process)
        return "--in-process links the judge library into a C or C++ player; a Python or Java player runs in "
               "separate mode only, beside the manager: '" + options.player + "'";
    return "";
}

const Runtime python_runtime = {"--python", "", "python3", "python3 (Debian: python3)"};
const Runtime java_runtime = {"--java", "", "java", "a JDK (Debian: default-jdk-headless)"};
const Runtime javac_runtime = {"--javac", "", "javac", "a JDK (Debian: default-jdk-headless)"};

Runtime given(Runtime runtime, const std::string &value)
{
    runtime.given = value;
    return runtime;
}

fs::path run_compile(const CompileStep &step, const Options &options, const fs::path &kit, const fs::path &work);

// A Python or Java player made into one program: its source checked or compiled with the kit's
// stub, the interpreter or JVM named in it. --practice runs it outside any sandbox.
std::string build_language_player(const Options &options, Language language, const fs::path &kit,
                                  const fs::path &work)
{
    std::string program = (work / "player").string();
    // The compile runs in the sandbox even for --practice, so the interpreter must lie in its folders.
    bool in_sandbox = options.sandbox;
    CompileRunner run = [&](const CompileStep &step) { return run_compile(step, options, kit, work); };
    if (language == Language::python) {
        build_python_player(options.player, find_runtime(given(python_runtime, options.python), in_sandbox), kit, work,
                            program, in_sandbox, run);
    } else {
        std::string jvm = find_runtime(given(java_runtime, options.java), in_sandbox);
        build_java_player(options.player, find_runtime(given(javac_runtime, options.javac), in_sandbox), jvm,
                          options.limits().memory_bytes, kit, work, program, in_sandbox, run);
    }
    return program;
}

// The limits of each run: a JVM's own threads count as processes in the sandbox, so a Java player
// has them beside the processes it may start.
Limits run_limits(const Options &options)
{
    Limits limits = options.limits();
    if (player_language(options.player) == Language::java) {
        limits.processes += jvm_threads;
        limits.headroom_bytes = jvm_headroom_bytes;
    }
    if (player_language(options.player) == Language::python)
        limits.headroom_bytes = python_headroom_bytes;
    return limits;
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
                            const Options &options)
{
    // Each limit of a compile, with the setting that holds it and its words.
    static const struct {
        CompileEnd end;
        Setting setting;
        const char *limit;
        const char *unit;
    } limits[] = {{CompileEnd::time, compile_time_limit, "CPU time limit", "s"},
                  {CompileEnd::wall_time, compile_wall_limit, "wall time limit", "s"},
                  {CompileEnd::memory, compile_memory_limit, "memory limit", "MiB"},
                  {CompileEnd::output, compile_output_limit, "output limit", "MiB"}};
    for (const auto &limit : limits)
        if (compiled.end == limit.end)
            return std::string("does not compile within the ") + limit.limit + " of " +
                   plain(options.numbers[limit.setting]) + " " + limit.unit + " of a compile (--" +
                   number_settings[limit.setting].name + " sets it)";
    if (compiled.end == CompileEnd::kit_error)
        return "could not be compiled: " + compiled.error;
    if (!compiled.messages.empty())
        return "does not compile (the compiler's messages are above)";
    return "does not compile: '" + joined(command) + "' ended with " + compiled.status + " and printed nothing";
}

// The player's language's compiler, as $CC or $CXX names it or else the kit's own.
std::vector<std::string> compiler_words(Language language)
{
    const char *compiler_setting = getenv(language == Language::c ? "CC" : "CXX");
    std::string compiler = compiler_setting != nullptr && *compiler_setting != '\0'
                               ? compiler_setting
                               : (language == Language::c ? BARSPLIT_C_COMPILER : BARSPLIT_CXX_COMPILER);
    return split_words(compiler);
}

// The kit's object that the player links with, for its language and the options.
fs::path library_object(const Options &options, Language language, const fs::path &kit)
{
    bool c_objects = language == Language::c || options.c_linkage;
    std::string library = std::string(options.practice                     ? "test_barsplit"
                                      : options.mode == Mode::in_process ? "barsplit"
                                                                         : "barsplit_stub") +
                          (c_objects ? "_c.o" : "_cpp.o");
    fs::path object = kit / "lib" / library;
    require_file(object);
    return object;
}

// The compiler and its flags: the kit's, then --cflags or the language's defaults.
std::vector<std::string> compiler_command(const Options &options, Language language)
{
    std::vector<std::string> command = compiler_words(language);
    if (command.empty() || real_program(command[0]).empty())
        fail("cannot run the compiler '" + (command.empty() ? std::string() : command[0]) + "': set $" +
             (language == Language::c ? "CC" : "CXX") + " to one that is installed");
    for (const std::string &flag : split_words(language == Language::c ? BARSPLIT_C_FLAGS : BARSPLIT_CXX_FLAGS))
        command.push_back(flag);
    if (language == Language::cxx && options.c_linkage)
        command.push_back("-DBARSPLIT_C_LINKAGE");
    std::string flags = options.cflags_given ? options.cflags
                                             : (language == Language::c ? DEFAULT_C_FLAGS : DEFAULT_CXX_FLAGS);
    for (const std::string &flag : split_words(flags))
        command.push_back(flag);
    return command;
}

// The compile of the player with OBJECT. In the sandbox it sees copies, bound read-only: of PLAYER
// at /src, since the caller's file could be changed or be a link while the compile reads it, and of
// the kit's headers and OBJECT at /kit, since the box hides the kit's own files wherever it shows
// them; it writes /box/player. On the host, the files' own paths, and the program in WORK.
CompileStep player_compile_step(std::vector<std::string> command, const Options &options, const fs::path &kit,
                                const fs::path &object, const fs::path &work)
{
    CompileStep step;
    // A name such as "-o.c", given after --, is the compiler's file and never one of its options.
    std::string source = options.player[0] == '-' ? "./" + options.player : options.player;
    std::string include = (kit / "include").string(), linked = object.string();
    step.product = (work / "player").string();
    if (options.sandbox) {
        std::error_code error;
        fs::path copies = work / "bound";
        fs::path source_copy = copies / ("player" + fs::path(options.player).extension().string());
        fs::path include_copy = copies / "include", object_copy = copies / object.filename();
        fs::create_directories(copies, error);
        auto copied = [&](const fs::path &from, const fs::path &to) {
            fs::copy(from, to, fs::copy_options::recursive, error);
            return !error;
        };
        if (!copied(options.player, source_copy) || !copied(kit / "include", include_copy) ||
            !copied(object, object_copy))
            fail("cannot copy the files of the compile to " + copies.string() + ": " + error.message());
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

// Runs STEP of the player's build in a sandbox of its own (or, with --no-sandbox, on the host) under
// the compile's limits, in a fresh folder of WORK; shows the compiler's messages and ends the tool
// when it fails. The host folder in which its product came back.
fs::path run_compile(const CompileStep &step, const Options &options, const fs::path &kit, const fs::path &work)
{
    static int steps = 0;
    fs::path compile_dir = work / ("compile-" + std::to_string(++steps));
    std::error_code error;
    fs::create_directories(compile_dir, error);
    CompileResult compiled = compile_step(step, options.sandbox ? (kit / "bin" / "barsplit-box").string() : "",
                                          compile_dir.string(), options.compile_limits());
    end_if_stopped();
    show_messages(compiled);
    if (compiled.end != CompileEnd::done)
        fail(options.player + " " + compile_failure(compiled, step.command, options));
    return fs::path(compiled.program).parent_path();
}

// Compiles and links the player with the chosen library object, or makes a Python or Java player
// into one program, each step in a sandbox of its own (or, with --no-sandbox, on the host); the path
// of the program.
std::string build_player(const Options &options, const fs::path &kit, const fs::path &work)
{
    std::string problem = player_problem(options);
    if (!problem.empty())
        usage_error(problem);
    Language language = player_language(options.player);
    if (!compiled_with_the_kit(language))
        return build_language_player(options, language, kit, work);
    fs::path object = library_object(options, language, kit);
    std::vector<std::string> command = compiler_command(options, language);
    CompileStep step = player_compile_step(command, options, kit, object, work);
    fs::path built = run_compile(step, options, kit, work);
    return (built / fs::path(step.product).filename()).string();
}

// Builds the player of OPTIONS in a child process, in WORK: a player that does not compile ends the
// child, its messages on standard error, and not the tool, which grades the others. The program,
// or empty.
std::string build_apart(const Options &options, const fs::path &kit, const fs::path &work)
{
    std::error_code error;
    fs::create_directories(work, error);
    int link[2];
    if (pipe(link) != 0)
        fail(std::string("cannot make a pipe: ") + strerror(errno));
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        fail(std::string("cannot start a compile: ") + strerror(errno));
    if (child == 0) {
        close(link[0]);
        leave_work_dir();  // the tool's own work folder is the parent's to remove
        std::string program = build_player(options, kit, work);
        _exit(write_all(link[1], program.data(), program.size()) ? 0 : 2);
    }
    close(link[1]);
    std::string program;
    char bytes[4096];
    for (ssize_t n; (n = read(link[0], bytes, sizeof bytes)) != 0;)
        if (n > 0)
            program.append(bytes, size_t(n));
        else if (errno != EINTR)
            break;
    close(link[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? program : "";
}

namespace {

// The kit this tool is installed in, with the programs that the options need.
fs::path find_kit(const Options &options)
{
    fs::path kit = kit_root();
    require_file(kit / "bin" / "checker");
    if (options.mode == Mode::separate)
        require_file(kit / "bin" / "barsplit-manager");
    if (options.sandbox && !options.practice)
        require_sandbox(kit, options);
    return kit;
}

// The tool's own guards, and its work folder, removed at exit.
void prepare_the_tool()
{
    // Not dumpable: a player of the same user cannot open this tool's files or read its memory
    // through /proc.
    prctl(PR_SET_DUMPABLE, 0);
    signal(SIGPIPE, SIG_IGN);
    stop_on_signals();
    make_work_dir();
    std::atexit(remove_work_dir);
}

// A C or C++ player is linked with the practice library; a Python or Java one plays through
// barsplit-practice, which has the same game.
int play_at_the_terminal(const Options &options, const fs::path &kit, const std::string &program)
{
    std::vector<std::string> command = {program};
    if (!compiled_with_the_kit(player_language(options.player))) {
        fs::path practice = kit / "bin" / "barsplit-practice";
        require_file(practice);
        command.insert(command.begin(), practice.string());
    }
    int status = run_attached(command);
    end_if_stopped();
    return status;
}

int report(const Options &options, const std::vector<Test> &tests, const std::vector<RunResult> &results,
           const MachineLoad &load, double wall)
{
    Report report{options.player, options.mode, options.sandbox, options.show, tests, results, stopped_by(),
                  options.numbers[time_limit], load};
    // JSON on standard output leaves it to the JSON alone.
    print_report(report, options.json == "-" ? stderr : stdout);
    if (!options.json.empty() && !write_json(options.json, report, wall))
        fail("cannot write the JSON report to '" + options.json + "'");
    if (!options.html.empty() && !write_html(options.html, HtmlPage{report, options.keep}))
        fail("cannot write the HTML report to '" + options.html + "'");
    return exit_status(results);
}

}  // namespace

int main(int argc, char **argv)
{
    tool_arguments = argv;
    Options options = parse_options(argc, argv);
    check_output_paths(options);
    if (!options.replay.empty())
        return replay(options);
    fs::path kit = find_kit(options);
    prepare_the_tool();
    std::vector<Test> tests = options.practice ? std::vector<Test>{} : load_tests(options.tests, kit);
    if (!options.player_folder.empty())
        options.players = players_in_folder(options.player_folder);
    if (!options.players.empty())
        return grade_many(options, kit, tests);
    if (!options.keep.empty() && !options.practice)
        prepare_keep_folder(options, kept_run_paths(tests));
    auto start = std::chrono::steady_clock::now();
    std::string program = build_player(options, kit, work_dir());
    end_if_stopped();
    if (options.practice)
        return play_at_the_terminal(options, kit, program);
    fs::path runs = options.keep.empty() ? work_dir() / "runs" : fs::path(options.keep);
    MachineLoad load;
    std::vector<RunResult> results = run_all(tests, program, kit, runs, options, load);
    // Stopped or not, what finished is reported; then a stopped tool ends by its signal.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = report(options, tests, results, load, wall);
    end_if_stopped();
    return status;
}
