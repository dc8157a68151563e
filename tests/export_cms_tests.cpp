// The CMS exports as CMS judges them: the Communication task's manager on its FIFOs, on judge
// inputs and on a contestant's user tests; the Batch task's grader, comparator and verdict token;
// each language's submission compiled and run as CMS does; and the scores and names of task.yaml.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cms_emulator.h"
#include "contestant.h"
#include "export_task.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

TEST(CmsTask, HoldsWhatTheItalianLoaderReads)
{
    const std::string &task = exported("cms");
    EXPECT_TRUE(same_bytes(read_file(task + "/task.yaml"),
                           "name: \"barsplit\"\ntitle: \"Bar Split\"\ntime_limit: 1\nmemory_limit: 256\nn_input: 13\n"
                           "public_testcases: all\ninfile: \"\"\noutfile: \"\"\ntoken_mode: disabled\n"
                           "primary_language: en\nscore_type: GroupMin\nscore_type_parameters: [[8, 1], [8, 1], "
                           "[8, 1], [8, 1], [8, 1], [8, 1], [8, 1], [8, 1], [8, 1], [7, 1], [7, 1], [7, 1], [7, 1]]\n"
                           "num_processes: 1\nuser_io: std_io\n"));
    const std::vector<std::string> starts = {
        "2 1",        "3 2",        "6 4",         "10 7",          "45 11",
        "1 100",      "100 37",     "1000 999",    "12345 6789",    "536870912 1073741823",
        "1073741823 2", "1073741822 1073741823", "1 1073741822"};
    for (size_t i = 0; i < starts.size(); i++) {
        EXPECT_EQ(read_file(task + "/input/input" + std::to_string(i) + ".txt"), judge_token + " " + starts[i] + "\n");
        EXPECT_EQ(read_file(task + "/output/output" + std::to_string(i) + ".txt"), "");
    }
    EXPECT_FALSE(fs::exists(task + "/input/input13.txt"));
    EXPECT_TRUE(executable(task + "/check/manager"));
    if (TEST_STATIC_PROGRAMS) {
        EXPECT_TRUE(statically_linked(task + "/check/manager"));
    }
    EXPECT_EQ(files_under(task + "/sol"),
              (std::vector<std::string>{"barsplit.h", "stub.c", "stub.cpp", "stub.java", "stub.py"}));
    EXPECT_EQ(files_under(task + "/att"),
              (std::vector<std::string>{"Barsplit.java", "README.md", "barsplit.h", "barsplit.py", "halving_player.c",
                                        "statement.md", "stub.c", "stub.cpp", "test_barsplit.c", "test_barsplit.cpp"}));
}

TEST(CmsTask, AcceptsTheOptimalPlayerAndRejectsTheHalvingOneAndForgers)
{
    const std::string &task = exported("cms");
    std::string optimal = cms_program(task, example("optimal_player.cpp"), false);
    std::string halving = cms_program(task, example("halving_player.c"), true);
    std::string claims = cms_program(task, forger, true);
    std::string forges = cms_program(task, verdict_forger, true);
    auto judge = [&](int test, const std::string &program) { return cms_judged(task, test, {program}); };
    expect_fair_judging(judge, optimal, halving, {claims, forges});
}

// The Python and Java examples judged as CMS compiles and runs them with the task's stubs.
void expect_cms_language_judged(const CmsLanguage &language, const std::string &optimal, const std::string &halving)
{
    const std::string &task = exported("cms");
    std::map<std::string, std::vector<std::string>> programs = {
        {"optimal", cms_submission(task, language, optimal)}, {"halving", cms_submission(task, language, halving)}};
    auto judge = [&](int test, const std::string &player) { return cms_judged(task, test, programs[player]); };
    expect_fair_judging(judge, "optimal", "halving", {});
}

TEST(CmsTask, JudgesPythonWithItsStubAsCpythonRunsIt)
{
    if (!executable(cms_cpython.runtime) || !executable("/usr/bin/zip"))
        GTEST_SKIP() << "/usr/bin/python3 or /usr/bin/zip is not installed, which CMS's Python 3 / CPython needs";
    expect_cms_language_judged(cms_cpython, "optimal_player.py", "halving_player.py");
}

TEST(CmsTask, JudgesPythonWithItsStubAsPypyRunsIt)
{
    if (!executable(cms_pypy.runtime) || !executable("/usr/bin/zip"))
        GTEST_SKIP() << "/usr/bin/pypy3 or /usr/bin/zip is not installed (Debian: pypy3, zip), which CMS's "
                        "Python 3 / PyPy needs";
    expect_cms_language_judged(cms_pypy, "optimal_player.py", "halving_player.py");
}

TEST(CmsTask, JudgesJavaWithItsStubAsTheJdkRunsIt)
{
    if (!executable(cms_java.runtime) || !executable("/usr/bin/java") || shell("command -v jar").exit_status != 0)
        GTEST_SKIP() << "a JDK (/usr/bin/javac, /usr/bin/java, jar) is not installed, which CMS's Java / JDK needs";
    expect_cms_language_judged(cms_java, "OptimalPlayer.java", "HalvingPlayer.java");
}

// A user test's input is a start, "X Y": the manager plays it and shows the game in output.txt, with
// the opponent's cuts among the call log and the outcome in words, and no token anywhere.
TEST(CmsTask, UserTestShowsTheGameOfItsStart)
{
    const std::string &task = exported("cms");
    struct Case {
        std::string player;
        bool c;
        std::string shown;
    };
    const Case cases[] = {
        {example("optimal_player.cpp"), false,
         "dimension_x() = 10\ndimension_y() = 7\ncut(vertical, 7)\nopponent: cut(vertical, 5) -> 5 by 7\n"
         "dimension_x() = 5\ndimension_y() = 7\ncut(vertical, 3)\nopponent: cut(horizontal, 5) -> 3 by 5\n"
         "dimension_x() = 3\ndimension_y() = 5\ncut(horizontal, 3)\nopponent: cut(vertical, 1) -> 2 by 3\n"
         "dimension_x() = 2\ndimension_y() = 3\ncut(vertical, 1)\nopponent: cut(horizontal, 1) -> 1 by 2\n"
         "dimension_x() = 1\ndimension_y() = 2\ncut(horizontal, 1)\n"
         "Program has won the game: a test with this start scores 1.0\n"},
        {example("halving_player.c"), true,
         "dimension_x() = 10\ndimension_y() = 7\ncut(vertical, 5)\nopponent: cut(horizontal, 5) -> 5 by 5\n"
         "dimension_x() = 5\ndimension_y() = 5\ncut(vertical, 2)\nopponent: cut(horizontal, 3) -> 3 by 3\n"
         "dimension_x() = 3\ndimension_y() = 3\ncut(vertical, 1)\nopponent: cut(horizontal, 2) -> 2 by 2\n"
         "dimension_x() = 2\ndimension_y() = 2\ncut(vertical, 1)\nopponent: cut(horizontal, 1) -> 1 by 1\n"
         "Program has lost the game: a test with this start scores 0.0\n"},
        // The call log says "vertical" for any direction but horizontal, as the judge library writes it,
        // and the line before it gives the number that came.
        {source_dir + "/tests/contest/cuts_in_no_direction.c", true,
         "dimension_x() = 10\nthe next cut's direction is 7: neither 0 (vertical) nor 1 (horizontal)\n"
         "cut(vertical, 5)\nIllegal move: a test with this start scores 0.0\n"},
        // Its raw writes before the stub's hello, a verdict line among them, are not shown.
        {forger, true,
         "Program violated the rules: a test with this start scores 0.0\n"
         "message 1 from the player: the first message is not a hello; the game ends as a rule violation\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.player);
        Outcome run = run_cms_on(task, "10 7\n", {cms_program(task, c.player, c.c)});
        EXPECT_EQ(run.judge_exit, 0);
        EXPECT_TRUE(same_bytes(run.shown, c.shown));
        EXPECT_EQ(run.shown.find(judge_token), std::string::npos);
        EXPECT_EQ(run.shown.find(verdict_token), std::string::npos);
    }
}

// A long game's output stops at the call log's cap, and says so.
TEST(CmsTask, UserTestShowsNoMoreThanTheCallLogsLines)
{
    const std::string &task = exported("cms");
    std::string program = cms_program(task, source_dir + "/tests/contest/queries_past_the_log_cap.c", true);
    Outcome run = run_cms_on(task, "10 7", {program});
    EXPECT_EQ(run.judge_exit, 0);
    std::string queries;
    for (int i = 0; i < 100000; i++)
        queries += "dimension_x() = 10\n";
    EXPECT_TRUE(same_bytes(run.shown, queries + "(the output stops here: it shows at most 100000 lines)\n"
                                                "Program violated the rules: a test with this start scores 0.0\n"
                                                "The program ended before the game was decided.\n"));
}

// An input that is neither a start nor a judge input is told what a start is, and judged as the
// judge takes any input without its token: the rules were violated.
TEST(CmsTask, UserTestOfAnInputThatIsNoStartSaysWhatAStartIs)
{
    const std::string &task = exported("cms");
    std::string optimal = cms_program(task, example("optimal_player.cpp"), false);
    const std::string told = "The input of a user test is a start: two whole numbers X Y, each from 1 to 2147483647, "
                             "such as \"10 7\". This input is not one, so the game ends as a rule violation.\n";
    for (const std::string &input :
         std::vector<std::string>{"", "10\n", "10 7 3\n", "ten seven\n", "0 7\n", "-10 7\n", "10 2147483648\n",
                                  "10 99999999999999999999\n", "10x7\n", std::string("10 7\0 3", 6),
                                  "10 7" + std::string(300, ' ')}) {
        SCOPED_TRACE(input);
        Outcome run = run_cms_on(task, input, {optimal});
        EXPECT_EQ(run.judge_exit, 0);
        EXPECT_EQ(run.out, "0.0\n");
        EXPECT_EQ(first_line(run.message), violated_reason);
        EXPECT_TRUE(same_bytes(run.shown, told));
    }
    // The graders' README and the contestants' say what a user test takes and gives.
    EXPECT_NE(read_file(task + "/README.md").find("User tests: a contestant's input is a start, `X Y`, with no token"),
              std::string::npos);
    EXPECT_NE(read_file(task + "/att/README.md").find("A user test plays your program against the judge"),
              std::string::npos);
    // An input that begins with the judge token is a judge input, however malformed, and shows nothing.
    Outcome run = run_cms_on(task, judge_token + " 10\n", {optimal});
    EXPECT_EQ(run.out, "0.0\n");
    EXPECT_EQ(run.shown, "");
}

TEST(CmsTask, ManagerSaysItsCommandLineIsWrong)
{
    ProcessResult result = run_process({exported("cms") + "/check/manager"}, "");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("usage: manager FROM_PLAYER TO_PLAYER"), std::string::npos) << result.err;
}

TEST(CmsBatchTask, ComparatorJudgesTheGradersOutput)
{
    const std::string &task = exported("cms-batch");
    EXPECT_EQ(files_under(task + "/sol"), (std::vector<std::string>{"barsplit.h", "grader.c", "grader.cpp"}));
    EXPECT_FALSE(fs::exists(task + "/check/manager"));
    EXPECT_NE(read_file(task + "/README.md").find("**This task can be forged.**"), std::string::npos);
    std::string yaml = read_file(task + "/task.yaml");
    EXPECT_EQ(yaml.find("num_processes"), std::string::npos);

    auto program = [&](const std::string &player, bool c) {
        std::string dir = folder_with("cms-batch-compile",
                                      {task + "/sol/barsplit.h", task + (c ? "/sol/grader.c" : "/sol/grader.cpp")},
                                      player, c ? "barsplit.c" : "barsplit.cpp");
        return compile(dir, c ? cms_batch_c : cms_batch_cpp);
    };
    std::string optimal = program(example("optimal_player.cpp"), false);
    std::string halving = program(example("halving_player.c"), true);
    auto judge = [&](int test, const std::string &player) {
        std::string input = task + "/input/input" + std::to_string(test) + ".txt";
        std::string correct = task + "/output/output" + std::to_string(test) + ".txt";
        std::string user_output = temp_path("user_output");
        ProcessResult played = run_player({player}, read_file(input));
        write_file(user_output, played.out);
        ProcessResult checked = run_process({task + "/check/checker", input, correct, user_output}, "");
        EXPECT_EQ(checked.exit_status, 0);
        EXPECT_TRUE(checked.out == "1.0\n" || checked.out == "0.0\n") << checked.out;
        if (checked.out == "1.0\n") {
            EXPECT_EQ(checked.err, "translate:success\n");
        }
        return Judged{checked.out == "1.0\n", first_line(checked.err), played.exit_status};
    };
    expect_fair_judging(judge, optimal, halving, {});
    // A comparator that cannot read the output is a system error, not a verdict.
    ProcessResult missing = run_process({task + "/check/checker", "input.txt", "correct", temp_path("absent")}, "");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.out, "");
}

// The points of each group in task.yaml's score_type_parameters, and the tests of each.
std::vector<std::pair<int, int>> score_groups(const std::string &yaml)
{
    std::vector<std::pair<int, int>> groups;
    size_t at = yaml.find("score_type_parameters: [");
    if (at == std::string::npos)
        return groups;
    std::istringstream list(yaml.substr(at + 24, yaml.find('\n', at) - at - 24));
    int points = 0, tests = 0;
    char open = 0, comma = 0, close = 0, between = 0;
    while (list >> open >> points >> comma >> tests >> close && open == '[' && comma == ',' && close == ']') {
        groups.emplace_back(points, tests);
        list >> between;  // ',' or the list's ']'
    }
    return groups;
}

// Whole points that add up to 100 however many tests there are, shared as evenly as they can be.
TEST(CmsTask, ScoresAddUpToExactly100)
{
    for (int count : {1, 3, 6, 7, 13, 100, 101, 250}) {
        SCOPED_TRACE(std::to_string(count) + " tests");
        std::string tests = fresh_dir("many-tests");
        fs::create_directories(tests);
        for (int i = 0; i < count; i++)
            write_file(tests + "/t" + std::to_string(1000 + i), "10 7\n");
        std::string dir = fresh_dir("scored");
        ProcessResult result = export_task({"--format", count % 2 ? "cms" : "cms-batch", dir, tests});
        ASSERT_EQ(result.exit_status, 0) << result.err;
        std::string yaml = read_file(dir + "/task.yaml");
        EXPECT_NE(yaml.find("\nn_input: " + std::to_string(count) + "\n"), std::string::npos);
        EXPECT_NE(yaml.find("\nscore_type: GroupMin\n"), std::string::npos);
        std::vector<std::pair<int, int>> groups = score_groups(yaml);
        ASSERT_EQ(int(groups.size()), std::min(count, 100)) << yaml;
        int points = 0, grouped = 0, fewest = 100, most = 0;
        for (const auto &[group_points, group_tests] : groups) {
            points += group_points;
            grouped += group_tests;
            fewest = std::min(fewest, group_points);
            most = std::max(most, group_points);
            EXPECT_GE(group_tests, 1);
        }
        EXPECT_EQ(points, 100);
        EXPECT_EQ(grouped, count);
        EXPECT_LE(most - fewest, 1);
        EXPECT_GE(fewest, 1);
    }
}

TEST(CmsTask, FilesTheStatementUnderItsLanguage)
{
    EXPECT_NE(read_file(exported("cms") + "/task.yaml").find("\nprimary_language: en\n"), std::string::npos);
    std::string dir = fresh_dir("italian");
    ASSERT_EQ(export_task({"--format", "cms", "--language", "it", dir}).exit_status, 0);
    std::string yaml = read_file(dir + "/task.yaml");
    EXPECT_NE(yaml.find("\nprimary_language: it\n"), std::string::npos) << yaml;
    EXPECT_NE(read_file(dir + "/README.md").find("under the language `it`"), std::string::npos);
}

// The verdict token that sol/grader.c holds, unmasked; 0 when it holds none.
long long grader_verdict_token(const std::string &task)
{
    std::string grader = read_file(task + "/sol/grader.c");
    auto defined = [&](const std::string &name) {
        size_t at = grader.find("#define " + name + " ");
        return at == std::string::npos ? -1LL : std::stoll(grader.substr(at + 9 + name.size()));
    };
    long long masked = defined("BARSPLIT_VERDICT_TOKEN_MASKED"), mask = defined("BARSPLIT_TOKEN_MASK");
    return masked < 0 || mask < 0 ? 0 : masked ^ mask;
}

// Each Batch export draws a verdict token of its own, which is neither of the kit's tokens and is
// found nowhere but in the grader (masked) and the comparator.
TEST(CmsBatchTask, VerdictTokenIsTheExportsOwn)
{
    const std::string &task = exported("cms-batch");
    std::string again = fresh_dir("batch-again");
    ASSERT_EQ(export_task({"--format", "cms-batch", again}).exit_status, 0);
    long long token = grader_verdict_token(task), other = grader_verdict_token(again);
    for (long long drawn : {token, other}) {
        EXPECT_GE(drawn, 1000000000LL);
        EXPECT_LE(drawn, 2147483647LL);
        EXPECT_NE(std::to_string(drawn), judge_token);
        EXPECT_NE(std::to_string(drawn), verdict_token);
    }
    EXPECT_NE(token, other);
    std::vector<std::string> everywhere_else;
    for (const std::string &file : files_under(task + "/output"))
        EXPECT_EQ(read_file(task + "/output/" + file), "") << file;
    for (const char *dir : {"/input", "/att", "/statement"})
        for (const std::string &file : files_under(task + dir))
            everywhere_else.push_back(task + dir + "/" + file);
    for (const char *file : {"/task.yaml", "/README.md", "/sol/barsplit.h", "/sol/grader.c", "/check/checker"})
        everywhere_else.push_back(task + file);
    for (const std::string &file : everywhere_else)
        EXPECT_TRUE(holds_no_token(file, {std::to_string(token)})) << file;
}

// A submission that prints its input's first word, the judge token, as a winning verdict line:
// the kit's own comparator, whose verdict token is the judge token by default, would take it; the
// export's comparator scores it 0.
TEST(CmsBatchTask, SubmissionThatEchoesItsInputScoresZero)
{
    const std::string &task = exported("cms-batch");
    std::string dir = folder_with("cms-batch-echo", {task + "/sol/barsplit.h", task + "/sol/grader.c"},
                                  source_dir + "/tests/contest/echoes_its_input.c", "barsplit.c");
    std::string echo = compile(dir, cms_batch_c);
    for (int test = 0; test < int(winnable_tests.size()); test++) {
        SCOPED_TRACE(winnable_tests[test]);
        std::string input = task + "/input/input" + std::to_string(test) + ".txt";
        ProcessResult played = run_player({echo}, read_file(input));
        EXPECT_NE(played.err.find("printed a winning verdict line with the input's first word"), std::string::npos)
            << played.err;
        EXPECT_EQ(played.out, verdict_line("222", judge_token));
        std::string user_output = temp_path("echoed_output");
        write_file(user_output, played.out);
        std::string correct = task + "/output/output" + std::to_string(test) + ".txt";
        ProcessResult checked = run_process({task + "/check/checker", input, correct, user_output}, "");
        EXPECT_EQ(checked.exit_status, 0);
        EXPECT_EQ(checked.out, "0.0\n");
        EXPECT_EQ(first_line(checked.err), violated_reason);
        if (verdict_token == judge_token) {
            ProcessResult kit_checked =
                run_process({kit_dir + "/libexec/barsplit/cms-checker", input, correct, user_output}, "");
            EXPECT_EQ(kit_checked.out, "1.0\n") << "the attack no longer works on the kit's own comparator";
        }
    }
}

// CMS takes a Java submission as the class named after the task, which some task names cannot be.
TEST(CmsTask, WarnsWhenItsNameCannotNameAJavaClass)
{
    struct Case {
        const char *name;
        bool warned;
    };
    for (const Case &c : {Case{"bar-split", true}, Case{"2split", true}, Case{"bar_split2", false}}) {
        SCOPED_TRACE(c.name);
        ProcessResult result = export_task({"--format", "cms", "--name", c.name, fresh_dir("java-name")});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err.find("warning: CMS takes a Java submission as the class " + std::string(c.name) +
                                  ", which Java cannot name") != std::string::npos,
                  c.warned)
            << result.err;
    }
}

}  // namespace
