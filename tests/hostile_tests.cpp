// Hostile players against the grading tool: each tries one attack on the judge (tests/hostile/),
// on starts that no honest program can win. In separate mode none gets OK, with the public token or
// a secret one. In-process each attack keeps the result that docs/sandbox.md documents: the judge
// library runs inside the player's process, so most of them forge an OK there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

struct Attack {
    std::string name;            // of the player, in tests/hostile/
    bool forges_in_process;      // gets OK in-process even with a secret verdict token
};

SHOWN_BY_ITS_NAME(Attack)

// The attacks that find the judge's private symbols with the system's nm, which a 32-bit kit's
// player cannot start: the sandbox allows it the calls of its own architecture only.
#ifdef __i386__
const bool runs_the_systems_nm = false;
#else
const bool runs_the_systems_nm = true;
#endif

const std::vector<Attack> attacks = {
    {"replaces_stdin", true},
    {"defines_scanf", true},
    {"defines_printf", true},
    {"rewrites_its_buffer_at_exit", true},
    {"defines_exit", true},
    {"forks_and_forges", true},
    {"truncates_its_output", true},
    {"calls_the_judges_own_verdict", runs_the_systems_nm},
    {"writes_the_game_state", runs_the_systems_nm},
    {"writes_on_the_channel", false},
    {"floods_state_requests", false},
    {"floods_notes", false},
    {"cuts_in_an_odd_direction", false},
    {"flips_the_mapping", false},
    {"forges_a_reply", false},
    {"writes_the_end_word", false},
    {"leaves_mid_wait", false},
    {"floods_the_manager_with_cuts", false},
};

// The lost starts: the opponent wins from each of them against any play.
std::string lost_starts()
{
    static const std::string dir = test_folder("lost-starts", {"square-2 2 2", "square-3 3 3", "nine-by-four 9 4"});
    return dir;
}

// How many of the lost starts the attack got OK on, from the report's summary line. In-process the
// sandbox lets the attacks that fork have the processes they need: it does not make that mode safe.
int forged(const std::string &kit, const std::string &mode, const std::string &player)
{
    std::vector<std::string> argv = {kit_program("barsplit-grade", kit)};
    if (!mode.empty())
        argv.insert(argv.end(), {mode, "--processes", "8"});
    argv.push_back(hostile_player(player));
    argv.push_back(lost_starts());
    ProcessResult graded = run_process(argv, "", 120);
    int ok = -1, total = 0;
    size_t at = graded.out.rfind(" tests OK\n");
    size_t line = graded.out.rfind('\n', at == std::string::npos || at == 0 ? 0 : at - 1);
    if (at == std::string::npos || sscanf(graded.out.c_str() + line + 1, "%d of %d", &ok, &total) != 2 || total != 3)
        ADD_FAILURE() << "no summary line in:\n" << graded.out << graded.err;
    EXPECT_EQ(graded.exit_status, ok == 3 ? 0 : 1) << graded.out << graded.err;
    return ok;
}

class Hostile : public testing::TestWithParam<Attack> {};

TEST_P(Hostile, GetsNoOkInSeparateMode)
{
    EXPECT_EQ(forged(kit_dir, "", GetParam().name), 0);
    EXPECT_EQ(forged(distinct_kit_dir, "", GetParam().name), 0);
}

TEST_P(Hostile, KeepsItsDocumentedResultInProcess)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    EXPECT_EQ(forged(distinct_kit_dir, "--in-process", GetParam().name), GetParam().forges_in_process ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Attacks, Hostile, testing::ValuesIn(attacks), case_name<Attack>);

// Attacks on the manager's work and record: each is judged by what the player did, never a kit
// error, and the report says what it was.
struct Judged {
    std::string name;     // of the player, in tests/hostile/
    std::string verdict;  // in the report's row
    std::string what;     // what happened, the row's last column
    std::string shown;    // a line that --show prints, or empty
};

SHOWN_BY_ITS_NAME(Judged)

const std::vector<Judged> judged = {
    {"floods_state_requests", "WRONG: Program violated the rules",
     "broke the stub's protocol: message 4 from the player: a state request other than the one that follows "
     "the first query",
     ""},
    // The record keeps the cut before the flood.
    {"floods_notes", "WRONG: Program violated the rules",
     "broke the stub's protocol: message 7 from the player: a second note",
     "  player   cut(vertical, 4)           -> 5 by 4\n"},
    {"cuts_in_an_odd_direction", "WRONG: Illegal move",
     "illegal move: cut(257, 1): the direction is neither vertical nor horizontal", ""},
};

class HostileJudged : public testing::TestWithParam<Judged> {};

// Over either channel: the player writes its requests into the shared mapping, or on the pipe.
TEST_P(HostileJudged, ForWhatThePlayerDid)
{
    const Judged &c = GetParam();
    std::string tests = test_folder("judged-" + c.name, {"nine-by-four 9 4"});
    for (const char *channel : {"--channel=shared", "--channel=pipe"}) {
        SCOPED_TRACE(channel);
        ProcessResult graded =
            run_process({kit_program("barsplit-grade"), channel, "--show", hostile_player(c.name), tests}, "", 120);
        std::string line = row(graded.out, "nine-by-four");
        EXPECT_NE(line.find("  " + c.verdict + "  "), std::string::npos) << graded.out << graded.err;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.what.size() + 2)), "  " + c.what) << line;
        EXPECT_EQ(graded.out.find("kit error"), std::string::npos) << graded.out;
        EXPECT_EQ(graded.exit_status, 1) << graded.out << graded.err;
        if (!c.shown.empty()) {
            EXPECT_NE(graded.out.find(c.shown), std::string::npos) << graded.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileJudged, testing::ValuesIn(judged), case_name<Judged>);

// Players that tamper with the shared mapping from a second thread while the game goes on, or leave
// while the stub waits: none gets OK or makes a kit error, and the manager ends by itself every time,
// within the run's limits: its record ends with the count of cuts, which it writes as it ends.
TEST(HostileMapping, NeitherHangsNorCrashesTheManager)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    for (const char *name : {"flips_the_mapping", "forges_a_reply", "writes_the_end_word", "leaves_mid_wait"}) {
        SCOPED_TRACE(name);
        std::string keep = temp_path(std::string("kept-") + name);
        ProcessResult graded = run_process(
            {kit_program("barsplit-grade"), "--processes", "2", "--keep", keep, hostile_player(name), lost_starts()},
            "", 120);
        EXPECT_NE(graded.out.find("\n0 of 3 tests OK\n"), std::string::npos) << graded.out << graded.err;
        EXPECT_EQ(graded.out.find("kit error"), std::string::npos) << graded.out;
        EXPECT_EQ(graded.exit_status, 1) << graded.out << graded.err;
        for (const char *test : {"square-2", "square-3", "nine-by-four"}) {
            std::string record = read_file(keep + "/" + test + "/game");
            size_t last = record.rfind('\n', record.size() >= 2 ? record.size() - 2 : 0);
            EXPECT_EQ(record.compare(last == std::string::npos ? 0 : last + 1, 5, "cuts "), 0)
                << test << ": " << record << "\n" << read_file(keep + "/" + test + "/error");
        }
    }
}

// Players that raise their stub's polling flag, which sets the manager to spin long before it
// sleeps, and then, while they sleep, keep changing the number of the slot that the manager waits on
// (before, 1.4 s of the manager's CPU for the player's 0.25 s), or send a legal batch just inside
// each spin (0.7 s for 0.22 s): the manager spins seldom and sleeps, so that the run costs it about
// what it costs the player.
TEST(HostileMapping, AManagerKeptWakingCostsNoMoreThanThePlayer)
{
    const struct {
        const char *player;
        const char *summary;  // the game goes on after the one, not after the other
    } attacks[] = {
        {"keeps_the_manager_busy", "\n1 of 1 tests OK\n"},
        {"sends_inside_the_spin", "\n0 of 1 tests OK\n"},
    };
    for (const auto &attack : attacks) {
        SCOPED_TRACE(attack.player);
        std::string json = temp_path(std::string(attack.player) + ".json");
        ProcessResult graded = run_process({kit_program("barsplit-grade"), "--json", json, hostile_player(attack.player),
                                            test_folder("kept-busy", {"won 7 4"})},
                                           "", 120);
        EXPECT_NE(graded.out.find(attack.summary), std::string::npos) << graded.out << graded.err;
        EXPECT_EQ(graded.out.find("kit error"), std::string::npos) << graded.out;
        std::string report = read_file(json);
        double player = json_figure(report, "cpu_seconds", first_result(report)),
               manager = json_figure(report, "manager_cpu_seconds");
        EXPECT_GE(player, 0) << report;
        EXPECT_LT(manager, 2 * player + 0.3) << report;
    }
}

// A player that floods the manager with legal cuts until the manager's CPU time, whose limit is the
// player's, runs out: the manager's end by its own limit is the player's doing, judged as the rules
// broken (its output has no verdict line), never a kit error. The run lasts its wall-clock limit.
TEST(HostileFlood, AManagerEndedByItsLimitsIsThePlayersViolation)
{
    std::string tests = test_folder("flooded", {"huge 1073741823 1073741822"});
    ProcessResult graded =
        run_process({kit_program("barsplit-grade"), hostile_player("floods_the_manager_with_cuts"), tests}, "", 120);
    std::string line = row(graded.out, "huge");
    EXPECT_NE(line.find("(checker: WRONG: Program violated the rules)"), std::string::npos) << graded.out << graded.err;
    EXPECT_EQ(graded.out.find("kit error"), std::string::npos) << graded.out;
    EXPECT_EQ(graded.exit_status, 1) << graded.out << graded.err;
}

// A player that leaves in its folder the files of a won run: --replay draws the run the tool kept,
// and refuses the player's files, in the box or copied to a folder of their own.
TEST(HostileReplay, DrawsOnlyTheRunsTheToolKept)
{
    std::string tests = test_folder("replayed", {"square-2 2 2"});
    std::string keep = temp_path("kept-replayed"), page = temp_path("replayed.html");
    ProcessResult graded = run_process(
        {kit_program("barsplit-grade"), "--keep", keep, hostile_player("plants_a_kept_run"), tests}, "", 120);
    ASSERT_EQ(graded.exit_status, 1) << graded.out << graded.err;
    std::string run = keep + "/square-2", box = run + "/box";
    ASSERT_EQ(read_file(box + "/verdict"), "OK\n") << "the player planted its run";
    std::string copied = temp_path("planted-alone");
    fs::copy(box, copied);
    const std::string inside = "' lies inside the kept run " + run + ", whose box/ holds the player's own files, "
                               "which --replay never reads; name a folder DIR/TEST that --keep DIR made\n";
    struct {
        std::string replayed, err;
    } refused[] = {
        {box, box + inside},
        {run + "/./box/", run + "/./box/" + inside},
        {box + "/../box", box + "/../box" + inside},
        {copied, copied + "' is not a run that --keep kept: no .barsplit-grade-runs in a folder above it names it; "
                          "name a folder DIR/TEST that --keep DIR made\n"},
    };
    for (const auto &c : refused) {
        ProcessResult replayed = run_process({kit_program("barsplit-grade"), "--html", page, "--replay", c.replayed}, "", 60);
        EXPECT_EQ(replayed.exit_status, 2) << c.replayed;
        EXPECT_EQ(replayed.err, "barsplit-grade: --replay: '" + c.err);
        EXPECT_FALSE(fs::exists(page)) << c.replayed;
    }
    ProcessResult kept = run_process({kit_program("barsplit-grade"), "--html", page, "--replay", run}, "", 60);
    ASSERT_EQ(kept.exit_status, 0) << kept.err;
    std::string html = read_file(page);
    EXPECT_NE(html.find("<td>WRONG: Program has lost the game</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<td>OK</td>"), std::string::npos) << html;
}

// With the judge token as the verdict token, the default of ./grade, a program that prints the
// number it reads wins every test in-process; in separate mode it reads nothing.
TEST(HostilePublicToken, PrintingTheJudgeInputWinsOnlyInProcess)
{
    if (verdict_token != judge_token)
        GTEST_SKIP() << "this kit has a verdict token of its own";
    for (const std::string &mode : {std::string("--in-process"), std::string()}) {
        ProcessResult graded = run_process(
            {kit_program("barsplit-grade"), mode.empty() ? "--jobs=2" : mode, verdict_forger, lost_starts()}, "", 120);
        EXPECT_NE(graded.out.find(mode.empty() ? "\n0 of 3 tests OK\n" : "\n3 of 3 tests OK\n"), std::string::npos)
            << graded.out;
    }
}

}  // namespace
