// What the tests that grade through barsplit-grade share: folders of test files, and rows of the
// report the tool prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

// A folder of test files under the test process's own temporary folder, one per "name x y".
inline std::string test_folder(const std::string &folder, const std::vector<std::string> &tests)
{
    std::string dir = temp_path(folder);
    std::filesystem::create_directories(dir);
    for (const std::string &test : tests) {
        size_t blank = test.find(' ');
        write_file(dir + "/" + test.substr(0, blank), test.substr(blank + 1) + "\n");
    }
    return dir;
}

// The report's row for TEST, or empty when there is none; a what-happened text that the table
// wrapped onto the lines under the row is joined back to it, one blank between its pieces.
inline std::string row(const std::string &report, const std::string &test)
{
    size_t at = report.find("\n" + test + " ");
    if (at == std::string::npos)
        return "";
    size_t end = report.find('\n', at + 1);
    std::string line = report.substr(at + 1, end - at - 1);
    while (end != std::string::npos && end + 1 < report.size() && report[end + 1] == ' ') {
        size_t next = report.find('\n', end + 1);
        std::string more = report.substr(end + 1, next - end - 1);
        line += " " + more.substr(more.find_first_not_of(' '));
        end = next;
    }
    return line;
}
