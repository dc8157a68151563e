// One compile step of a player: a compiler's command, run in a sandbox of its own (or, without one,
// on the host), with nothing on its standard input, under limits, its messages kept to a bound; and
// the build of a C or C++ player, one such step.
#pragma once

#include <filesystem>
#include <functional>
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

// What a player's build is given: the player, the kit and a folder of its own, and the options
// that choose how it is built.
struct PlayerBuild {
    std::string player;               // its source
    std::filesystem::path kit;        // the installed kit
    std::filesystem::path work;       // the build's own folder, made if it does not exist
    std::string library;              // the kit's library that C and C++ link: "barsplit_stub", ...
    bool in_process = false;          // graded with the judge library linked in
    std::string cflags;               // with cflags_given, the flags of a C or C++ compile
    bool cflags_given = false;
    bool c_linkage = false;           // a C++ player links with the C linkage object
    std::string python, java, javac;  // the runtimes that the options name; empty: found on PATH
    long long memory_bytes = 0;       // of each run, which a JVM's heap is half of
    std::string box;                  // the sandbox program; empty: steps run on the host
    CompileLimits limits;
    // How the error of a compile ended by LIMIT names it: "the CPU time limit of 10 s of a compile
    // (--compile-time-limit sets it)".
    std::function<std::string(CompileEnd limit)> limit_words;
};

// A step of a build that failed, with the tool's message: thrown within the build, which
// build_player (languages.h) turns into its result, so that no step ends the tool.
struct BuildError {
    std::string message;
};

// Throws BuildError, saying the kit is incomplete, unless PATH is a regular file of it.
void require_kit_file(const std::filesystem::path &path);

// Runs one compile STEP of a player's build (in the sandbox, or on the host without one) in a
// folder of its own and shows the compiler's messages; throws BuildError when it made no program.
// The host folder in which the step's product, and every other file it left beside it, came back.
using CompileRunner = std::function<std::filesystem::path(const CompileStep &step)>;

// The compile runner of BUILD: each step in a fresh folder of BUILD.work.
CompileRunner compile_runner(const PlayerBuild &build);

struct Language;

// The build of a C or C++ player: compiled and linked with the kit's object for LANGUAGE and the
// options, through RUN; the path of the program.
std::string build_with_the_kit(const PlayerBuild &build, const Language &language, const CompileRunner &run);
