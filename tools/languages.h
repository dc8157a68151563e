// Python and Java players for barsplit-grade: each made into one program file, a zip of the player
// and its stub behind a #! line, so that a run starts it in the sandbox exactly as it starts a
// compiled C player.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs one compile COMMAND of SOURCE, a step of building a player of any language; ends the tool with
// a message when it fails, with SETTING, what chooses the command's program, when it cannot be run.
// Defined by the grading tool.
void compile_step(const std::vector<std::string> &command, const std::string &source, const std::string &setting);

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

// Checks the Python player SOURCE with INTERPRETER's compiler, and writes PROGRAM: the player, the
// kit's stub and a start that takes over the channel first, run by INTERPRETER.
void build_python_player(const std::string &source, const std::string &interpreter, const std::filesystem::path &kit,
                         const std::filesystem::path &work, const std::string &program);

// Compiles the Java player SOURCE, whose class is named after the file, with the kit's stub, and
// writes PROGRAM: a jar of the classes run by JVM under MEMORY_BYTES, started through the stub.
void build_java_player(const std::string &source, const std::string &javac, const std::string &jvm,
                       long long memory_bytes, const std::filesystem::path &kit, const std::filesystem::path &work,
                       const std::string &program);

// The threads a JVM starts with the flags it is run with (14, one more at exit); the sandbox counts
// threads as processes, so a Java player's bound on processes is raised by this many.
const int jvm_threads = 16;
