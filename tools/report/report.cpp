// The report of barsplit-grade; see report.h.
#include "report/report.h"

#include "report/explain.h"
#include "run/process.h"
#include "run/verdict_file.h"
#include "report/json_fields.h"
#include "report/json_report.h"
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

using json = nlohmann::ordered_json;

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
// a cgroup held the limits; docs/sandbox.md says what each way misses) of the runs it measured, and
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
void put_measures(json &run, const RunResult &r)
{
    auto figure = [&](const json &value) { return r.measured ? value : json(nullptr); };
    run[json_field::cpu_seconds] = figure(r.cpu_seconds);
    run[json_field::wall_seconds] = figure(r.wall_seconds);
    run[json_field::charged_wall_seconds] = figure(r.charged_wall_seconds);
    run[json_field::manager_cpu_seconds] = figure(r.manager_cpu_seconds);
    run[json_field::peak_memory_kib] = figure(r.peak_memory_kib);
    run[json_field::exit_status] = figure(r.signal == 0 ? json(r.exit_status) : json(nullptr));
    run[json_field::signal] = figure(r.signal == 0 ? json(nullptr) : json(signal_name(r.signal)));
    run[json_field::measured] = r.measured_by.empty() ? json(nullptr) : json(r.measured_by);
}

// The cuts of a run's game, null where the record does not total them.
json cuts_json(const RunResult &r)
{
    long long cuts = cuts_taken(r);
    return cuts >= 0 ? json(cuts) : json(nullptr);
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
json load_json(const MachineLoad &load)
{
    return {{json_field::ready_tasks, load.ready}, {json_field::cores, load.cores}, {json_field::busy, load.busy()}};
}

// A run that was run again alone: why, and its first run's outcome and figures; null for any other.
json run_again_json(const Test &test, const RunResult &r, Mode mode)
{
    if (r.first_run.empty())
        return nullptr;
    const RunResult &first = r.first_run.front();
    json run = {{json_field::outcome, outcome_name(first.outcome)},
                {json_field::verdict, first.verdict},
                {json_field::what_happened, what_happened(test, first, mode)}};
    put_measures(run, first);
    run[json_field::cuts] = cuts_json(first);
    return {{json_field::why, r.run_again_why}, {json_field::first_run, run}};
}

// NAME under KEY in OBJECT, and beside it, where it is not valid UTF-8, its exact bytes in hex, for a
// reader that would rather not take json_string()'s surrogates apart.
void put_name(json &object, const char *key, const std::string &name)
{
    object[key] = name;
    if (!valid_utf8(name))
        object[std::string(key) + json_field::bytes_suffix] = bytes_in_hex(name);
}

}  // namespace

bool near_limit(const RunResult &result, double time_limit)
{
    // Only a run that ended within its limits is near them: one past a limit is named in its row.
    bool within_limits = result.outcome == Outcome::ok || result.outcome == Outcome::wrong;
    return within_limits && time_limit > 0 && result.measured && result.cpu_seconds > time_limit / 2;
}

namespace {

// One test's result; TIME_LIMIT, the CPU seconds it had, for its near_limit.
json test_json(const Test &test, const RunResult &r, Mode mode, double time_limit)
{
    json result;
    put_name(result, json_field::name, test.name);
    result[json_field::x] = test.x;
    result[json_field::y] = test.y;
    result[json_field::ok] = r.ok();
    result[json_field::verdict] = r.verdict;
    result[json_field::reason] = r.reason;
    result[json_field::outcome] = outcome_name(r.outcome);
    result[json_field::run_error] = run_error_text(r);
    result[json_field::kit_error] = r.outcome == Outcome::kit_error ? r.kit_error : "";
    result[json_field::what_happened] = what_happened(test, r, mode);
    put_measures(result, r);
    result[json_field::near_limit] = near_limit(r, time_limit);
    result[json_field::cuts] = cuts_json(r);
    result[json_field::run_again] = run_again_json(test, r, mode);
    return result;
}

}  // namespace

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

bool write_json(const std::string &path, const Report &report, double wall_seconds)
{
    Submission one{report.player, true, report.results, ""};
    return write_summary_json(path, {one}, report.tests, report.mode, report.time_limit, wall_seconds, report.load,
                              report.stop_signal);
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
                        const MachineLoad &load, int stop_signal)
{
    json players = json::array();
    for (const Submission &s : submissions) {
        json player;
        put_name(player, json_field::player, s.player);
        player[json_field::compiled] = s.compiled;
        player[json_field::problem] = s.problem.empty() ? json(nullptr) : json(s.problem);
        player[json_field::passed] = passed_count(s.results);
        player[json_field::cpu_seconds] = cpu_total(s.results);
        player[json_field::results] = json::array();
        for (size_t i = 0; i < s.results.size(); i++)
            player[json_field::results].push_back(test_json(tests[i], s.results[i], mode, time_limit));
        players.push_back(player);
    }
    json report = {{json_field::mode, mode_name(mode)},
                   {json_field::tests, tests.size()},
                   {json_field::wall_seconds, wall_seconds},
                   {json_field::machine, load_json(load)},
                   {json_field::players, players},
                   {json_field::stopped_by, stop_signal == 0 ? json(nullptr) : json(signal_name(stop_signal))}};
    std::ofstream file;
    if (path != "-")
        file.open(path);
    std::ostream &out = path == "-" ? std::cout : file;
    out << json_report_text(report);
    return bool(out.flush());
}

int summary_exit_status(const std::vector<Submission> &submissions)
{
    int status = 0;
    for (const Submission &s : submissions)
        status = std::max(status, s.compiled ? exit_status(s.results) : 1);
    return status;
}
