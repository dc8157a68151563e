// The options of barsplit-grade: one table of them (options.cpp) makes the parser, the help text
// and the documentation's table of options alike, so that no option, default or bound is written
// twice.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "grade/compile.h"
#include "report/report.h"
#include "run/run.h"

// The numeric settings, in the order in which they lead the table of options.
enum Setting {
    time_limit,
    wall_limit,
    memory_limit,
    output_limit,
    processes,
    compile_time_limit,
    compile_wall_limit,
    compile_memory_limit,
    compile_output_limit,
    jobs,
    setting_count
};

struct Options;

// Reads an option's VALUE (nullptr for none) into OPTIONS; a usage error for a value it does not take.
using ReadOption = void (*)(Options &options, const char *value);

// One option of the tool: its name, its value, its help and how the parser reads it.
struct OptionRow {
    const char *name;   // without its dashes
    char letter;        // its one-letter form, or 0
    const char *value;  // what its value is, for the help; nullptr for none shown
    int argument;       // getopt's no_argument, required_argument or optional_argument
    const char *help;   // its help, its lines split by '\n'
    ReadOption read;    // nullptr for a number setting, which is read into Options::numbers
    // A number setting's default and bounds.
    double fallback;            // the default; 0 for one that depends on the machine or on another setting
    const char *fallback_text;  // how the help names a default of 0
    double low;
    double high;
    bool whole;
};

// The rows of the number settings, which lead the table of options, indexed by Setting.
extern const OptionRow *const number_settings;

struct Options {
    double numbers[setting_count];
    std::string json;
    std::string html;
    std::string replay;
    std::string keep;
    std::string cflags;  // empty: the defaults for the player's language
    bool cflags_given = false;
    std::string python, java, javac;  // empty: found on PATH
    std::vector<std::string> cgroups;  // --cgroup's folders; empty: the sandbox's own cgroup
    Show show = Show::none;
    bool c_linkage = false;
    bool force = false;
    bool practice = false;
    bool sandbox = true;
    Mode mode = Mode::separate;
    Channel channel = Channel::shared;
    bool channel_given = false;
    std::string player;
    std::vector<std::string> players;  // two or more, or a folder's: graded together
    std::string player_folder;         // the folder that PLAYER named, whose players are graded
    std::vector<std::string> tests;

    Options()
    {
        for (int i = 0; i < setting_count; i++)
            numbers[i] = number_settings[i].fallback;
        if (numbers[jobs] == 0)
            numbers[jobs] = std::min<double>(max_jobs, std::max(1u, std::thread::hardware_concurrency()));
    }

    Limits limits() const
    {
        const long long mib = 1 << 20;
        double wall = numbers[wall_limit] == 0 ? default_wall_limit(numbers[time_limit]) : numbers[wall_limit];
        return {numbers[time_limit], wall, (long long)(numbers[memory_limit] * mib),
                (long long)(numbers[output_limit] * mib), int(numbers[processes]), 0, cgroups};
    }

    CompileLimits compile_limits() const
    {
        const long long mib = 1 << 20;
        return {numbers[compile_time_limit], numbers[compile_wall_limit],
                (long long)(numbers[compile_memory_limit] * mib), (long long)(numbers[compile_output_limit] * mib),
                cgroups};
    }
};

// What the build of the player of OPTIONS is given, in WORK, with the kit in KIT.
PlayerBuild player_build(const Options &options, const std::filesystem::path &kit, const std::filesystem::path &work);

// The limits of each run of the player of OPTIONS, with what its language's runtime needs beside them.
Limits run_limits(const Options &options);

// The text of --help.
std::string usage_text();

// The table of options as a Markdown table, for the documentation's page of options
// (docs/options.md), in the help's order and words.
std::string option_table_markdown();

// The options and operands of the tool's command line, checked against each other; --help and
// --version print their text and end the tool, and a usage error ends it with its message.
Options parse_options(int argc, char **argv);
