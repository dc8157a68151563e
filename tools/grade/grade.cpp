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
#include "grade/build.h"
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
    if (!player_language(options.player).links_with_kit) {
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
    Built built = build_player(player_build(options, kit, work_dir()));
    end_if_stopped();
    if (built.program.empty())
        fail(built.error);
    const std::string &program = built.program;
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
