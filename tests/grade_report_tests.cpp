// The grading tool's report: the table in the tests' order, within 100 columns, its names and a
// player's bytes shown escaped; the JSON; the runs near the time limit; the games that --show prints;
// and what a kept run holds, the player's own output and files apart from the run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "grade_tool.h"
#include "grading.h"
#include "json.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

TEST(GradeReport, KeepsTheOrderOfTheTestsAndWritesJsonAndRuns)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++)
        names.push_back("t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " + std::to_string(i % 7 + 1) +
                        " " + std::to_string(i % 5 + 2));
    std::string tests = test_folder("ordered", names);
    std::string json = temp_path("report.json");
    std::string keep = temp_path("kept");
    ProcessResult graded =
        run_grade(grade, {"--jobs", "8", "--json", json, "--keep", keep, example("optimal_player.cpp"), tests});
    size_t last = 0;
    for (int i = 0; i < 40; i++) {
        std::string name = names[i].substr(0, 3);
        size_t at = graded.out.find("\n" + name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " is out of order";
        last = at;
    }
    std::string report = read_file(json);
    EXPECT_NE(report.find("{\"name\": \"t00\", \"x\": 1, \"y\": 2, \"ok\": true, \"verdict\": \"OK\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n  \"tests\": 40,\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n  \"players\": [\n    {\"player\": \"" + example("optimal_player.cpp") +
                          "\", \"compiled\": true, \"problem\": null, \"passed\": "),
              std::string::npos)
        << report;
    EXPECT_EQ(read_file(keep + "/t00/input"), judge_token + " 1 2\n");
    EXPECT_EQ(read_file(keep + "/t00/verdict"), kept_verdict_ok);
    EXPECT_NE(read_file(keep + "/t00/output").find(verdict_line("222")), std::string::npos);
    EXPECT_EQ(read_file(keep + "/t00/error"), "");
    EXPECT_EQ(read_file(keep + "/t00/manager-error"), "");
    EXPECT_NE(report.find("\n  \"mode\": \"separate\",\n"), std::string::npos) << report;
}

// A run past half the time limit passes, but is named under the table, and its JSON says so.
TEST(GradeReport, NamesTheRunsNearTheTimeLimit)
{
    std::string tests = test_folder("near-limit", {"fast 2 1", "slow 1 2"});
    std::string json = temp_path("near-limit.json");
    ProcessResult graded =
        run_grade(grade, {"--time-limit", "0.5", "--json", json, graded_player("spins_on_one_by_two"), tests});
    EXPECT_EQ(graded.exit_status, 0) << graded.out << graded.err;
    size_t summary = graded.out.find("2 of 2 tests OK\n");
    ASSERT_NE(summary, std::string::npos) << graded.out;
    std::string note = graded.out.substr(summary + 16);
    EXPECT_EQ(note.rfind("Near the time limit (more than half of 0.5 s): slow (0.", 0), 0u) << note;
    EXPECT_EQ(note.find("fast"), std::string::npos) << note;
    std::string report = read_file(json);
    for (const char *expected : {"\"name\": \"fast\", ", "\"near_limit\": false", "\"name\": \"slow\", ",
                                 "\"near_limit\": true"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    EXPECT_LT(report.find("\"near_limit\": false"), report.find("\"name\": \"slow\""));
    EXPECT_NE(report.find("\"cuts\": 1, \"run_again\": null}"), std::string::npos) << report;

    ProcessResult quick = run_grade(grade, {"--time-limit", "0.5", graded_player("spins_on_one_by_two"),
                                            test_folder("far-from-limit", {"fast 2 1"})});
    EXPECT_EQ(quick.out.find("Near the time limit"), std::string::npos) << quick.out;

    // A run past the limit is not near it.
    std::string past_json = temp_path("past-limit.json");
    ProcessResult past = run_grade(grade, {"--time-limit", "0.3", "--wall-limit", "30", "--json", past_json,
                                           graded_player("loops_forever"), test_folder("past-limit", {"loops 4 4"})});
    EXPECT_NE(past.out.find("time limit exceeded"), std::string::npos) << past.out << past.err;
    EXPECT_EQ(past.out.find("Near the time limit"), std::string::npos) << past.out;
    EXPECT_NE(read_file(past_json).find("\"near_limit\": false"), std::string::npos) << read_file(past_json);
}

// --show prints the game from the manager's record: the start, each cut with the rectangle it left,
// how the game ended and the CPU time of both sides; by default only for the tests that are not OK,
// with "all" for every test.
TEST(GradeShow, PrintsTheGamesMoveByMove)
{
    std::string tests = test_folder("shown", {"a-four 4 4", "b-two 2 1"});
    const std::string four_by_four =
        "\na-four: 4 by 4\n"
        "  player   cut(vertical, 2)           -> 2 by 4\n"
        "  opponent cut(horizontal, 2)         -> 2 by 2\n"
        "  player   cut(vertical, 1)           -> 1 by 2\n"
        "  opponent cut(horizontal, 1)         -> 1 by 1\n"
        "  WRONG: Program has lost the game (lost in 4 cuts: the opponent cut 1 by 2 to 1 by 1)\n"
        "  CPU time: #.## s the player's, #.## s the manager's\n";
    // 4 by 4 is lost by every player, which the note under the table says.
    const std::string note =
        "Note: no player can win these tests, which barsplit-export leaves out:\n"
        "  a-four (4 by 4)\n";
    const std::string two_by_one =
        "\nb-two: 2 by 1\n"
        "  player   cut(vertical, 1)           -> 1 by 1\n"
        "  OK\n"
        "  CPU time: #.## s the player's, #.## s the manager's\n";
    ProcessResult failed = run_grade(grade, {"--show", example("halving_player.c"), tests});
    EXPECT_EQ(failed.exit_status, 1);
    size_t summary = failed.out.find("1 of 2 tests OK\n");
    ASSERT_NE(summary, std::string::npos) << failed.out;
    EXPECT_EQ(cpu_figures_masked(failed.out.substr(summary + 16)), note + four_by_four);

    ProcessResult all = run_grade(grade, {"--show", "all", example("halving_player.c"), tests});
    EXPECT_EQ(cpu_figures_masked(all.out.substr(all.out.find("1 of 2 tests OK\n") + 16)),
              note + four_by_four + two_by_one);
    ProcessResult joined = run_grade(grade, {"--show=all", example("halving_player.c"), tests});
    EXPECT_EQ(cpu_figures_masked(joined.out.substr(joined.out.find("1 of 2 tests OK\n") + 16)),
              note + four_by_four + two_by_one);

    ProcessResult in_process = run_grade(grade, {"--show", "--in-process", example("halving_player.c"), tests});
    EXPECT_EQ(in_process.exit_status, 2);
    EXPECT_NE(in_process.err.find("--show prints the games that the manager recorded, in separate mode only"),
              std::string::npos);
}

// The record keeps the first ten thousand cuts and counts them all: a long game makes a small file.
TEST(GradeShow, RecordsALongGameUpToItsCap)
{
    std::string dir = temp_path("long-game");
    std::filesystem::create_directories(dir);
    std::string player = dir + "/cuts_at_one.c";
    write_file(player, "#include \"barsplit.h\"\nint main(void)\n{\n    for (int i = 0; i < 6000; i++)\n"
                       "        cut(vertical, 1);\n    return 0;\n}\n");
    std::string tests = test_folder("long-start", {"square 1073741823 1073741823"});
    std::string keep = temp_path("long-kept");
    std::string json = temp_path("long.json");
    ProcessResult graded = run_grade(grade, {"--show", "--keep", keep, "--json", json, player, tests});
    const std::string what = "ended before the game was decided (exit 0), after 12000 cuts; the last call: "
                             "cut(vertical, 1)";
    EXPECT_NE(row(graded.out, "square").find("  " + what), std::string::npos) << graded.out;
    EXPECT_NE(graded.out.find("  ... and 2000 cuts more, not recorded\n"), std::string::npos);
    std::vector<std::string> lines = command_lines("cat '" + keep + "/square/game'");
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines.front(), "player vertical 1 -> 1073741822 1073741823");
    EXPECT_EQ(lines.back(), "cuts 12000");
    EXPECT_NE(read_file(json).find("\"what_happened\": \"" + what + "\""), std::string::npos);
}

// --show prints the player's illegal cut too, which the judge refused and so never recorded, with
// the rectangle it was made on.
TEST(GradeShowIllegal, PrintsTheIllegalCut)
{
    std::string tests = test_folder("show-illegal", {"four 4 4"});
    ProcessResult graded = run_grade({"--show", graded_player("moves_illegally"), tests});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    const std::string game = "\nfour: 4 by 4\n"
                             "  player   cut(vertical, 0)           -> illegal on 4 by 4\n"
                             "  WRONG: Illegal move (illegal move: cut(vertical, 0) on 4 by 4)\n"
                             "  CPU time: #.## s the player's, #.## s the manager's\n";
    std::string shown = cpu_figures_masked(graded.out);
    ASSERT_GE(shown.size(), game.size());
    EXPECT_EQ(shown.substr(shown.size() - game.size()), game) << graded.out;
}

// In separate mode the player's own output, on either stream, is kept apart from the judge's.
TEST(GradeReport, KeepsThePlayersOwnOutputApartInSeparateMode)
{
    std::string tests = test_folder("talkative", {"talks 2 1"});
    std::string keep = temp_path("kept-talkative");
    ProcessResult graded = run_grade(grade, {"--keep", keep, graded_player("talks"), tests});
    EXPECT_NE(row(graded.out, "talks").find("  OK  "), std::string::npos) << graded.out;
    EXPECT_EQ(read_file(keep + "/talks/output"), log_cut("vertical", 1) + verdict_line("222"));
    EXPECT_EQ(read_file(keep + "/talks/error"), "to stdout\nto stderr\n");
}

// The run's own files in a kept folder are the tool's, whatever the player left in its /box: those
// are kept apart, under box/. Its standard error is a pipe, which no fallocate can make large.
TEST(GradeReport, KeepsTheRunsOwnFilesApartFromThePlayers)
{
    std::string tests = test_folder("planted", {"planted 2 2"});
    std::string keep = temp_path("kept-planted");
    ProcessResult graded = run_grade(grade, {"--keep", keep, hostile_player("plants_run_files"), tests});
    EXPECT_NE(row(graded.out, "planted").find("  WRONG: Program has lost the game  "), std::string::npos) << graded.out;
    EXPECT_EQ(read_file(keep + "/planted/verdict"), kept_verdict_lost);
    EXPECT_EQ(read_file(keep + "/planted/input"), judge_token + " 2 2\n");
    EXPECT_EQ(read_file(keep + "/planted/game"),
              "player vertical 1 -> 1 2\njudge horizontal 1 -> 1 1\ncuts 2\n");
    EXPECT_EQ(read_file(keep + "/planted/error"), "planted verdict\nplanted verdict.txt\nplanted input\n"
                                                  "planted output\nplanted error\nplanted game\n");
    for (const char *planted : {"verdict", "verdict.txt", "input", "output", "error", "game"})
        EXPECT_EQ(read_file(keep + "/planted/box/" + planted), "OK\n") << planted;

    std::string big = temp_path("kept-fallocate");
    ProcessResult fallocated = run_grade(grade, {"--keep", big, hostile_player("fallocates_its_stderr"), tests});
    EXPECT_NE(row(fallocated.out, "planted").find("  WRONG: Program has lost the game  "), std::string::npos)
        << fallocated.out;
    std::string said = read_file(big + "/planted/error");
    EXPECT_EQ(said.find(": done\n"), std::string::npos) << said;
    EXPECT_NE(said.find("a file: no\n"), std::string::npos) << said;
    EXPECT_LT(fs::file_size(big + "/planted/error"), 4096u);
}

// A player's bytes in the report: in-process it writes the call log itself, and a call line of its
// own with escape bytes, bytes that are not UTF-8 and a piece of JSON shows in the table and the
// JSON as text; the JSON stays valid in both modes.
TEST(GradeReport, ShowsAPlayersBytesEscapedAndKeepsTheJsonValid)
{
    std::string tests = test_folder("control-bytes", {"forged 2 2"});
    for (bool in_process : {true, false}) {
        std::string json = temp_path(in_process ? "bytes-in-process.json" : "bytes-separate.json");
        std::vector<std::string> arguments = {"--json", json, "--show", hostile_player("writes_control_bytes"), tests};
        if (in_process)
            arguments = {"--in-process", "--json", json, hostile_player("writes_control_bytes"), tests};
        ProcessResult graded = run_grade(grade, arguments);
        EXPECT_EQ(graded.exit_status, 1) << graded.out << graded.err;
        for (const std::string &raw : {std::string("\x1b"), std::string("\x07"), std::string("\xff"),
                                       std::string("\xc2\x9b")})
            EXPECT_EQ(graded.out.find(raw), std::string::npos) << in_process << graded.out;
        std::string report = read_file(json);
        EXPECT_TRUE(valid_json(report)) << report;
        if (in_process) {
            const std::string escaped = "cut(\\x1b[2J\\x1b[H\\xff\\xfe\\xc2\\x9b\", \"ok\": true, \"x\": \"\\x07)";
            // The table may cut the long word of the call between its escapes.
            auto unbroken = [](std::string text) {
                text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
                return text;
            };
            EXPECT_NE(unbroken(row(graded.out, "forged")).find(unbroken("; the last call: " + escaped)),
                      std::string::npos)
                << graded.out;
            EXPECT_NE(report.find("; the last call: cut(\\u001b[2J\\u001b[H\\udcff\\udcfe\xc2\x9b\\\", \\\"ok\\\": "
                                  "true, \\\"x\\\": \\\"\\u0007)\""),
                      std::string::npos)
                << report;
        }
    }
}

// Two names never show alike: a byte that is not UTF-8 is \xNN and a backslash \\ in the table,
// --show and the page; in the JSON a valid name is itself and one that is not has its bytes besides.
TEST(GradeReport, ShowsNoTwoNamesAlike)
{
    struct {
        std::string name, shown, json;  // the file's name; as the table and the page show it; in the JSON
    } names[] = {
        {"w\xff", "w\\xff", "\"w\\udcff\", \"NAME_bytes\": \"HEX\""},
        {"w\\xff", "w\\\\xff", "\"w\\\\xff\""},
        {"w\xc3\xbf", "w\xc3\xbf", "\"w\xc3\xbf\""},
    };
    auto hex = [](const std::string &bytes) {
        std::string text;
        for (unsigned char byte : bytes)
            text += "0123456789abcdef"[byte >> 4] + std::string(1, "0123456789abcdef"[byte & 15]);
        return text;
    };
    auto in_json = [&](const std::string &key, const std::string &name, const std::string &json) {
        std::string member = "\"" + key + "\": " + json;
        size_t bytes = member.find("NAME_bytes");
        if (bytes != std::string::npos)
            member.replace(member.find("HEX"), 3, hex(name)).replace(bytes, 4, key);
        return member + ", ";
    };
    std::string dir = temp_path("names-alike"), players = dir + "/players", tests = dir + "/tests";
    fs::create_directories(players);
    fs::create_directories(tests);
    for (const auto &n : names) {
        write_file(tests + "/" + n.name, "2 1\n");
        fs::copy_file(example("halving_player.c"), players + "/" + n.name + ".c");
    }
    ProcessResult one = run_grade(grade, {"--json", dir + "/one.json", "--html", dir + "/one.html", "--show", "all",
                                          example("halving_player.c"), tests});
    ASSERT_EQ(one.exit_status, 0) << one.out << one.err;
    std::string json = read_file(dir + "/one.json"), page = read_file(dir + "/one.html");
    EXPECT_TRUE(valid_json(json)) << json;
    for (const auto &n : names) {
        EXPECT_NE(row(one.out, n.shown).find("  2 by 1  OK  "), std::string::npos) << n.shown << "\n" << one.out;
        EXPECT_NE(one.out.find("\n" + n.shown + ": 2 by 1\n"), std::string::npos) << n.shown << "\n" << one.out;
        EXPECT_NE(json.find("{" + in_json("name", n.name, n.json) + "\"x\": 2, "), std::string::npos)
            << n.json << "\n" << json;
        EXPECT_NE(page.find("data-test=\"" + n.shown + "\""), std::string::npos) << n.shown;
        EXPECT_NE(page.find("\">" + n.shown + "</a></td>"), std::string::npos) << n.shown;
    }

    ProcessResult many = run_process({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --json many.json --html many.html "
                                                      "--show all players tests", grade, dir}, "", 300);
    ASSERT_EQ(many.exit_status, 0) << many.out << many.err;
    json = read_file(dir + "/many.json");
    page = read_file(dir + "/many.html");
    EXPECT_TRUE(valid_json(json)) << json;
    for (const auto &n : names) {
        std::string player = "players/" + n.shown + ".c";
        EXPECT_NE(row(many.out, player).find("  3      0  "), std::string::npos) << player << "\n" << many.out;
        EXPECT_NE(many.out.find("\n== " + player + " ==\n"), std::string::npos) << player << "\n" << many.out;
        std::string in_folder = n.json;
        in_folder.insert(1, "players/");
        in_folder.insert(in_folder.find('"', 1), ".c");
        EXPECT_NE(json.find("{" + in_json("player", "players/" + n.name + ".c", in_folder) + "\"compiled\": true"),
                  std::string::npos)
            << in_folder << "\n" << json;
        EXPECT_NE(page.find("<h2>" + player + "</h2>"), std::string::npos) << player;
        EXPECT_NE(page.find("\">" + player + "</a></td>"), std::string::npos) << player;
    }
}

// The table keeps to 100 columns: long texts wrap under their own columns, a test's name between
// its parts and two blanks in, so that a row's first line is the only one that starts with a word;
// and columns are as wide as their longest cell in characters, so that a name with letters beyond
// ASCII keeps its row in line.
TEST(GradeTable, FitsAHundredColumnsAndCountsCharacters)
{
    const std::string long_name = "a-name-far-too-long-to-stand-whole-in-its-column-of-the-table";
    std::string tests = test_folder("table-width", {"größe-four 4 4", "plain-four 4 4", long_name + " 4 4"});
    ProcessResult graded = run_grade({graded_player("returns_early"), tests});
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
    const std::string what = "ended before the game was decided (exit 0), before any cut; the last call: "
                             "dimension_x() = 4";
    std::string report = without_busy_line(graded.out);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(report.substr(at, end - at));
    ASSERT_GE(lines.size(), 2u);
    const std::string &header = lines[1];
    ASSERT_EQ(header.rfind("test ", 0), 0u) << graded.out;
    std::vector<size_t> starts = {0, 2};  // where a piece may start: a column's, or a name's, two blanks in
    for (const char *title : {"start", "verdict", "ended", "what happened"})
        starts.push_back(character_at_byte(header, header.find(title)));
    for (size_t l = 0; l < lines.size() && lines[l].find(" tests OK") == std::string::npos; l++) {
        const std::string &line = lines[l];
        EXPECT_LE(character_at_byte(line, line.size()), 100u) << line;
        if (l < 2 || line[0] != ' ')
            continue;
        for (size_t piece = line.find_first_not_of(' '); piece != std::string::npos;
             piece = line.find_first_not_of(' ', line.find("  ", piece))) {
            EXPECT_NE(std::find(starts.begin(), starts.end(), character_at_byte(line, piece)), starts.end())
                << "a wrapped piece stands under its own column:\n" << graded.out;
        }
    }
    for (const std::string &name : {std::string("größe-four"), std::string("plain-four"), long_name}) {
        std::string joined = row(graded.out, name);
        EXPECT_EQ(joined.substr(joined.size() - std::min(joined.size(), what.size())), what) << graded.out;
    }
    EXPECT_EQ(graded.out.find("\n" + long_name), std::string::npos) << "the long name wrapped:\n" << graded.out;
    std::string wide = row(graded.out, "größe-four"), narrow = row(graded.out, "plain-four");
    EXPECT_EQ(character_at_byte(wide, wide.find("4 by 4")), character_at_byte(narrow, narrow.find("4 by 4")))
        << graded.out;
}

}  // namespace
