// The report of barsplit-grade; see report.h.
#include "report/report.h"

#include "report/explain.h"
#include "run/process.h"
#include "run/verdict_file.h"
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// The terminal width that every table keeps to, gaps of two blanks between columns included.
const size_t table_width = 100;
// The least width of a column that wraps, once every one is at its own least.
const size_t narrowest = 4;

// A column of a table: a figure keeps its width; a text or a name wraps under itself, a name
// between its parts, so that every test and player is still named in full.
struct Column {
    bool wraps;
    bool right;    // figures stand right, under their titles; words in their place stand left
    size_t least;  // how narrow it gets before every column narrows to the narrowest
};

// The one-player table's columns: test, start, verdict, cpu, memory, ended, what happened.
const std::vector<Column> test_columns = {{true, false, 16}, {true, false, 14}, {true, false, 10}, {false, true, 0},
                                          {false, true, 0},  {true, false, 7},   {true, false, 20}};

size_t total_width(const std::vector<size_t> &widths)
{
    size_t total = 2 * (widths.size() - 1);
    for (size_t width : widths)
        total += width;
    return total;
}

// Narrows the widest of the columns that may give (in GIVES, each above its LEAST) by one
// character at a time until the table fits the width or none can give more.
void narrow(std::vector<size_t> &widths, const std::vector<size_t> &least, const std::vector<bool> &gives)
{
    while (total_width(widths) > table_width) {
        size_t widest = widths.size();
        for (size_t c = 0; c < widths.size(); c++)
            if (gives[c] && widths[c] > least[c] && (widest == widths.size() || widths[c] > widths[widest]))
                widest = c;
        if (widest == widths.size())
            return;
        widths[widest]--;
    }
}

// The widths of the columns of ROWS: each as wide as its longest cell; then, while the table is
// wider than the terminal, the widest of those that wrap narrows, down to its least; last, every
// one that wraps, down to the narrowest.
std::vector<size_t> column_widths(const std::vector<std::vector<std::string>> &rows, const std::vector<Column> &columns)
{
    std::vector<size_t> widths(columns.size(), 0), least(columns.size()), floor(columns.size(), narrowest);
    for (const auto &row : rows)
        for (size_t c = 0; c < row.size(); c++)
            widths[c] = std::max(widths[c], display_width(row[c]));
    std::vector<bool> wraps(columns.size());
    for (size_t c = 0; c < columns.size(); c++) {
        least[c] = std::min(widths[c], columns[c].least);
        wraps[c] = columns[c].wraps;
    }
    narrow(widths, least, wraps);
    narrow(widths, floor, wraps);
    return widths;
}

// The lines of CELL in a column WIDTH wide. The first column's name, wrapped, goes on indented
// by two blanks, so that a row's first line is the only one that starts with a word.
std::vector<std::string> cell_lines(const std::string &cell, const Column &column, size_t width, bool first)
{
    if (!column.wraps || display_width(cell) <= width)
        return {cell};
    if (!first)
        return wrapped(cell, width);
    std::vector<std::string> lines = wrapped(cell, width - 2);
    for (size_t l = 1; l < lines.size(); l++)
        lines[l] = "  " + lines[l];
    return lines;
}

// Prints ROWS, the first the titles, in columns of at most table_width characters in all; every
// cell may carry a player's bytes (a test's name, a player's file name, the call log it wrote
// in-process), so each is shown escaped, as no other text shows.
void print_columns(std::vector<std::vector<std::string>> rows, const std::vector<Column> &columns, FILE *to)
{
    for (auto &row : rows)
        for (std::string &cell : row)
            cell = shown_distinctly(cell);
    std::vector<size_t> widths = column_widths(rows, columns);
    for (size_t r = 0; r < rows.size(); r++) {
        std::vector<std::vector<std::string>> pieces;
        size_t lines = 1;
        for (size_t c = 0; c < columns.size(); c++) {
            pieces.push_back(cell_lines(rows[r][c], columns[c], widths[c], c == 0));
            lines = std::max(lines, pieces.back().size());
        }
        for (size_t l = 0; l < lines; l++) {
            std::string line;
            for (size_t c = 0; c < columns.size(); c++) {
                std::string piece = l < pieces[c].size() ? pieces[c][l] : "";
                bool right = columns[c].right && (r == 0 || piece.empty() || !isalpha((unsigned char)piece[0]));
                std::string pad(widths[c] > display_width(piece) ? widths[c] - display_width(piece) : 0, ' ');
                line += (right ? pad + piece : piece + pad) + "  ";
            }
            // A line whose last columns are empty ends at its last word.
            line.erase(line.find_last_not_of(' ') + 1);
            fprintf(to, "%s\n", line.c_str());
        }
    }
}

void print_table(const Report &report, FILE *to)
{
    print_columns(table_rows(report), test_columns, to);
}

std::string mode_name(Mode mode)
{
    return mode == Mode::separate ? "separate" : "in-process";
}

size_t counted(const std::vector<RunResult> &results, Outcome outcome)
{
    return size_t(std::count_if(results.begin(), results.end(), [&](const RunResult &r) { return r.outcome == outcome; }));
}

// The note under the table on the tests that no player can win, which fail every player: a grader
// keeps them out of a contest, as barsplit-export does.
void print_unwinnable_note(const Report &report, FILE *to)
{
    std::string lines = unwinnable_tests(report.tests);
    if (!lines.empty())
        fprintf(to, "Note: no player can win these tests, which barsplit-export leaves out:\n%s", lines.c_str());
}

// "1 run", "2 runs".
std::string counted_text(size_t count, const std::string &thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// "Near the time limit (more than half of 1 s): 07-x (0.61 s), 09-y (0.70 s)", or nothing when no
// run was.
void print_near_limit(const Report &report, FILE *to)
{
    std::string named;
    for (size_t i = 0; i < report.tests.size(); i++)
        if (near_limit(report.results[i], report.time_limit))
            named += (named.empty() ? "" : ", ") + shown_distinctly(report.tests[i].name) +
                     format(" (%.2f s)", report.results[i].cpu_seconds);
    if (!named.empty())
        fprintf(to, "Near the time limit (more than half of %s s): %s\n", plain(report.time_limit).c_str(),
                named.c_str());
}

}  // namespace

std::vector<std::vector<std::string>> table_rows(const Report &report)
{
    const std::vector<Test> &tests = report.tests;
    const std::vector<RunResult> &results = report.results;
    std::vector<std::vector<std::string>> rows = {
        {"test", "start", "verdict", "cpu", "memory", "ended", "what happened"}};
    for (size_t i = 0; i < tests.size(); i++) {
        const RunResult &result = results[i];
        rows.push_back({tests[i].name, rectangle_text(tests[i].x, tests[i].y), verdict_text(result),
                        result.measured ? format("%.2f s", result.cpu_seconds) : "-",
                        result.measured ? format("%.1f MiB", result.peak_memory_kib / 1024.0) : "-",
                        ending_text(result), what_happened(tests[i], result, report.mode)});
    }
    return rows;
}

namespace {

// How the sandbox counted the CPU and memory (short, so that the first line fits 100 columns where
// a cgroup held the limits; the README says what each way misses) of the runs it measured, and
// without a cgroup how it held them and what it missed; empty when it measured none. The runs of
// one machine share a way, unless a cgroup could not be made for some.
std::string measured_text(const std::vector<RunResult> &results)
{
    std::string way;
    for (const RunResult &result : results) {
        if (result.measured_by.empty())
            continue;
        if (!way.empty() && way != result.measured_by)
            return " CPU and memory by cgroup or by sampling.";
        way = result.measured_by;
    }
    if (way == "cgroup-v2" || way == "cgroup-v1")
        return " CPU and memory by cgroup " + way.substr(7) + ".";
    if (way == "sampler")
        // Short enough that the line stays in the table's 100 columns; docs/sandbox.md says what it misses.
        return " CPU and memory sampled, without a cgroup.";
    return "";
}

}  // namespace

namespace {

// The first line of a report on the runs RESULTS in MODE.
std::string mode_line(Mode mode, const std::vector<RunResult> &results)
{
    return (mode == Mode::separate
                ? "Separate mode: the judge ran in a process of its own."
                : "In-process mode: the judge library ran inside the player, which can forge its verdict.") +
           measured_text(results);
}

}  // namespace

std::string mode_line(const Report &report)
{
    return mode_line(report.mode, report.results);
}

const char no_sandbox_warning[] =
    "Warning: no sandbox: the players ran in this folder, as this user, with this environment.";

size_t passed_count(const std::vector<RunResult> &results)
{
    return counted(results, Outcome::ok);
}

// The figures of a run in the JSON: null where the run has none (not run, stopped, or not reported).
std::string measures_json(const RunResult &r)
{
    auto figure = [&](const std::string &value) { return r.measured ? value : std::string("null"); };
    return "\"cpu_seconds\": " + figure(format("%.3f", r.cpu_seconds)) +
           ", \"wall_seconds\": " + figure(format("%.3f", r.wall_seconds)) +
           ", \"charged_wall_seconds\": " + figure(format("%.3f", r.charged_wall_seconds)) +
           ", \"manager_cpu_seconds\": " + figure(format("%.3f", r.manager_cpu_seconds)) +
           ", \"peak_memory_kib\": " + figure(std::to_string(r.peak_memory_kib)) +
           ", \"exit_status\": " + figure(r.signal == 0 ? std::to_string(r.exit_status) : "null") +
           ", \"signal\": " + figure(r.signal == 0 ? "null" : json_string(signal_name(r.signal))) +
           ", \"measured\": " + (r.measured_by.empty() ? "null" : json_string(r.measured_by));
}

namespace {

// The line that opens a report when the machine was busy.
void print_busy_machine(const MachineLoad &load, FILE *to)
{
    std::string line = busy_machine_line(load);
    if (!line.empty())
        fprintf(to, "%s\n", line.c_str());
}

// The machine's load in the JSON: the ready tasks on average, its cores, and whether it was busy.
std::string load_json(const MachineLoad &load)
{
    return "{\"ready_tasks\": " + format("%.1f", load.ready) + ", \"cores\": " + std::to_string(load.cores) +
           ", \"busy\": " + (load.busy() ? "true" : "false") + "}";
}

// A run that was run again alone: why, and its first run's outcome and figures; null for any other.
std::string run_again_json(const Test &test, const RunResult &r, Mode mode)
{
    if (r.first_run.empty())
        return "null";
    const RunResult &first = r.first_run.front();
    return "{\"why\": " + json_string(r.run_again_why) + ", \"first_run\": {\"outcome\": " +
           json_string(outcome_name(first.outcome)) + ", \"verdict\": " + json_string(first.verdict) +
           ", \"what_happened\": " + json_string(what_happened(test, first, mode)) + ", " + measures_json(first) +
           ", \"cuts\": " + (cuts_taken(first) >= 0 ? std::to_string(cuts_taken(first)) : "null") + "}}";
}

}  // namespace

bool near_limit(const RunResult &result, double time_limit)
{
    return time_limit > 0 && result.measured && result.cpu_seconds > time_limit / 2;
}

// One test's result as a JSON object, on one line.
std::string test_json(const Test &test, const RunResult &r, Mode mode, double time_limit)
{
    return "{" + json_name("name", test.name) + ", \"x\": " + std::to_string(test.x) +
           ", \"y\": " + std::to_string(test.y) + ", \"ok\": " + (r.ok() ? "true" : "false") +
           ", \"verdict\": " + json_string(r.verdict) + ", \"reason\": " + json_string(r.reason) +
           ", \"outcome\": " + json_string(outcome_name(r.outcome)) + ", \"run_error\": " + json_string(run_error_text(r)) +
           ", \"kit_error\": " + json_string(r.outcome == Outcome::kit_error ? r.kit_error : "") +
           ", \"what_happened\": " + json_string(what_happened(test, r, mode)) + ", " + measures_json(r) +
           ", \"near_limit\": " + (near_limit(r, time_limit) ? "true" : "false") +
           ", \"cuts\": " + (cuts_taken(r) >= 0 ? std::to_string(cuts_taken(r)) : "null") +
           ", \"run_again\": " + run_again_json(test, r, mode) + "}";
}

void print_report(const Report &report, FILE *to)
{
    print_busy_machine(report.load, to);
    fprintf(to, "%s\n", mode_line(report).c_str());
    if (!report.sandbox)
        fprintf(to, "%s\n", no_sandbox_warning);
    print_table(report, to);
    fprintf(to, "%zu of %zu tests OK\n", passed_count(report.results), report.tests.size());
    if (report.stop_signal != 0)
        fprintf(to, "Stopped by %s: %s stopped by the grader, %s not run.\n", signal_name(report.stop_signal).c_str(),
                counted_text(counted(report.results, Outcome::stopped), "run").c_str(),
                counted_text(counted(report.results, Outcome::not_run), "test").c_str());
    print_near_limit(report, to);
    print_unwinnable_note(report, to);
    print_games(report, to);
    fflush(to);
}

void print_games(const Report &report, FILE *to)
{
    for (size_t i = 0; i < report.tests.size(); i++)
        if (report.show == Show::all || (report.show == Show::not_ok && !report.results[i].ok()))
            fprintf(to, "\n%s", shown(game_text(report.tests[i], report.results[i], report.mode), true).c_str());
}

bool write_json(const std::string &path, const Report &report)
{
    const std::vector<Test> &tests = report.tests;
    std::ofstream file;
    if (path != "-")
        file.open(path);
    std::ostream &out = path == "-" ? std::cout : file;
    out << "{\n  " << json_name("player", report.player) << ",\n  \"mode\": " << json_string(mode_name(report.mode))
        << ",\n  \"machine\": " << load_json(report.load) << ",\n  \"tests\": [\n";
    for (size_t i = 0; i < tests.size(); i++) {
        out << "    " << test_json(tests[i], report.results[i], report.mode, report.time_limit)
            << (i + 1 < tests.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"passed\": " << passed_count(report.results) << ",\n  \"total\": " << tests.size()
        << ",\n  \"stopped_by\": " << (report.stop_signal == 0 ? "null" : json_string(signal_name(report.stop_signal)))
        << "\n}\n";
    return bool(out.flush());
}

int exit_status(const std::vector<RunResult> &results)
{
    bool kit_failed = std::any_of(results.begin(), results.end(), [](const RunResult &r) { return r.outcome == Outcome::kit_error; });
    return kit_failed ? 2 : passed_count(results) == results.size() ? 0 : 1;
}

namespace {

// The summary table's columns of counts: each outcome in one, the limits of time together, and the
// runs without a verdict of the player's own (not run, stopped, kit errors) as "other".
const struct {
    const char *title;
    std::vector<Outcome> outcomes;
} count_columns[] = {{"OK", {Outcome::ok}},
                     {"WRONG", {Outcome::wrong}},
                     {"time", {Outcome::time, Outcome::wall_time}},
                     {"memory", {Outcome::memory}},
                     {"output", {Outcome::output}},
                     {"crashed", {Outcome::crashed}},
                     {"other", {Outcome::not_run, Outcome::stopped, Outcome::kit_error}}};

double cpu_total(const std::vector<RunResult> &results)
{
    double total = 0;
    for (const RunResult &r : results)
        total += r.measured ? r.cpu_seconds : 0;
    return total;
}

}  // namespace

std::vector<std::vector<std::string>> summary_rows(const std::vector<Submission> &submissions)
{
    std::vector<std::string> header = {"player"};
    for (const auto &column : count_columns)
        header.push_back(column.title);
    header.push_back("cpu");
    std::vector<std::vector<std::string>> rows = {header};
    for (const Submission &s : submissions) {
        std::vector<std::string> row = {s.player};
        for (const auto &column : count_columns) {
            size_t count = 0;
            for (Outcome outcome : column.outcomes)
                count += counted(s.results, outcome);
            row.push_back(s.compiled ? std::to_string(count) : "-");
        }
        row.push_back(s.compiled          ? format("%.2f s", cpu_total(s.results))
                      : s.problem.empty() ? "did not compile"
                                          : "not graded");
        rows.push_back(row);
    }
    return rows;
}

std::string mode_line(Mode mode, const std::vector<Submission> &submissions)
{
    std::vector<RunResult> every_run;
    for (const Submission &submission : submissions)
        every_run.insert(every_run.end(), submission.results.begin(), submission.results.end());
    return mode_line(mode, every_run);
}

std::string not_graded_text(const Submission &submission)
{
    return submission.player + " was not graded: " + submission.problem;
}

void print_summary(const std::vector<Submission> &submissions, size_t tests, Mode mode, bool sandbox,
                   double wall_seconds, int stop_signal, const MachineLoad &load, FILE *to)
{
    print_busy_machine(load, to);
    fprintf(to, "%s\n", mode_line(mode, submissions).c_str());
    if (!sandbox)
        fprintf(to, "%s\n", no_sandbox_warning);
    // The player's file; the counts; the CPU time, or words in its place.
    std::vector<Column> columns = {{true, false, 16}};
    for (size_t c = 0; c < std::size(count_columns); c++)
        columns.push_back({false, true, 0});
    columns.push_back({true, true, 15});
    print_columns(summary_rows(submissions), columns, to);
    // Each in the width of the table, going on two blanks in.
    for (const Submission &submission : submissions) {
        if (submission.problem.empty())
            continue;
        std::vector<std::string> lines = wrapped(shown_distinctly(not_graded_text(submission)), table_width - 2);
        for (size_t l = 0; l < lines.size(); l++)
            fprintf(to, "%s%s\n", l == 0 ? "" : "  ", lines[l].c_str());
    }
    size_t all_ok = size_t(std::count_if(submissions.begin(), submissions.end(), [&](const Submission &s) {
        return s.compiled && passed_count(s.results) == tests;
    }));
    fprintf(to, "%s on %s: %zu with every test OK; %.2f s in all\n", counted_text(submissions.size(), "player").c_str(),
            counted_text(tests, "test").c_str(), all_ok, wall_seconds);
    if (stop_signal != 0)
        fprintf(to, "Stopped by %s.\n", signal_name(stop_signal).c_str());
    fflush(to);
}

bool write_summary_json(const std::string &path, const std::vector<Submission> &submissions,
                        const std::vector<Test> &tests, Mode mode, double time_limit, double wall_seconds,
                        const MachineLoad &load)
{
    std::ofstream file;
    if (path != "-")
        file.open(path);
    std::ostream &out = path == "-" ? std::cout : file;
    out << "{\n  \"mode\": " << json_string(mode_name(mode)) << ",\n  \"tests\": " << tests.size()
        << ",\n  \"wall_seconds\": " << format("%.3f", wall_seconds) << ",\n  \"machine\": " << load_json(load)
        << ",\n  \"players\": [\n";
    for (size_t p = 0; p < submissions.size(); p++) {
        const Submission &s = submissions[p];
        out << "    {" << json_name("player", s.player) << ", \"compiled\": " << (s.compiled ? "true" : "false")
            << ", \"problem\": " << (s.problem.empty() ? "null" : json_string(s.problem))
            << ", \"passed\": " << passed_count(s.results) << ", \"cpu_seconds\": " << format("%.3f", cpu_total(s.results))
            << ", \"results\": [";
        for (size_t i = 0; i < s.results.size(); i++)
            out << "\n      " << test_json(tests[i], s.results[i], mode, time_limit) << (i + 1 < s.results.size() ? "," : "");
        out << (s.results.empty() ? "]}" : "\n    ]}") << (p + 1 < submissions.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
    return bool(out.flush());
}

int summary_exit_status(const std::vector<Submission> &submissions)
{
    int status = 0;
    for (const Submission &s : submissions)
        status = std::max(status, s.compiled ? exit_status(s.results) : 1);
    return status;
}
