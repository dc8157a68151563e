// Separate mode beyond the shared judge cases: the manager against a fake stub that sends raw bytes
// (the protocol table, over pipes and over the shared mapping), the manager's command line and
// FIFOs, and what the stub guarantees.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "cases.h"
#include "contestant.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string T = judge_token;
const std::string manager = kit_program("barsplit-manager");

std::string words(const std::vector<long long> &values)
{
    std::string bytes;
    for (long long value : values)
        for (int i = 0; i < 4; i++)
            bytes += static_cast<char>((unsigned long long)value >> (8 * i) & 0xff);
    return bytes;
}

std::string request(char kind, long long a = 0, long long b = 0)
{
    return words({kind, a, b});
}

const std::string hello = request('H', 1);

std::string state_reply(int x, int y, int room)
{
    return words({'S', x, y, room});
}

std::string end_reply(int status)
{
    return words({'E', status, 0, 0});
}

struct ProtocolCase {
    std::string name;
    std::string input;
    std::string requests;
    std::string out;      // the manager's whole output
    int status;           // its exit status
    std::string problem;  // what its message names, empty when it writes none
};

SHOWN_BY_ITS_NAME(ProtocolCase)

std::string violation(const std::string &logged = "")
{
    return logged + verdict_line("444");
}

const std::vector<ProtocolCase> protocol = {
    // Ends that are no violation: the player went before the game was decided.
    {"nothing_sent", T + " 4 2", "", "", 3, ""},
    {"hello_only", T + " 4 2", hello, "", 3, ""},
    {"queries_then_the_end", T + " 4 2", hello + request('X', 2) + request('Y', 1), log_x(4) + log_x(4) + log_y(2), 3,
     ""},
    {"queries_up_to_the_cap", T + " 4 2", hello + request('X', 60000) + request('Y', 40000),
     repeated(log_x(4), 60000) + repeated(log_y(2), 40000), 3, ""},
    {"queries_then_the_note", T + " 4 2", hello + request('X', 1) + request('N', 1), log_x(4), 3, ""},
    {"any_direction_is_a_game_matter", T + " 4 2", hello + request('C', 7, 1),
     log_cut("vertical", 1) + verdict_line("111"), 0, ""},
    {"bytes_after_the_decision_are_never_read", T + " 4 2",
     hello + request('C', 0, 2) + request('C', 1, 1) + "garbage after the end",
     log_cut("vertical", 2) + log_cut("horizontal", 1) + verdict_line("222"), 0, ""},
    // Violations: everything logged so far, then "444".
    {"text_instead_of_messages", T + " 4 2", "dimension_x()\ncut(vertical, 2)\n", violation(), 1,
     "message 1 from the player: the first message is not a hello"},
    {"a_forged_verdict_line", T + " 4 2", "\nQEL:42:" + T + " 222\n", violation(), 1,
     "message 1 from the player: the first message is not a hello"},
    {"cut_short", T + " 4 2", hello + request('X', 1) + request('C', 0, 2).substr(0, 5), violation(log_x(4)), 1,
     "message 3 from the player: the channel closed in the middle of it"},
    {"unknown_kind", T + " 4 2", hello + request('Z', 1, 1), violation(), 1,
     "message 2 from the player: a message of an unknown kind"},
    {"count_of_0", T + " 4 2", hello + request('X', 0), violation(), 1, "a count of queries below 1"},
    {"negative_count", T + " 4 2", hello + request('Y', -5), violation(), 1, "a count of queries below 1"},
    {"query_with_a_second_field", T + " 4 2", hello + request('X', 1, 7), violation(), 1,
     "a query whose second field is not 0"},
    {"state_with_fields", T + " 4 2", hello + request('S', 1), violation(), 1,
     "a state request with fields that must be 0"},
    {"second_hello", T + " 4 2", hello + request('X', 1) + hello, violation(log_x(4)), 1,
     "message 3 from the player: a second hello"},
    {"another_version", T + " 4 2", request('H', 2), violation(), 1, "a hello of another protocol version"},
    {"a_megabyte_of_noise", T + " 4 2", hello + std::string(1 << 20, '\xff'), violation(), 1,
     "message 2 from the player: a message of an unknown kind"},
    // Requests that the stub never sends: the manager's work stays bounded by the game.
    {"a_count_past_the_cap", T + " 4 2", hello + request('X', 2147483647), violation(), 1,
     "message 2 from the player: more queries than the call log still takes"},
    {"queries_past_the_cap", T + " 4 2", hello + request('X', 99999) + request('Y', 2),
     violation(repeated(log_x(4), 99999)), 1, "message 3 from the player: more queries than the call log still takes"},
    {"a_second_state_request", T + " 4 2", hello + request('X', 1) + request('S') + request('S'), violation(log_x(4)),
     1, "message 4 from the player: a state request other than the one that follows the first query"},
    {"a_state_request_without_a_query", T + " 4 2", hello + request('S'), violation(), 1,
     "message 2 from the player: a state request other than the one that follows the first query"},
    {"a_state_request_after_two_queries", T + " 4 2", hello + request('X', 2) + request('S'),
     violation(log_x(4) + log_x(4)), 1,
     "message 3 from the player: a state request other than the one that follows the first query"},
    {"a_state_request_after_a_cut", T + " 4 2", hello + request('C', 0, 2) + request('S'),
     violation(log_cut("vertical", 2)), 1,
     "message 3 from the player: a state request other than the one that follows the first query"},
    {"a_second_note", T + " 4 2", hello + request('N', 1) + request('N', 1), violation(), 1,
     "message 3 from the player: a second note"},
    {"a_cut_after_the_note", T + " 4 2", hello + request('N', 1) + request('C', 0, 2), violation(), 1,
     "message 3 from the player: a message after the note, which comes last"},
    // A note is for the report alone; one of a kind the manager does not know breaks the protocol.
    {"note_of_a_read_input", T + " 4 2", hello + request('N', 1), "", 3, ""},
    {"note_of_an_unknown_kind", T + " 4 2", hello + request('N', 2), violation(), 1,
     "message 2 from the player: a note of an unknown kind"},
    {"note_before_the_hello", T + " 4 2", request('N', 1), violation(), 1,
     "message 1 from the player: the first message is not a hello"},
    // The judge input's own "444" is no protocol matter.
    {"wrong_token", "1 4 2", hello + request('X', 1), violation(), 1, ""},
};

// Each case over both channels, with the same bytes.
using ProtocolParam = std::tuple<ProtocolCase, Link>;

class Protocol : public testing::TestWithParam<ProtocolParam> {};

TEST_P(Protocol, EndsCleanlyWithTheVerdictItCalls)
{
    const auto &[c, link] = GetParam();
    ManagerRun run = run_manager(manager, c.input, c.requests, 60, link);
    EXPECT_TRUE(same_bytes(run.judge.out, c.out));
    EXPECT_EQ(run.judge.exit_status, c.status);
    EXPECT_EQ(run.judge.signal, 0);
    if (c.problem.empty())
        EXPECT_EQ(run.judge.err, "");
    else
        EXPECT_NE(run.judge.err.find(c.problem + "; the game ends as a rule violation\n"), std::string::npos)
            << run.judge.err;
}

INSTANTIATE_TEST_SUITE_P(Table, Protocol,
                         testing::Combine(testing::ValuesIn(protocol), testing::Values(Link::pipes, Link::shared)),
                         [](const testing::TestParamInfo<ProtocolParam> &info) {
                             return std::get<0>(info.param).name + "_over_" + link_name(std::get<1>(info.param));
                         });

TEST(ProtocolReplies, AnswerEveryCutAndStateRequestThenTheEnd)
{
    for (Link link : {Link::pipes, Link::shared}) {
        SCOPED_TRACE(link_name(link));
        ManagerRun run = run_manager(manager, T + " 4 2",
                                     hello + request('X', 1) + request('S') + request('C', 0, 2) + request('C', 1, 1),
                                     60, link);
        EXPECT_EQ(run.replies, state_reply(4, 2, 99999) + state_reply(1, 2, 99998) + end_reply(0));
        ManagerRun lost = run_manager(manager, "1 4 2", hello + request('Y', 1) + request('S'), 60, link);
        EXPECT_EQ(lost.replies, end_reply(1));
    }
}

// A slot may hold several requests and a request may go on in the next slot: however the bytes fall
// into the slots, the manager takes the requests that the pipe carries, to the same bytes and status,
// a message cut short at the end included, and replies as when each message has a slot of its own
// (the fake stub passes on only the replies that it waits for).
TEST(SharedChannel, TakesTheRequestsHoweverTheyFallIntoSlots)
{
    const std::string game = hello + request('X', 1) + request('S') + request('X', 3) + request('Y', 2) +
                             request('C', 0, 2) + request('Y', 1) + request('X', 1) + request('C', 1, 1);
    const std::string cut_short = hello + request('X', 1) + request('S') + request('Y', 2) + request('X', 1).substr(0, 5);
    for (const std::string &requests : {game, cut_short}) {
        ManagerRun piped = run_manager(manager, T + " 4 2", requests, 60, Link::pipes);
        ManagerRun slot_each = run_manager(manager, T + " 4 2", requests, 60, Link::shared);
        for (size_t slot_bytes : {1, 5, 12, 13, 24, 36, 48}) {
            SCOPED_TRACE(slot_bytes);
            ManagerRun shared = run_manager(manager, T + " 4 2", requests, 60, Link::shared, slot_bytes);
            EXPECT_TRUE(same_bytes(shared.judge.out, piped.judge.out));
            EXPECT_EQ(shared.judge.err, piped.judge.err);
            EXPECT_EQ(shared.judge.exit_status, piped.judge.exit_status);
            EXPECT_EQ(shared.replies, slot_each.replies);
        }
    }
}

TEST(ManagerCommandLine, SaysWhatIsWrongAndExits2)
{
    ProcessResult usage = run_process({manager, "only-one"}, "");
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_EQ(usage.err, "usage: barsplit-manager FROM_PLAYER TO_PLAYER [RECORD] < judge-input > output\n"
                         "   or: barsplit-manager --shared CHANNEL FROM_PLAYER [RECORD] < judge-input > output\n");
    std::string missing = temp_path("no-such-fifo");
    ProcessResult unopened = run_process({manager, missing, missing}, "");
    EXPECT_EQ(unopened.exit_status, 2);
    EXPECT_EQ(unopened.err, "barsplit-manager: cannot open the channel end '" + missing +
                                "': No such file or directory\n");
    EXPECT_EQ(unopened.out, "");
}

// The shared channel must be the sealed mapping that the grading tool makes: a file that the player
// could shrink under the manager's mapping would make its every access a SIGBUS.
TEST(ManagerCommandLine, TakesOnlyASealedMappingAsTheSharedChannel)
{
    int unsealed = memfd_create("unsealed", 0);
    ASSERT_GE(unsealed, 0);
    ASSERT_EQ(ftruncate(unsealed, 4096), 0);
    for (const std::string &channel : {std::string("/dev/null"), "/dev/fd/" + std::to_string(unsealed)}) {
        ProcessResult run = run_process({manager, "--shared", channel, "/dev/null"}, T + " 4 2");
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.err, "barsplit-manager: '" + channel +
                               "' is not a shared channel: a memfd of 4096 bytes, sealed against shrinking, is what "
                               "barsplit-grade gives\n");
        EXPECT_EQ(run.out, "");
    }
    close(unsealed);
    ProcessResult usage = run_process({manager, "--shared", "/dev/null"}, "");
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_NE(usage.err.find("   or: barsplit-manager --shared CHANNEL FROM_PLAYER [RECORD]"), std::string::npos);
}

// The way of running the two by hand that docs/protocol.md gives: two FIFOs and a shell line.
TEST(ManagerCommandLine, RunsAPlayerOverTwoFifos)
{
    std::string dir = temp_path("fifos");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/to-player").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/from-player").c_str(), 0600), 0);
    std::string player = shell_words(as_player({player_program("scripted_stub_c"), "cut 0 2", "x", "y", "cut 1 1"}));
    std::string script = "cd '" + dir + "'; " + player + " < to-player > from-player 2> player-error & '" + manager +
                         "' from-player to-player < '" + dir + "/input' > '" + dir + "/output'; echo $?; wait";
    write_file(dir + "/input", T + " 4 2\n");
    ProcessResult shell = run_process({"/bin/sh", "-c", script}, "");
    EXPECT_EQ(shell.out, "0\n");
    EXPECT_TRUE(same_bytes(read_file(dir + "/output"), log_cut("vertical", 2) + log_x(1) + log_y(2) +
                                                              log_cut("horizontal", 1) + verdict_line("222")));
}

// A player that crashes leaves the calls it made and no verdict line, and the manager ends.
TEST(Stub, APlayerThatCrashesLeavesNoVerdict)
{
    for (Link link : {Link::pipes, Link::shared}) {
        SCOPED_TRACE(link_name(link));
        SeparateResult run =
            run_separate(manager, {player_program("scripted_stub_c"), "x", "y", "crash"}, T + " 4 2", 60, link);
        EXPECT_EQ(run.player.signal, SIGSEGV);
        EXPECT_EQ(run.judge.out, log_x(4));
        EXPECT_EQ(run.judge.exit_status, 3);
    }
}

// Run by hand at a terminal, a program linked with the stub says what it needs instead of
// writing messages to the screen.
TEST(Stub, SaysWhatItNeedsWhenRunAtATerminal)
{
    ProcessResult run = run_process(
        {"/usr/bin/script", "-qec", shell_words(as_player({player_program("scripted_stub_c"), "x"})), "/dev/null"}, "");
    EXPECT_NE(run.out.find("barsplit stub: this program talks to barsplit-manager over its standard input and "
                           "output, not to a terminal: grade it with barsplit-grade, or link it with "
                           "test_barsplit to play it by hand"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.exit_status, 1);
}

// Given the shared channel with no pipe to a manager beside it, the C and the Python stub say what
// they need instead of waiting for a manager that is not there.
TEST(Stub, SaysWhatItNeedsWhenTheSharedChannelHasNoManager)
{
    for (const std::string &build : {stub_builds[0], language_stub_builds[0]}) {
        if (std::string why = missing_language(build); !why.empty())
            GTEST_SKIP() << why;
        Channel channel(Link::shared);
        Streams streams;
        streams.in_fd = channel.shared;
        streams.out = temp_path("not-a-pipe");
        streams.err = temp_path("stub-said");
        pid_t player = start_process(as_player({player_program(build), "x"}), streams, channel.all(), 60);
        channel.close_all();
        Ended ended = wait_for(player);
        EXPECT_EQ(WEXITSTATUS(ended.status), 1) << build;
        EXPECT_EQ(read_file(temp_path("stub-said")),
                  "barsplit stub: with the shared channel on standard input, standard output must be the pipe to "
                  "barsplit-manager: grade this program with barsplit-grade\n")
            << build;
    }
}

TEST(ManagerProgram, IsStaticallyLinked)
{
    if (!TEST_STATIC_PROGRAMS)
        GTEST_SKIP() << "this build links the manager dynamically (a sanitizer build)";
    EXPECT_TRUE(statically_linked(manager));
}

}  // namespace
