// The report of barsplit-grade; see report.h.
#include "report.h"

#include "explain.h"
#include "process.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

void print_table(const Report &report, FILE *to)
{
    std::vector<std::vector<std::string>> rows = table_rows(report);
    // Every cell may carry a player's bytes: a test's name, the call log it wrote in-process.
    for (auto &row : rows)
        for (std::string &cell : row)
            cell = shown(cell);
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto &row : rows)
        for (size_t c = 0; c < row.size(); c++)
            widths[c] = std::max(widths[c], row[c].size());
    for (const auto &row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); c++) {
            bool right = c == 3 || c == 4;
            std::string pad(widths[c] - row[c].size(), ' ');
            line += (right ? pad + row[c] : row[c] + pad) + "  ";
        }
        // A row whose last columns are empty ends at its last word.
        line.erase(line.find_last_not_of(' ') + 1);
        fprintf(to, "%s\n", line.c_str());
    }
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
        fprintf(to, "Note: no player can win these tests, which fail every submission; barsplit-export leaves "
                    "them out:\n%s", lines.c_str());
}

// "1 run", "2 runs".
std::string counted_text(size_t count, const std::string &thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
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

std::string mode_line(Mode mode)
{
    return mode == Mode::separate
               ? "Separate mode: the judge ran in a process of its own."
               : "In-process mode: the judge library ran inside the player, which can forge its verdict.";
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
           ", \"peak_memory_kib\": " + figure(std::to_string(r.peak_memory_kib)) +
           ", \"exit_status\": " + figure(r.signal == 0 ? std::to_string(r.exit_status) : "null") +
           ", \"signal\": " + figure(r.signal == 0 ? "null" : json_string(signal_name(r.signal)));
}

void print_report(const Report &report, FILE *to)
{
    fprintf(to, "%s\n", mode_line(report.mode).c_str());
    if (!report.sandbox)
        fprintf(to, "%s\n", no_sandbox_warning);
    print_table(report, to);
    fprintf(to, "%zu of %zu tests OK\n", passed_count(report.results), report.tests.size());
    if (report.stop_signal != 0)
        fprintf(to, "Stopped by %s: %s stopped by the grader, %s not run.\n", signal_name(report.stop_signal).c_str(),
                counted_text(counted(report.results, Outcome::stopped), "run").c_str(),
                counted_text(counted(report.results, Outcome::not_run), "test").c_str());
    print_unwinnable_note(report, to);
    for (size_t i = 0; i < report.tests.size(); i++)
        if (report.show == Show::all || (report.show == Show::not_ok && !report.results[i].ok()))
            fprintf(to, "\n%s", shown(game_text(report.tests[i], report.results[i], report.mode), true).c_str());
    fflush(to);
}

bool write_json(const std::string &path, const Report &report)
{
    const std::vector<Test> &tests = report.tests;
    std::ofstream file;
    if (path != "-")
        file.open(path);
    std::ostream &out = path == "-" ? std::cout : file;
    out << "{\n  \"player\": " << json_string(report.player) << ",\n  \"mode\": " << json_string(mode_name(report.mode))
        << ",\n  \"tests\": [\n";
    for (size_t i = 0; i < tests.size(); i++) {
        const RunResult &r = report.results[i];
        out << "    {\"name\": " << json_string(tests[i].name) << ", \"x\": " << tests[i].x << ", \"y\": " << tests[i].y
            << ", \"ok\": " << (r.ok() ? "true" : "false") << ", \"verdict\": " << json_string(r.verdict)
            << ", \"reason\": " << json_string(r.reason) << ", \"outcome\": " << json_string(outcome_name(r.outcome))
            << ", \"run_error\": " << json_string(run_error_text(r))
            << ", \"kit_error\": " << json_string(r.outcome == Outcome::kit_error ? r.kit_error : "")
            << ", \"what_happened\": " << json_string(what_happened(tests[i], r, report.mode)) << ", " << measures_json(r) << "}"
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
