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
    double cpu_seconds;       // CPU time
    double wall_seconds;      // wall time, from the player's start
    long long memory_bytes;   // peak resident memory
    long long output_bytes;   // size of each captured output file
    int processes;            // processes and threads at once, in the sandbox
    long long headroom_bytes = 0;      // address space the player's runtime reserves beyond its memory
    std::vector<std::string> cgroups;  // where the sandbox makes the run's cgroup; empty: its own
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
    std::string box;     // the sandbox the player starts in; empty to run it without one
    std::string hidden;  // a folder of the tool's own that no sandbox may show
};

// How a run came out, decided once, in run_test: the checker's verdict, a limit that ended the run,
// a crash, or why it has no verdict.
enum class Outcome {
    ok,         // the checker's OK, and the run ended within its limits
    wrong,      // the checker's WRONG, and the run ended within its limits
    time,       // past the CPU time limit
    wall_time,  // past the wall time limit, within the CPU time limit: it waited
    memory,     // past the memory limit
    output,     // past the output limit
    crashed,    // ended by a signal of its own
    not_run,    // the tool was stopped before the run began
    stopped,    // the tool was stopped while the run went on
    kit_error,  // the kit failed the run: see RunResult::kit_error
};

struct RunResult {
    Outcome outcome = Outcome::not_run;
    std::string verdict;    // the checker's first line: "OK" or "WRONG", or empty without one
    std::string reason;     // the checker's reason line, empty after "OK"
    std::string kit_error;  // with Outcome::kit_error, what went wrong in the kit itself
    // How the player ended and what it used, when measured is true: from the sandbox's report, or
    // from the tool's own wait without one.
    bool measured = false;
    int exit_status = -1;  // the player's exit status when it exited
    int signal = 0;        // the signal that ended it
    double cpu_seconds = 0;
    double wall_seconds = 0;          // real time, from the player's start to its end
    double charged_wall_seconds = 0;  // the wall time charged: wall_seconds less the run's waits for a CPU
    double manager_cpu_seconds = 0;   // separate mode: the manager's CPU time
    long peak_memory_kib = 0;
    std::string measured_by;  // how the sandbox counted CPU and memory (its report's word), or empty
    // What the run left, for the report to explain it: the manager's record of the game (separate
    // mode), the end of the call log, and the manager's first message.
    std::string record;
    std::string log_tail;  // at most log_tail_bytes
    std::string manager_message;
    std::string refused;  // the first system call the sandbox refused, or empty
    // A run that was run again alone: why, and the first run, whose result this one replaced.
    std::string run_again_why;
    std::vector<RunResult> first_run;  // empty, or the one first run

    bool ok() const { return outcome == Outcome::ok; }
};

// Runs PLAYER on JUDGE_INPUT in RUN_DIR, which receives the files input, output (the call log and
// the verdict line), error (the player's own output), manager-error and game (separate mode: the
// manager's messages and its record of the game) and verdict, and the files the player left in its
// sandbox's /box under box/; judges the output with the checker.
RunResult run_test(const std::string &player, const KitPrograms &kit, Mode mode, const std::string &judge_input,
                   const std::string &run_dir, const Limits &limits, Channel channel = Channel::shared);
