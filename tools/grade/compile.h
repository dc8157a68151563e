// One compile step of a player: a compiler's command, run in a sandbox of its own (or, without one,
// on the host), with nothing on its standard input, under limits, its messages kept to a bound.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CompileLimits {
    double cpu_seconds;
    double wall_seconds;
    long long memory_bytes;
    long long output_bytes;  // of each file it writes, and of its folder in all
    std::vector<std::string> cgroups;  // where the sandbox makes the compile's cgroup; empty: its own
};

// The most of a compiler's messages that the tool keeps and shows.
const long long compile_message_bytes = 64 * 1024;

// In the sandbox the step sees only its binds, read-only, and its own folder /box, where it writes
// PRODUCT; without one, the paths are the host's and PRODUCT is a path in the tool's work folder.
struct CompileStep {
    std::vector<std::string> command;                        // the compiler, then its arguments
    std::vector<std::pair<std::string, std::string>> binds;  // inside the box, on the host
    std::string product;                                     // the program it makes
    long long headroom_bytes = 0;  // address space its runtime reserves beyond its memory (a JVM's)
};

enum class CompileEnd { done, failed, time, wall_time, memory, output, kit_error };

struct CompileResult {
    CompileEnd end = CompileEnd::kit_error;
    std::string status;    // how the compiler ended: "exit status 1", "signal SIGSEGV"
    std::string messages;  // what it wrote, at most compile_message_bytes
    long long dropped = 0; // the bytes of its messages past that
    std::string program;   // with CompileEnd::done, the host path of the product
    std::string error;     // with CompileEnd::kit_error, what went wrong
};

// Runs STEP; in BOX (the sandbox program; empty for none) with RUN_DIR as its run folder, which
// must exist and in which the product comes back.
CompileResult compile_step(const CompileStep &step, const std::string &box, const std::string &run_dir,
                           const CompileLimits &limits);

// The compiler named by NAME (a path, or a name looked up in $PATH) as the real path of its file,
// or empty when there is none.
std::string real_program(const std::string &name);
