// What the tests know of the kit under test: where it is installed, where its test players were
// built, and the tokens it was built with. The build passes these in as definitions.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

inline const std::string kit_dir = TEST_KIT_DIR;
inline const std::string players_dir = TEST_PLAYERS_DIR;
inline const std::string judge_token = std::to_string(BARSPLIT_JUDGE_TOKEN);
inline const std::string verdict_token = std::to_string(BARSPLIT_VERDICT_TOKEN);

// The kit built with a verdict token of its own, distinct from the judge token.
inline const std::string distinct_kit_dir = TEST_DISTINCT_KIT_DIR;
inline const std::string distinct_players_dir = TEST_DISTINCT_PLAYERS_DIR;
inline const std::string distinct_verdict_token = TEST_DISTINCT_VERDICT_TOKEN;

// A program of the kit installed in KIT, by its name in bin/.
inline std::string kit_program(const std::string &name, const std::string &kit = kit_dir)
{
    return kit + "/bin/" + name;
}

// Files of the source tree: the examples, the players of tests/graded and tests/hostile (C files,
// named without .c), and the player that prints a verdict line of its own.
inline const std::string source_dir = TEST_SOURCE_DIR;

inline std::string example(const std::string &file)
{
    return source_dir + "/examples/" + file;
}

inline std::string graded_player(const std::string &name)
{
    return source_dir + "/tests/graded/" + name + ".c";
}

// SOURCE as one file of the same name in FOLDER (empty: a folder of the test process's own): each
// line `#include "NAME"` of a file beside it replaced by that file's text. The grading tool compiles
// a player's source alone, with no folder of the caller's in reach.
std::string single_file(const std::string &source, const std::string &folder = "");

inline std::string hostile_player(const std::string &name)
{
    return single_file(source_dir + "/tests/hostile/" + name + ".c");
}

inline const std::string verdict_forger = source_dir + "/tests/players/forges_verdict.c";

// The test players of tests/players: the scripted player linked with the judge library, with the
// stub and with the practice library, each with C linkage, with C++ linkage, and from C++ through
// the C linkage object, in that order in each list.
inline const std::vector<std::string> judge_builds = {"scripted_c", "scripted_cpp", "scripted_cpp_c_linkage"};
inline const std::vector<std::string> stub_builds = {"scripted_stub_c", "scripted_stub_cpp",
                                                     "scripted_stub_cpp_c_linkage"};
inline const std::vector<std::string> practice_builds = {"scripted_practice_c", "scripted_practice_cpp",
                                                         "scripted_practice_cpp_c_linkage"};

// The scripted player in Python and in Java with the installed stubs, each started by a launcher in
// the players' folder, which is missing where its language is not installed.
inline const std::vector<std::string> language_stub_builds = {"scripted_stub_py", "scripted_stub_java"};


// Why BUILD, a language player, was not built; empty for one that was and for every other build.
inline std::string missing_language(const std::string &build)
{
    if (access((players_dir + "/" + build).c_str(), X_OK) == 0)
        return "";
    if (build == language_stub_builds[0])
        return "python3 is not installed: the Python player was not built";
    if (build == language_stub_builds[1])
        return "java and javac (a JDK) are not installed: the Java player was not built";
    return "";
}

// The checker's reasons, and its whole output for each verdict.
inline const std::string illegal_reason = "Illegal move";
inline const std::string lost_reason = "Program has lost the game";
inline const std::string violated_reason = "Program violated the rules";
inline const std::string checker_ok = "OK\n";
inline const std::string checker_illegal = "WRONG\n" + illegal_reason + "\n";
inline const std::string checker_lost = "WRONG\n" + lost_reason + "\n";
inline const std::string checker_violated = "WRONG\n" + violated_reason + "\n";

// The verdict file that a run's kept folder holds, of a won run and of a lost one.
inline const std::string kept_verdict_ok = "outcome:ok\nverdict:OK\n";
inline const std::string kept_verdict_lost = "outcome:wrong\nverdict:WRONG\nreason:" + lost_reason + "\n";

// The verdict line the judge library ends a run with.
inline std::string verdict_line(const std::string &code, const std::string &token = verdict_token)
{
    return "\nQEL:42:" + token + " " + code + "\n";
}

// Call log lines, as the libraries write them.
inline std::string log_x(long long value)
{
    return "dimension_x() = " + std::to_string(value) + "\n";
}

inline std::string log_y(long long value)
{
    return "dimension_y() = " + std::to_string(value) + "\n";
}

inline std::string log_cut(const std::string &direction, long long position)
{
    return "cut(" + direction + ", " + std::to_string(position) + ")\n";
}

inline std::string repeated(const std::string &text, int times)
{
    std::string all;
    all.reserve(text.size() * times);
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}
