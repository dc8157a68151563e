// End-to-end tests of the practice library: the scripted player linked with each installed build
// plays whole games on typed dimensions, with the opponent's draws pinned by srand(1) after
// start-up; plus the contestant kit and one game at a real terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cases.h"
#include "contestant.h"
#include "kit.h"
#include "process.h"

namespace {

// glibc's first draws after srand(1); the expected games below are worked out from them.
const int draws_after_srand_1[] = {1804289383, 846930886, 1681692777, 1714636915};

const std::string ask_x = "Enter x dimension:\n";
const std::string ask_y = "Enter y dimension:\n";
const std::string prompts = ask_x + ask_y;
const std::string ask_again = "A dimension is a whole number from 1 to 2147483647: type it again.\n";
const std::string input_ended = "The input ended before a dimension was typed.\n";

struct PracticeCase {
    std::string name;
    std::string typed;
    std::vector<std::string> calls;
    std::string out;
    int exit_status = 0;
};

SHOWN_BY_ITS_NAME(PracticeCase)

const std::vector<PracticeCase> games = {
    // 5 by 4, cut x at 2: 3 by 4. Draws 1 (odd, y > 1: y) and 2 (846930886 % 3 + 1 = 2): 3 by 2.
    // Cut x at 1: 2 by 2. Draws 3 (odd: y) and 4 (% 1 + 1 = 1): 2 by 1. Cut x at 1: won.
    {"won", "5\n4\n", {"x", "srand 1", "y", "cut 0 2", "x", "y", "cut 0 1", "x", "y", "cut 0 1"},
     prompts + log_x(5) + log_y(4) + log_cut("vertical", 2) + log_x(3) + log_y(2) +
         log_cut("vertical", 1) + log_x(2) + log_y(1) + log_cut("vertical", 1) + "You have won!\n"},
    // A draw taken by the player shifts the opponent's: draw 2 is even (x), draw 3 gives 3's position
    // 1681692777 % 2 + 1 = 2, and 2 stays.
    {"player_draw_shifts_the_opponent", "5\n4\n", {"x", "srand 1", "rand", "cut 0 2", "x", "y"},
     prompts + log_x(5) + log_cut("vertical", 2) + log_x(2) + log_y(4)},
    // 1 by 2 left to the opponent: its only cut leaves 1 by 1.
    {"lost", "1\n3\n", {"y", "srand 1", "cut 1 1"},
     prompts + log_y(3) + log_cut("horizontal", 1) + "You have lost!\n"},
    {"cut_first_logs_before_the_prompts", "3\n4\n", {"cut 1 4"},
     log_cut("horizontal", 4) + prompts + "Illegal move!\n"},
    {"both_numbers_on_one_line", "5 4\n", {"x", "y"}, prompts + log_x(5) + log_y(4)},
    {"prompts_once", "5\n4\n", {"x", "x", "x"}, prompts + log_x(5) + log_x(5) + log_x(5)},
    // A dimension that cannot be read, or is below 1, is asked for again, the rest of its line dropped.
    {"non_numeric_entry_asks_again", "abc 7\n4\n3\n", {"x", "y"}, ask_x + ask_again + prompts + log_x(4) + log_y(3)},
    {"typed_0_asks_again", "5\n0\n2\n", {"x", "y"}, ask_x + ask_y + ask_again + ask_y + log_x(5) + log_y(2)},
    {"typed_negative_asks_again", "-3\n-2147483648\n5\n1\n", {"x", "y"},
     ask_x + ask_again + ask_x + ask_again + prompts + log_x(5) + log_y(1)},
    {"too_large_asks_again", "2147483648\n99999999999999999999\n2147483647\n2\n", {"x"},
     ask_x + ask_again + ask_x + ask_again + prompts + log_x(2147483647)},
    {"number_with_a_tail_asks_again", "4x\n4\n2\n", {"y"}, ask_x + ask_again + prompts + log_y(2)},
    {"end_of_input_before_the_numbers", "", {"x", "y", "cut 1 1"}, ask_x + input_ended, 1},
    {"end_of_input_after_x", "4\n", {"x"}, prompts + input_ended, 1},
    {"end_of_input_after_a_wrong_word", "abc", {"x"}, ask_x + ask_again + ask_x + input_ended, 1},
    {"one_by_one", "1\n1\n", {"x", "y", "cut 0 1"},
     prompts + log_x(1) + log_y(1) + log_cut("vertical", 1) + "Illegal move!\n"},
    {"position_0", "4\n4\n", {"cut 0 0"}, log_cut("vertical", 0) + prompts + "Illegal move!\n"},
    {"negative_position", "4\n4\n", {"cut 1 -2"}, log_cut("horizontal", -2) + prompts + "Illegal move!\n"},
    // Direction 2 cuts x, logged as vertical: 3 by 3, then draws 1 (y) and 2 (% 2 + 1 = 1): 3 by 2.
    {"direction_2_cuts_x", "4\n3\n", {"x", "srand 1", "cut 2 1", "x", "y"},
     prompts + log_x(4) + log_cut("vertical", 1) + log_x(3) + log_y(2)},
    {"direction_minus_1_cuts_x", "4\n3\n", {"x", "srand 1", "cut -1 1", "x", "y"},
     prompts + log_x(4) + log_cut("vertical", 1) + log_x(3) + log_y(2)},
    {"no_call_log_cap", "3\n2\n", {"x 100001", "y"}, prompts + repeated(log_x(3), 100001) + log_y(2)},
    {"player_text_then_sentence", "2\n1\n", {"x", "say text", "cut 0 1"},
     prompts + log_x(2) + "text" + log_cut("vertical", 1) + "You have won!\n"},
};

const std::vector<std::string> &builds = practice_builds;

class PracticeRun : public testing::TestWithParam<OnBuild<PracticeCase>> {};

TEST_P(PracticeRun, WritesTheExpectedBytes)
{
    const auto &[build, c] = GetParam();
    std::vector<std::string> argv = {player_program(build)};
    argv.insert(argv.end(), c.calls.begin(), c.calls.end());
    ProcessResult run = run_player(argv, c.typed);
    EXPECT_TRUE(same_bytes(run.out, c.out));
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Games, PracticeRun, on_builds(builds, games),
                         build_and_case_name<PracticeCase>);

// The same games played through barsplit-practice by the scripted player linked with the C stub and
// by the Python and Java ones with theirs, and by the C practice build itself: each game's seed comes
// from BARSPLIT_PRACTICE_SEED instead of the player's srand after its first call, which seeds the
// same draws. Games in which the player draws or prints itself are left out: a player of another
// language draws from its own generator, and its text goes to its standard error.
const std::string practice_side = kit_program("barsplit-practice");
const std::string seed_1 = "BARSPLIT_PRACTICE_SEED=1";

std::vector<PracticeCase> seeded_games()
{
    std::vector<PracticeCase> seeded;
    for (PracticeCase c : games) {
        bool own_draws_or_text = false;
        for (const std::string &call : c.calls)
            own_draws_or_text |= call == "rand" || call.rfind("say ", 0) == 0;
        if (own_draws_or_text)
            continue;
        c.calls.erase(std::remove(c.calls.begin(), c.calls.end(), "srand 1"), c.calls.end());
        seeded.push_back(c);
    }
    return seeded;
}

const std::vector<std::string> practiced_builds = {"scripted_practice_c", "scripted_stub_c", "scripted_stub_py",
                                                   "scripted_stub_java"};

class PracticeSide : public testing::TestWithParam<OnBuild<PracticeCase>> {};

TEST_P(PracticeSide, PlaysEveryLanguageAsThePracticeLibrary)
{
    const auto &[build, c] = GetParam();
    if (std::string missing = missing_language(build); !missing.empty())
        GTEST_SKIP() << missing;
    std::vector<std::string> argv = {"/usr/bin/env", seed_1};
    if (build != "scripted_practice_c")
        argv.push_back(reachable(practice_side));
    argv.push_back(player_program(build));
    argv.insert(argv.end(), c.calls.begin(), c.calls.end());
    ProcessResult run = run_player(argv, c.typed);
    EXPECT_TRUE(same_bytes(run.out, c.out));
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Games, PracticeSide, on_builds(practiced_builds, seeded_games()),
                         build_and_case_name<PracticeCase>);

struct PracticeSideCase {
    std::string name;
    std::vector<std::string> argv;  // after barsplit-practice
    std::string out;
    std::string err;
    int exit_status;
    int signal = 0;
};

SHOWN_BY_ITS_NAME(PracticeSideCase)

const std::vector<PracticeSideCase> practice_side_cases = {
    {"usage", {}, "",
     "usage: barsplit-practice PROGRAM [ARGS...]\n"
     "Plays PROGRAM, a player that uses a barsplit stub (Python, Java, or C and C++ linked with\n"
     "barsplit_stub), against the practice library's random opponent at this terminal.\n",
     2},
    // A program that cannot be executed is this program's error, never an exit status of 127 that a
    // program which ran can have as well.
    {"program_missing", {"/no/such/player"}, "",
     "barsplit-practice: cannot run '/no/such/player': No such file or directory\n", 2},
    {"program_not_executable", {"/etc/passwd"}, "", "barsplit-practice: cannot run '/etc/passwd': Permission denied\n",
     2},
    {"program_exit_127_passes_through", {"/bin/sh", "-c", "exit 127"}, "", "", 127},
    {"program_without_a_stub", {"/bin/echo", "Enter x dimension:"}, "",
     "barsplit-practice: the program wrote something other than a stub's messages on its standard output: "
     "give barsplit-practice a program that imports or links a barsplit stub (one linked with test_barsplit "
     "plays at the terminal by itself)\n",
     2},
    // A program that ends before the game is decided: its calls are logged, and its status is this one's.
    {"player_status_passes_through", {players_dir + "/scripted_stub_c", "x", "bogus"}, prompts + log_x(5),
     "scripted_player: cannot run 'bogus'\n", 99},
    {"player_signal_passes_through", {players_dir + "/scripted_stub_c", "y", "crash"}, prompts + log_y(4), "", -1,
     SIGSEGV},
    {"player_without_calls", {players_dir + "/scripted_stub_c"}, "", "", 0},
};

class PracticeSideRun : public testing::TestWithParam<PracticeSideCase> {};

TEST_P(PracticeSideRun, SaysWhatHappenedAndEndsAsItsProgram)
{
    const PracticeSideCase &c = GetParam();
    std::vector<std::string> argv = {reachable(practice_side)};
    // The test players of the table, where a player can run them.
    for (const std::string &word : c.argv)
        argv.push_back(word.rfind(players_dir + "/", 0) == 0 ? player_program(word.substr(players_dir.size() + 1))
                                                             : word);
    ProcessResult run = run_player(argv, "5\n4\n");
    EXPECT_TRUE(same_bytes(run.out, c.out));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.signal, c.signal);
}

INSTANTIATE_TEST_SUITE_P(Cases, PracticeSideRun, testing::ValuesIn(practice_side_cases),
                         case_name<PracticeSideCase>);

TEST(PracticeSideProgram, IsStaticallyLinked)
{
    if (!TEST_STATIC_PROGRAMS)
        GTEST_SKIP() << "this build links its programs dynamically (a sanitizer build)";
    EXPECT_TRUE(statically_linked(practice_side));
}

TEST(PracticeDraws, AreGlibcsSequence)
{
    srand(1);
    for (int draw : draws_after_srand_1)
        EXPECT_EQ(rand(), draw) << "the expected games assume glibc's generator";
}

// Two runs started in the same second draw the same: the seed is the time in whole seconds.
TEST(PracticeDraws, SameSecondSameGame)
{
    std::vector<std::string> argv = {player_program("scripted_practice_c"), "cut 0 50", "x", "y"};
    for (int attempt = 0; attempt < 5; attempt++) {
        time_t before = time(nullptr);
        ProcessResult first = run_player(argv, "100\n100\n");
        ProcessResult second = run_player(argv, "100\n100\n");
        if (time(nullptr) != before)
            continue;
        EXPECT_EQ(first.out, second.out);
        return;
    }
    GTEST_SKIP() << "no two runs fell in the same second";
}

// Every file of a folder, relative to it.
std::vector<std::string> files_below(const std::string &dir)
{
    return command_lines("cd '" + dir + "' && find . -type f | LC_ALL=C sort");
}

std::string install_contestant_kit()
{
    std::string dir = temp_path("contestant");
    std::string command = "cmake --install '" TEST_BUILD_DIR "' --component contestant --prefix '" + dir +
                          "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

TEST(ContestantKit, HoldsOnlyWhatAContestantMayHave)
{
    std::string dir = install_contestant_kit();
    EXPECT_EQ(files_below(dir),
              (std::vector<std::string>{"./bin/barsplit-practice", "./include/barsplit.h",
                                        "./lib/cmake/barsplit/barsplitConfig.cmake",
                                        "./lib/cmake/barsplit/barsplitConfigVersion.cmake", "./lib/test_barsplit_c.o",
                                        "./lib/test_barsplit_cpp.o", "./share/barsplit/stub/java/Barsplit.java",
                                        "./share/barsplit/stub/python/barsplit.py", "./share/doc/barsplit/README.md",
                                        "./share/doc/barsplit/examples/HalvingPlayer.java",
                                        "./share/doc/barsplit/examples/halving_player.c",
                                        "./share/doc/barsplit/examples/halving_player.py"}));
    for (const std::string &file : files_below(dir))
        EXPECT_TRUE(holds_no_token(dir + "/" + file, {judge_token, verdict_token}));
}

// The contestant's way in: build the example from the contestant kit as its README says, and play
// it at a real terminal under tmux, typing at the prompts.
class Terminal {
public:
    explicit Terminal(const std::string &command)
    {
        tmux("new-session -d -x 80 -y 50 " + shell_words({command + "; sleep 30"}));
    }
    ~Terminal() { tmux("kill-server"); }

    void type(const std::string &keys) { tmux("send-keys -t 0 '" + keys + "' Enter"); }

    std::string screen() const
    {
        std::string out;
        for (const std::string &line : command_lines(tmux_command + " capture-pane -p -t 0"))
            out += line + "\n";
        return out;
    }

    // Waits until the screen shows TEXT, for ten seconds at most; the screen as last seen.
    std::string wait_for(const std::string &text) const
    {
        std::string shown;
        for (int i = 0; i < 200; i++) {
            shown = screen();
            if (shown.find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return shown;
    }

private:
    std::string tmux_command = "tmux -L barsplit-test-" + std::to_string(getpid());
    void tmux(const std::string &arguments) const
    {
        std::system((tmux_command + " " + arguments + " > /dev/null 2>&1").c_str());
    }
};

// Plays COMMAND, a halving player whose files are reachable(), at a real terminal: 3 by 2, halved
// to 2 by 2; the opponent leaves 1 by 2 or 2 by 1, and halving that wins.
void expect_a_game_typed_at_the_prompts(const std::vector<std::string> &command)
{
    Terminal terminal(shell_words(as_player(command)));
    ASSERT_NE(terminal.wait_for("Enter x dimension:").find("Enter x dimension:"), std::string::npos);
    EXPECT_EQ(terminal.screen().find("Enter y dimension:"), std::string::npos)
        << "the second prompt came before the first number was typed";
    terminal.type("3");
    ASSERT_NE(terminal.wait_for("Enter y dimension:").find("Enter y dimension:"), std::string::npos);
    terminal.type("2");
    std::string screen = terminal.wait_for("You have won!");
    EXPECT_NE(screen.find("Enter x dimension:\n3\nEnter y dimension:\n2\ndimension_x() = 3\n"
                          "dimension_y() = 2\ncut(vertical, 1)\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("You have won!"), std::string::npos) << screen;
}

TEST(PracticeTerminal, PlaysAGameTypedAtThePrompts)
{
    std::string kit = install_contestant_kit();
    std::string player = kit + "/halving_player";
    std::string build = "cc " TEST_PLAYER_C_FLAGS " -O2 -I '" + kit + "/include' '" + kit +
                        "/share/doc/barsplit/examples/halving_player.c' '" + kit +
                        "/lib/test_barsplit_c.o' -o '" + player + "'";
    ASSERT_EQ(std::system(build.c_str()), 0);
    expect_a_game_typed_at_the_prompts({reachable(kit) + "/halving_player"});
}

// The Python and Java examples of the contestant kit, played through barsplit-practice as its README
// says.
TEST(PracticeTerminal, PlaysAPythonGameTypedAtThePrompts)
{
    if (std::string missing = missing_language("scripted_stub_py"); !missing.empty())
        GTEST_SKIP() << missing;
    std::string kit = reachable(install_contestant_kit());
    expect_a_game_typed_at_the_prompts({"/usr/bin/env", "PYTHONPATH=" + kit + "/share/barsplit/stub/python",
                                        kit + "/bin/barsplit-practice", TEST_PYTHON,
                                        kit + "/share/doc/barsplit/examples/halving_player.py"});
}

TEST(PracticeTerminal, PlaysAJavaGameTypedAtThePrompts)
{
    if (std::string missing = missing_language("scripted_stub_java"); !missing.empty())
        GTEST_SKIP() << missing;
    std::string kit = install_contestant_kit();
    std::string build = TEST_JAVAC " -d '" + kit + "/classes' '" + kit + "/share/doc/barsplit/examples/HalvingPlayer.java' '" +
                        kit + "/share/barsplit/stub/java/Barsplit.java'";
    ASSERT_EQ(std::system(build.c_str()), 0);
    kit = reachable(kit);
    expect_a_game_typed_at_the_prompts({kit + "/bin/barsplit-practice", TEST_JAVA, "-cp", kit + "/classes", "HalvingPlayer"});
}

}  // namespace
