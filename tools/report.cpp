// The report of barsplit-grade; see report.h.
#include "report.h"

#include "explain.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

void print_table(const Report &report, FILE *to)
{
    const std::vector<Test> &tests = report.tests;
    const std::vector<RunResult> &results = report.results;
    std::vector<std::vector<std::string>> rows = {
        {"test", "start", "verdict", "cpu", "memory", "ended", "what happened"}};
    for (size_t i = 0; i < tests.size(); i++)
        rows.push_back({tests[i].name, rectangle_text(tests[i].x, tests[i].y), verdict_text(results[i]),
                        format("%.2f s", results[i].cpu_seconds),
                        format("%.1f MiB", results[i].peak_memory_kib / 1024.0), ending_text(results[i]),
                        what_happened(tests[i], results[i], report.mode)});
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

std::string json_string(const std::string &text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "\"";
}

size_t passed_count(const std::vector<RunResult> &results)
{
    return size_t(std::count_if(results.begin(), results.end(), [](const RunResult &r) { return r.ok(); }));
}

// "Near the time limit (more than half of 1 s): 07-x (0.61 s), 09-y (0.70 s)", or nothing when no
// run was.
void print_near_limit(const Report &report, FILE *to)
{
    std::string named;
    for (size_t i = 0; i < report.tests.size(); i++)
        if (near_limit(report.results[i], report.time_limit))
            named += (named.empty() ? "" : ", ") + report.tests[i].name +
                     format(" (%.2f s)", report.results[i].cpu_seconds);
    if (!named.empty())
        fprintf(to, "Near the time limit (more than half of %s s): %s\n", plain(report.time_limit).c_str(),
                named.c_str());
}

}  // namespace

bool near_limit(const RunResult &result, double time_limit)
{
    return result.cpu_seconds > time_limit / 2;
}

void print_report(const Report &report, FILE *to)
{
    fputs(report.mode == Mode::separate
              ? "Separate mode: the judge ran in a process of its own.\n"
              : "In-process mode: the judge library ran inside the player, which can forge its verdict.\n",
          to);
    if (!report.sandbox)
        fputs("Warning: no sandbox: the players ran in this folder, as this user, with this environment.\n", to);
    print_table(report, to);
    fprintf(to, "%zu of %zu tests OK\n", passed_count(report.results), report.tests.size());
    print_near_limit(report, to);
    for (size_t i = 0; i < report.tests.size(); i++)
        if (report.show == Show::all || (report.show == Show::not_ok && !report.results[i].ok()))
            fprintf(to, "\n%s", game_text(report.tests[i], report.results[i], report.mode).c_str());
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
            << ", \"reason\": " << json_string(r.reason) << ", \"run_error\": " << json_string(r.run_error)
            << ", \"kit_error\": " << json_string(r.kit_error)
            << ", \"what_happened\": " << json_string(what_happened(tests[i], r, report.mode)) << ", \"cpu_seconds\": " << format("%.3f", r.cpu_seconds)
            << ", \"near_limit\": " << (near_limit(r, report.time_limit) ? "true" : "false")
            << ", \"wall_seconds\": " << format("%.3f", r.wall_seconds) << ", \"peak_memory_kib\": " << r.peak_memory_kib
            << ", \"cuts\": " << (cuts_taken(r) >= 0 ? std::to_string(cuts_taken(r)) : "null")
            << ", \"exit_status\": " << (r.signal == 0 ? std::to_string(r.exit_status) : "null")
            << ", \"signal\": " << (r.signal == 0 ? "null" : json_string(signal_name(r.signal))) << "}"
            << (i + 1 < tests.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"passed\": " << passed_count(report.results) << ",\n  \"total\": " << tests.size() << "\n}\n";
    return bool(out.flush());
}

int exit_status(const std::vector<RunResult> &results)
{
    bool kit_failed = std::any_of(results.begin(), results.end(), [](const RunResult &r) { return !r.kit_error.empty(); });
    return kit_failed ? 2 : passed_count(results) == results.size() ? 0 : 1;
}
