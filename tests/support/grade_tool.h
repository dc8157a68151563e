// What the tests of barsplit-grade share: the installed tool, run on a command line, and the example
// player that wins every start it can.
#pragma once

#include <string>
#include <vector>

#include "kit.h"
#include "process.h"

inline const std::string grade = kit_program("barsplit-grade");
inline const std::string optimal = example("optimal_player.cpp");

// TOOL, the barsplit-grade of a kit, run on ARGUMENTS.
inline ProcessResult run_grade(const std::string &tool, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "", 300);
}

// The installed barsplit-grade run on ARGUMENTS.
inline ProcessResult run_grade(const std::vector<std::string> &arguments)
{
    return run_grade(grade, arguments);
}
