// The languages of players, in one table: how barsplit-grade knows a player's source, how it builds
// it into one program (build.h), and what its runs need beyond the player's own limits.
#pragma once

#include <string>
#include <vector>

#include "grade/compile.h"
#include "run/run.h"

// Where a run's interpreter or JVM comes from: the program an option names (empty: the default
// name), looked up on PATH when it has no '/'. A run in the sandbox sees only the system's folders,
// so a sandboxed one must lie in them.
struct Runtime {
    std::string option;    // "--python", "--java", "--javac"
    std::string fallback;  // the name looked up when none is given: "python3", "java", "javac"
    std::string package;   // what installs it on Debian, for the message when it is missing
};

// How a language's players are built (build.cpp): compiled and linked with the kit's object, or
// made into one program with the kit's stub, checked by Python or compiled by javac.
enum class BuildSteps { with_the_kit, python, java };

struct Language {
    const char *name;                     // "C", "C++", "Python", "Java"
    std::vector<std::string> extensions;  // of its sources, with the dot
    bool links_with_kit;                  // compiled and linked with the kit's objects
    // Of a language that links with the kit: the variable that names its compiler, the compiler the
    // kit was built with, the flags the kit needs, those of a compile without --cflags, how the
    // names of the kit's objects for it end, and the flag of a compile with --c-linkage (empty where
    // it links with C's objects anyway).
    const char *compiler_variable;
    const char *kit_compiler;
    const char *kit_flags;
    const char *default_flags;
    const char *objects;
    const char *c_linkage_flag;
    // The programs that build and run its players (of Java: the JVM, then javac), and the processes
    // and address space beyond the player's own that they take in every run.
    std::vector<Runtime> runtimes;
    int extra_processes;
    long long headroom_bytes;
    // The system calls that its runtime makes as it starts, in every run, and starts without when the
    // sandbox refuses them: a run whose first refused call is one of them is never blamed for it.
    std::vector<std::string> start_up_calls;
    BuildSteps build;
};

// Every language of players, C first.
const std::vector<Language> &languages();

// The language of the source PLAYER, by its extension, or null when it is none of a player's.
const Language *known_language(const std::string &player);

// As known_language, for a player the options have already checked: a usage error when it is none.
const Language &player_language(const std::string &player);

// The message for a PLAYER that is no player's source.
std::string unknown_language_text(const std::string &player);

// The players in FOLDER: its files whose extensions are a player's language, sorted by name; a
// usage error when there is none.
std::vector<std::string> players_in_folder(const std::string &folder);

// What keeps BUILD's player from being graded as given, or empty: no such file, no player's
// language, or, for a Python or Java player, the options of C and C++ builds or a mode that needs
// the judge library linked in.
std::string player_problem(const PlayerBuild &build);

// The limits of each run of a player in LANGUAGE: LIMITS with the processes and the address space
// of its runtime.
Limits language_limits(const Language &language, Limits limits);

// The help of PLAYER in the tool's --help: each language's extensions and settings from the table.
std::string player_help();
