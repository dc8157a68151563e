// Separate mode against in-process on whole test sets under the default limits, long games among
// them: the verdicts must be the same. A suite of its own, run alone (RUN_SERIAL), since a game of a
// million cuts through the manager takes most of its second of CPU time and the other suites' load
// would show in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string grade = kit_program("barsplit-grade");

// The verdict column of each row of a report, by test name.
std::map<std::string, std::string> verdicts(const std::string &report)
{
    std::map<std::string, std::string> seen;
    for (const std::string &line : joined_rows(report)) {
        if (line.find(" tests OK") != std::string::npos)
            break;
        // name, start ("X by Y"), verdict: the columns are apart by two blanks or more.
        std::vector<std::string> columns;
        for (size_t at = 0; at < line.size();) {
            size_t gap = line.find("  ", at);
            columns.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
            at = gap == std::string::npos ? line.size() : line.find_first_not_of(' ', gap);
        }
        if (columns.size() >= 3)
            seen[columns[0]] = columns[2];
    }
    return seen;
}

// Separate mode, over the shared channel, judges as in-process does under the default limits: the
// bundled tests and games of 10^5 and 10^6 cuts, one run at a time and one for each core at once.
TEST(GradeModes, GiveTheSameVerdictsOnTheBundledTestsAndLongGames)
{
    if (std::string(TEST_PLAYER_C_FLAGS).find("-fsanitize") != std::string::npos)
        GTEST_SKIP() << "a sanitizer kit's stub and manager check every access, many times slower: a game of a "
                        "million cuts cannot fit the default second there";
    std::string long_games = test_folder("long-games", {"cuts-100000 200002 200000", "cuts-1000000 2000002 2000000"});
    std::string jobs = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    for (const std::string &player : {example("optimal_player.cpp"), example("halving_player.c")}) {
        for (const std::string &at_once : {std::string("1"), jobs}) {
            SCOPED_TRACE(player + " at --jobs " + at_once);
            ProcessResult separate =
                run_process({grade, "--jobs", at_once, player, kit_dir + "/share/barsplit/tests", long_games}, "", 300);
            ProcessResult in_process = run_process(
                {grade, "--in-process", "--jobs", at_once, player, kit_dir + "/share/barsplit/tests", long_games}, "",
                300);
            std::map<std::string, std::string> judged = verdicts(separate.out);
            EXPECT_EQ(judged.size(), 15u) << separate.out;
            EXPECT_EQ(judged, verdicts(in_process.out)) << separate.out << in_process.out;
            if (player == example("optimal_player.cpp")) {
                EXPECT_NE(separate.out.find("\n15 of 15 tests OK\n"), std::string::npos) << separate.out;
            }
        }
    }
}

}  // namespace
