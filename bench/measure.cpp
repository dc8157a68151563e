// Benchmark runner: measures what the kit costs, each figure against a baseline measured in the same
// run, and prints one table. Started by bench/run:
//   measure BENCH_DIR KIT_DIR JUDGE_TOKEN [GROUP...]   (only the named groups, from the table at the end)
// BENCH_DIR holds the bench programs (calls, game, trivial; calls_stub and game_stub for separate
// mode, round_trip and shm_ping_pong; calls.py, and java/ with the classes Calls, HalvingPlayer,
// Trivial and the stub) and the player sources player.c and optimal.cpp, and receives the data files.
// The figures are measured in measure_calls.cpp (the calls of a player, its graded run, the checker
// and the languages' stubs) and measure_grading.cpp (barsplit-grade, the sandbox and their cgroups);
// here are what they share, the table of groups and the printed table.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measure.h"

std::string bench_dir, kit_dir, token;

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

namespace {

// Long enough for the slowest figure; a program that hangs shows as a failed figure, not a hang.
const unsigned timeout_seconds = 600;

}  // namespace

double run(const std::vector<std::string> &argv, const std::string &in, const std::string &out, const std::string &err)
{
    double start = now();
    wait_for(start_process(argv, {in, out, err}, {}, timeout_seconds));
    return now() - start;
}

double run_separate(const std::vector<std::string> &player_argv, const std::string &in, const std::string &out,
                    const std::string &err, Link link)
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

namespace {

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

}  // namespace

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

namespace {

struct Row {
    std::string figure, measured, baseline, ratio, target;
    bool met;
};

std::vector<Row> rows;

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

}  // namespace

void add(const std::string &figure, const std::string &measured, const std::string &baseline, double ratio,
         const std::string &target, bool met)
{
    rows.push_back({figure, measured, baseline, ratio > 0 ? format("%.2f", ratio) : "", target, met});
    fprintf(stderr, "  measured: %s\n", figure.c_str());
}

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

std::vector<double> call_costs(const std::vector<std::string> &arguments, const std::string &out, int runs,
                               bool separate, const std::string &input, Link link)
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
