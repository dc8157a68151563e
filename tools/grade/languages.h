// Python and Java players for barsplit-grade: each made into one program file, a zip of the player
// and its stub behind a #! line, so that a run starts it in the sandbox exactly as it starts a
// compiled C player.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grade/compile.h"
#include "grade/options.h"
#include "run/run.h"

// The languages of players: C and C++ compiled with the kit, Python and Java made into one program.
enum class Language { c, cxx, python, java };

// The system calls that LANGUAGE's runtime makes as it starts, in every run, and starts without when
// the sandbox refuses them: a run whose first refused call is one of them is never blamed for it.
const std::vector<std::string> &start_up_calls(Language language);

// Runs one compile STEP of a player's build (in the sandbox, or on the host with --no-sandbox) and
// ends the tool with its messages when it fails; the host folder in which the step's product, and
// every other file it left beside it, came back. Given by the grading tool.
using CompileRunner = std::function<std::filesystem::path(const CompileStep &step)>;

// Where a run's interpreter or JVM comes from: the program an option names (empty: the default
// name), looked up on PATH when it has no '/'. A run in the sandbox sees only the system's folders,
// so a sandboxed one must lie in them.
struct Runtime {
    std::string option;   // "--python", "--java", "--javac"
    std::string given;    // the option's value, or empty
    std::string fallback; // the name looked up when none is given: "python3", "java", "javac"
    std::string package;  // what installs it on Debian, for the message when it is missing
};

// The real path of RUNTIME's program; when IN_SANDBOX, the first one that lies in the sandbox's
// system folders. Ends the tool with a message saying what to install or give when there is none.
std::string find_runtime(const Runtime &runtime, bool in_sandbox);

// Checks the Python player SOURCE with INTERPRETER's compiler, through RUN, and writes PROGRAM: the
// player, the kit's stub and a start that takes over the channel first, run by INTERPRETER. SANDBOXED:
// the step runs in the sandbox and sees copies of its files at /src.
void build_python_player(const std::string &source, const std::string &interpreter, const std::filesystem::path &kit,
                         const std::filesystem::path &work, const std::string &program, bool sandboxed,
                         const CompileRunner &run);

// Compiles the Java player SOURCE, whose class is named after the file, with the kit's stub, through
// RUN, and writes PROGRAM: a jar of the classes run by JVM under MEMORY_BYTES, started through the
// stub. SANDBOXED as for Python.
void build_java_player(const std::string &source, const std::string &javac, const std::string &jvm,
                       long long memory_bytes, const std::filesystem::path &kit, const std::filesystem::path &work,
                       const std::string &program, bool sandboxed, const CompileRunner &run);

// The address space that a runtime reserves beyond the memory it uses, which the sandbox allows it
// above the memory limit where it bounds a run by its address space (no cgroup): a JVM maps its
// module image (125 MiB) and reserves its metaspace, class space, code cache and thread stacks,
// about 290 MiB beside its heap (half the memory limit) with the flags it is run with; Python's
// libraries are mapped beyond what it touches of them.
const long long jvm_headroom_bytes = 320LL << 20;
const long long python_headroom_bytes = 16LL << 20;

// The threads a JVM starts with the flags it is run with (14, one more at exit); the sandbox counts
// threads as processes, so a Java player's bound on processes is raised by this many.
const int jvm_threads = 16;

// The language of PLAYER, by its extension; a usage error when it names no player's language.
Language player_language(const std::string &player);

// What keeps the player of OPTIONS from being graded as given, or empty.
std::string player_problem(const Options &options);

// The limits of each run of the player of OPTIONS, with what its runtime needs beside them.
Limits run_limits(const Options &options);

// Builds the player of OPTIONS in a child process, in WORK, so that a player that does not compile
// ends the child and not the tool. The program, or empty.
std::string build_apart(const Options &options, const std::filesystem::path &kit, const std::filesystem::path &work);
