// A player's build: see build.h.
#include "grade/build.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "common/common.h"
#include "common/zip.h"
#include "grade/languages.h"

namespace fs = std::filesystem;

namespace {

// The folders of the system that the sandbox holds (system_folders of sandbox/root.c), as real paths.
const char *const sandbox_folders[] = {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/", "/etc/"};

bool in_sandbox_folders(const std::string &path)
{
    return std::any_of(std::begin(sandbox_folders), std::end(sandbox_folders),
                       [&](const char *folder) { return path.rfind(folder, 0) == 0; });
}

std::vector<std::string> candidates(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return {program};
    std::vector<std::string> all;
    const char *path = getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, end - start);
        all.push_back((folder.empty() ? "." : folder) + "/" + program);
        start = end + 1;
    }
    return all;
}

std::string read_or_fail(const fs::path &path)
{
    std::string content;
    if (!read_whole_file(path, content))
        throw BuildError{"cannot read " + path.string()};
    return content;
}

// Writes #! LINE and the zip of ENTRIES as an executable PROGRAM.
void write_program(const std::string &program, const std::string &line, const std::vector<ZipEntry> &entries)
{
    std::string bytes = "#!" + line + "\n" + zip_archive(entries);
    int fd = create_new_file(program, 0755);
    if (fd < 0 || !write_all(fd, bytes.data(), bytes.size()) || close(fd) != 0)
        throw BuildError{"cannot write the player's program " + program};
}

// Runs the player as the main program once the stub, imported first, has taken over the channel.
const char python_start[] =
    "# Starts the player once the stub has taken over the channel.\n"
    "import runpy\n"
    "import barsplit\n"
    "runpy.run_module(\"player\", run_name=\"__main__\", alter_sys=True)\n";

// Starts the player's class through the stub, which takes over the channel before its main runs.
const char java_start_class[] = "BarsplitGradedRun";

std::string java_start(const std::string &player_class)
{
    return std::string("// Starts the player through the stub, which takes over the channel before its main runs.\n") +
           "public class " + java_start_class + " {\n" +
           "    public static void main(String[] args) throws Throwable {\n" +
           "        Barsplit.main(new String[] {\"" + player_class + "\"});\n" + "    }\n" + "}\n";
}

// Flags that let a JVM start fast and small: one collector thread, the quick compiler only, the
// shared class archive, no performance data file; the heap is half the memory limit. Its code
// cache, class space and C library arenas are kept small, as is its address space with them (the
// Java entry's headroom in languages()): none reserves more than a player can use.
const char jvm_small_reserves[] = " -XX:ReservedCodeCacheSize=16m -XX:CompressedClassSpaceSize=16m";

std::string jvm_command(const std::string &jvm, long long memory_bytes)
{
    long long heap_mib = std::max(16LL, memory_bytes / 2 / (1 << 20));
    return "/usr/bin/env -S MALLOC_ARENA_MAX=2 " + jvm + " -XX:+UseSerialGC -XX:TieredStopAtLevel=1 -Xshare:auto "
           "-XX:-UsePerfData" + jvm_small_reserves + " -Xmx" + std::to_string(heap_mib) + "m -jar";
}

bool java_identifier(const std::string &name)
{
    return !name.empty() && !std::isdigit((unsigned char)name[0]) &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '$'; });
}

// The real path of RUNTIME's program, GIVEN by its option or else its fallback; when IN_SANDBOX, the
// first one that lies in the sandbox's system folders. Fails, saying what to install or give, when
// there is none.
std::string find_runtime(const Runtime &runtime, const std::string &given, bool in_sandbox)
{
    std::string program = given.empty() ? runtime.fallback : given;
    std::string outside;
    for (const std::string &candidate : candidates(program)) {
        std::error_code error;
        fs::path real = fs::canonical(candidate, error);
        if (error || access(real.c_str(), X_OK) != 0 || !fs::is_regular_file(real, error))
            continue;
        if (!in_sandbox || in_sandbox_folders(real.string()))
            return real.string();
        if (outside.empty())
            outside = candidate;
    }
    if (!outside.empty())
        throw BuildError{program + " at " + outside + " lies outside the system folders that the sandbox holds "
                         "(/usr, /bin, /lib, /etc): install " + runtime.package + " from the system's packages, give "
                         "one there with " + runtime.option + ", or grade with --no-sandbox"};
    if (!given.empty())
        throw BuildError{runtime.option + " '" + given + "' is not a program that can be run: give the path of an "
                         "installed one, or leave " + runtime.option + " out to find " + runtime.fallback + " on PATH"};
    throw BuildError{"cannot find " + program + " on PATH: install " + runtime.package + ", or give its path with " +
                     runtime.option};
}

// The folder of a step's sources: copies of FILES (source path, name in the folder), which the step
// sees at /src in the sandbox, so that the caller's files cannot change or turn into links while it
// reads them; on the host, the folder itself.
std::string step_sources(const fs::path &folder, const std::vector<std::pair<fs::path, std::string>> &files,
                         bool sandboxed, CompileStep &step)
{
    std::error_code error;
    fs::create_directories(folder, error);
    for (const auto &[from, name] : files) {
        fs::copy_file(from, folder / name, fs::copy_options::overwrite_existing, error);
        if (error)
            throw BuildError{"cannot copy " + from.string() + " for the compile: " + error.message()};
    }
    if (!sandboxed)
        return folder.string();
    step.binds.push_back({"/src", folder.string()});
    return "/src";
}

// Where a step writes: its own folder /box in the sandbox, FOLDER on the host.
std::string step_output(const fs::path &folder, bool sandboxed)
{
    std::error_code error;
    fs::create_directories(folder, error);
    return sandboxed ? "/box" : folder.string();
}

// Checks a Python source's syntax into a file of its own, so that the step has a product; a syntax
// error is said in Python's own words, and ends it with exit status 1. One line, as the sandbox's
// settings are.
const char python_check[] = "import py_compile, sys; "
                            "sys.exit(py_compile.compile(sys.argv[1], cfile=sys.argv[2]) is None)";

// Checks the Python player SOURCE with INTERPRETER's compiler, through RUN, and writes PROGRAM: the
// player, the kit's stub and a start that takes over the channel first, run by INTERPRETER. SANDBOXED:
// the step runs in the sandbox and sees copies of its files at /src; HEADROOM_BYTES is the address
// space the interpreter reserves beyond its memory.
void build_python_player(const std::string &source, const std::string &interpreter, long long headroom_bytes,
                         const fs::path &kit, const fs::path &work, const std::string &program, bool sandboxed,
                         const CompileRunner &run)
{
    fs::path stub = kit / "share" / "barsplit" / "stub" / "python" / "barsplit.py";
    require_kit_file(stub);
    CompileStep step;
    std::string sources = step_sources(work / "python-sources", {{source, "player.py"}}, sandboxed, step);
    step.product = step_output(work / "python-check", sandboxed) + "/player.pyc";
    step.command = {interpreter, "-c", python_check, sources + "/player.py", step.product};
    step.headroom_bytes = headroom_bytes;
    run(step);
    write_program(program, interpreter,
                  {{"__main__.py", python_start}, {"barsplit.py", read_or_fail(stub)}, {"player.py", read_or_fail(source)}});
}

// Compiles the Java player SOURCE, whose class is named after the file, with the kit's stub, through
// RUN, and writes PROGRAM: a jar of the classes run by JVM under MEMORY_BYTES, started through the
// stub. SANDBOXED as for Python.
void build_java_player(const std::string &source, const std::string &javac, const std::string &jvm,
                       long long memory_bytes, long long headroom_bytes, const fs::path &kit, const fs::path &work,
                       const std::string &program, bool sandboxed, const CompileRunner &run)
{
    fs::path stub = kit / "share" / "barsplit" / "stub" / "java" / "Barsplit.java";
    require_kit_file(stub);
    std::string player_class = fs::path(source).stem().string();
    if (!java_identifier(player_class) || player_class == "Barsplit" || player_class == java_start_class)
        throw BuildError{usage_message("a Java player's class is named after its file, and '" + player_class +
                                       "' cannot name it: name the file after the player's public class, such as "
                                       "Player.java")};
    fs::path start = work / (std::string(java_start_class) + ".java");
    int fd = create_new_file(start.string(), 0644);
    std::string text = java_start(player_class);
    if (fd < 0 || !write_all(fd, text.data(), text.size()) || close(fd) != 0)
        throw BuildError{"cannot write " + start.string()};
    std::vector<std::pair<fs::path, std::string>> files = {
        {source, player_class + ".java"}, {stub, "Barsplit.java"}, {start, start.filename().string()}};
    CompileStep step;
    std::string sources = step_sources(work / "java-sources", files, sandboxed, step);
    std::string classes = step_output(work / "java-classes", sandboxed);
    step.product = classes + "/" + player_class + ".class";
    // javac is a JVM too: started small, as the players' JVM is, its heap bounded as a player's is
    // rather than by the machine's memory, so that it fits in the address space of a compile.
    const char javac_heap[] = "-J-Xmx256m";
    step.command = {javac, "-J-XX:+UseSerialGC", "-J-XX:TieredStopAtLevel=1", "-J-XX:-UsePerfData",
                    "-J-XX:ReservedCodeCacheSize=16m", "-J-XX:CompressedClassSpaceSize=16m", javac_heap,
                    "-encoding", "UTF-8", "-d", classes};
    step.headroom_bytes = headroom_bytes;
    for (const auto &file : files)
        step.command.push_back(sources + "/" + file.second);
    fs::path built = run(step);
    std::vector<ZipEntry> entries = {{"META-INF/MANIFEST.MF", std::string("Manifest-Version: 1.0\nMain-Class: ") +
                                                                  java_start_class + "\n"}};
    std::vector<fs::path> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(built))
        if (entry.is_regular_file() && entry.path().extension() == ".class")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const fs::path &file : found)
        entries.push_back({fs::relative(file, built).generic_string(), read_or_fail(file)});
    write_program(program, jvm_command(jvm, memory_bytes), entries);
}

std::string build_python(const PlayerBuild &build, const Language &language, const CompileRunner &run)
{
    std::string program = (build.work / "player").string();
    // The compile runs in the sandbox even for --practice, so the interpreter must lie in its folders.
    bool sandboxed = !build.box.empty();
    build_python_player(build.player, find_runtime(language.runtimes[0], build.python, sandboxed),
                        language.headroom_bytes, build.kit, build.work, program, sandboxed, run);
    return program;
}

std::string build_java(const PlayerBuild &build, const Language &language, const CompileRunner &run)
{
    std::string program = (build.work / "player").string();
    bool sandboxed = !build.box.empty();
    std::string jvm = find_runtime(language.runtimes[0], build.java, sandboxed);
    build_java_player(build.player, find_runtime(language.runtimes[1], build.javac, sandboxed), jvm,
                      build.memory_bytes, language.headroom_bytes, build.kit, build.work, program, sandboxed, run);
    return program;
}

// LANGUAGE's build steps of BUILD's player, through RUN: the path of its program.
std::string build_steps(const PlayerBuild &build, const Language &language, const CompileRunner &run)
{
    switch (language.build) {
    case BuildSteps::with_the_kit:
        return build_with_the_kit(build, language, run);
    case BuildSteps::python:
        return build_python(build, language, run);
    case BuildSteps::java:
        return build_java(build, language, run);
    }
    return "";
}

}  // namespace

Built build_player(const PlayerBuild &build)
{
    std::string problem = player_problem(build);
    if (!problem.empty())
        return {"", usage_message(problem)};
    std::error_code error;
    fs::create_directories(build.work, error);
    const Language &language = *known_language(build.player);
    try {
        return {build_steps(build, language, compile_runner(build)), ""};
    } catch (const BuildError &failed) {
        return {"", failed.message};
    }
}
