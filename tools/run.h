// Running one graded test: the linked player with the judge input on a pipe and its output in files,
// under limits, then the checker on that output.
#pragma once

#include <string>
#include <vector>

struct Limits {
    double cpu_seconds;       // CPU time; the wall clock allows twice as much
    long long memory_bytes;   // peak resident memory
    long long output_bytes;   // size of each captured output file
};

struct RunResult {
    std::string verdict;       // the checker's first line: "OK" or "WRONG"
    std::string reason;        // the checker's reason line, empty after "OK"
    std::string run_error;     // "time limit exceeded", "memory limit exceeded",
                               // "output limit exceeded", "crashed: signal SIGSEGV", or empty
    std::string kit_error;     // what went wrong in the kit itself (the checker failed), or empty
    int exit_status = -1;      // the player's exit status when it exited
    int signal = 0;            // the signal that ended it
    double cpu_seconds = 0;
    double wall_seconds = 0;
    long peak_memory_kib = 0;

    bool ok() const { return verdict == "OK" && run_error.empty() && kit_error.empty(); }
};

// Runs PLAYER on JUDGE_INPUT in RUN_DIR, which receives the files input, output, error and verdict,
// and judges the output with CHECKER.
RunResult run_test(const std::string &player, const std::string &checker, const std::string &judge_input,
                   const std::string &run_dir, const Limits &limits);

// Ends every player process group still running; safe to call from a signal handler.
void kill_running_players();

// Runs ARGV (a path, then its arguments) with the tool's own standard streams and waits for it; its
// exit status, or 128 + the signal that ended it, or 127 when it could not be started.
int run_attached(const std::vector<std::string> &argv);

// "SIGSEGV" for SIGSEGV, and so on.
std::string signal_name(int signal);
