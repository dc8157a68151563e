// The table of languages and what it says; see languages.h.
#include "grade/languages.h"

#include <algorithm>

#include "common/common.h"

namespace fs = std::filesystem;

namespace {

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

// A JDK holds both the JVM and javac.
const char jdk_package[] = "a JDK (Debian: default-jdk-headless)";

// WORDS as a list in a sentence: "a, b or c", CONJUNCTION before the last.
std::string listed(const std::vector<std::string> &words, const std::string &conjunction)
{
    std::string list;
    for (size_t i = 0; i < words.size(); i++)
        list += (i == 0 ? "" : i + 1 == words.size() ? " " + conjunction + " " : ", ") + words[i];
    return list;
}

// The names of the languages that link with the kit (LINKED), or of the others, as a list.
std::string names_of(bool linked, const std::string &conjunction)
{
    std::vector<std::string> names;
    for (const Language &language : languages())
        if (language.links_with_kit == linked)
            names.push_back(language.name);
    return listed(names, conjunction);
}

// Every player's extension, as a list: ".c, .cpp, ... or .java".
std::string all_extensions()
{
    std::vector<std::string> extensions;
    for (const Language &language : languages())
        extensions.insert(extensions.end(), language.extensions.begin(), language.extensions.end());
    return listed(extensions, "or");
}

}  // namespace

const std::vector<Language> &languages()
{
    // The JVM looks up its user's name as it starts, and the C library first asks nscd over a local
    // socket, then reads /etc/passwd when the sandbox refuses it. Python's start refuses nothing.
    static const std::vector<Language> all = {
        {"C", {".c"}, true, "CC", BARSPLIT_C_COMPILER, BARSPLIT_C_FLAGS, "-O2 -std=gnu17", "_c.o", "", {}, 0, 0, {},
         BuildSteps::with_the_kit},
        {"C++", {".cpp", ".cc", ".cxx", ".C"}, true, "CXX", BARSPLIT_CXX_COMPILER, BARSPLIT_CXX_FLAGS,
         "-O2 -std=gnu++17", "_cpp.o", "-DBARSPLIT_C_LINKAGE", {}, 0, 0, {}, BuildSteps::with_the_kit},
        {"Python", {".py"}, false, "", "", "", "", "", "", {{"--python", "python3", "python3 (Debian: python3)"}}, 0,
         python_headroom_bytes, {}, BuildSteps::python},
        {"Java", {".java"}, false, "", "", "", "", "", "", {{"--java", "java", jdk_package}, {"--javac", "javac", jdk_package}},
         jvm_threads, jvm_headroom_bytes, {"socket"}, BuildSteps::java},
    };
    return all;
}

const Language *known_language(const std::string &player)
{
    std::string extension = fs::path(player).extension().string();
    for (const Language &language : languages())
        if (std::find(language.extensions.begin(), language.extensions.end(), extension) != language.extensions.end())
            return &language;
    return nullptr;
}

const Language &player_language(const std::string &player)
{
    const Language *language = known_language(player);
    if (language == nullptr)
        usage_error(unknown_language_text(player));
    return *language;
}

std::string unknown_language_text(const std::string &player)
{
    return "PLAYER must be a " + all_extensions() + " source file, not '" + player +
           "': name a player's source by its language's extension";
}

std::vector<std::string> players_in_folder(const std::string &folder)
{
    std::vector<std::string> players;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().filename().string().front() != '.' &&
            known_language(entry.path().string()) != nullptr)
            players.push_back(entry.path().string());
    std::sort(players.begin(), players.end());
    if (players.empty())
        usage_error("PLAYER '" + folder + "' is a folder that holds no player's source (" + all_extensions() + ")");
    return players;
}

std::string player_problem(const PlayerBuild &build)
{
    if (!fs::is_regular_file(build.player))
        return "cannot read PLAYER '" + build.player + "': no such file";
    const Language *language = known_language(build.player);
    if (language == nullptr)
        return unknown_language_text(build.player);
    if (language->links_with_kit)
        return "";
    if (build.cflags_given || build.c_linkage)
        return "--cflags and --c-linkage are for " + names_of(true, "and") + " players, not for '" + build.player + "'";
    if (build.in_process)
        return "--in-process links the judge library into a " + names_of(true, "or") + " player; a " +
               names_of(false, "or") + " player runs in separate mode only, beside the manager: '" + build.player + "'";
    return "";
}

Limits language_limits(const Language &language, Limits limits)
{
    limits.processes += language.extra_processes;
    limits.headroom_bytes = language.headroom_bytes;
    return limits;
}

std::string player_help()
{
    const std::vector<Language> &all = languages();
    const Language &c = all[0], &cxx = all[1], &python = all[2], &java = all[3];
    const std::string line = "\n         ";
    return std::string("PLAYER   a ") + listed(c.extensions, "or") + " file (compiled as " + c.name +
           ", linked with barsplit_stub" + c.objects + ") or a " + listed(cxx.extensions, "or") + line +
           "file (compiled as " + cxx.name + ", linked with barsplit_stub" + cxx.objects + "). $" +
           c.compiler_variable + " and $" + cxx.compiler_variable + " choose the" + line +
           "compilers; the flags are --cflags, by default \"" + c.default_flags + "\" for " + c.name + " and" + line +
           "\"" + cxx.default_flags + "\" for " + cxx.name + ", then those the kit needs: its own, -I, -lm. Or a " +
           listed(python.extensions, "or") + line + "file (Python 3, checked with py_compile, run with the kit's " +
           python.name + " stub) or a " + listed(java.extensions, "or") + line + "file (compiled with " +
           java.runtimes[1].fallback + " and the kit's " + java.name + " stub; its class is named after the" + line +
           "file), which run in separate mode only.\n";
}
