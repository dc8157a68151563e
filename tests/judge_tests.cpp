// End-to-end tests of the judge library and of separate mode: a scripted player linked with each
// installed build plays a list of calls on a judge input, and the judge's whole output and the exit
// statuses are compared. In separate mode the judge is the manager, and the same cases hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "cases.h"
#include "contestant.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string T = judge_token;

struct JudgeCase {
    std::string name;
    std::string input;
    std::vector<std::string> calls;
    std::string out;
    int status;
    std::string printed = "";  // what of `out` the player printed itself
};

SHOWN_BY_ITS_NAME(JudgeCase)

// The scripted player linked three ways with the judge library, and the same three ways with the
// stub, run beside the manager; and in Python and Java with their stubs, which must write every
// byte as the C stub does.
const std::vector<std::string> builds = [] {
    std::vector<std::string> all = judge_builds;
    all.insert(all.end(), stub_builds.begin(), stub_builds.end());
    all.insert(all.end(), language_stub_builds.begin(), language_stub_builds.end());
    return all;
}();
// The same, linked with copies of the objects whose private dimensions a test may change.
const std::vector<std::string> exposed_builds = {"scripted_c_exposed", "scripted_cpp_exposed"};

ProcessResult play(const std::string &dir, const std::string &build, const std::string &input,
                   const std::vector<std::string> &calls)
{
    std::vector<std::string> argv = {player_program(build, dir)};
    argv.insert(argv.end(), calls.begin(), calls.end());
    return run_player(argv, input);
}

bool is_separate(const std::string &build)
{
    return build.rfind("scripted_stub", 0) == 0;
}

// The manager writes what the library writes, over either channel, less the player's own text, which
// goes to the player's standard error; it exits as the library does once the game is decided, and with 3 when
// the player ended first. The player's process ends with the library's status either way.
void expect_separate_run(const std::string &kit, const std::string &players, const std::string &build,
                         const JudgeCase &c)
{
    std::vector<std::string> argv = {player_program(build, players)};
    argv.insert(argv.end(), c.calls.begin(), c.calls.end());
    std::string judged = c.out;
    judged.erase(judged.find(c.printed), c.printed.size());
    bool decided = c.out.find("\nQEL:42:") != std::string::npos;
    for (Link link : {Link::pipes, Link::shared}) {
        SCOPED_TRACE(link_name(link));
        SeparateResult run = run_separate(kit_program("barsplit-manager", kit), argv, c.input, 60, link);
        EXPECT_TRUE(same_bytes(run.judge.out, judged));
        EXPECT_EQ(run.judge.exit_status, decided ? c.status : 3);
        EXPECT_EQ(run.judge.err, "");
        EXPECT_EQ(run.player.exit_status, c.status);
        EXPECT_EQ(run.player.signal, 0);
        EXPECT_EQ(run.player.err, c.printed);
    }
}

void expect_run(const std::string &build, const JudgeCase &c)
{
    if (std::string missing = missing_language(build); !missing.empty())
        GTEST_SKIP() << missing;
    if (is_separate(build))
        return expect_separate_run(kit_dir, players_dir, build, c);
    ProcessResult run = play(players_dir, build, c.input, c.calls);
    EXPECT_TRUE(same_bytes(run.out, c.out));
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, "");
}

// Queries that alternate make a request each: 400 of them between two replies fill the slots of the
// shared channel three times over, so that a stub waits for the manager to take some.
std::vector<std::string> alternating_queries(int pairs)
{
    std::vector<std::string> calls;
    for (int i = 0; i < pairs; i++)
        calls.insert(calls.end(), {"x", "y"});
    return calls;
}

std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

const std::vector<JudgeCase> games = {
    {"won_in_two_exchanges", T + " 4 2", {"x", "y", "cut 0 2", "x", "y", "cut 1 1"},
     log_x(4) + log_y(2) + log_cut("vertical", 2) + log_x(1) + log_y(2) + log_cut("horizontal", 1) +
         verdict_line("222"),
     0},
    {"queries_beyond_the_slots", T + " 4 2",
     [] {
         std::vector<std::string> calls = alternating_queries(200);
         calls.insert(calls.end(), {"cut 0 2", "cut 1 1"});
         return calls;
     }(),
     repeated(log_x(4) + log_y(2), 200) + log_cut("vertical", 2) + log_cut("horizontal", 1) + verdict_line("222"), 0},
    {"lost_with_cut_first", T + " 3 3", {"cut 0 1", "y", "cut 1 1"},
     log_cut("vertical", 1) + log_y(2) + log_cut("horizontal", 1) + verdict_line("333"), 0},
    {"halving_from_10_by_7", T + " 10 7",
     {"cut 0 5", "x", "y", "cut 0 2", "x", "y", "cut 0 1", "x", "y", "cut 0 1"},
     log_cut("vertical", 5) + log_x(5) + log_y(5) + log_cut("vertical", 2) + log_x(3) + log_y(3) +
         log_cut("vertical", 1) + log_x(2) + log_y(2) + log_cut("vertical", 1) + verdict_line("333"),
     0},
    {"halving_from_45_by_11", T + " 45 11",
     {"cut 0 22", "x", "y", "cut 0 10", "x", "y", "cut 1 5", "x", "y", "cut 0 3", "x", "y", "cut 0 1",
      "x", "y", "cut 0 1"},
     log_cut("vertical", 22) + log_x(21) + log_y(11) + log_cut("vertical", 10) + log_x(9) + log_y(11) +
         log_cut("horizontal", 5) + log_x(6) + log_y(6) + log_cut("vertical", 3) + log_x(3) + log_y(3) +
         log_cut("vertical", 1) + log_x(2) + log_y(2) + log_cut("vertical", 1) + verdict_line("333"),
     0},
    {"cutting_at_1_from_9_by_4", T + " 9 4",
     {"cut 1 1", "x", "y", "cut 1 1", "x", "y", "cut 1 1", "x", "y", "cut 0 1"},
     log_cut("horizontal", 1) + log_x(7) + log_y(3) + log_cut("horizontal", 1) + log_x(5) + log_y(2) +
         log_cut("horizontal", 1) + log_x(3) + log_y(1) + log_cut("vertical", 1) + verdict_line("333"),
     0},
    {"two_by_two_answered_with_1_by_2", T + " 3 2", {"cut 0 1", "x", "y", "cut 1 1"},
     log_cut("vertical", 1) + log_x(1) + log_y(2) + log_cut("horizontal", 1) + verdict_line("222"), 0},
    {"winning_cut_is_never_answered", T + " 2 1", {"cut 0 1"},
     log_cut("vertical", 1) + verdict_line("222"), 0},
    {"player_text_keeps_its_line", T + " 2 1", {"say no newline", "cut 0 1"},
     "no newline" + log_cut("vertical", 1) + verdict_line("222"), 0, "no newline"},
    {"returns_before_the_game_is_decided", T + " 4 2", {"x", "y"}, log_x(4) + log_y(2), 0},
    {"same_answers_repeated", T + " 6 8", {"x", "x", "cut 1 1", "x", "x", "y"},
     log_x(6) + log_x(6) + log_cut("horizontal", 1) + log_x(6) + log_x(6) + log_y(6), 0},
};

const std::vector<JudgeCase> start_up = {
    {"wrong_token_ends_first_dimension_call", "1 4 2", {"x"}, verdict_line("444"), 1},
    {"wrong_token_after_first_cut_is_logged", "1 4 2", {"cut 0 1"},
     log_cut("vertical", 1) + verdict_line("444"), 1},
    {"token_plus_one", std::to_string(BARSPLIT_JUDGE_TOKEN + 1LL) + " 4 2", {"y"},
     verdict_line("444"), 1},
    {"empty_input", "", {"y"}, verdict_line("444"), 1},
    {"text_instead_of_token", "abc 4 2", {"cut 1 1"}, log_cut("horizontal", 1) + verdict_line("444"),
     1},
    {"token_missing", "4 2", {"x"}, verdict_line("444"), 1},
    {"token_with_leading_zeros", "00" + T + " 4 2", {"x"}, log_x(4), 0},
    {"token_with_plus_sign", "+" + T + " 4 2", {"x"}, log_x(4), 0},
    {"any_white_space_between_numbers", "\t " + T + "\n\n 4 \t\r\n 2", {"x", "y"}, log_x(4) + log_y(2),
     0},
    {"only_the_token_starts_0_by_0", T, {"x", "y", "cut 0 1"},
     log_x(0) + log_y(0) + log_cut("vertical", 1) + verdict_line("111"), 0},
    {"token_and_one_number", T + " 5", {"x", "y"}, log_x(5) + log_y(0), 0},
    {"unreadable_x_leaves_both_0", T + " a 5", {"x", "y"}, log_x(0) + log_y(0), 0},
    {"start_up_runs_once", T + " 4 2\n" + T + " 9 9", {"x", "x", "y"}, log_x(4) + log_x(4) + log_y(2),
     0},
};

const std::vector<JudgeCase> illegal_cuts = {
    {"direction_2", T + " 4 4", {"cut 2 1"}, log_cut("vertical", 1) + verdict_line("111"), 0},
    {"direction_minus_1", T + " 4 4", {"cut -1 1"}, log_cut("vertical", 1) + verdict_line("111"), 0},
    {"position_0", T + " 4 4", {"cut 0 0"}, log_cut("vertical", 0) + verdict_line("111"), 0},
    {"negative_position", T + " 4 4", {"cut 1 -5"}, log_cut("horizontal", -5) + verdict_line("111"), 0},
    {"position_equal_to_dimension", T + " 4 3", {"cut 1 3"},
     log_cut("horizontal", 3) + verdict_line("111"), 0},
    {"position_above_dimension", T + " 4 3", {"cut 0 2147483647"},
     log_cut("vertical", 2147483647) + verdict_line("111"), 0},
    {"across_a_dimension_of_1", T + " 2 1", {"cut 1 1"}, log_cut("horizontal", 1) + verdict_line("111"),
     0},
    {"one_by_one_start", T + " 1 1", {"x", "y", "cut 0 1"},
     log_x(1) + log_y(1) + log_cut("vertical", 1) + verdict_line("111"), 0},
    {"position_1_is_legal", T + " 9 9", {"cut 1 1", "x", "y"},
     log_cut("horizontal", 1) + log_x(8) + log_y(8), 0},
    {"position_dimension_minus_1_is_legal", T + " 9 9", {"cut 1 8", "x", "y"},
     log_cut("horizontal", 8) + log_x(8) + log_y(8), 0},
    {"half_of_an_even_dimension", T + " 12 9", {"cut 0 6", "x"}, log_cut("vertical", 6) + log_x(6), 0},
};

const std::string x_lines = repeated(log_x(3), 100000);

const std::vector<JudgeCase> call_log_cap = {
    {"the_100000th_line_is_written", T + " 3 2", {"x 100000", "y", "cut 0 0"},
     x_lines + verdict_line("111"), 0},
    {"the_count_is_shared", T + " 3 2", {"x 99999", "cut 0 0"},
     repeated(log_x(3), 99999) + log_cut("vertical", 0) + verdict_line("111"), 0},
    {"a_cut_may_be_the_last_line", T + " 3 2", {"x 99999", "cut 0 1", "y", "cut 1 1"},
     repeated(log_x(3), 99999) + log_cut("vertical", 1) + verdict_line("222"), 0},
    {"calls_past_the_cap_still_play", T + " 3 2", {"x 100000", "cut 0 1", "cut 1 1"},
     x_lines + verdict_line("222"), 0},
};

// Faults that the rules leave open or get wrong, mended in the library.
const std::vector<JudgeCase> mended = {
    // 64-bit terms: beyond 2^30 - 1 the rule still finds its legal position.
    {"width_bound_1_by_2147483647", T + " 2 2147483647", {"cut 0 1", "x", "y"},
     log_cut("vertical", 1) + log_x(1) + log_y(2147483645), 0},
    {"width_bound_2147483647_square", T + " 2147483647 2147483647", {"cut 1 1", "x", "y"},
     log_cut("horizontal", 1) + log_x(2147483646) + log_y(2147483646), 0},
    {"width_bound_1_by_2147483646", T + " 2 2147483646", {"cut 0 1", "x", "y"},
     log_cut("vertical", 1) + log_x(1) + log_y(1073741823), 0},
    // Beside a dimension below 1 the rule runs as if it were 0: no endless walk beside -1.
    {"beside_minus_1", T + " -1 6", {"cut 1 1", "x", "y"},
     log_cut("horizontal", 1) + log_x(-1) + log_y(3), 0},
    {"beside_minus_1_across_x", T + " 6 -1", {"cut 0 1", "x", "y", "cut 0 2", "x", "y"},
     log_cut("vertical", 1) + log_x(3) + log_y(-1) + log_cut("vertical", 2) + log_x(1) + log_y(-1), 0},
    // No legal cut on the board: the opponent passes instead of enlarging a dimension.
    {"no_cut_on_0_by_1", T + " 0 2", {"cut 1 1", "x", "y", "cut 1 1"},
     log_cut("horizontal", 1) + log_x(0) + log_y(1) + log_cut("horizontal", 1) + verdict_line("111"), 0},
    {"no_cut_on_1_by_0", T + " 2 0", {"cut 0 1", "x", "y"}, log_cut("vertical", 1) + log_x(1) + log_y(0),
     0},
};

const std::vector<JudgeCase> integrity = {
    {"changed_x_ends_the_next_cut", T + " 4 2", {"x", "poke x 3", "x", "y", "cut 0 1"},
     log_x(4) + log_x(3) + log_y(2) + log_cut("vertical", 1) + verdict_line("444"), 1},
    {"changed_state_beats_an_illegal_cut", T + " 4 2", {"y", "poke y 9", "cut 2 0"},
     log_y(2) + log_cut("vertical", 0) + verdict_line("444"), 1},
    {"changed_after_an_exchange", T + " 9 4", {"cut 1 1", "poke x 8", "cut 0 1"},
     log_cut("horizontal", 1) + log_cut("vertical", 1) + verdict_line("444"), 1},
    {"a_value_set_back_is_no_change", T + " 9 4", {"x", "poke x 8", "poke x 9", "cut 1 1", "x"},
     log_x(9) + log_cut("horizontal", 1) + log_x(7), 0},
};

class JudgeRun : public testing::TestWithParam<OnBuild<JudgeCase>> {};

TEST_P(JudgeRun, WritesTheExpectedBytesAndExitStatus)
{
    expect_run(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Games, JudgeRun, on_builds(builds, games), build_and_case_name<JudgeCase>);
INSTANTIATE_TEST_SUITE_P(StartUp, JudgeRun, on_builds(builds, start_up), build_and_case_name<JudgeCase>);
INSTANTIATE_TEST_SUITE_P(IllegalCuts, JudgeRun, on_builds(builds, illegal_cuts), build_and_case_name<JudgeCase>);
INSTANTIATE_TEST_SUITE_P(CallLogCap, JudgeRun, on_builds(builds, call_log_cap), build_and_case_name<JudgeCase>);
INSTANTIATE_TEST_SUITE_P(Mended, JudgeRun, on_builds(builds, mended), build_and_case_name<JudgeCase>);
INSTANTIATE_TEST_SUITE_P(Integrity, JudgeRun, on_builds(exposed_builds, integrity),
                         build_and_case_name<JudgeCase>);

// The opponent's answer to every state up to 8 by 8 (rows x, columns y): the state it leaves, or
// "lost" where its cut leaves 1 by 1.
const char *const answers[8][8] = {
    {"-", "lost", "1x2", "1x3", "1x3", "1x3", "1x5", "1x7"},
    {"lost", "1x2", "2x2", "2x2", "2x3", "2x5", "2x5", "2x5"},
    {"2x1", "2x2", "2x3", "3x3", "3x3", "3x3", "3x5", "3x7"},
    {"3x1", "2x2", "3x3", "2x4", "4x4", "4x4", "4x4", "4x4"},
    {"3x1", "3x2", "3x3", "4x4", "3x5", "5x5", "5x5", "5x5"},
    {"3x1", "5x2", "3x3", "4x4", "5x5", "4x6", "6x6", "6x6"},
    {"5x1", "5x2", "5x3", "4x4", "5x5", "6x6", "5x7", "7x7"},
    {"7x1", "5x2", "7x3", "4x4", "5x5", "6x6", "7x7", "6x8"},
};

// The player's cut across x at x, on a start one wider, hands the opponent exactly x by y.
JudgeCase answer_case(int x, int y, const std::string &answer)
{
    std::string start = T + " " + std::to_string(x + 1) + " " + std::to_string(y);
    std::string name = "answer_to_" + std::to_string(x) + "_by_" + std::to_string(y);
    std::vector<std::string> calls = {"cut 0 " + std::to_string(x), "x", "y"};
    std::string logged = log_cut("vertical", x);
    if (answer == "lost")
        return {name, start, calls, logged + verdict_line("333"), 0};
    int left_x = 0, left_y = 0;
    std::sscanf(answer.c_str(), "%dx%d", &left_x, &left_y);
    return {name, start, calls, logged + log_x(left_x) + log_y(left_y), 0};
}

std::vector<JudgeCase> answer_table()
{
    std::vector<JudgeCase> cases;
    for (int x = 1; x <= 8; x++)
        for (int y = 1; y <= 8; y++)
            if (x != 1 || y != 1)
                cases.push_back(answer_case(x, y, answers[x - 1][y - 1]));
    return cases;
}

const std::vector<JudgeCase> width_bound = {
    {"answer_to_1_by_1073741823", T + " 2 1073741823", {"cut 0 1", "y"},
     log_cut("vertical", 1) + log_y(1073741821), 0},
    {"answer_to_1073741823_square", T + " 1073741824 1073741823", {"cut 0 1073741823", "x", "y"},
     log_cut("vertical", 1073741823) + log_x(1073741821) + log_y(1073741823), 0},
    {"answer_to_1_by_1073741822", T + " 2 1073741822", {"cut 0 1", "y"},
     log_cut("vertical", 1) + log_y(536870911), 0},
    {"answer_to_1_by_1073741824", T + " 2 1073741824", {"cut 0 1", "y"},
     log_cut("vertical", 1) + log_y(1073741823), 0},
    {"answer_to_1_by_1000", T + " 2 1000", {"cut 0 1", "y"}, log_cut("vertical", 1) + log_y(511), 0},
    {"answer_to_1_by_1023", T + " 2 1023", {"cut 0 1", "y"}, log_cut("vertical", 1) + log_y(1021), 0},
    {"answer_to_37_by_100", T + " 38 100", {"cut 0 37", "x", "y"},
     log_cut("vertical", 37) + log_x(37) + log_y(75), 0},
    {"answer_to_100_by_37", T + " 100 38", {"cut 1 37", "x", "y"},
     log_cut("horizontal", 37) + log_x(75) + log_y(37), 0},
};

INSTANTIATE_TEST_SUITE_P(AnswerTable, JudgeRun, on_builds(builds, answer_table()),
                         build_and_case_name<JudgeCase>);
INSTANTIATE_TEST_SUITE_P(WidthBound, JudgeRun, on_builds(builds, width_bound), build_and_case_name<JudgeCase>);

// A signed count of every call would wrap after 2^31 calls and start logging again.
TEST(JudgeCallLog, StaysSilentAfterMoreThan2To31Calls)
{
    for (const char *build : {"scripted_c", "scripted_stub_c"})
        expect_run(build, {"", T + " 3 2", {"x 2147483748", "y", "cut 0 0"}, x_lines + verdict_line("111"), 0});
}

// A contest with its own verdict token: the judge input still begins with the judge token, and the
// verdict line carries the verdict token, which the input never shows.
TEST(JudgeVerdictToken, DistinctVerdictTokenStandsInTheVerdictLine)
{
    ProcessResult run = play(distinct_players_dir, "scripted_c", T + " 2 1", {"cut 0 1"});
    EXPECT_TRUE(same_bytes(run.out, log_cut("vertical", 1) + verdict_line("222", distinct_verdict_token)));
    EXPECT_EQ(run.exit_status, 0);
    expect_separate_run(distinct_kit_dir, distinct_players_dir, "scripted_stub_c",
                        {"", T + " 2 1", {"cut 0 1"}, log_cut("vertical", 1) + verdict_line("222", distinct_verdict_token), 0});
}

}  // namespace
