// What the tests that grade through barsplit-grade share: folders of test files, and rows of the
// report the tool prints.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

// A folder of test files, one per "name x y", in the folder UNDER (empty: the test process's own
// temporary folder).
inline std::string test_folder(const std::string &folder, const std::vector<std::string> &tests,
                               const std::string &under = "")
{
    std::string dir = under.empty() ? temp_path(folder) : under + "/" + folder;
    std::filesystem::create_directories(dir);
    for (const std::string &test : tests) {
        size_t blank = test.find(' ');
        write_file(dir + "/" + test.substr(0, blank), test.substr(blank + 1) + "\n");
    }
    return dir;
}

// The byte of LINE at which its character number COUNT (of UTF-8) begins, or its size.
inline size_t byte_at_character(const std::string &line, size_t count)
{
    size_t at = 0;
    for (; at < line.size(); at++)
        if ((line[at] & 0xC0) != 0x80 && count-- == 0)
            break;
    return at;
}

// The character at which the byte AT of LINE lies.
inline size_t character_at_byte(const std::string &line, size_t at)
{
    size_t count = 0;
    for (size_t i = 0; i < at && i < line.size(); i++)
        count += (line[i] & 0xC0) != 0x80;
    return count;
}

// The rows of the first table in REPORT, each as one line: a text that the table wrapped onto the
// lines under its row is joined back to its own column's piece on the row's first line, one blank
// between its pieces (none after a name's '-', '_', '/' or '.'), and the blanks after that piece
// shortened by as much, to two at least, as if the column had been that wide. A piece under a row
// belongs to the column whose title starts where it does, or the nearest one to its left. The rows
// end at the first empty line.
inline std::vector<std::string> joined_rows(const std::string &report)
{
    size_t table = report.compare(0, 5, "test ") == 0 || report.compare(0, 7, "player ") == 0 ? 0 : std::string::npos;
    for (const char *title : {"\ntest ", "\nplayer "})
        table = std::min(table, report.find(title) == std::string::npos ? table : report.find(title) + 1);
    std::vector<std::string> lines;
    for (size_t at = table, end; at < report.size() && (end = report.find('\n', at)) != std::string::npos && end > at;
         at = end + 1)
        lines.push_back(report.substr(at, end - at));
    if (lines.empty())
        return {};
    const std::string &header = lines[0];
    std::vector<size_t> starts;  // where each title that stands left starts, in characters
    for (size_t i = 0; i < header.size(); i++)
        if (header[i] != ' ' && (i == 0 || (i >= 2 && header.compare(i - 2, 2, "  ") == 0)))
            starts.push_back(character_at_byte(header, i));
    std::vector<std::string> rows;
    for (size_t first = 1; first < lines.size(); first++) {
        if (lines[first][0] == ' ')
            continue;
        std::string line = lines[first];
        std::vector<std::string> more(starts.size());
        for (size_t under = first + 1; under < lines.size() && lines[under][0] == ' '; under++) {
            const std::string &text = lines[under];
            for (size_t piece = text.find_first_not_of(' '); piece != std::string::npos;) {
                size_t piece_end = std::min(text.find("  ", piece), text.size());
                size_t column = starts.size() - 1;
                while (column > 0 && starts[column] > character_at_byte(text, piece))
                    column--;
                std::string &joined = more[column];
                char last = joined.empty() ? line[std::min(line.find("  "), line.size()) - 1] : joined.back();
                bool in_a_name = column == 0 && std::string("-_/.").find(last) != std::string::npos;
                joined += (in_a_name ? "" : " ") + text.substr(piece, piece_end - piece);
                piece = text.find_first_not_of(' ', piece_end);
            }
        }
        for (size_t column = starts.size(); column-- > 0;) {
            if (more[column].empty())
                continue;
            size_t end = std::min(line.find("  ", byte_at_character(line, starts[column])), line.size());
            size_t blanks = std::min(line.find_first_not_of(' ', end), line.size()) - end;
            if (end + blanks < line.size())
                line.erase(end, std::min(more[column].size(), blanks - 2));
            line.insert(end, more[column]);
        }
        rows.push_back(line);
    }
    return rows;
}

// REPORT without the line that opens it when the machine was busy, which depends on what else ran
// beside the tool.
inline std::string without_busy_line(const std::string &report)
{
    return report.rfind("Busy machine: ", 0) == 0 ? report.substr(report.find('\n') + 1) : report;
}

// REPORT with the figures of --show's CPU lines ("  CPU time: 0.01 s the player's, ...") as "#.##",
// since they depend on the machine: the line and its words are still compared.
inline std::string cpu_figures_masked(std::string report)
{
    const std::string head = "\n  CPU time: ";
    for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
        size_t end = report.find('\n', at + 1);
        for (size_t i = at + head.size(); i < end; i++)
            if (report[i] >= '0' && report[i] <= '9') {
                size_t figure_end = report.find(' ', i);
                report.replace(i, figure_end - i, "#.##");
                end = report.find('\n', at + 1);
                i += 4;
            }
    }
    return report;
}

// The number in a report row just before UNIT (" s  " for the CPU time, " MiB" for the memory), or
// -1 when there is none.
inline double figure(const std::string &row, const std::string &unit)
{
    size_t at = row.find(unit);
    double value = -1;
    if (at != std::string::npos && at > 0)
        sscanf(row.c_str() + row.rfind(' ', at - 1), "%lf", &value);
    return value;
}

// The report's row for TEST, joined as joined_rows() joins it, or empty when there is none.
inline std::string row(const std::string &report, const std::string &test)
{
    for (const std::string &line : joined_rows(report))
        if (line.compare(0, test.size() + 1, test + " ") == 0)
            return line;
    return "";
}
