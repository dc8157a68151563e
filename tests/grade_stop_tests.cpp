// The grading tool stopped by Ctrl-C or SIGTERM in the middle of its runs: every run ends, its work
// folder is removed, the report says what finished and what did not, and the tool ends by the signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "grade_tool.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

int count_of(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Ctrl-C or a SIGTERM in the middle of the runs: every run ends, nothing is left in the work folder,
// and the tool ends by the same signal.
TEST(GradeStop, EndsEveryRunAndRemovesItsWorkFolder)
{
    std::string tests = test_folder("to-stop", {"a 4 4", "b 4 4", "c 4 4", "d 4 4"});
    for (const char *name : {"INT", "TERM"}) {
        std::string tmp = temp_path(std::string("stop-") + name);
        fs::create_directories(tmp);
        std::string script = "TMPDIR='" + tmp + "' '" + grade + "' --jobs 2 --time-limit 20 '" +
                             graded_player("sleeps_forever") + "' '" + tests + "' > /dev/null & tool=$!; " +
                             "sleep 2; kill -" + name + " $tool; wait $tool; echo $?; sleep 0.2; " +
                             "pgrep -f '" + tmp + "/[b]arsplit-grade-' || echo none";  // not this shell itself
        ProcessResult shell = run_process({"/bin/sh", "-c", script}, "", 60);
        int number = std::string(name) == "INT" ? SIGINT : SIGTERM;
        EXPECT_EQ(shell.out, std::to_string(128 + number) + "\nnone\n") << name << ": " << shell.err;
        EXPECT_TRUE(fs::is_empty(tmp)) << name << ": the work folder is left in " << tmp;
    }
}

// After Ctrl-C the report is still written, with what finished: the runs that were going read
// "stopped by the grader", those never started "not run", and the tool ends by the signal.
TEST(GradeStop, ReportsWhatFinishedAndWhatDidNot)
{
    // One run at a time: the first test ends at once, the second waits until the tool is stopped.
    std::string tests = test_folder("stop-report", {"a-quick 2 1", "b-waits 4 4", "c-later 3 3", "d-later 5 5"});
    std::string json = temp_path("stopped.json");
    std::string table = temp_path("stopped.txt");
    std::string keep = temp_path("stopped-kept");
    // The signal once the first run has ended and the second has begun, however long the compile.
    std::string script = "'" + grade + "' --jobs 1 --time-limit 20 --keep '" + keep + "' --json '" + json + "' '" +
                         graded_player("sleeps_on_a_square") + "' '" + tests + "' > '" + table +
                         "' & tool=$!; until [ -d '" + keep + "/b-waits' ]; do sleep 0.1; done; sleep 0.5; " +
                         "kill -INT $tool; wait $tool; echo $?";
    ProcessResult shell = run_process({"/bin/sh", "-c", script}, "", 60);
    EXPECT_EQ(shell.out, std::to_string(128 + SIGINT) + "\n") << shell.err;
    std::string report = read_file(json);
    EXPECT_TRUE(valid_json(report)) << report;
    EXPECT_NE(report.find("{\"name\": \"a-quick\", \"x\": 2, \"y\": 1, \"ok\": true, \"verdict\": \"OK\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"name\": \"b-waits\", \"x\": 4, \"y\": 4, \"ok\": false, \"verdict\": \"\", \"reason\": "
                          "\"\", \"outcome\": \"stopped\""),
              std::string::npos)
        << report;
    for (const char *later : {"c-later", "d-later"})
        EXPECT_NE(report.find(std::string("\"name\": \"") + later + "\"") , std::string::npos) << later;
    EXPECT_EQ(count_of(report, "\"outcome\": \"not_run\""), 2) << report;
    EXPECT_NE(report.find("\"stopped_by\": \"SIGINT\"\n}\n"), std::string::npos) << report;
    std::string shown = read_file(table);
    EXPECT_NE(row(shown, "a-quick").find("  OK  "), std::string::npos) << shown;
    EXPECT_NE(row(shown, "b-waits").find("  stopped by the grader  "), std::string::npos) << shown;
    EXPECT_NE(row(shown, "c-later").find("  not run  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n1 of 4 tests OK\nStopped by SIGINT: 1 run stopped by the grader, 2 tests not run.\n"),
              std::string::npos)
        << shown;
}

}  // namespace
