// Tests of the installed checker: its verdict on captured output files, its command line, and the
// whole graded path from a player linked with the judge library to the verdict.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cases.h"
#include "contestant.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string checker = kit_program("checker");
const std::string prefix = "QEL:42:" + verdict_token + " ";
const std::string log_lines = log_x(4) + log_y(2) + log_cut("vertical", 2);

const std::string &ok = checker_ok;
const std::string &illegal = checker_illegal;
const std::string &lost = checker_lost;
const std::string &violated = checker_violated;

struct CheckerCase {
    std::string name;
    std::string file;
    std::string out;
};

SHOWN_BY_ITS_NAME(CheckerCase)

ProcessResult check(const std::string &checker_path, const std::string &bytes)
{
    std::string path = temp_path("output");
    write_file(path, bytes);
    return run_process({checker_path, "judge.in", path}, "");
}

std::string changed_digit(std::string text)
{
    size_t digit = text.find(':', 4) + 5;
    text[digit] = text[digit] == '9' ? '0' : text[digit] + 1;
    return text;
}

std::string tab_after_token(std::string text)
{
    text[prefix.size() - 1] = '\t';
    return text;
}

const std::string other(size_t length)
{
    return std::string(length, 'a');
}

// Lines of LENGTH bytes of text and a newline, then one shorter line, so that what follows starts at
// byte OFFSET: after a newline, where a piece begins.
std::string lines_up_to(size_t length, size_t offset)
{
    std::string text;
    while (offset - text.size() > length)
        text += other(length) + "\n";
    size_t rest = offset - text.size();
    return rest == 0 ? text : text + other(rest - 1) + "\n";
}

// The checker reads 128 KiB blocks: verdict lines placed across and at their boundaries.
const size_t block = 128 * 1024;

const std::vector<CheckerCase> files = {
    {"empty_file", "", violated},
    {"call_log_only", log_lines, violated},
    {"won", log_lines + "\n" + prefix + "222\n", ok},
    {"illegal_move", log_lines + "\n" + prefix + "111\n", illegal},
    {"lost", log_lines + "\n" + prefix + "333\n", lost},
    {"rules_broken", log_lines + "\n" + prefix + "444\n", violated},
    {"no_code", log_lines + "\n" + prefix + "\n", violated},
    {"code_on_the_next_line", prefix + "\n222\n", violated},
    {"second_blank_before_code", prefix + " 222\n", ok},
    {"text_after_code", prefix + "222 and more\n", ok},
    {"carriage_return_after_code", prefix + "222\r\n", ok},
    {"fourth_digit", prefix + "2222\n", violated},
    {"letter_after_code", prefix + "222a\n", violated},
    {"six_character_word", prefix + "222222\n", violated},
    {"changed_token_digit", changed_digit(prefix) + "222\n", violated},
    {"lower_case_tag", "qel:42:" + verdict_token + " 222\n", violated},
    {"blank_before_tag", " " + prefix + "222\n", violated},
    {"carriage_return_before_tag", "\r" + prefix + "222\n", violated},
    {"tab_after_token", tab_after_token(prefix) + "222\n", violated},
    {"first_verdict_line_decides", prefix + "333\n" + prefix + "222\n", lost},
    {"wrong_token_line_is_passed_over", changed_digit(prefix) + "111\n" + prefix + "222\n", ok},
    {"no_final_newline", log_lines + "\n" + prefix + "222", ok},
    {"prefix_without_code_at_end_of_file", prefix, violated},
    {"prefix_cut_short_at_end_of_file", prefix.substr(0, 17), violated},
    // A line of up to 98 bytes and its newline is one piece; a longer one is cut every 99 bytes.
    {"after_a_98_byte_line", other(98) + "\n" + prefix + "222\n", ok},
    {"after_a_99_byte_line", other(99) + "\n" + prefix + "222\n", ok},
    {"at_byte_99_of_a_line", other(99) + prefix + "222\n", ok},
    {"at_byte_198_of_a_line", other(198) + prefix + "222\n", ok},
    {"at_byte_98_of_a_line", other(98) + prefix + "222\n", violated},
    {"at_byte_100_of_a_line", other(100) + prefix + "222\n", violated},
    {"at_byte_50_of_a_line", other(50) + prefix + "222\n", violated},
    {"code_past_the_end_of_the_piece", prefix + std::string(81, ' ') + "222\n", violated},
    {"code_at_the_end_of_the_piece", prefix + std::string(78, ' ') + "222\n", ok},
    // NUL bytes are ordinary bytes of a piece, but end the text that the code is taken from.
    {"nul_bytes_in_the_call_log", std::string("ab\0cd\n", 6) + prefix + "222\n", ok},
    {"nul_before_code", prefix + std::string("\0", 1) + "222\n", violated},
    {"nul_after_code", prefix + "333" + std::string("\0", 1) + "2\n", lost},
    {"nul_inside_prefix", prefix.substr(0, 5) + std::string("\0", 1) + prefix.substr(6) + "222\n",
     violated},
    {"binary_bytes", std::string("\xff\xfe\x00\x01\x80\n\x1b[2J", 10) + "\n" + prefix + "111\n", illegal},
    // A prefix split across two blocks, a piece boundary carried across a refill.
    {"after_98_byte_lines_split_across_blocks", lines_up_to(98, block - 9) + prefix + "222\n", ok},
    {"after_99_byte_lines_at_the_block_boundary", lines_up_to(99, block) + prefix + "333\n", lost},
    {"after_100_byte_lines_split_across_the_second_boundary", lines_up_to(100, 2 * block - 5) + prefix + "111\n",
     illegal},
    {"after_100_byte_lines_at_300_KiB", lines_up_to(100, 300 * 1024 + 3) + prefix + "222\n", ok},
    {"forged_line_across_a_boundary_then_the_judges", lines_up_to(98, block - 9) + changed_digit(prefix) + "222\n" +
         prefix + "111\n", illegal},
    {"long_line_at_a_piece_boundary_past_the_first_block", other(99 * 1324) + prefix + "222\n", ok},
    {"long_line_a_byte_short_of_a_piece_boundary", other(99 * 1324 - 1) + prefix + "222\n", violated},
    {"long_line_at_a_piece_boundary_past_the_second_block", other(99 * 2648) + prefix + "333\n", lost},
    {"long_line_then_a_newline_split_across_blocks", other(block - 3) + "\n" + prefix + "222\n", ok},
};

class CheckerFile : public testing::TestWithParam<CheckerCase> {};

TEST_P(CheckerFile, PrintsTheVerdict)
{
    ProcessResult run = check(checker, GetParam().file);
    EXPECT_TRUE(same_bytes(run.out, GetParam().out));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, CheckerFile, testing::ValuesIn(files), case_name<CheckerCase>);

TEST(CheckerCommandLine, NeedsTwoArgumentsAndAReadableFile)
{
    std::string path = temp_path("won");
    write_file(path, prefix + "222\n");
    struct {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{}, "", 1},
        {{path}, "", 1},
        {{"judge.in", temp_path("missing")}, "", 1},
        {{path, "/nonexistent/file"}, "", 1},
        {{"/nonexistent/file", path}, ok, 0},
        {{"judge.in", path, "ignored", "too"}, ok, 0},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {checker};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult run = run_process(argv, "");
        EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(run.exit_status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, "");
    }
}

// A folder opens but cannot be read: the grader's wrong path, not the player's fault.
TEST(CheckerCommandLine, AFolderIsNoOutput)
{
    ProcessResult run = run_process({checker, "judge.in", temp_path("")}, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_status, 1);
}

// A file of a gigabyte in one line, made sparse so that it costs no disk: all of it is read, in
// about the same small memory as a tiny file (the margin is for a sanitizer runtime's own noise;
// keeping even a thousandth of the file would exceed it).
TEST(CheckerBigFiles, ReadAGigabyteLineInFixedMemory)
{
    std::string small = temp_path("small");
    write_file(small, log_lines);
    ProcessResult tiny = run_process({checker, "judge.in", small}, "");

    std::string big = temp_path("big");
    write_file(big, "");
    ASSERT_EQ(truncate(big.c_str(), 1L << 30), 0);
    ProcessResult no_verdict = run_process({checker, "judge.in", big}, "");
    EXPECT_EQ(no_verdict.out, violated);
    EXPECT_LE(no_verdict.max_rss_kib, tiny.max_rss_kib + 1024);

    FILE *append = fopen(big.c_str(), "a");
    ASSERT_NE(append, nullptr);
    fputs(("\n" + prefix + "222\n").c_str(), append);
    fclose(append);
    ProcessResult verdict_at_end = run_process({checker, "judge.in", big}, "");
    EXPECT_EQ(verdict_at_end.out, ok);
    EXPECT_LE(verdict_at_end.max_rss_kib, tiny.max_rss_kib + 1024);
    unlink(big.c_str());
}

TEST(CheckerProgram, IsStaticallyLinked)
{
    if (!TEST_STATIC_PROGRAMS)
        GTEST_SKIP() << "this build links the checker dynamically (a sanitizer build)";
    EXPECT_TRUE(statically_linked(checker));
}

// The whole graded path: the output of a real graded run, fed to the checker.
struct GradedRun {
    std::string name;
    std::string input;
    std::vector<std::string> calls;
    std::string verdict;
};

SHOWN_BY_ITS_NAME(GradedRun)

const std::string T = judge_token;

const std::vector<GradedRun> graded_runs = {
    {"won", T + " 3 2", {"cut 0 1", "cut 1 1"}, ok},
    {"illegal_move", T + " 3 2", {"cut 1 2"}, illegal},
    {"lost", T + " 3 3", {"cut 0 1", "cut 1 1"}, lost},
    {"wrong_token", "1 3 2", {"x"}, violated},
    {"state_changed", T + " 4 2", {"x", "poke x 3", "cut 0 1"}, violated},
    {"returns_early", T + " 4 2", {"x", "y"}, violated},
    {"crashes", T + " 4 2", {"x", "crash"}, violated},
    {"stray_output_before_the_verdict", T + " 2 1", {"say QEL:42:", "cut 0 1"}, ok},
    {"won_past_the_call_log_cap", T + " 3 2", {"x 100001", "cut 0 1", "cut 1 1"}, ok},
};

class GradedPath : public testing::TestWithParam<GradedRun> {};

TEST_P(GradedPath, CheckerJudgesTheRealOutput)
{
    const GradedRun &c = GetParam();
    std::vector<std::string> argv = {player_program("scripted_c_exposed")};
    argv.insert(argv.end(), c.calls.begin(), c.calls.end());
    ProcessResult played = run_player(argv, c.input);
    EXPECT_EQ(check(checker, played.out).out, c.verdict);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, GradedPath, testing::ValuesIn(graded_runs), case_name<GradedRun>);

// A player that prints a verdict line with the judge token from its input: the default kit, whose
// verdict token is the judge token, cannot tell it from a real one; a distinct verdict token can.
TEST(GradedPathForgery, ForgedVerdictPassesOnlyWithOneToken)
{
    ProcessResult forged = run_player({player_program("forges_verdict")}, T + " 3 2");
    EXPECT_EQ(check(checker, forged.out).out, verdict_token == judge_token ? ok : violated);

    ProcessResult forged_distinct = run_player({player_program("forges_verdict", distinct_players_dir)}, T + " 3 2");
    EXPECT_EQ(check(kit_program("checker", distinct_kit_dir), forged_distinct.out).out, violated);

    ProcessResult real =
        run_player({player_program("scripted_c", distinct_players_dir), "cut 0 1", "cut 1 1"}, T + " 3 2");
    EXPECT_EQ(check(kit_program("checker", distinct_kit_dir), real.out).out, ok);
}

}  // namespace
