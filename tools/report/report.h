// What barsplit-grade reports of a set of runs: the table on standard output, the JSON file, and
// the exit status that sums them up.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/common.h"
#include "grade/jobs.h"
#include "run/run.h"

// Which games --show prints move by move.
enum class Show { none, not_ok, all };

struct Report {
    const std::string &player;
    Mode mode;
    bool sandbox;
    Show show;
    const std::vector<Test> &tests;
    const std::vector<RunResult> &results;  // one for each test, in the same order
    int stop_signal;                        // the signal that stopped the tool, or 0
    double time_limit;                      // the CPU seconds each run had; 0 where unknown
    MachineLoad load = {};                  // how busy the machine was while the runs went on
};

// The table's cells: the header row, then one row per test (name, start, verdict, CPU time, peak
// memory, how it ended, what happened).
std::vector<std::vector<std::string>> table_rows(const Report &report);

// The first line of the report, which names the mode and how the sandbox counted the runs' CPU and
// memory, and the line under it when there is no sandbox.
std::string mode_line(const Report &report);
extern const char no_sandbox_warning[];

// How many of RESULTS are OK.
size_t passed_count(const std::vector<RunResult> &results);
// Whether a run used more than half its time limit: a test that a contest system's slower or busier
// machine may fail for time.
bool near_limit(const RunResult &result, double time_limit);

// The busy machine's line where it was busy, the mode line, the table (one row per test, saying what happened in each that is not OK), the
// summary line, a line naming the runs near the time limit, and the games that --show asks for, on TO.
void print_report(const Report &report, FILE *to);

// The results as JSON at PATH, or on standard output for "-", in the shape of many players' with the
// one player (report/json_fields.h); WALL_SECONDS, the whole tool's. False when it cannot be written.
bool write_json(const std::string &path, const Report &report, double wall_seconds);

// 0 when every test is OK, 1 when any is not, 2 when the kit failed a run.
int exit_status(const std::vector<RunResult> &results);

// One player of many graded together: its source, whether it compiled, and its results, one for
// each test (none when it did not compile); PROBLEM, what kept it from being graded as given (no
// such file, no player's language), for which it was not compiled.
struct Submission {
    std::string player;
    bool compiled = false;
    std::vector<RunResult> results;
    std::string problem;
};

// The mode line of many players' runs.
std::string mode_line(Mode mode, const std::vector<Submission> &submissions);

// "PLAYER was not graded: PROBLEM", of a submission that has a problem.
std::string not_graded_text(const Submission &submission);

// The games of REPORT that its show asks for, move by move, each after an empty line, on TO.
void print_games(const Report &report, FILE *to);

// The summary table's cells: the header row, then one row per player (verdict counts, CPU time).
std::vector<std::vector<std::string>> summary_rows(const std::vector<Submission> &submissions);

// The report of many players on TESTS tests: the busy machine's line where it was busy, the mode line, the summary table, a line for each
// player that was not graded and a line of totals.
void print_summary(const std::vector<Submission> &submissions, size_t tests, Mode mode, bool sandbox,
                   double wall_seconds, int stop_signal, const MachineLoad &load, FILE *to);

// Every player's results as JSON at PATH, or on standard output for "-" (report/json_fields.h);
// TIME_LIMIT, the CPU seconds each run had, for its near_limit; STOP_SIGNAL, the signal that stopped
// the tool, or 0. False when it cannot be written.
bool write_summary_json(const std::string &path, const std::vector<Submission> &submissions,
                        const std::vector<Test> &tests, Mode mode, double time_limit, double wall_seconds,
                        const MachineLoad &load, int stop_signal);

// 0 when every player compiled and passed every test, 2 when the kit failed a run, else 1.
int summary_exit_status(const std::vector<Submission> &submissions);
