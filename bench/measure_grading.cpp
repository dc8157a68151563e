// The figures of barsplit-grade and the sandbox (bench/measure.cpp runs them): long games, a busy
// machine, a sleeping player, the tool against a bare loop, the network namespace, a compile in the
// box and a delegated cgroup.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "busy_loops.h"
#include "measure.h"
#include "report/json_report.h"

namespace fs = std::filesystem;

namespace {

// Graded games of a million cuts, as barsplit-grade reports them: each test's outcome ("ok",
// "wall_time", ...) in the order of its JSON, the first one's CPU seconds, the run's wall seconds,
// the runs run again and the wall seconds of every run, first runs included.
struct Graded {
    std::vector<std::string> outcomes;
    double cpu_seconds = -1;
    double wall_seconds = 0;
    int run_again = 0;
    double every_run_wall_seconds = 0;
};

// What barsplit-grade's JSON report JSON says of its one player's tests; nothing where it is not one.
void read_outcomes(const std::string &json, Graded &graded)
{
    std::vector<ReportedPlayer> players;
    std::string error;
    if (!read_json_report(json, players, error) || players.size() != 1)
        return;
    for (const ReportedTest &test : players[0].results) {
        graded.outcomes.push_back(test.run.outcome);
        graded.run_again += !test.first_run.empty();
        graded.every_run_wall_seconds += test.run.wall_seconds;
        for (const ReportedRun &first : test.first_run)
            graded.every_run_wall_seconds += first.wall_seconds;
    }
    if (!players[0].results.empty())
        graded.cpu_seconds = players[0].results[0].run.cpu_seconds;
}

Graded grade_long_games(int games, const std::vector<std::string> &options, const std::vector<std::string> &more_tests = {})
{
    std::string tests = data("tests-million");
    fs::remove_all(tests);
    fs::create_directories(tests);
    for (int i = 1; i <= games; i++)
        write_file(tests + "/cuts-1000000-" + std::to_string(100 + i).substr(1), "2000002 2000000\n");
    std::vector<std::string> argv = {kit_dir + "/bin/barsplit-grade", "--json", data("million.json")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(data("optimal.cpp"));
    argv.insert(argv.end(), more_tests.begin(), more_tests.end());
    argv.push_back(tests);
    Graded graded;
    graded.wall_seconds = run(argv);
    read_outcomes(read_file(data("million.json")), graded);
    return graded;
}

// One game's outcome, or "no outcome" where the run gave none.
std::string outcome_of_one(const Graded &graded)
{
    return graded.outcomes.size() == 1 ? graded.outcomes[0] : "no outcome";
}

}  // namespace

// The CPU figures come from runs under a limit far above the game's cost, so that they are the whole
// game's and not cut off at the limit; the verdicts from runs under the default limit.
void long_game()
{
    OnTwoCpus pinned;
    std::vector<double> separate, in_process;
    for (int i = 0; i < 3; i++) {
        separate.push_back(grade_long_games(1, {"--time-limit", "30"}).cpu_seconds);
        in_process.push_back(grade_long_games(1, {"--in-process", "--time-limit", "30"}).cpu_seconds);
    }
    std::vector<double> bare = ping_pong_costs(1000000, 3);
    double baseline = median(in_process) + bare[1] * 1e6 / 1e9;
    double ratio = median(separate) / baseline;
    add("graded game of 10^6 cuts, separate mode: the player's CPU", format("%.2f s", median(separate)),
        format("%.2f s in-process plus 10^6 bare ping-pongs", baseline), ratio, "<= 1.5",
        ratio <= 1.5 && median(separate) > 0);
    std::string verdicts;
    bool both_ok = true;
    for (int i = 0; i < 3; i++) {
        std::string shared = outcome_of_one(grade_long_games(1, {}));
        std::string alone = outcome_of_one(grade_long_games(1, {"--in-process"}));
        both_ok = both_ok && shared == "ok" && alone == "ok";
        verdicts += (verdicts.empty() ? "" : ", ") + shared + " and " + alone;
    }
    add("graded game of 10^6 cuts at the default 1 s limit, separate and in-process", verdicts, "", 0,
        "ok in both, every run", both_ok);
}

// Thirty such games in one run, one at a time and then as many at once as the machine has cores, in
// separate mode under the default limits: running them side by side changes no verdict and takes
// less time.
void many_long_games()
{
    const int games = 30;
    std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    Graded one = grade_long_games(games, {"--jobs", "1"}), all = grade_long_games(games, {"--jobs", cores});
    long ok = std::count(all.outcomes.begin(), all.outcomes.end(), "ok");
    bool same = one.outcomes.size() == size_t(games) && one.outcomes == all.outcomes;
    add(std::to_string(games) + " games of 10^6 cuts at --jobs " + cores + ": verdicts and wall time",
        std::to_string(ok) + " of " + std::to_string(games) + " OK, " + format("%.1f s", all.wall_seconds),
        std::string(same ? "the same" : "other verdicts") + format(" at --jobs 1, %.1f s", one.wall_seconds),
        all.wall_seconds / one.wall_seconds, "same verdicts, < 1", same && all.wall_seconds < one.wall_seconds);
}

// The bundled tests and long games at --jobs = cores beside twice as many busy loops as cores,
// three times, against the same grading on the quiet machine: the verdicts must be the same each
// time, the runs again alone that it took counted.
void busy_machine()
{
    const int games = 30, rounds = 3;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> options = {"--jobs", std::to_string(cores)};
    std::vector<std::string> bundled = {kit_dir + "/share/barsplit/tests"};
    Graded quiet = grade_long_games(games, options, bundled);
    long quiet_ok = std::count(quiet.outcomes.begin(), quiet.outcomes.end(), "ok");
    bool same = quiet_ok == long(quiet.outcomes.size()) && quiet.outcomes.size() > size_t(games);
    std::string busy_runs;
    for (int round = 0; round < rounds; round++) {
        Graded busy;
        {
            BusyLoops loops(int(2 * cores));
            busy = grade_long_games(games, options, bundled);
        }
        same = same && busy.outcomes == quiet.outcomes;
        busy_runs += (busy_runs.empty() ? "" : ", ") + format("%.1f s", busy.wall_seconds) + " (" +
                     std::to_string(std::count(busy.outcomes.begin(), busy.outcomes.end(), "ok")) + " OK, " +
                     std::to_string(busy.run_again) + " run again)";
    }
    add(std::to_string(quiet.outcomes.size()) + " tests (the bundled, 30 of 10^6 cuts), --jobs " +
            std::to_string(cores) + ", " + std::to_string(2 * cores) + " busy loops beside, 3 times",
        busy_runs, std::to_string(quiet_ok) + " OK alone, " + format("%.1f s", quiet.wall_seconds), 0,
        "the same verdicts each time", same);
}

// A player that sleeps: the wall clock ends it, it is run again alone, and the clock ends it again,
// within two wall limits (twice the time limit and a second) and a tick of the box's each.
void sleeping_player()
{
    const double time_limit = 1, wall_limit = 2 * time_limit + 1, box_tick = 0.01;
    std::string tests = data("tests-sleeps");
    fs::remove_all(tests);
    fs::create_directories(tests);
    write_file(tests + "/sleeps", "4 4\n");
    double tool = run({kit_dir + "/bin/barsplit-grade", "--time-limit", format("%g", time_limit), "--json",
                       data("sleeps.json"), data("sleeps_forever.c"), tests});
    Graded graded;
    read_outcomes(read_file(data("sleeps.json")), graded);
    double walls = graded.every_run_wall_seconds;
    bool met = graded.outcomes == std::vector<std::string>{"wall_time"} && graded.run_again == 1 &&
               walls <= 2 * (wall_limit + box_tick);
    add("a sleeping player, --time-limit 1: both runs' wall time", format("%.2f s", walls) + ", " +
            (graded.outcomes.empty() ? "no outcome" : graded.outcomes[0]) + (graded.run_again ? ", run again" : ""),
        format("%.2f s the whole tool", tool), 0, format("wall_time twice, <= %.2f s", 2 * (wall_limit + box_tick)),
        met);
}

namespace {

std::string make_tests(const std::string &name, int count)
{
    std::string dir = data(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < count; i++)
        write_file(dir + "/" + std::to_string(100000 + i), std::to_string(3 + i % 40) + " " + std::to_string(2 + i % 30) + "\n");
    return dir;
}

double grade(const std::string &tests, unsigned jobs, const std::vector<std::string> &options = {})
{
    std::vector<std::string> argv = {kit_dir + "/bin/barsplit-grade", "--jobs", std::to_string(jobs)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {data("player.c"), tests});
    return run(argv);
}

// The namespaces of the sandbox, made by util-linux's unshare around a program.
const std::vector<std::string> unshared = {"unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount",
                                           "--net", "--ipc", "--uts"};

// What a careful shell loop would do for each test: run the player (after PREFIX), then the checker
// on its output.
double bare_loop(const std::string &tests, const std::vector<std::string> &prefix = {})
{
    double start = now();
    for (const auto &entry : fs::directory_iterator(tests)) {
        std::string input = data("loop.in");
        write_file(input, token + " " + read_file(entry.path()));
        std::vector<std::string> player = prefix;
        player.push_back(data("game"));
        run(player, input, data("loop.out"), data("loop.err"));
        run({kit_dir + "/bin/checker", input, data("loop.out")}, "/dev/null", data("loop.verdict"));
    }
    return now() - start;
}

}  // namespace

void grading_tool()
{
    std::string thousand = make_tests("tests-1000", 1000), one = make_tests("tests-1", 1);
    std::vector<double> per_test, per_bare, per_boxed, per_unshared;
    for (int i = 0; i < 3; i++) {
        per_test.push_back((grade(thousand, 1, {"--no-sandbox"}) - grade(one, 1, {"--no-sandbox"})) / 999);
        per_bare.push_back(bare_loop(thousand) / 1000);
        per_boxed.push_back((grade(thousand, 1) - grade(one, 1)) / 999);
        per_unshared.push_back(bare_loop(thousand, unshared) / 1000);
    }
    double ratio = median(per_test) / median(per_bare);
    add("barsplit-grade per test, --jobs 1, --no-sandbox", format("%.2f ms", median(per_test) * 1e3),
        format("%.2f ms bare fork/exec/wait loop", median(per_bare) * 1e3), ratio, "<= 1.5", ratio <= 1.5);
    ratio = median(per_boxed) / median(per_unshared);
    add("barsplit-grade per test, --jobs 1, in the sandbox", format("%.2f ms", median(per_boxed) * 1e3),
        format("%.2f ms the loop under unshare", median(per_unshared) * 1e3), ratio, "<= 1.3", ratio <= 1.3);
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double previous = 0;
    bool falling = true;
    std::string times;
    double at_one = 0, at_cores = 0;
    for (unsigned jobs = 1;; jobs = std::min(cores, jobs * 2)) {
        double wall = grade(thousand, jobs);
        if (jobs == 1)
            at_one = wall;
        if (jobs == cores)
            at_cores = wall;
        times += (times.empty() ? "" : ", ") + std::to_string(jobs) + ": " + format("%.2f s", wall);
        falling = falling && (previous == 0 || wall < previous);
        previous = wall;
        if (jobs == cores)
            break;
    }
    add("1,000 tests by --jobs (wall time)", times, "", 0, "falls up to " + std::to_string(cores) + " jobs", falling);
    // A short game's run counts as one core: --jobs runs at once, so the speed-up grows with the
    // cores; two thirds of them leaves room for what the runs share (the tool, the kernel's locks).
    double speed_up = at_one / at_cores, least = std::max(1.0, 2.0 * cores / 3);
    add("1,000 short tests at --jobs " + std::to_string(cores) + " against --jobs 1 (wall time)",
        format("%.2f s", at_cores), format("%.2f s at --jobs 1", at_one), speed_up, format(">= %.1f", least),
        speed_up >= least);

    // The HTML page against the JSON report of the same 1,000 runs, in turns so that the machine's
    // load falls on both alike; at a few jobs, which vary less than all the cores.
    std::vector<double> with_html, with_json;
    unsigned few = std::min(4u, cores);
    for (int i = 0; i < 7; i++) {
        with_json.push_back(grade(thousand, few, {"--json", data("report.json")}));
        with_html.push_back(grade(thousand, few, {"--html", data("report.html")}));
    }
    ratio = median(with_html) / median(with_json);
    add("1,000 tests writing the HTML page (wall time)", format("%.2f s", median(with_html)),
        format("%.2f s writing the JSON", median(with_json)), ratio, "<= 1.1", ratio <= 1.1);
}

// A test's player run by the box as the grading tool runs it, in a network namespace that the tool
// makes for its runs to take in turns (held by barsplit-box --network, stopped), against the box in the host's
// own, as it was before it had one: what the shared namespace costs each run. Joining the host's
// takes root.
void shared_network()
{
    std::string box = kit_dir + "/bin/barsplit-box";
    pid_t holder = fork();
    if (holder == 0) {
        execl(box.c_str(), box.c_str(), "--network", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    bool held = holder > 0 && waitpid(holder, &status, WUNTRACED) == holder && WIFSTOPPED(status);
    std::string boxed = "exec '" + box + "' 'program:" + data("game") +
                        "' processes:1 cpu-ms:1000 memory-kib:262144 report-fd:4 4>/dev/null netns-fd:3 3<";
    std::vector<double> shared, host;
    for (int i = 0; held && geteuid() == 0 && i < 201; i++) {
        shared.push_back(run({"/bin/sh", "-c", boxed + "/proc/" + std::to_string(holder) + "/ns/net"}, data("input-3-2")));
        host.push_back(run({"/bin/sh", "-c", boxed + "/proc/self/ns/net"}, data("input-3-2")));
    }
    if (held) {
        kill(holder, SIGKILL);
        waitpid(holder, &status, 0);
    }
    if (shared.empty())
        return add("box run of a test in the tool's network namespace", held ? "needs root" : "no namespace made", "", 0,
                   "<= 1.05", false);
    double ratio = median(shared) / median(host);
    add("box run of a test in the tool's network namespace", format("%.2f ms", median(shared) * 1e3),
        format("%.2f ms in the host's", median(host) * 1e3), ratio, "<= 1.05", ratio <= 1.05);
}

// The compile of a player in the sandbox, as the grading tool makes it (the compiler run by the box
// with copies of the source, the header and the object bound read-only, its limits, TMPDIR=/box),
// against the same compile on the host.
void compile_in_the_sandbox()
{
    std::string include = kit_dir + "/include", object = kit_dir + "/lib/barsplit_stub_c.o";
    std::string compiler = fs::canonical("/usr/bin/cc").string(), product = data("compiled");
    const std::vector<std::string> flags = {"-O2", "-std=gnu17"};
    std::vector<std::string> on_host = {compiler};
    on_host.insert(on_host.end(), flags.begin(), flags.end());
    on_host.insert(on_host.end(), {"-I" + include, data("player.c"), object, "-lm", "-o", product});
    std::string run_dir = data("compile-run");
    std::string boxed = "exec '" + kit_dir + "/bin/barsplit-box' 'run-dir:" + run_dir + "' 'exec:" + compiler + "'";
    for (const std::string &arg : flags)
        boxed += " 'arg:" + arg + "'";
    for (const std::string &arg : {std::string("-I/kit/include"), std::string("/src/player.c"),
                                   std::string("/kit/lib/barsplit_stub_c.o"), std::string("-lm"), std::string("-o"),
                                   std::string("/box/player")})
        boxed += " 'arg:" + arg + "'";
    boxed += " 'bind:/src/player.c=" + data("player.c") + "' 'bind:/kit/include=" + include +
             "' 'bind:/kit/lib/barsplit_stub_c.o=" + object +
             "' env:TMPDIR=/box processes:64 open-files:256 cpu-ms:10000 wall-ms:20000 memory-kib:524288 "
             "output-kib:65536 report-fd:3 3>/dev/null";
    std::vector<double> host, box;
    for (int i = 0; i < 21; i++) {
        host.push_back(run(on_host));
        fs::remove_all(run_dir);
        fs::create_directories(run_dir);
        box.push_back(run({"/bin/sh", "-c", boxed}));
    }
    bool made = fs::is_regular_file(run_dir + "/box/player");
    double ratio = median(box) / median(host);
    add("compile of a C player in the sandbox", format("%.1f ms", median(box) * 1e3),
        format("%.1f ms the same compile on the host", median(host) * 1e3), ratio, "<= 1.2",
        made && ratio <= 1.2);
}

namespace {

// A cgroup v1 folder for each of memory, cpuacct and pids, made by root below its own cgroup and
// given to nobody, as an administrator delegates them to a grader; removed at the end.
struct Delegated {
    std::vector<std::string> dirs;
    Delegated()
    {
        std::string own = read_file("/proc/self/cgroup");
        for (const std::string controller : {"memory", "cpuacct", "pids"}) {
            size_t at = own.find(":" + controller + ":");
            if (at == std::string::npos)
                continue;
            size_t from = at + controller.size() + 2;
            std::string dir = "/sys/fs/cgroup/" + controller + own.substr(from, own.find('\n', from) - from) +
                              "/barsplit-bench-nobody";
            run({"/bin/sh", "-c", "mkdir -p '" + dir + "' && chown -R 65534:65534 '" + dir + "'"});
            if (fs::is_directory(dir))
                dirs.push_back(dir);
        }
    }
    ~Delegated()
    {
        for (const std::string &dir : dirs)
            run({"/bin/sh", "-c", "rmdir '" + dir + "'/* '" + dir + "' 2>/dev/null"});
    }
};

}  // namespace

// A test in the sandbox as a normal user (nobody) whose box makes the run's cgroup below the ones
// root delegated to it (--cgroup), against the same test as root, whose box makes it below its own;
// both through setpriv, in turns, from a copy of the box and the player that nobody can read. Only
// root can delegate a cgroup here.
void delegated_cgroup()
{
    if (getuid() != 0) {
        fprintf(stderr, "  not measured: a test in a delegated cgroup (only root can delegate one)\n");
        return;
    }
    Delegated cgroup;
    char folder[] = "/tmp/barsplit-bench-nobody-XXXXXX";
    if (mkdtemp(folder) == nullptr || cgroup.dirs.size() != 3)
        return add("a test in the sandbox as a normal user, in a delegated cgroup", "failed", "", 0, "<= 1.3", false);
    std::string dir = folder;
    // Nobody writes its report there.
    fs::permissions(dir, fs::perms(01777));
    fs::copy_file(kit_dir + "/bin/barsplit-box", dir + "/barsplit-box");
    fs::copy_file(data("game"), dir + "/game");
    fs::copy_file(data("input-3-2"), dir + "/input");
    std::string box = "exec " + dir + "/barsplit-box program:" + dir + "/game cpu-ms:1000 memory-kib:262144 report-fd:3";
    std::string delegated = box;
    for (const std::string &cgroup_dir : cgroup.dirs)
        delegated += " cgroup:" + cgroup_dir;
    auto as = [&](const char *user, const std::string &command) {
        return run({"setpriv", std::string("--reuid=") + user, std::string("--regid=") + user, "--clear-groups",
                    "/bin/sh", "-c", command + " 3>" + dir + "/report." + user},
                   dir + "/input");
    };
    std::vector<double> root, nobody;
    for (int i = 0; i < 41; i++) {
        root.push_back(as("0", box));
        nobody.push_back(as("65534", delegated));
    }
    bool measured = read_file(dir + "/report.65534").find("measured:cgroup-v1") != std::string::npos;
    fs::remove_all(dir);
    double ratio = median(nobody) / median(root);
    add("a test in the sandbox as a normal user, in a delegated cgroup", format("%.2f ms", median(nobody) * 1e3),
        format("%.2f ms as root, in a cgroup of its own", median(root) * 1e3), ratio, "<= 1.3",
        measured && ratio <= 1.3);
}
