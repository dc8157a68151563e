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

// The report's row for TEST, or empty when there is none.
inline std::string row(const std::string &report, const std::string &test)
{
    size_t at = report.find("\n" + test + " ");
    if (at == std::string::npos)
        return "";
    return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}
