// barsplit-grade: grades a player program on a set of tests with the installed kit.
// Usage: barsplit-grade [options] PLAYER [TEST...]; see usage_text below or run it with --help.
#include <getopt.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common.h"
#include "languages.h"
#include "report.h"
#include "run.h"

namespace fs = std::filesystem;

const char tool_name[] = "barsplit-grade";

namespace {

#define DEFAULT_C_FLAGS "-O2 -std=gnu17"
#define DEFAULT_CXX_FLAGS "-O2 -std=gnu++17"

const char usage_head[] =
    "Usage: barsplit-grade [options] PLAYER [TEST...]\n"
    "\n"
    "Compiles PLAYER, a player program's source, links it with the kit and grades it on each TEST:\n"
    "runs it in a sandbox, under limits, beside the manager, which holds the game in a process of\n"
    "its own, reads the judge input and writes the call log and the verdict line; then has the\n"
    "checker judge that output. Prints a table, one row per test, and a summary line.\n"
    "\n"
    "PLAYER   a .c file (compiled as C, linked with barsplit_stub_c.o) or a .cpp, .cc, .cxx or .C\n"
    "         file (compiled as C++, linked with barsplit_stub_cpp.o). $CC and $CXX choose the\n"
    "         compilers; the flags are --cflags, by default \"" DEFAULT_C_FLAGS "\" for C and\n"
    "         \"" DEFAULT_CXX_FLAGS "\" for C++, then those the kit needs: its own, -I, -lm. Or a .py\n"
    "         file (Python 3, checked with py_compile, run with the kit's Python stub) or a .java\n"
    "         file (compiled with javac and the kit's Java stub; its class is named after the\n"
    "         file), which run in separate mode only.\n"
    "TEST     a file holding the starting x and y, or a folder of such files; with none, the\n"
    "         kit's bundled tests.\n"
    "\n"
    "Options may come before or after PLAYER; after --, every argument is PLAYER or a TEST.\n"
    "\n"
    "Options:\n";

const char usage_tail[] =
    "  --json FILE            also write the results as JSON to FILE; with -, to standard output,\n"
    "                         the table going to standard error instead\n"
    "  --keep DIR             keep each run's files in DIR/TEST_NAME/: input, output (the call log\n"
    "                         and the verdict line), error (the player's own output), manager-error,\n"
    "                         game (the manager's record of the game) and verdict\n"
    "  --in-process           link with the judge library (barsplit_c.o, barsplit_cpp.o) instead and\n"
    "                         run the player alone, its output judged: faster, but a player can\n"
    "                         forge its verdict\n"
    "  --no-sandbox           run players without the sandbox: in the caller's folder, as the\n"
    "                         caller's user, with the caller's environment\n"
    "  --c-linkage            link a C++ player with the C linkage object, compiled with\n"
    "                         BARSPLIT_C_LINKAGE\n"
    "  --cflags FLAGS         compile PLAYER with FLAGS in place of the default ones above\n"
    "  --python PROGRAM       the Python 3 that checks and runs a .py player, such as pypy3\n"
    "                         (default: python3 on PATH; in the sandbox, the first that lies in\n"
    "                         the system's folders)\n"
    "  --java PROGRAM         the JVM that runs a .java player (default: java, found likewise)\n"
    "  --javac PROGRAM        the compiler of a .java player (default: javac on PATH)\n"
    "  --show                 after the table, print the game of each test that is not OK move by\n"
    "                         move, as the manager recorded it; --show all: of every test\n"
    "  --practice             link with the practice library instead and play at this terminal\n"
    "  -h, --help             show this text\n"
    "  --version              show the kit's version\n"
    "\n"
    "Exit status: 0 when every test is OK, 1 when any is not, 2 for a usage, compile or kit error.\n";

// The numeric settings: each one's option, default and bounds, read by the option parser, its
// checks and the help text alike, so that no bound is written twice.
struct NumberSetting {
    const char *name;   // the option, without its dashes
    const char *value;  // what its value is, for the help text
    double fallback;    // the default; for --jobs 0, which stands for the number of cores
    double low;
    double high;
    bool whole;
    const char *help;
};

enum Setting { time_limit, memory_limit, output_limit, processes, jobs, setting_count };

const NumberSetting number_settings[setting_count] = {
    {"time-limit", "SECONDS", default_time_limit, lowest_time_limit, highest_time_limit, false,
     "CPU time a run may use; its wall clock twice that, and a second more for a sandbox"},
    {"memory-limit", "MIB", default_memory_limit, 1, highest_memory_limit, false,
     "peak resident memory of a run, in MiB"},
    {"output-limit", "MIB", 64, 1, 1 << 20, false, "size of each file a run writes, in MiB"},
    {"processes", "N", 1, 1, 4096, true, "processes and threads a player may have at once, in its sandbox"},
    {"jobs", "N", 0, 1, max_jobs, true, "runs at a time"},
};

std::string usage_text()
{
    std::string text = usage_head;
    for (const NumberSetting &setting : number_settings) {
        std::string option = std::string("  --") + setting.name + " " + setting.value;
        std::string fallback = setting.fallback == 0 ? "the number of cores" : plain(setting.fallback);
        text += option + std::string(option.size() < 25 ? 25 - option.size() : 1, ' ') + setting.help + "\n" +
                std::string(25, ' ') + "(default: " + fallback + "; from " + plain(setting.low) + " to " +
                plain(setting.high) + ")\n";
    }
    return text + usage_tail;
}

struct Options {
    double numbers[setting_count];
    std::string json;
    std::string keep;
    std::string cflags;  // empty: the defaults for the player's language
    bool cflags_given = false;
    std::string python, java, javac;  // empty: found on PATH
    Show show = Show::none;
    bool c_linkage = false;
    bool practice = false;
    bool sandbox = true;
    Mode mode = Mode::separate;
    std::string player;
    std::vector<std::string> tests;

    Options()
    {
        for (int i = 0; i < setting_count; i++)
            numbers[i] = number_settings[i].fallback;
        if (numbers[jobs] == 0)
            numbers[jobs] = std::min<double>(max_jobs, std::max(1u, std::thread::hardware_concurrency()));
    }

    Limits limits() const
    {
        const long long mib = 1 << 20;
        return {numbers[time_limit], (long long)(numbers[memory_limit] * mib), (long long)(numbers[output_limit] * mib),
                int(numbers[processes])};
    }
};

double number_option(const NumberSetting &setting, const char *text)
{
    return number_argument(std::string("--") + setting.name, text, setting.low, setting.high, setting.whole);
}

// ARGUMENTS with "--show all" made "--show=all", the one form that getopt takes for an optional value.
std::vector<char *> with_show_joined(int argc, char **argv)
{
    static const std::string show_all = "--show=all";
    std::vector<char *> arguments;
    for (int i = 0; i < argc; i++) {
        bool ends_options = strcmp(argv[i], "--") == 0;
        if (strcmp(argv[i], "--show") == 0 && i + 1 < argc && strcmp(argv[i + 1], "all") == 0) {
            arguments.push_back(const_cast<char *>(show_all.c_str()));
            i++;
        } else {
            arguments.push_back(argv[i]);
        }
        if (ends_options) {
            arguments.insert(arguments.end(), argv + i + 1, argv + argc);
            break;
        }
    }
    arguments.push_back(nullptr);
    return arguments;
}

Options parse_options(int argc, char **argv)
{
    enum {
        json = setting_count,
        keep,
        cflags,
        python,
        java,
        javac,
        show,
        in_process,
        no_sandbox,
        c_linkage,
        practice,
        help,
        version
    };
    std::vector<option> long_options;
    for (int i = 0; i < setting_count; i++)
        long_options.push_back({number_settings[i].name, required_argument, nullptr, i});
    for (const option &other : {option{"json", required_argument, nullptr, json},
                                option{"keep", required_argument, nullptr, keep},
                                option{"cflags", required_argument, nullptr, cflags},
                                option{"python", required_argument, nullptr, python},
                                option{"java", required_argument, nullptr, java},
                                option{"javac", required_argument, nullptr, javac},
                                option{"show", optional_argument, nullptr, show},
                                option{"in-process", no_argument, nullptr, in_process},
                                option{"no-sandbox", no_argument, nullptr, no_sandbox},
                                option{"c-linkage", no_argument, nullptr, c_linkage},
                                option{"practice", no_argument, nullptr, practice},
                                option{"help", no_argument, nullptr, help},
                                option{"version", no_argument, nullptr, version}, option{nullptr, 0, nullptr, 0}})
        long_options.push_back(other);
    Options options;
    std::vector<char *> joined_arguments = with_show_joined(argc, argv);
    argv = joined_arguments.data();
    argc = int(joined_arguments.size()) - 1;
    opterr = 0;
    int option;
    // GNU order: options anywhere among the arguments, and "--" ends them; ':' first so that an
    // option without its value is told apart from an unknown one.
    while ((option = getopt_long(argc, argv, ":h", long_options.data(), nullptr)) != -1) {
        if (option >= 0 && option < setting_count) {
            options.numbers[option] = number_option(number_settings[option], optarg);
            continue;
        }
        switch (option) {
        case json:
            options.json = optarg;
            break;
        case keep:
            options.keep = optarg;
            break;
        case cflags:
            options.cflags = optarg;
            options.cflags_given = true;
            break;
        case python:
            options.python = optarg;
            break;
        case java:
            options.java = optarg;
            break;
        case javac:
            options.javac = optarg;
            break;
        case show:
            if (optarg != nullptr && strcmp(optarg, "all") != 0)
                usage_error(std::string("--show takes nothing or all, not '") + optarg + "'");
            options.show = optarg != nullptr ? Show::all : Show::not_ok;
            break;
        case in_process:
            options.mode = Mode::in_process;
            break;
        case no_sandbox:
            options.sandbox = false;
            break;
        case c_linkage:
            options.c_linkage = true;
            break;
        case practice:
            options.practice = true;
            break;
        case 'h':
        case help:
            fputs(usage_text().c_str(), stdout);
            exit(0);
        case version:
            printf("barsplit-grade %s\n", BARSPLIT_VERSION);
            exit(0);
        case ':':
            usage_error(std::string(argv[optind - 1]) + " needs a value");
        default:
            usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind >= argc)
        usage_error("no PLAYER given: name a player program's source file");
    options.player = argv[optind];
    options.tests.assign(argv + optind + 1, argv + argc);
    if (options.practice && !options.tests.empty())
        usage_error("--practice plays at the terminal and takes no TEST");
    if (options.show != Show::none && (options.mode == Mode::in_process || options.practice))
        usage_error("--show prints the games that the manager recorded, in separate mode only: in-process the "
                    "judge runs inside the player and keeps no record");
    return options;
}

// The report's files, checked before any test runs, so that no run is lost to a path that cannot
// be written: --json's folder must take a new file, --keep must be a folder or one that can be made.
void check_output_paths(const Options &options)
{
    std::error_code error;
    if (!options.json.empty() && options.json != "-") {
        fs::path json = options.json;
        fs::path folder = json.parent_path().empty() ? fs::path(".") : json.parent_path();
        if (fs::is_directory(json, error))
            usage_error("--json '" + options.json + "' is a folder: name a file to write the JSON report in");
        if (!fs::is_directory(folder, error) || access(folder.c_str(), W_OK) != 0)
            usage_error("--json '" + options.json + "': cannot write a file in '" + folder.string() +
                        "': give a path in a folder that exists and that you can write");
    }
    if (!options.keep.empty()) {
        fs::create_directories(options.keep, error);
        if (!fs::is_directory(options.keep, error) || access(options.keep.c_str(), W_OK) != 0)
            usage_error("--keep '" + options.keep + "' is not a folder that can be written: give a folder, new or "
                        "existing");
    }
}

// Stops at once, with the box's own reason above, where this machine cannot make a sandbox.
void require_sandbox(const fs::path &kit)
{
    fs::path box = kit / "bin" / "barsplit-box";
    require_file(box);
    if (run_attached({box.string(), "--check"}) != 0)
        fail("cannot make a sandbox for the players here (the reason is above); --no-sandbox runs them "
             "without one, in this folder, as this user");
}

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

enum class Language { c, cxx, python, java };

Language player_language(const std::string &player)
{
    std::string extension = fs::path(player).extension().string();
    if (extension == ".c")
        return Language::c;
    if (extension == ".cpp" || extension == ".cc" || extension == ".cxx" || extension == ".C")
        return Language::cxx;
    if (extension == ".py")
        return Language::python;
    if (extension == ".java")
        return Language::java;
    usage_error("PLAYER must be a .c, .cpp, .cc, .cxx, .C, .py or .java source file, not '" + player + "'");
}

bool compiled_with_the_kit(Language language)
{
    return language == Language::c || language == Language::cxx;
}

// What a Python or Java player may not be given: the options of C and C++ builds, and a mode that
// needs the judge library linked in.
void check_options_for_language(const Options &options, Language language)
{
    if (compiled_with_the_kit(language))
        return;
    if (options.cflags_given || options.c_linkage)
        usage_error("--cflags and --c-linkage are for C and C++ players, not for '" + options.player + "'");
    if (options.mode == Mode::in_process)
        usage_error("--in-process links the judge library into a C or C++ player; a Python or Java player runs in "
                    "separate mode only, beside the manager");
}

const Runtime python_runtime = {"--python", "", "python3", "python3 (Debian: python3)"};
const Runtime java_runtime = {"--java", "", "java", "a JDK (Debian: default-jdk-headless)"};
const Runtime javac_runtime = {"--javac", "", "javac", "a JDK (Debian: default-jdk-headless)"};

Runtime given(Runtime runtime, const std::string &value)
{
    runtime.given = value;
    return runtime;
}

// A Python or Java player made into one program: its source checked or compiled with the kit's
// stub, the interpreter or JVM named in it. --practice runs it outside any sandbox.
std::string build_language_player(const Options &options, Language language, const fs::path &kit,
                                  const fs::path &work)
{
    std::string program = (work / "player").string();
    bool in_sandbox = options.sandbox && !options.practice;
    if (language == Language::python) {
        build_python_player(options.player, find_runtime(given(python_runtime, options.python), in_sandbox), kit, work,
                            program);
    } else {
        std::string jvm = find_runtime(given(java_runtime, options.java), in_sandbox);
        build_java_player(options.player, find_runtime(given(javac_runtime, options.javac), false), jvm,
                          options.limits().memory_bytes, kit, work, program);
    }
    return program;
}

}  // namespace

void compile_step(const std::vector<std::string> &command, const std::string &source, const std::string &setting)
{
    CommandResult compiled = run_attached_noting_output(command);
    if (compiled.status == 127)
        fail("cannot run the compiler '" + command[0] + "': set " + setting + " to one that is installed");
    if (compiled.status != 0 && compiled.printed)
        fail(source + " does not compile (the compiler's messages are above)");
    if (compiled.status != 0)
        fail(source + " does not compile: '" + joined(command) + "' ended with " +
             (compiled.status > 128 ? "signal " + signal_name(compiled.status - 128)
                                    : "exit status " + std::to_string(compiled.status)) +
             " and printed nothing");
}

namespace {

// Compiles and links the player with the chosen library object, or makes a Python or Java player
// into one program; the path of the program.
std::string build_player(const Options &options, const fs::path &kit, const fs::path &work)
{
    if (!fs::is_regular_file(options.player))
        usage_error("cannot read PLAYER '" + options.player + "': no such file");
    Language language = player_language(options.player);
    check_options_for_language(options, language);
    if (!compiled_with_the_kit(language))
        return build_language_player(options, language, kit, work);
    bool c_objects = language == Language::c || options.c_linkage;
    std::string library = std::string(options.practice                     ? "test_barsplit"
                                      : options.mode == Mode::in_process ? "barsplit"
                                                                         : "barsplit_stub") +
                          (c_objects ? "_c.o" : "_cpp.o");
    fs::path object = kit / "lib" / library;
    require_file(object);

    const char *compiler_setting = getenv(language == Language::c ? "CC" : "CXX");
    std::string compiler = compiler_setting != nullptr && *compiler_setting != '\0'
                               ? compiler_setting
                               : (language == Language::c ? BARSPLIT_C_COMPILER : BARSPLIT_CXX_COMPILER);
    std::vector<std::string> command = split_words(compiler);
    for (const std::string &flag : split_words(language == Language::c ? BARSPLIT_C_FLAGS : BARSPLIT_CXX_FLAGS))
        command.push_back(flag);
    if (language == Language::cxx && options.c_linkage)
        command.push_back("-DBARSPLIT_C_LINKAGE");
    std::string flags = options.cflags_given ? options.cflags
                                             : (language == Language::c ? DEFAULT_C_FLAGS : DEFAULT_CXX_FLAGS);
    for (const std::string &flag : split_words(flags))
        command.push_back(flag);
    std::string program = (work / "player").string();
    for (const std::string &argument :
         {"-I" + (kit / "include").string(), options.player, object.string(), std::string("-lm"), std::string("-o"),
          program})
        command.push_back(argument);
    compile_step(command, options.player, language == Language::c ? "$CC" : "$CXX");
    return program;
}

// The limits of each run: a JVM's own threads count as processes in the sandbox, so a Java player
// has them beside the processes it may start.
Limits run_limits(const Options &options)
{
    Limits limits = options.limits();
    if (player_language(options.player) == Language::java)
        limits.processes += jvm_threads;
    return limits;
}

std::vector<RunResult> run_all(const std::vector<Test> &tests, const std::string &program,
                               const fs::path &kit, const fs::path &runs, const Options &options)
{
    const Limits limits = run_limits(options);
    std::vector<RunResult> results(tests.size());
    KitPrograms programs{(kit / "bin" / "checker").string(), (kit / "bin" / "barsplit-manager").string(),
                         options.sandbox ? (kit / "bin" / "barsplit-box").string() : ""};
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < tests.size();) {
            fs::path dir = runs / tests[i].name;
            std::error_code error;
            fs::create_directories(dir, error);
            results[i] = run_test(program, programs, options.mode, judge_input(tests[i]), dir.string(), limits);
            // A run's folder goes with it, unless kept.
            if (options.keep.empty())
                fs::remove_all(dir, error);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::min<size_t>(size_t(options.numbers[jobs]), tests.size()); j++)
        workers.emplace_back(worker);
    for (std::thread &thread : workers)
        thread.join();
    return results;
}

fs::path make_work_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/barsplit-grade-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("cannot create a work folder under " + pattern + ": " + strerror(errno));
    return pattern;
}

fs::path work_dir;

void remove_work_dir()
{
    std::error_code ignored;
    fs::remove_all(work_dir, ignored);
}

// Runs live in process groups of their own, out of reach of the terminal's Ctrl-C: the handler ends
// them and stops new ones, and the main thread, once the runs are over, cleans up and ends by the
// same signal.
volatile sig_atomic_t stop_signal = 0;

void stop_on_signal(int number)
{
    stop_signal = number;
    stop_every_run();
}

void end_if_stopped()
{
    if (stop_signal == 0)
        return;
    remove_work_dir();
    signal(stop_signal, SIG_DFL);
    raise(stop_signal);
}

// The kit this tool is installed in, with the programs that the options need.
fs::path find_kit(const Options &options)
{
    fs::path kit = kit_root();
    require_file(kit / "bin" / "checker");
    if (options.mode == Mode::separate)
        require_file(kit / "bin" / "barsplit-manager");
    if (options.sandbox && !options.practice)
        require_sandbox(kit);
    return kit;
}

// The tool's own guards, and its work folder, removed at exit.
void prepare_the_tool()
{
    // Not dumpable: a player of the same user cannot open this tool's files or read its memory
    // through /proc.
    prctl(PR_SET_DUMPABLE, 0);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, stop_on_signal);
    signal(SIGTERM, stop_on_signal);
    work_dir = make_work_dir();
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

int report(const Options &options, const std::vector<Test> &tests, const std::vector<RunResult> &results)
{
    Report report{options.player, options.mode, options.sandbox, options.show, tests, results,
                  options.numbers[time_limit]};
    // JSON on standard output leaves it to the JSON alone.
    print_report(report, options.json == "-" ? stderr : stdout);
    if (!options.json.empty() && !write_json(options.json, report))
        fail("cannot write the JSON report to '" + options.json + "'");
    return exit_status(results);
}

}  // namespace

int main(int argc, char **argv)
{
    Options options = parse_options(argc, argv);
    check_output_paths(options);
    fs::path kit = find_kit(options);
    prepare_the_tool();
    std::vector<Test> tests = options.practice ? std::vector<Test>{} : load_tests(options.tests, kit);
    std::string program = build_player(options, kit, work_dir);
    end_if_stopped();
    if (options.practice)
        return play_at_the_terminal(options, kit, program);
    fs::path runs = options.keep.empty() ? work_dir / "runs" : fs::path(options.keep);
    std::vector<RunResult> results = run_all(tests, program, kit, runs, options);
    end_if_stopped();
    return report(options, tests, results);
}
