// What the bench's figures share (bench/measure.cpp): the folders, running the bench's programs, the
// medians of their figures, and the table each figure is added to; and the groups of figures, each a
// function that adds its rows.
#pragma once

#include <sched.h>

#include <functional>
#include <string>
#include <vector>

#include "spawn.h"

// The bench's programs and data files, the installed kit, and the kit's judge token.
extern std::string bench_dir, kit_dir, token;

double now();

// Runs ARGV with standard input, output and error from and to the given files; its wall time.
double run(const std::vector<std::string> &argv, const std::string &in = "/dev/null",
           const std::string &out = "/dev/null", const std::string &err = "/dev/null");

// Runs PLAYER_ARGV, a program linked with the stub, beside the kit's manager, which reads IN and
// writes OUT; the player's own output goes to ERR. The wall time until both have ended.
double run_separate(const std::vector<std::string> &player_argv, const std::string &in, const std::string &out,
                    const std::string &err, Link link = Link::pipes);

double median(std::vector<double> values);

// The file NAME in the bench's folder.
std::string data(const std::string &name);

std::string format(const char *pattern, double value);

// A row of the table: what was measured, against what, their ratio (none where 0), the target and
// whether it was met.
void add(const std::string &figure, const std::string &measured, const std::string &baseline, double ratio,
         const std::string &target, bool met);

// The median of each number on the last line of the file ERR, over RUNS runs of RUN_ONCE, which
// writes it.
std::vector<double> medians_of_last_lines(int runs, const std::string &err, const std::function<void()> &run_once);

// The median of each number on the last line that `calls ARGUMENTS` prints, over `runs` runs; in
// separate mode (SEPARATE) linked with the stub and run beside the manager.
std::vector<double> call_costs(const std::vector<std::string> &arguments, const std::string &out, int runs,
                               bool separate = false, const std::string &input = "input-3-2",
                               Link link = Link::pipes);

// The median of each number that `shm_ping_pong N` prints, over RUNS runs: wall and CPU nanoseconds
// per round trip.
std::vector<double> ping_pong_costs(long n, int runs);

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

// The groups of figures, in measure_calls.cpp.
void calls_past_the_cap();
void cut_round_trip();
void cut_round_trip_shared();
void instructions_of_a_cut();
void calls_under_the_cap();
void whole_graded_run();
void checker_throughput();
void checker_stops_at_the_verdict();
void language_calls();
void java_start_up();

// The groups of figures, in measure_grading.cpp.
void long_game();
void many_long_games();
void busy_machine();
void sleeping_player();
void grading_tool();
void shared_network();
void compile_in_the_sandbox();
void delegated_cgroup();
