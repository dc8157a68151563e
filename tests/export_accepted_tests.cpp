// The tests an export keeps: the starts that no player can win are left out, and so is every test
// that the accepted player does not win within half the time limit, played in the box over the
// channel nearest the format's system.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "export_task.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

TEST(Export, WarnsOfTheStartsItLeavesOut)
{
    std::string tests = fresh_dir("some-lost");
    fs::create_directories(tests);
    write_file(tests + "/one-by-one", "1 1\n");
    write_file(tests + "/square-2", "2 2\n");
    write_file(tests + "/ten-by-seven", "10 7\n");
    std::string dir = fresh_dir("warned");
    ProcessResult result = export_task({"--format", "cms", dir, tests});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.err.find("left out the tests that no player can win"), std::string::npos);
    EXPECT_NE(result.err.find("  one-by-one (1 by 1)\n  square-2 (2 by 2)\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("ten-by-seven"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(dir + "/input/input0.txt"), judge_token + " 10 7\n");
    EXPECT_NE(result.out.find("1 test,"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Import it:  cmsImportTask -L italy_yaml"), std::string::npos) << result.out;
}

// Random winnable starts, each file named after its start, with the cuts of the optimal example's
// game, or 0 for the starts whose winning line makes a square early: from there the opponent takes 2 a
// turn, some 10^8 cuts, which no time limit allows.
const std::vector<std::pair<std::string, long>> random_starts = {
    {"1845187044 1675701735", 147}, {"1358822686 561383554", 135}, {"887825708 607151284", 0},
    {"789925285 170765738", 139},   {"135076252 105711276", 0},    {"878579711 1402032512", 129},
    {"540485320 431739002", 0},     {"290876775 137773604", 131},
};

// "X-Y" for the start "X Y".
std::string file_name_of(const std::string &start)
{
    return start.substr(0, start.find(' ')) + "-" + start.substr(start.find(' ') + 1);
}

// A folder of STARTS, each in a file named after it.
std::string start_folder(const std::string &name, const std::vector<std::string> &starts)
{
    std::string dir = fresh_dir(name);
    fs::create_directories(dir);
    for (const std::string &start : starts)
        write_file(dir + "/" + file_name_of(start), start + "\n");
    return dir;
}

// TEXT with each time that follows "CPU time " (such as 0.21) written as T, since times vary.
std::string times_hidden(std::string text)
{
    // Which of the two limits ends a game that cannot finish depends on the machine's load.
    const std::string wall = "wall time limit exceeded";
    for (size_t at = text.find(wall); at != std::string::npos; at = text.find(wall, at))
        text.erase(at, 5);
    const std::string before = "CPU time ";
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        size_t end = text.find_first_not_of("0123456789.", at + before.size());
        text.replace(at + before.size(), end - at - before.size(), "T");
    }
    return text;
}

TEST(ExportCheck, LeavesOutTheTestsTheOptimalExampleCannotFinishInTime)
{
    std::vector<std::string> starts;
    for (const auto &[start, cuts] : random_starts)
        starts.push_back(start);
    std::string dir = fresh_dir("feasible");
    ProcessResult result =
        export_task({"--format", "kattis", "--time-limit", "0.2", dir, start_folder("random-starts", starts)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::vector<std::string> kept_files{"sample/example.interaction"};
    std::string left_out;
    // The warning names them in the order of their files' names.
    auto by_name = random_starts;
    std::sort(by_name.begin(), by_name.end(),
              [](const auto &a, const auto &b) { return file_name_of(a.first) < file_name_of(b.first); });
    for (const auto &[start, cuts] : by_name) {
        std::string name = file_name_of(start);
        if (cuts == 0) {
            std::string rectangle = start.substr(0, start.find(' ')) + " by " + start.substr(start.find(' ') + 1);
            left_out += "\n  " + name + " (" + rectangle + "): time limit exceeded, CPU time T s";
        } else {
            kept_files.push_back("secret/" + name + ".ans");
            kept_files.push_back("secret/" + name + ".in");
            EXPECT_EQ(result.err.find(name), std::string::npos) << name << " is kept: " << result.err;
        }
    }
    std::sort(kept_files.begin(), kept_files.end());
    EXPECT_EQ(files_under(dir + "/data"), kept_files);
    EXPECT_NE(times_hidden(result.err)
                  .find("/share/barsplit/examples/optimal_player.cpp did not win within half the time limit (0.1 s of "
                        "0.2 s), which would fail sound submissions:" + left_out + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("5 tests,"), std::string::npos) << result.out;
    EXPECT_NE(read_file(dir + "/problem_statement/problem.en.tex")
                  .find("On these tests, the longest game of the model solution takes 147 cuts."),
              std::string::npos);
}

TEST(ExportCheck, FailsWhenNoTestIsLeft)
{
    std::string dir = fresh_dir("none-feasible");
    ProcessResult result = export_task({"--format", "cms", "--time-limit", "0.2", dir,
                                        start_folder("squares", {"887825708 607151284", "135076252 105711276"})});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(times_hidden(result.err).find("  887825708-607151284 (887825708 by 607151284): time limit exceeded, CPU time "),
              std::string::npos) << result.err;
    EXPECT_NE(result.err.find("optimal_player.cpp won none of the tests within half the time limit: give tests it "
                              "wins in time, a longer --time-limit, or another --accepted player\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir + "/task.yaml"));
    EXPECT_EQ(result.out, "");
}

// Each format is checked in separate mode in the sandbox, over the channel nearest its system's
// speed: Kattis's over pipes, where a game of 200,001 cuts takes over a second of the player's CPU,
// and CMS Batch's over the shared mapping, where it takes a few hundredths. Both count the cuts.
TEST(ExportCheck, PlaysTheAcceptedPlayerOverTheFormatsChannel)
{
    std::string tests = start_folder("long-games", {"10 7", "200002 200000"});
    std::string kattis = fresh_dir("long-kattis");
    ProcessResult over_pipes = export_task({"--format", "kattis", "--time-limit", "1", kattis, tests});
    ASSERT_EQ(over_pipes.exit_status, 0) << over_pipes.err;
    // Past the time limit, or on a fast machine past half of it.
    EXPECT_NE(over_pipes.err.find("  200002-200000 (200002 by 200000): "), std::string::npos) << over_pipes.err;
    EXPECT_EQ(files_under(kattis + "/data/secret"), (std::vector<std::string>{"10-7.ans", "10-7.in"}));
    EXPECT_NE(read_file(kattis + "/problem_statement/problem.en.tex")
                  .find("On these tests, the longest game of the model solution takes 9 cuts."),
              std::string::npos);

    std::string batch = fresh_dir("long-batch");
    ProcessResult shared = export_task({"--format", "cms-batch", "--time-limit", "1", batch, tests});
    ASSERT_EQ(shared.exit_status, 0) << shared.err;
    EXPECT_EQ(shared.err.find("left out"), std::string::npos) << shared.err;
    EXPECT_EQ(read_file(batch + "/input/input1.txt"), judge_token + " 200002 200000\n");
    EXPECT_NE(read_file(batch + "/att/statement.md")
                  .find("On these tests, the longest game of the model solution takes 200001 cuts."),
              std::string::npos);
}

// An accepted player that forges its verdict instead of playing gets no test kept: in-process it
// would win every one at once, the start of 607 million cuts too; beside the manager it reads
// nothing and wins none. The verdict token is the judge token here, as in ./grade's kit.
TEST(ExportCheck, JudgesAForgingAcceptedPlayerBesideTheManager)
{
    ASSERT_EQ(verdict_token, judge_token) << "the forger needs the judge token as the verdict token";
    std::string dir = fresh_dir("forged-accepted");
    ProcessResult result = export_task({"--format", "cms-batch", "--accepted", exporting().source(verdict_forger), dir,
                                        start_folder("forged", {"887825708 607151284", "10 7"})});
    EXPECT_EQ(result.exit_status, 2) << result.err;
    const std::string not_won = "): not won (read its standard input, which holds nothing here: the three calls give "
                                "the rectangle (exit 0)), CPU time T s";
    EXPECT_NE(times_hidden(result.err).find("which would fail sound submissions:\n  10-7 (10 by 7" + not_won +
                                            "\n  887825708-607151284 (887825708 by 607151284" + not_won + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("forges_verdict.c won none of the tests within half the time limit"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir + "/task.yaml"));
}

// A player that loses a test cannot accept it: the test is left out as a lost start is, with what
// happened, and the statement's longest game is that player's.
TEST(ExportCheck, LeavesOutTheTestsThatTheAcceptedPlayerLoses)
{
    std::string tests = fresh_dir("halving-loses");
    fs::create_directories(tests);
    write_file(tests + "/a-two-by-one", "2 1\n");
    write_file(tests + "/b-three-by-two", "3 2\n");
    write_file(tests + "/c-ten-by-seven", "10 7\n");
    std::string dir = fresh_dir("halving-accepted");
    ProcessResult result =
        export_task({"--format", "kattis", "--accepted", exporting().source(example("halving_player.c")), dir, tests});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(times_hidden(result.err)
                  .find("halving_player.c did not win within half the time limit (0.5 s of 1 s), which would fail "
                        "sound submissions:\n  c-ten-by-seven (10 by 7): not won (lost in 8 cuts: the opponent cut 1 "
                        "by 2 to 1 by 1), CPU time T s\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(files_under(dir + "/data/secret"),
              (std::vector<std::string>{"a-two-by-one.ans", "a-two-by-one.in", "b-three-by-two.ans",
                                        "b-three-by-two.in"}));
    EXPECT_NE(read_file(dir + "/problem_statement/problem.en.tex")
                  .find("On these tests, the longest game of the model solution takes 3 cuts."),
              std::string::npos);
}

// A win that takes more than half the time limit is left out too: a contest's slower machine may
// fail it.
TEST(ExportCheck, LeavesOutAWinPastHalfTheTimeLimit)
{
    std::string tests = fresh_dir("slow-win");
    fs::create_directories(tests);
    write_file(tests + "/fast", "2 1\n");
    write_file(tests + "/slow", "1 2\n");
    std::string dir = fresh_dir("slow-win-export");
    ProcessResult result = export_task(
        {"--format", "kattis", "--time-limit", "0.5", "--accepted", exporting().source(graded_player("spins_on_one_by_two")),
         dir, tests});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(times_hidden(result.err).find(":\n  slow (1 by 2): won past half the time limit, CPU time T s\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(files_under(dir + "/data/secret"), (std::vector<std::string>{"fast.ans", "fast.in"}));
}

}  // namespace
