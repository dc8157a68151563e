// Benchmark runner: measures what the kit costs, each figure against a baseline measured in the same
// run, and prints one table. Started by bench/run:
//   measure BENCH_DIR KIT_DIR JUDGE_TOKEN [GROUP...]   (only the named groups, from the table at the end)
// BENCH_DIR holds the bench programs (calls, game, trivial; calls_stub and game_stub for separate
// mode, round_trip and shm_ping_pong; calls.py, and java/ with the classes Calls, HalvingPlayer,
// Trivial and the stub) and the player sources player.c and optimal.cpp, and receives the data files.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "busy_loops.h"
#include "spawn.h"

namespace fs = std::filesystem;

namespace {

std::string bench_dir, kit_dir, token;

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Long enough for the slowest figure; a program that hangs shows as a failed figure, not a hang.
const unsigned timeout_seconds = 600;

// Runs ARGV with standard input, output and error from and to the given files; its wall time.
double run(const std::vector<std::string> &argv, const std::string &in = "/dev/null",
        const std::string &out = "/dev/null", const std::string &err = "/dev/null")
{
    double start = now();
    wait_for(start_process(argv, {in, out, err}, {}, timeout_seconds));
    return now() - start;
}

// Runs PLAYER_ARGV, a program linked with the stub, beside the kit's manager, which reads IN and
// writes OUT; the player's own output goes to ERR. The wall time until both have ended.
double run_separate(const std::vector<std::string> &player_argv, const std::string &in, const std::string &out,
                 const std::string &err, Link link = Link::pipes)
{
    double start = now();
    Started started = start_separate(kit_dir + "/bin/barsplit-manager", player_argv, {in, out},
                                     {"/dev/null", "/dev/null", err}, timeout_seconds, link);
    wait_for(started.player);
    wait_for(started.manager);
    return now() - start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The last line of a file, read from its end: the file may hold megabytes of the player's own
// output before it.
std::string last_line(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in.tellg(), tail = std::min<std::streamoff>(size, 4096);
    std::string bytes(size_t(std::max<std::streamoff>(tail, 0)), '\0');
    in.seekg(size - tail);
    in.read(bytes.data(), tail);
    while (!bytes.empty() && bytes.back() == '\n')
        bytes.pop_back();
    return bytes.substr(bytes.rfind('\n') + 1);
}

std::string data(const std::string &name)
{
    return bench_dir + "/" + name;
}

std::string format(const char *pattern, double value)
{
    char text[64];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

struct Row {
    std::string figure, measured, baseline, ratio, target;
    bool met;
};

std::vector<Row> rows;

void add(const std::string &figure, const std::string &measured, const std::string &baseline, double ratio,
         const std::string &target, bool met)
{
    rows.push_back({figure, measured, baseline, ratio > 0 ? format("%.2f", ratio) : "", target, met});
    fprintf(stderr, "  measured: %s\n", figure.c_str());
}

// The median of each number on the last line of the file ERR, over RUNS runs of RUN_ONCE, which
// writes it.
std::vector<double> medians_of_last_lines(int runs, const std::string &err, const std::function<void()> &run_once)
{
    std::vector<std::vector<double>> seen;
    for (int i = 0; i < runs; i++) {
        run_once();
        std::istringstream numbers(last_line(err));
        std::vector<double> values;
        for (double value; numbers >> value;)
            values.push_back(value);
        seen.resize(values.size());
        for (size_t j = 0; j < values.size(); j++)
            seen[j].push_back(values[j]);
    }
    std::vector<double> medians;
    for (const auto &values : seen)
        medians.push_back(median(values));
    // A program that printed fewer numbers than its callers read fails their figures, never passes them.
    medians.resize(std::max<size_t>(medians.size(), 8), std::nan(""));
    return medians;
}

// The median of each number on the last line that `calls ARGUMENTS` prints, over `runs` runs; in
// separate mode (SEPARATE) linked with the stub and run beside the manager.
std::vector<double> call_costs(const std::vector<std::string> &arguments, const std::string &out, int runs,
                               bool separate = false, const std::string &input = "input-3-2",
                               Link link = Link::pipes)
{
    std::vector<std::string> argv = {data(separate ? "calls_stub" : "calls")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return medians_of_last_lines(runs, data("calls.err"), [&] {
        if (separate)
            run_separate(argv, data(input), out, data("calls.err"), link);
        else
            run(argv, data(input), out, data("calls.err"));
    });
}

void calls_past_the_cap()
{
    for (bool separate : {false, true}) {
        std::vector<double> ns = call_costs({"past-cap", "50000000"}, "/dev/null", 9, separate);
        for (int which = 0; which < 2; which++)
            add(std::string(which == 0 ? "dimension_x" : "dimension_y") + "() past the call log cap" +
                    (separate ? ", separate mode" : ""),
                format("%.2f ns", ns[which]), format("%.2f ns empty call", ns[2]), ns[which] / ns[2], "<= 1.5",
                ns[which] / ns[2] <= 1.5);
    }
}

// A cut through the manager against the bare exchange of one small message each way.
// The start of the cut figures: a square, so that every cut is answered and the game goes on.
std::string square_input()
{
    write_file(data("input-square"), token + " 1073741823 1073741823\n");
    return "input-square";
}

void cut_round_trip()
{
    std::vector<double> cut = call_costs({"cuts", "20000"}, "/dev/null", 11, true, square_input());
    std::vector<double> bare;
    for (int i = 0; i < 11; i++) {
        run({data("round_trip"), "20000"}, "/dev/null", "/dev/null", data("round_trip.err"));
        bare.push_back(std::atof(read_file(data("round_trip.err")).c_str()));
    }
    double ratio = cut[0] / median(bare);
    add("cut() answered through the manager", format("%.2f us", cut[0] / 1e3),
        format("%.2f us bare pipe round trip", median(bare) / 1e3), ratio, "<= 1.5", ratio <= 1.5);
}

// The median of each number that `shm_ping_pong N` prints, over RUNS runs: wall and CPU nanoseconds
// per round trip.
std::vector<double> ping_pong_costs(long n, int runs)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; i++) {
        run({data("shm_ping_pong"), std::to_string(n)}, "/dev/null", "/dev/null", data("ping_pong.err"));
        std::istringstream numbers(read_file(data("ping_pong.err")));
        double w = 0, c = 0;
        numbers >> w >> c;
        wall.push_back(w);
        cpu.push_back(c);
    }
    return {median(wall), median(cpu)};
}

// While it lives, this process and what it starts run on two fixed CPUs, the last two it may use. A
// round trip through shared memory costs several times more between some pairs of cores than between
// others (whether they share a cache), so an exchange and its baseline are measured on the same pair.
class OnTwoCpus {
public:
    OnTwoCpus()
    {
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = CPU_SETSIZE - 1, left = 2; cpu >= 0 && left > 0; cpu--)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &two);
                left--;
            }
        sched_setaffinity(0, sizeof two, &two);
    }
    ~OnTwoCpus() { sched_setaffinity(0, sizeof saved, &saved); }
    OnTwoCpus(const OnTwoCpus &) = delete;
    OnTwoCpus &operator=(const OnTwoCpus &) = delete;

private:
    cpu_set_t saved;
};

// The same cut over the shared channel, against the bare shared-memory exchange, the runs of the
// three taken in turns so that a burst of load on the machine falls on all alike: while the call log
// takes lines, whose writing is the manager's, and past its cap, as most of a long game is.
void cut_round_trip_shared()
{
    OnTwoCpus pinned;
    std::vector<double> logged, past_cap, bares;
    for (int i = 0; i < 11; i++) {
        logged.push_back(call_costs({"cuts", "20000"}, "/dev/null", 1, true, square_input(), Link::shared)[0]);
        past_cap.push_back(
            call_costs({"cuts-past-cap", "20000"}, "/dev/null", 1, true, square_input(), Link::shared)[0]);
        bares.push_back(ping_pong_costs(20000, 1)[0]);
    }
    double bare = median(bares);
    for (const auto &[cut, what] : {std::pair{median(logged), ", its call log lines written"},
                                    std::pair{median(past_cap), ", past the call log's and the record's caps"}})
        add(std::string("cut() answered through the manager, shared memory") + what, format("%.2f us", cut / 1e3),
            format("%.2f us bare shared-memory ping-pong", bare / 1e3), cut / bare, "<= 1.5", cut / bare <= 1.5);
}

// Graded games of a million cuts, as barsplit-grade reports them: each test's outcome ("ok",
// "wall_time", ...) in the order of its JSON, the first one's CPU seconds and the run's wall seconds.
struct Graded {
    std::vector<std::string> outcomes;
    double cpu_seconds = -1;
    double wall_seconds = 0;
    int run_again = 0;
};

// Each test's outcome from barsplit-grade's JSON, the first of its line (a run again keeps its first
// run's after it), the first test's CPU seconds, and the runs run again.
void read_outcomes(const std::string &json, Graded &graded)
{
    const std::string outcome_key = "\"outcome\": \"", cpu_key = "\"cpu_seconds\": ";
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find(outcome_key);
        if (line.find("{\"name\": ") == std::string::npos || at == std::string::npos)
            continue;
        size_t from = at + outcome_key.size();
        graded.outcomes.push_back(line.substr(from, line.find('"', from) - from));
        graded.run_again += line.find("\"run_again\": null") == std::string::npos;
    }
    if (size_t cpu = json.find(cpu_key); cpu != std::string::npos)
        graded.cpu_seconds = std::atof(json.c_str() + cpu + cpu_key.size());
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
    std::string json = read_file(data("sleeps.json"));
    Graded graded;
    read_outcomes(json, graded);
    double walls = 0;
    const std::string wall_key = "\"wall_seconds\": ";
    for (size_t at = json.find(wall_key); at != std::string::npos; at = json.find(wall_key, at + 1))
        walls += std::atof(json.c_str() + at + wall_key.size());
    bool met = graded.outcomes == std::vector<std::string>{"wall_time"} && graded.run_again == 1 &&
               walls <= 2 * (wall_limit + box_tick);
    add("a sleeping player, --time-limit 1: both runs' wall time", format("%.2f s", walls) + ", " +
            (graded.outcomes.empty() ? "no outcome" : graded.outcomes[0]) + (graded.run_again ? ", run again" : ""),
        format("%.2f s the whole tool", tool), 0, format("wall_time twice, <= %.2f s", 2 * (wall_limit + box_tick)),
        met);
}

// Instructions that callgrind counts inside one cut(), the opponent's answer included.
long cut_instructions(const std::string &start)
{
    std::string input = data("input-cut"), profile = data("callgrind.out");
    write_file(input, token + " " + start + "\n");
    run({"valgrind", "--tool=callgrind", "--toggle-collect=cut", "--callgrind-out-file=" + profile, data("calls"),
         "one-cut"},
        input);
    std::istringstream lines(read_file(profile));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atol(line.substr(line.find(':') + 1).c_str());
    return -1;
}

void instructions_of_a_cut()
{
    for (const char *start : {"1 1073741823", "1073741823 1073741823"}) {
        long count = cut_instructions(start);
        add(std::string("instructions of one answered cut(), start ") + start, std::to_string(count) + " instr",
            "", 0, "<= 100", count > 0 && count <= 100);
    }
}

void calls_under_the_cap()
{
    std::vector<double> ns = call_costs({"under-cap"}, data("calls.out"), 21);
    add("dimension_x() under the cap, logged to a file", format("%.1f ns", ns[1]),
        format("%.1f ns bare printf", ns[0]), ns[1] / ns[0], "<= 1.1", ns[1] / ns[0] <= 1.1);
    std::vector<double> separate = call_costs({"under-cap"}, data("calls.out"), 21, true);
    double ratio = separate[1] / ns[1];
    add("dimension_x() under the cap, separate mode", format("%.1f ns", separate[1]),
        format("%.1f ns logged call in-process", ns[1]), ratio, "<= 3", ratio <= 3);
}

void whole_graded_run()
{
    std::vector<double> game, trivial;
    for (int i = 0; i < 301; i++) {
        game.push_back(run({data("game")}, data("input-3-2"), data("game.out")));
        trivial.push_back(run({data("trivial")}, data("input-3-2"), data("game.out")));
    }
    double ratio = median(game) / median(trivial);
    add("graded run of a short game, start to exit", format("%.0f us", median(game) * 1e6),
        format("%.0f us trivial program", median(trivial) * 1e6), ratio, "<= 1.2", ratio <= 1.2);
    std::vector<double> in_process, separate;
    for (int i = 0; i < 301; i++) {
        in_process.push_back(run({data("game")}, data("input-3-2"), data("game.out")));
        separate.push_back(run_separate({data("game_stub")}, data("input-3-2"), data("game.out"), "/dev/null"));
    }
    ratio = median(separate) / median(in_process);
    add("graded run of a short game in separate mode, start to exit", format("%.0f us", median(separate) * 1e6),
        format("%.0f us in-process", median(in_process) * 1e6), ratio, "<= 1.5", ratio <= 1.5);
}

const long long gigabyte = 1LL << 30;

// A file of about SIZE bytes of call log lines, with BEFORE in front.
void write_log_file(const std::string &path, long long size, const std::string &before)
{
    std::string line = "dimension_x() = 536870911\n";
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += line;
    std::ofstream out(path, std::ios::binary);
    out << before;
    for (long long written = before.size(); written < size; written += chunk.size())
        out.write(chunk.data(), std::min<long long>(chunk.size(), size - written));
}

// The peak resident memory of ARGV alone, in KiB, as the static launcher measures it.
long peak_kib(const std::vector<std::string> &argv)
{
    std::vector<std::string> launched = {data("launcher"), data("peak-kib")};
    launched.insert(launched.end(), argv.begin(), argv.end());
    run(launched);
    return std::stol("0" + read_file(data("peak-kib")));
}

void checker_throughput()
{
    std::string big = data("log-1GiB"), small = data("log-1KiB");
    write_log_file(big, gigabyte, "");
    write_log_file(small, 1024, "");
    std::string checker = kit_dir + "/bin/checker";
    run({"cat", big});  // into the page cache
    std::vector<double> checked, catted;
    for (int i = 0; i < 7; i++) {
        checked.push_back(run({checker, "input", big}));
        catted.push_back(run({"cat", big}));
    }
    double ratio = median(catted) / median(checked);
    long rss_big = 0;
    add("checker on 1 GiB of call log, no verdict", format("%.2f GB/s", gigabyte / median(checked) / 1e9),
        format("%.2f GB/s cat", gigabyte / median(catted) / 1e9), ratio, ">= 0.5", ratio >= 0.5);
    // Fixed memory: the 1 GiB file may cost the 128 KiB block that a tiny file never touches, and
    // no more; keeping even a thousandth of the file would show.
    long rss_small = peak_kib({checker, "input", small});
    rss_big = peak_kib({checker, "input", big});
    add("checker peak memory, 1 KiB and 1 GiB file",
        std::to_string(rss_small) + " and " + std::to_string(rss_big) + " KiB", "", 0,
        "within 256 KiB, < 2048 KiB", rss_big <= rss_small + 256 && rss_big < 2048);
}

void checker_stops_at_the_verdict()
{
    std::string verdict = "dimension_x() = 3\ncut(vertical, 1)\n\nQEL:42:" + token + " 222\n";
    std::string big = data("verdict-1GiB"), small = data("verdict-1KiB");
    write_log_file(big, gigabyte, verdict);
    write_log_file(small, 1024, verdict);
    std::string checker = kit_dir + "/bin/checker";
    std::vector<double> on_big, on_small;
    for (int i = 0; i < 51; i++) {
        on_big.push_back(run({checker, "input", big}));
        on_small.push_back(run({checker, "input", small}));
    }
    double ratio = median(on_big) / median(on_small);
    add("checker, verdict near the start of 1 GiB", format("%.0f us", median(on_big) * 1e6),
        format("%.0f us on 1 KiB", median(on_small) * 1e6), ratio, "<= 1.5", ratio <= 1.5);
    fs::remove(big);
    fs::remove(data("log-1GiB"));
}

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

// Python and Java players as barsplit-grade starts them (tools/languages.cpp): through the stub, the
// JVM with the flags that start it fast and small.
std::vector<std::string> python_player(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"python3", "-B", kit_dir + "/share/barsplit/stub/python/barsplit.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::vector<std::string> java_player(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"java", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-Xshare:auto",
                                     "-XX:-UsePerfData", "-Xmx128m", "-cp", data("java")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// The median of each number on the last line that PLAYER prints on its standard error, over RUNS
// runs beside the manager on INPUT, over LINK.
std::vector<double> player_costs(const std::vector<std::string> &player, const std::string &input, int runs,
                                 Link link = Link::pipes)
{
    return medians_of_last_lines(
        runs, data("player.err"), [&] { run_separate(player, data(input), "/dev/null", data("player.err"), link); });
}

// A cut of each language's stub against the C stub's over the same channel, the runs of the two
// taken in turns so that a burst of load on the machine falls on both alike, held to TARGET times
// the C cut.
void language_cut(const char *name, const std::vector<std::string> &player, Link link, double target)
{
    std::vector<double> cut, c_cut;
    for (int i = 0; i < 11; i++) {
        cut.push_back(player_costs(player, square_input(), 1, link)[0]);
        c_cut.push_back(call_costs({"cuts", "20000"}, "/dev/null", 1, true, square_input(), link)[0]);
    }
    double ratio = median(cut) / median(c_cut);
    const char *over = link == Link::shared ? ", shared memory" : "";
    add(std::string(name) + " cut() answered through the manager" + over, format("%.2f us", median(cut) / 1e3),
        format("%.2f us C stub's cut()", median(c_cut) / 1e3) + over, ratio, format("<= %.1f", target),
        median(cut) > 0 && ratio <= target);
}

// Each language's cut over both channels; and a query past the cap against a call of an empty
// function in the same language.
void language_calls()
{
    struct Language {
        const char *name;
        std::vector<std::string> (*player)(const std::vector<std::string> &);
        std::vector<std::string> program;  // the player's file or class, with the stub's before it
        const char *past_cap_calls;
        // Over shared memory the language's own work for a cut, a few microseconds of Python's
        // interpreter and under one of the JVM's code, is most of it; a stub that slept for each
        // reply, or spoke over pipes, would take tens of C cuts.
        double shared_cut_target;
    };
    for (const Language &language : {Language{"Python", python_player, {data("calls.py")}, "5000000", 5},
                                      Language{"Java", java_player, {"Barsplit", "Calls"}, "50000000", 3}}) {
        std::vector<std::string> cuts = language.program, past_cap = language.program;
        cuts.insert(cuts.end(), {"cuts", "20000"});
        past_cap.insert(past_cap.end(), {"past-cap", language.past_cap_calls});
        language_cut(language.name, language.player(cuts), Link::pipes, 1.5);
        language_cut(language.name, language.player(cuts), Link::shared, language.shared_cut_target);
        std::vector<double> ns = player_costs(language.player(past_cap), "input-3-2", 9);
        for (int which = 0; which < 2; which++) {
            double ratio = ns[2] > 0 ? ns[which] / ns[2] : 0;
            add(std::string(language.name) + (which == 0 ? " x" : " y") + " query past the call log cap",
                format("%.2f ns", ns[which]), format("%.2f ns empty call", ns[2]), ratio, "<= 1.5",
                ns[2] > 0 && ratio <= 1.5);
        }
    }
}

// A Java run of a short game against a trivial Java program, by the same JVM and flags: over the
// shared channel, as barsplit-grade runs it, and over pipes, as contest systems do.
void java_start_up()
{
    std::vector<double> shared, pipes, trivial;
    for (int i = 0; i < 31; i++) {
        for (auto [link, times] : {std::pair{Link::shared, &shared}, std::pair{Link::pipes, &pipes}})
            times->push_back(run_separate(java_player({"Barsplit", "HalvingPlayer"}), data("input-3-2"), "/dev/null",
                                          "/dev/null", link));
        trivial.push_back(run(java_player({"Trivial"})));
    }
    for (auto [over, times] : {std::pair{", shared memory", &shared}, std::pair{", pipes", &pipes}}) {
        double ratio = median(*times) / median(trivial);
        add(std::string("graded Java run of a short game, start to exit") + over,
            format("%.1f ms", median(*times) * 1e3), format("%.1f ms trivial Java program", median(trivial) * 1e3),
            ratio, "<= 1.2", ratio <= 1.2);
    }
}

void print_table()
{
    std::vector<std::vector<std::string>> table = {{"figure", "measured", "baseline", "ratio", "target", "met"}};
    for (const Row &row : rows)
        table.push_back({row.figure, row.measured, row.baseline, row.ratio, row.target, row.met ? "yes" : "NO"});
    std::vector<size_t> widths(table[0].size(), 0);
    for (const auto &line : table)
        for (size_t c = 0; c < line.size(); c++)
            widths[c] = std::max(widths[c], line[c].size());
    for (size_t r = 0; r < table.size(); r++) {
        std::string text = "|";
        for (size_t c = 0; c < table[r].size(); c++)
            text += " " + table[r][c] + std::string(widths[c] - table[r][c].size(), ' ') + " |";
        puts(text.c_str());
        if (r == 0) {
            std::string rule = "|";
            for (size_t width : widths)
                rule += std::string(width + 2, '-') + "|";
            puts(rule.c_str());
        }
    }
}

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

}  // namespace

const std::vector<std::pair<const char *, void (*)()>> groups = {
    {"calls-past-the-cap", calls_past_the_cap},
    {"cut-round-trip", cut_round_trip},
    {"cut-round-trip-shared", cut_round_trip_shared},
    {"long-game", long_game},
    {"many-long-games", many_long_games},
    {"busy-machine", busy_machine},
    {"sleeping-player", sleeping_player},
    {"language-calls", language_calls},
    {"java-start-up", java_start_up},
    {"instructions-of-a-cut", instructions_of_a_cut},
    {"calls-under-the-cap", calls_under_the_cap},
    {"whole-graded-run", whole_graded_run},
    {"checker-throughput", checker_throughput},
    {"checker-stops-at-the-verdict", checker_stops_at_the_verdict},
    {"grading-tool", grading_tool},
    {"shared-network", shared_network},
    {"compile-in-the-sandbox", compile_in_the_sandbox},
    {"delegated-cgroup", delegated_cgroup},
};

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: measure BENCH_DIR KIT_DIR JUDGE_TOKEN [GROUP...]\n");
        return 2;
    }
    bench_dir = argv[1];
    kit_dir = argv[2];
    token = argv[3];
    write_file(data("input-3-2"), token + " 3 2\n");

    // The groups named after the token, or all of them.
    for (const auto &[name, measure_group] : groups)
        if (argc == 4 || std::find(argv + 4, argv + argc, std::string(name)) != argv + argc)
            measure_group();
    print_table();
    bool all_met = std::all_of(rows.begin(), rows.end(), [](const Row &row) { return row.met; });
    return all_met ? 0 : 1;
}
