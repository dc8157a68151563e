// Tests of barsplit-grade's HTML report: the page's bytes (every move as text, nothing from outside,
// the same bytes for the same results, long games cut short), the page drawn from a kept run, and
// the page loaded in headless chromium: stepped through by its keys and buttons, opened at a step
// by its address, drawn (a screenshot's pixels), and a player's markup shown as text, never run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string grade = kit_program("barsplit-grade");

std::string browser_player(const std::string &name)
{
    return source_dir + "/tests/browser/" + name + ".c";
}

ProcessResult run_grade(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {grade};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "", 300);
}

// A graded page: PLAYER on the one test "NAME X Y", with its runs kept.
struct Page {
    std::string html;  // the page's path
    std::string kept;  // the --keep folder
    std::string name;  // the test's
};

// LABEL names the page among those this process has graded: the same label is the same page.
Page graded_page(const std::string &label, const std::string &player, const std::string &test,
                 const std::vector<std::string> &options = {})
{
    static std::map<std::string, Page> pages;
    if (pages.count(label) != 0)
        return pages[label];
    Page page{temp_path(label + ".html"), temp_path(label + "-kept"), test.substr(0, test.find(' '))};
    std::vector<std::string> arguments = {"--html", page.html, "--keep", page.kept};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {player, test_folder(label + "-tests", {test})});
    ProcessResult graded = run_grade(arguments);
    EXPECT_LE(graded.exit_status, 1) << graded.out << graded.err;
    EXPECT_TRUE(fs::is_regular_file(page.html)) << graded.err;
    return pages[label] = page;
}

// The cuts of a kept game file, as the manager recorded them.
struct Move {
    std::string who;  // "player" or "opponent"
    std::string direction;
    long long position, x, y;
};

std::vector<Move> recorded(const Page &page)
{
    std::istringstream lines(read_file(page.kept + "/" + page.name + "/game"));
    std::vector<Move> moves;
    for (std::string line; std::getline(lines, line);) {
        char who[16], direction[16];
        Move move;
        if (sscanf(line.c_str(), "%15s %15s %lld -> %lld %lld", who, direction, &move.position, &move.x, &move.y) == 5)
            moves.push_back({std::string(who) == "player" ? "player" : "opponent", direction, move.position, move.x,
                             move.y});
    }
    return moves;
}

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

// TEXT less every piece from OPENING to the next CLOSING.
std::string without(std::string text, const std::string &opening, const std::string &closing)
{
    for (size_t at; (at = text.find(opening)) != std::string::npos;)
        text.erase(at, text.find(closing, at) + closing.size() - at);
    return text;
}

// The page less the figures that differ from run to run of the same game: CPU, wall time, memory;
// and the busy machine's line, which depends on what else ran beside the tool.
std::string without_figures(std::string page)
{
    page = without(page, "<p class=\"warning busy\">", "</p>\n");
    for (const char *figure : {"<td class=\"figure\">", "<dt>cpu</dt>", "<dt>wall</dt>", "<dt>memory</dt>"})
        page = without(page, figure, std::string(figure).rfind("<td", 0) == 0 ? "</td>" : "</dd>");
    return page;
}

// The part of a page that shows a game's moves and call log.
std::string moves_and_log(const std::string &page)
{
    size_t from = page.find("<ul class=\"moves\">"), to = page.find("</details>", from);
    EXPECT_NE(from, std::string::npos);
    return page.substr(from, to - from);
}

// --- The page's bytes ------------------------------------------------------------------------

TEST(HtmlPage, HoldsEveryMoveAndTheEndingAsText)
{
    Page lost = graded_page("b-lost", example("halving_player.c"), "b-lost 10 7");
    std::string page = read_file(lost.html);
    std::vector<Move> moves = recorded(lost);
    ASSERT_EQ(moves.size(), 8u);
    EXPECT_NE(page.find(">start: 10 by 7</li>"), std::string::npos);
    for (size_t i = 0; i < moves.size(); i++) {
        const Move &m = moves[i];
        std::string line = ">" + std::to_string(i + 1) + ". " + m.who + " cut(" + m.direction + ", " +
                           std::to_string(m.position) + ") &rarr; " + std::to_string(m.x) + " by " + std::to_string(m.y) +
                           "</li>";
        EXPECT_NE(page.find(line), std::string::npos) << line;
    }
    EXPECT_NE(page.find("<b>lost</b>: <span>WRONG: Program has lost the game (lost in 8 cuts: the opponent cut 1 by "
                        "2 to 1 by 1)</span>"),
              std::string::npos);
    EXPECT_NE(page.find("<pre class=\"log\" data-first=\"0\">\n" + log_x(10) + log_y(7) + log_cut("vertical", 5)),
              std::string::npos);
    EXPECT_NE(page.find("<td><a href=\"#game-1\">b-lost</a></td><td>10 by 7</td><td>WRONG: Program has lost the "
                        "game</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<p class=\"passed\">0 of 1 tests OK</p>"), std::string::npos);
}

TEST(HtmlPage, NeedsNothingBesideIt)
{
    std::string page = read_file(graded_page("b-lost", example("halving_player.c"), "b-lost 10 7").html);
    for (const char *outside : {"src=", "<link", "url(", "@import", "<iframe", "<object", "<embed"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // The one address on the page is the SVG namespace, a name that is never fetched.
    EXPECT_EQ(occurrences(page, "://"), occurrences(page, "http://www.w3.org/2000/svg"));
    EXPECT_EQ(occurrences(page, "<script"), 1u);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
}

TEST(HtmlPage, IsTheSameBytesForTheSameResults)
{
    std::string tests = test_folder("same-tests", {"a 10 7", "b 6 4", "c 45 11", "d 1 1073741822"});
    std::string one = temp_path("same-1.html"), other = temp_path("same-2.html");
    ProcessResult first = run_grade({"--html", one, "--jobs", "1", example("halving_player.c"), tests});
    ProcessResult second = run_grade({"--html", other, "--jobs", "4", example("halving_player.c"), tests});
    ASSERT_EQ(first.exit_status, 1) << first.err;
    ASSERT_EQ(second.exit_status, 1) << second.err;
    EXPECT_TRUE(same_bytes(without_figures(read_file(other)), without_figures(read_file(one))));

    Page lost = graded_page("b-lost", example("halving_player.c"), "b-lost 10 7");
    std::string a = temp_path("replay-a.html"), b = temp_path("replay-b.html");
    for (const std::string &page : {a, b})
        ASSERT_EQ(run_grade({"--html", page, "--replay", lost.kept + "/b-lost"}).exit_status, 0);
    EXPECT_TRUE(same_bytes(read_file(b), read_file(a)));
}

TEST(HtmlPage, ShowsTheFirstAndLastStepsOfALongGameAndSaysWhatItSkips)
{
    Page page = graded_page("long", browser_player("stalls"), "long 3000 3000");
    std::string html = read_file(page.html);
    EXPECT_EQ(occurrences(html, "<li class=\"step"), 2001u);
    EXPECT_NE(html.find("<li class=\"gap\" data-skipped=\"3998\">&hellip; cuts 1001 to 4998 (3998 cuts) are not "
                        "shown &hellip;</li>"),
              std::string::npos);
    EXPECT_NE(html.find(">5998. opponent cut(horizontal, 1) &rarr; 1 by 1</li>"), std::string::npos);

    // Past the manager's record of 10,000 cuts and the call log's cap of 100,000 lines.
    Page past = graded_page("past-caps", browser_player("stalls"), "past 40000 40000");
    html = read_file(past.html);
    EXPECT_EQ(occurrences(html, "<li class=\"step"), 2001u);
    EXPECT_NE(html.find("cuts 1001 to 9000 (8000 cuts) are not shown"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"note\">The manager recorded the first 10000 cuts of 79998; the last 69998 cuts "
                        "are not recorded, and the game ended after them.</p>"),
              std::string::npos);
    EXPECT_NE(html.find(" bytes of the call log are not shown &hellip;</p>"), std::string::npos);
    // The last recorded steps are past the start of the log that the page holds: no line is theirs.
    EXPECT_NE(html.find("data-x=\"35000\" data-y=\"35000\" data-line=\"-1\">10000. opponent"), std::string::npos);
    EXPECT_LT(html.size(), 1u << 20);
}

// --- The page of a kept run ------------------------------------------------------------------

TEST(HtmlReplay, DrawsAKeptRunAsTheGradedPageDrewIt)
{
    Page lost = graded_page("b-lost", example("halving_player.c"), "b-lost 10 7");
    std::string replayed = temp_path("replayed.html");
    ProcessResult drawn = run_grade({"--html", replayed, "--replay", lost.kept + "/b-lost/"});
    ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "");
    std::string page = read_file(replayed);
    EXPECT_EQ(moves_and_log(page), moves_and_log(read_file(lost.html)));
    EXPECT_NE(page.find("<td class=\"figure\">not kept</td>"), std::string::npos);
    EXPECT_NE(page.find("<h1>barsplit: the kept run " + lost.kept + "/b-lost/</h1>"), std::string::npos);
}

TEST(HtmlReplay, SaysThatAKeptRunHoldsNoExitStatus)
{
    Page early = graded_page("early", graded_player("returns_early"), "early 4 4");
    std::string replayed = temp_path("early-replayed.html");
    ASSERT_EQ(run_grade({"--html", replayed, "--replay", early.kept + "/early"}).exit_status, 0);
    std::string page = read_file(replayed);
    EXPECT_NE(page.find("<td>ended before the game was decided (how it ended is not kept), before any cut; the last "
                        "call: dimension_x() = 4</td>"),
              std::string::npos);
    EXPECT_EQ(page.find("exit -1"), std::string::npos);
    EXPECT_NE(read_file(early.html).find("ended before the game was decided (exit 0), before any cut"),
              std::string::npos);
}

// The replay takes how a run came out from its verdict file: a crash is drawn with its signal, and a
// verdict file that names no outcome stops the replay with a message.
TEST(HtmlReplay, TakesTheOutcomeFromTheVerdictFile)
{
    Page crashed = graded_page("crashes", graded_player("crashes"), "crashes 4 4");
    std::string run = crashed.kept + "/crashes", replayed = temp_path("crashes-replayed.html");
    EXPECT_EQ(read_file(run + "/verdict"), "outcome:crashed\nverdict:WRONG\nreason:" + violated_reason + "\nsignal:" +
                                               std::to_string(SIGSEGV) + "\n");
    ASSERT_EQ(run_grade({"--html", replayed, "--replay", run}).exit_status, 0);
    std::string verdict = "<td>crashed: signal SIGSEGV (checker: WRONG: " + violated_reason + ")</td>";
    EXPECT_NE(read_file(crashed.html).find(verdict), std::string::npos);
    EXPECT_NE(read_file(replayed).find(verdict), std::string::npos);

    write_file(run + "/verdict", checker_ok);
    ProcessResult refused = run_grade({"--html", replayed, "--replay", run});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err, "barsplit-grade: --replay: '" + run + "/verdict' names no outcome that this kit knows: another "
                           "version of the kit kept it; name a folder DIR/TEST that --keep DIR made\n");
}

struct ReplayError {
    std::string name;
    std::vector<std::string> arguments;  // after the tool's name; KEPT stands for a kept run
    std::string message;                 // on standard error
};

SHOWN_BY_ITS_NAME(ReplayError)

class HtmlReplayErrors : public testing::TestWithParam<ReplayError> {};

TEST_P(HtmlReplayErrors, StopWithAMessage)
{
    Page lost = graded_page("b-lost", example("halving_player.c"), "b-lost 10 7");
    std::vector<std::string> arguments;
    for (const std::string &argument : GetParam().arguments)
        arguments.push_back(argument == "KEPT" ? lost.kept + "/b-lost" : argument == "PAGE" ? temp_path("x.html") : argument);
    ProcessResult stopped = run_grade(arguments);
    EXPECT_EQ(stopped.exit_status, 2);
    EXPECT_NE(stopped.err.find(GetParam().message), std::string::npos) << stopped.err;
    EXPECT_EQ(stopped.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlReplayErrors,
    testing::ValuesIn(std::vector<ReplayError>{
        {"no_page", {"--replay", "KEPT"}, "barsplit-grade: --replay draws a kept run as an HTML page: give the page's file with --html FILE"},
        {"a_player_too", {"--html", "PAGE", "--replay", "KEPT", "player.c"},
         "--replay runs nothing and takes no PLAYER or TEST, not 'player.c'"},
        {"not_a_kept_run", {"--html", "PAGE", "--replay", "/"},
         "barsplit-grade: --replay: '/' is not a run that --keep kept: no .barsplit-grade-runs in a folder above it "
         "names it; name a folder "
         "DIR/TEST that --keep DIR made"},
        {"page_in_a_missing_folder", {"--html", "/nonexistent/page.html", "--replay", "KEPT"},
         "--html '/nonexistent/page.html': cannot write a file in '/nonexistent': give a path in a folder that exists"},
    }),
    case_name<ReplayError>);

// --- The page in a browser -------------------------------------------------------------------

std::string chromium_path()
{
    for (const char *path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

#define REQUIRE_CHROMIUM()                                                                                   \
    if (chromium_path().empty())                                                                             \
        GTEST_SKIP() << "chromium is not installed (Debian: apt-get install chromium): the page is not loaded " \
                        "in a browser"

// Runs headless chromium on URL with OPTIONS (--dump-dom, --screenshot=...), in a profile of its
// own, with a home of its own too: it keeps its crash reports and settings there, not in the caller's.
// Without extensions, whose folder beside the program it would make, as root, on first use.
// Timers run on virtual time, so that the page's own and a driver's timeouts have run before it dumps
// or draws.
ProcessResult chromium(const std::vector<std::string> &options, const std::string &url)
{
    static std::atomic<int> profiles{0};
    std::string home = temp_path("chromium-" + std::to_string(profiles++));
    fs::create_directories(home);
    std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                     "XDG_CACHE_HOME=" + home + "/.cache", chromium_path(), "--headless",
                                     "--disable-gpu", "--disable-extensions", "--no-first-run", "--hide-scrollbars",
                                     "--force-device-scale-factor=1", "--virtual-time-budget=30000",
                                     "--user-data-dir=" + home + "/profile"};
    // Chromium's own sandbox refuses to start as root.
    if (geteuid() == 0)
        argv.push_back("--no-sandbox");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(url);
    ProcessResult result = run_process(argv, "", 120);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result;
}

std::string file_url(const std::string &path, const std::string &fragment = "")
{
    return "file://" + fs::absolute(path).string() + fragment;
}

std::string attribute_of(const std::string &dom, const std::string &element, const std::string &name)
{
    size_t at = dom.find(element);
    if (at == std::string::npos)
        return "<no " + element + ">";
    size_t end = dom.find('>', at), value = dom.find(" " + name + "=\"", at);
    if (value == std::string::npos || value > end)
        return "<none>";
    value += name.size() + 3;
    return dom.substr(value, dom.find('"', value) - value);
}

// A copy of the page with a driver script at its end, which opens the first game from the table's
// link, then steps with the keys and the buttons and writes the viewer's state after each press
// into <pre id="trace">: the step, the rectangle, who cut, the piece drawn as kept, the call log
// line marked as the step's, and the ending.
const char driver[] = R"(<script>
(function () {
  var trace = [];
  function viewer() { return document.querySelector('details[open] .viewer'); }
  function note(what) {
    var v = viewer(), kept = v.querySelector('svg rect.kept'), mark = v.querySelector('pre.around mark');
    trace.push(what + ': ' + v.getAttribute('data-step') + ' of ' + v.getAttribute('data-steps') + ' ' +
               v.getAttribute('data-x') + ' by ' + v.getAttribute('data-y') + ' ' + v.getAttribute('data-who') +
               ' drawn ' + kept.getAttribute('data-x') + ' by ' + kept.getAttribute('data-y') +
               ' log ' + (mark ? mark.textContent.trim() : 'none') +
               (v.hasAttribute('data-ending') ? ' ending ' + v.getAttribute('data-ending') : ''));
  }
  function key(name) {
    document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    note(name);
  }
  function button(go) {
    viewer().querySelector('button[data-go="' + go + '"]').click();
    if (go !== 'play') note(go);
  }
  function finish() {
    var pre = document.createElement('pre');
    pre.id = 'trace';
    pre.textContent = trace.join('\n') + '\n';
    document.body.appendChild(pre);
  }
  document.querySelector('table.summary a').click();
  setTimeout(function () {
    note('opened');
    var steps = Number(viewer().getAttribute('data-steps'));
    for (var i = 0; i < steps; i++) key('ArrowRight');
    key('Home'); key('End'); key('ArrowLeft');
    button('first'); button('next'); button('back'); button('last');
    button('first'); button('play');
    setTimeout(function () { note('played'); finish(); }, 700 * steps + 350);
  }, 50);
})();
</script>
)";

struct SteppedGame {
    std::string name;
    std::string player;
    std::string start;
    std::string ending;  // the page's name for how it ended
    size_t cuts;         // the recorded cuts
};

SHOWN_BY_ITS_NAME(SteppedGame)

class HtmlInBrowser : public testing::TestWithParam<SteppedGame> {};

// The trace that the driver must write for a game of MOVES from X by Y ending as ENDING.
std::string expected_trace(long long x, long long y, const std::vector<Move> &moves, const std::string &ending)
{
    size_t last = moves.size(), steps = last + 1;
    auto state = [&](const std::string &what, size_t k) {
        long long sx = k == 0 ? x : moves[k - 1].x, sy = k == 0 ? y : moves[k - 1].y;
        std::string rectangle = std::to_string(sx) + " by " + std::to_string(sy);
        // A step's log line is the player's cut that made it or that the opponent answered.
        std::string line = log_x(x);
        for (size_t i = 0; i < k; i++)
            if (moves[i].who == "player")
                line = log_cut(moves[i].direction, moves[i].position);
        line.pop_back();
        return what + ": " + std::to_string(k) + " of " + std::to_string(steps) + " " + rectangle + " " +
               (k == 0 ? "start" : moves[k - 1].who) + " drawn " + rectangle + " log " + line +
               (k == last ? " ending " + ending : "") + "\n";
    };
    std::string trace = state("opened", 0);
    for (size_t i = 1; i <= steps; i++)
        trace += state("ArrowRight", std::min(i, last));
    trace += state("Home", 0) + state("End", last) + state("ArrowLeft", last == 0 ? 0 : last - 1);
    trace += state("first", 0) + state("next", std::min<size_t>(1, last)) + state("back", 0) + state("last", last);
    return trace + state("first", 0) + state("played", last);
}

TEST_P(HtmlInBrowser, StepsThroughTheGameByKeysAndButtons)
{
    REQUIRE_CHROMIUM();
    const SteppedGame &game = GetParam();
    Page page = graded_page(game.name, game.player, game.name + " " + game.start);
    std::vector<Move> moves = recorded(page);
    ASSERT_EQ(moves.size(), game.cuts);
    std::string html = read_file(page.html);
    std::string driven = temp_path(game.name + "-driven.html");
    write_file(driven, html.substr(0, html.rfind("</body>")) + driver + "</body>\n</html>\n");
    std::string dom = chromium({"--dump-dom"}, file_url(driven)).out;
    size_t from = dom.find("<pre id=\"trace\">");
    ASSERT_NE(from, std::string::npos) << "the driver wrote no trace";
    from += 16;
    long long x = 0, y = 0;
    ASSERT_EQ(sscanf(game.start.c_str(), "%lld %lld", &x, &y), 2);
    EXPECT_EQ(dom.substr(from, dom.find("</pre>", from) - from), expected_trace(x, y, moves, game.ending));
}

TEST_P(HtmlInBrowser, OpensTheStepThatItsAddressNames)
{
    REQUIRE_CHROMIUM();
    const SteppedGame &game = GetParam();
    Page page = graded_page(game.name, game.player, game.name + " " + game.start);
    std::vector<Move> moves = recorded(page);
    ASSERT_EQ(moves.size(), game.cuts);
    for (const std::string &step : {std::string("1"), std::string("last"), std::string("999")}) {
        size_t k = step == "1" ? std::min<size_t>(1, moves.size()) : moves.size();
        std::string dom = chromium({"--dump-dom"}, file_url(page.html, "#test=" + game.name + "&step=" + step)).out;
        const std::string viewer = "<div class=\"viewer\"";
        EXPECT_EQ(attribute_of(dom, viewer, "data-step"), std::to_string(k)) << step;
        if (k > 0) {
            EXPECT_EQ(attribute_of(dom, viewer, "data-x"), std::to_string(moves[k - 1].x)) << step;
            EXPECT_EQ(attribute_of(dom, viewer, "data-y"), std::to_string(moves[k - 1].y)) << step;
        }
        EXPECT_EQ(attribute_of(dom, viewer, "data-ending"), k == moves.size() ? game.ending : "<none>") << step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Games, HtmlInBrowser,
    testing::ValuesIn(std::vector<SteppedGame>{
        {"won", example("optimal_player.cpp"), "10 7", "won", 9},
        {"lost", example("halving_player.c"), "10 7", "lost", 8},
        {"illegal", browser_player("moves_illegally_later"), "10 7", "illegal", 2},
    }),
    case_name<SteppedGame>);

// The box a piece is drawn in, in pixels from the picture's top left corner: the picture is 480 by
// 320, the rectangle before the cut fits inside 64 to 464 across and 40 to 304 down, at its own
// proportions up to 1 : 8 and at 1 : 8 beyond; a game past its time limit has its recorded cuts.
struct Box {
    double left, top, right, bottom;
};

Box drawn_rectangle(double x, double y)
{
    double ratio = std::min(8.0, std::max(1 / 8.0, x / y));
    double w = std::min(400.0, 264 * ratio), h = w / ratio;
    double left = 64 + (400 - w) / 2, top = 40 + (264 - h) / 2;
    return {left, top, left + w, top + h};
}

struct DrawnStep {
    std::string name;
    std::string player;
    std::string start;
    int step;
    std::string colour;  // the kept piece's
    bool cut;            // the step is a cut; else the start
};

SHOWN_BY_ITS_NAME(DrawnStep)

class HtmlPicture : public testing::TestWithParam<DrawnStep> {};

TEST_P(HtmlPicture, DrawsTheRectangleTheCutAndThePieceThatStays)
{
    REQUIRE_CHROMIUM();
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is missing: the screenshot's pixels are not read";
    const DrawnStep &drawn = GetParam();
    Page page = graded_page("drawn-" + drawn.name, drawn.player, drawn.name + " " + drawn.start, {"--time-limit", "0.2"});
    std::vector<Move> moves = recorded(page);
    ASSERT_GE(moves.size(), size_t(drawn.step));
    long long px = 0, py = 0;
    ASSERT_EQ(sscanf(drawn.start.c_str(), "%lld %lld", &px, &py), 2);
    if (drawn.step > 1) {
        px = moves[size_t(drawn.step) - 2].x;
        py = moves[size_t(drawn.step) - 2].y;
    }
    Box whole = drawn_rectangle(double(px), double(py)), kept = whole;
    if (drawn.cut) {
        const Move &m = moves[size_t(drawn.step) - 1];
        bool vertical = m.direction == "vertical";
        double side = double(vertical ? px : py), length = vertical ? whole.right - whole.left : whole.bottom - whole.top;
        // A cut is drawn 3 pixels off the edges at least, so that a cut at 1 of a billion shows.
        double at = std::min(length - 3, std::max(3.0, length * double(m.position) / side));
        bool first_stays = double(m.position) >= side - double(m.position);
        double &near = vertical ? kept.left : kept.top, &far = vertical ? kept.right : kept.bottom;
        (first_stays ? far : near) = (vertical ? whole.left : whole.top) + at;
    }
    std::string shot = temp_path(drawn.name + ".png");
    chromium({"--window-size=800,1600", "--screenshot=" + shot},
             file_url(page.html, "#test=" + drawn.name + "&step=" + std::to_string(drawn.step)));
    ProcessResult boxes = run_process({"/usr/bin/python3", source_dir + "/tests/browser/colour_boxes.py", shot,
                                       "eef2f7", drawn.colour, "cbd5e1"},
                                      "", 60);
    ASSERT_EQ(boxes.exit_status, 0) << boxes.err;
    int frame[4], piece[4];
    ASSERT_EQ(sscanf(boxes.out.c_str(), "eef2f7 %d %d %d %d", &frame[0], &frame[1], &frame[2], &frame[3]), 4) << boxes.out;
    size_t at = boxes.out.find("\n" + drawn.colour + " ");
    ASSERT_NE(at, std::string::npos) << boxes.out;
    ASSERT_EQ(sscanf(boxes.out.c_str() + at + 8, "%d %d %d %d", &piece[0], &piece[1], &piece[2], &piece[3]), 4)
        << boxes.out;
    EXPECT_EQ(frame[2] - frame[0], 480);
    EXPECT_EQ(frame[3] - frame[1], 320);
    // The piece's outline and edges blend for a pixel or two.
    double expected[4] = {kept.left, kept.top, kept.right, kept.bottom};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(piece[i] - frame[i % 2], expected[i], 2.0) << "side " << i << " of " << boxes.out;
    bool cut_away_shown = boxes.out.find("cbd5e1 none") == std::string::npos;
    EXPECT_EQ(cut_away_shown, drawn.cut) << boxes.out;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HtmlPicture,
    testing::ValuesIn(std::vector<DrawnStep>{
        // cut(vertical, 5) of 10 by 7: the left half stays.
        {"player_cut", example("halving_player.c"), "10 7", 1, "1d4ed8", true},
        // The opponent's answer, across y.
        {"opponent_cut", example("halving_player.c"), "10 7", 2, "c2410c", true},
        // Sides of 1 and 1073741822, drawn at 1 : 8, both visible.
        {"thin_start", example("halving_player.c"), "1 1073741822", 0, "475569", false},
        // A cut 1 from the edge of the width bound: the sliver cut away still shows.
        {"cut_at_one", browser_player("stalls"), "1073741823 1073741823", 1, "1d4ed8", true},
    }),
    case_name<DrawnStep>);

// --- A player's markup ---------------------------------------------------------------------------

TEST(HtmlHostile, APlayersMarkupIsShownAsTextAndNothingOfItRuns)
{
    REQUIRE_CHROMIUM();
    // In-process the call log is the player's own output; the test's name is markup too.
    const std::string name = "<img src=x onerror=\"document.title='name ran'\">'&";
    std::string tests = test_folder("hostile-tests", {});
    write_file(tests + "/" + name, "9 4\n");
    std::string html = temp_path("hostile.html");
    ProcessResult graded = run_grade({"--html", html, "--in-process", hostile_player("prints_markup_into_the_report"), tests});
    ASSERT_EQ(graded.exit_status, 1) << graded.err;
    // The table wraps the long text under its column; the row joins it back.
    ASSERT_NE(row(graded.out, name).find("unknown code '<img"), std::string::npos) << graded.out;
    std::string page = read_file(html);
    EXPECT_EQ(occurrences(page, "<script"), 1u);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;document.title = &#39;script ran&#39;&lt;/script&gt;"), std::string::npos);

    std::string dom = chromium({"--dump-dom"}, file_url(html, "#game-1")).out;
    ASSERT_NE(dom.find("<div class=\"viewer\""), std::string::npos) << "the page's own script did not run";
    EXPECT_NE(dom.find("<title>barsplit: "), std::string::npos);
    for (const char *made : {"<title>name ran", "<title>script ran", "data-attack=\"", "<img",
                                    "<b class=\"player-made\"", "<!--"})
        EXPECT_EQ(dom.find(made), std::string::npos) << made;
    EXPECT_EQ(occurrences(dom, "<script"), 1u);
    // The player's lines are on the page as text, in the log and in the viewer's part of it.
    EXPECT_EQ(occurrences(dom, "&lt;b class=\"player-made\"&gt;bold&lt;/b&gt;"), 2u);
    EXPECT_NE(dom.find("a verdict line with the unknown code '&lt;img src=x onerror=\"document.body.setAttribute("),
              std::string::npos);
}

}  // namespace
