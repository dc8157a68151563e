// Running one graded test: the linked player under limits, in separate mode beside the manager that
// judges it, in-process alone; then the checker on the judge's output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How much of the end of a run's call log the result keeps, for the report to explain the run.
const size_t log_tail_bytes = 4096;

// The most runs at a time.
const unsigned max_jobs = 1024;

struct Limits {
    double cpu_seconds;       // CPU time; the wall clock allows twice as much
    long long memory_bytes;   // peak resident memory
    long long output_bytes;   // size of each captured output file
    int processes;            // processes and threads at once, in the sandbox
};

// Separate: the player is linked with the stub and the manager holds the game in a process of its
// own. In-process: the player is linked with the judge library and writes the output itself.
enum class Mode { separate, in_process };

// How the stub and the manager talk in separate mode: a shared mapping, or two pipes.
enum class Channel { shared, pipe };

// The kit's programs that a run uses.
struct KitPrograms {
    std::string checker;
    std::string manager;
    std::string box;  // the sandbox the player starts in; empty to run it without one
};

struct RunResult {
    std::string verdict;       // the checker's first line: "OK" or "WRONG"
    std::string reason;        // the checker's reason line, empty after "OK"
    std::string run_error;     // "time limit exceeded", "memory limit exceeded",
                               // "output limit exceeded", "crashed: signal SIGSEGV", or empty
    std::string kit_error;     // what went wrong in the kit itself (the checker or the manager), or empty
    int exit_status = -1;      // the player's exit status when it exited
    int signal = 0;            // the signal that ended it
    double cpu_seconds = 0;
    double wall_seconds = 0;
    long peak_memory_kib = 0;
    // What the run left, for the report to explain it: the manager's record of the game (separate
    // mode), the end of the call log, and the manager's first message.
    std::string record;
    std::string log_tail;  // at most log_tail_bytes
    std::string manager_message;

    bool ok() const { return verdict == "OK" && run_error.empty() && kit_error.empty(); }
};

// Runs PLAYER on JUDGE_INPUT in RUN_DIR, which receives the files input, output (the call log and
// the verdict line), error (the player's own output), manager-error and game (separate mode: the
// manager's messages and its record of the game) and verdict, and judges the output with the checker.
RunResult run_test(const std::string &player, const KitPrograms &kit, Mode mode, const std::string &judge_input,
                   const std::string &run_dir, const Limits &limits, Channel channel = Channel::shared);

// Ends every process group of the runs still going, and lets no run start another program: runs
// after it end at once, as a kit error. Safe to call from a signal handler.
void stop_every_run();

// Runs ARGV (a path, then its arguments) with the tool's own standard streams and waits for it; its
// exit status, or 128 + the signal that ended it, or 127 when it could not be started.
int run_attached(const std::vector<std::string> &argv);

struct CommandResult {
    int status;    // as run_attached gives it
    bool printed;  // whether it wrote anything on its standard output or error
};

// Runs ARGV as run_attached does, its output gathered and then written on the tool's standard error,
// so that the caller knows whether it said anything.
CommandResult run_attached_noting_output(const std::vector<std::string> &argv);

// "SIGSEGV" for SIGSEGV, and so on.
std::string signal_name(int signal);
