// The HTML report of barsplit-grade; see html.h. Every text on the page that a run left (names,
// messages, call log lines) is escaped here; the page's script reads the game only from data-
// attributes and element text, and builds its pictures with textContent and attributes alone.
#include "report/html.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/explain.h"
#include "run/process.h"
#include "run/verdict_file.h"
#include "common/text.h"
#include "verdicts.h"
// The page's style and script, from tools/report/assets/, as the build embeds them.
#include "report_css.h"
#include "report_js.h"

namespace fs = std::filesystem;

namespace {

// The most cuts a game shows as steps: past it, the first and the last half of them.
const size_t most_shown_cuts = 2000;
// The most of a kept call log the page holds: a file past it shows its start and its end.
const size_t most_log_bytes = 256 * 1024;
const size_t log_head_bytes = 128 * 1024;

std::string escaped(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A name or a table's cell, which may hold any byte, as the page shows it: as the terminal's table
// shows it (no two names alike, and only valid UTF-8), then escaped.
std::string shown_html(const std::string &text)
{
    return escaped(shown_distinctly(text));
}

// How a run ended, as the page names and colours it.
struct Ending {
    const char *kind;   // a class name: won, lost, illegal, rules, limit, crash, kit-error
    const char *label;  // its words
};

Ending ending_of(const RunResult &result)
{
    switch (result.outcome) {
    case Outcome::kit_error:
        return {"kit-error", "kit error"};
    case Outcome::not_run:
        return {"kit-error", "not run"};
    case Outcome::stopped:
        return {"kit-error", "stopped by the grader"};
    case Outcome::crashed:
        return {"crash", "crash"};
    case Outcome::time:
    case Outcome::wall_time:
    case Outcome::memory:
    case Outcome::output:
        return {"limit", "limit"};
    case Outcome::ok:
        return {"won", "won"};
    case Outcome::wrong:
        break;
    }
    if (result.reason == verdict_reason("111"))
        return {"illegal", "illegal move"};
    if (result.reason == verdict_reason("333"))
        return {"lost", "lost"};
    return {"rules", "rules broken"};
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The part of a run's call log that the page holds: its start (HEAD, line by line from the log's
// first) and its end (TAIL, whole lines up to the log's last); WHOLE when HEAD is all of it.
struct CallLog {
    std::vector<std::string> head;
    std::vector<std::string> tail;
    bool whole = false;
    long long skipped_bytes = 0;  // between the two
};

// The end of a log from byte FROM on, less the line that FROM cuts in two.
std::vector<std::string> end_lines(const std::string &bytes, bool from_start)
{
    size_t first = from_start ? 0 : bytes.find('\n');
    return first == std::string::npos ? std::vector<std::string>{} : lines_of(bytes.substr(from_start ? 0 : first + 1));
}

CallLog log_from_tail(const std::string &tail)
{
    CallLog log;
    if (tail.size() < log_tail_bytes) {
        log.head = lines_of(tail);
        log.whole = true;
    } else {
        log.tail = end_lines(tail, false);
    }
    return log;
}

CallLog log_from_file(const std::string &path, const std::string &fallback)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return log_from_tail(fallback);
    long long size = file.tellg();
    std::string bytes(size_t(std::min<long long>(size, most_log_bytes)), '\0');
    file.seekg(0);
    if (size <= (long long)most_log_bytes) {
        file.read(bytes.data(), size);
        CallLog log;
        log.head = lines_of(bytes);
        log.whole = true;
        return log;
    }
    CallLog log;
    bytes.resize(log_head_bytes);
    file.read(bytes.data(), log_head_bytes);
    log.head = lines_of(bytes.substr(0, bytes.rfind('\n') + 1));
    std::string end(log_tail_bytes, '\0');
    file.seekg(size - (long long)log_tail_bytes);
    file.read(end.data(), log_tail_bytes);
    log.tail = end_lines(end, false);
    log.skipped_bytes = size - (long long)(bytes.rfind('\n') + 1) - (long long)log_tail_bytes;
    return log;
}

bool is_cut_line(const std::string &line)
{
    return line.rfind("cut(", 0) == 0;
}

bool is_verdict_line(const std::string &line)
{
    return line.rfind("QEL:42:", 0) == 0;
}

// Where in the page's log lines (the head's, then the tail's) each of the player's recorded cuts
// was logged, or -1. The head is read from the log's start, each cut line the next cut. The tail
// is read from the end only where that is sure: the manager recorded every cut, and the verdict
// line follows the last cut line, so that the game ended at that call (an illegal cut is logged
// but not recorded).
std::vector<long long> player_cut_lines(const CallLog &log, const Game &game, bool illegal)
{
    long long players = std::count_if(game.cuts.begin(), game.cuts.end(), [](const Cut &c) { return c.by_player; });
    std::vector<long long> lines(size_t(players), -1);
    size_t next = 0;
    for (size_t i = 0; i < log.head.size() && next < lines.size(); i++)
        if (is_cut_line(log.head[i]))
            lines[next++] = (long long)i;
    bool recorded_all = game.total == (long long)game.cuts.size();
    if (log.whole || !recorded_all)
        return lines;
    std::vector<size_t> cut_lines;
    bool ends_at_a_cut = false;
    for (size_t i = 0; i < log.tail.size(); i++) {
        if (is_cut_line(log.tail[i]))
            cut_lines.push_back(i);
        if (is_verdict_line(log.tail[i])) {
            ends_at_a_cut = !cut_lines.empty() && cut_lines.back() + 1 == i;
            break;
        }
    }
    if (!ends_at_a_cut)
        return lines;
    if (illegal)
        cut_lines.pop_back();
    long long player = players - 1;
    for (size_t k = cut_lines.size(); k-- > 0 && player >= 0; player--)
        lines[size_t(player)] = (long long)(log.head.size() + cut_lines[k]);
    return lines;
}

std::string attribute(const char *name, long long value)
{
    return std::string(" data-") + name + "=\"" + std::to_string(value) + "\"";
}

std::string cuts_words(long long count)
{
    return std::to_string(count) + (count == 1 ? " cut" : " cuts");
}

// The game's steps as list items: the start, then each cut shown, with the rectangle before and
// after it and its call log line in data- attributes, and a gap where cuts are left out.
std::string steps_html(const Test &test, const Game &game, const CallLog &log, bool illegal)
{
    std::vector<long long> player_lines = player_cut_lines(log, game, illegal);
    std::string html = "<ul class=\"moves\">\n<li class=\"step start\"" + attribute("x", test.x) + attribute("y", test.y) +
                       attribute("line", log.head.empty() ? -1 : 0) + ">start: " + rectangle_text(test.x, test.y) +
                       "</li>\n";
    size_t count = game.cuts.size(), half = most_shown_cuts / 2;
    long long px = test.x, py = test.y, line = log.head.empty() ? -1 : 0;
    size_t player = 0;
    for (size_t i = 0; i < count; i++) {
        const Cut &cut = game.cuts[i];
        if (cut.by_player)
            line = player_lines[player++];
        bool shown = count <= most_shown_cuts || i < half || i >= count - half;
        if (shown) {
            const char *who = cut.by_player ? "player" : "opponent";
            std::string call = "cut(" + cut.direction + ", " + std::to_string(cut.position) + ")";
            html += std::string("<li class=\"step ") + who + "\"" + attribute("cut", (long long)i + 1) +
                    " data-dir=\"" + escaped(cut.direction) + "\"" + attribute("pos", cut.position) +
                    attribute("px", px) + attribute("py", py) + attribute("x", cut.x) + attribute("y", cut.y) +
                    attribute("line", line) + ">" + std::to_string(i + 1) + ". " + who + " " + escaped(call) +
                    " &rarr; " + rectangle_text(cut.x, cut.y) + "</li>\n";
        } else if (i == half) {
            long long left_out = (long long)(count - 2 * half);
            html += "<li class=\"gap\"" + attribute("skipped", left_out) + ">&hellip; cuts " + std::to_string(half + 1) +
                    " to " + std::to_string(count - half) + " (" + cuts_words(left_out) +
                    ") are not shown &hellip;</li>\n";
        }
        px = cut.x;
        py = cut.y;
    }
    return html + "</ul>\n";
}

// What the page says it leaves out of a game: cuts past the manager's record, the call log's middle.
std::string notes_html(const Game &game, const CallLog &log, Mode mode)
{
    std::string html;
    if (mode == Mode::in_process)
        html += "<p class=\"note\">In-process the judge keeps no record of the game: the call log below is all "
                "there is, as the player's own output.</p>\n";
    if (game.total > (long long)game.cuts.size())
        html += "<p class=\"note\">The manager recorded the first " + cuts_words((long long)game.cuts.size()) + " of " +
                std::to_string(game.total) + "; the last " + cuts_words(game.total - (long long)game.cuts.size()) +
                " are not recorded, and the game ended after them.</p>\n";
    if (!log.whole && log.head.empty())
        html += "<p class=\"note\">The call log below is its last " + std::to_string(log_tail_bytes) +
                " bytes; --keep keeps all of it.</p>\n";
    return html;
}

std::string log_html(const CallLog &log)
{
    auto block = [](const std::vector<std::string> &lines, size_t first) {
        std::string text;
        for (const std::string &line : lines)
            text += escaped(line) + "\n";
        // The parser drops one line end right after <pre>: this one, never the log's own first line.
        return "<pre class=\"log\"" + attribute("first", (long long)first) + ">\n" + text + "</pre>\n";
    };
    std::string html = "<h3>Call log</h3>\n";
    if (!log.head.empty() || log.whole)
        html += block(log.head, 0);
    if (log.skipped_bytes > 0)
        html += "<p class=\"note\">&hellip; " + std::to_string(log.skipped_bytes) +
                " bytes of the call log are not shown &hellip;</p>\n";
    if (!log.tail.empty())
        html += block(log.tail, log.head.size());
    return html;
}

// A kept run's folder holds no exit status: what happened says so instead of the "-" of a result
// that was not measured.
void replace_unkept_ending(std::string &text)
{
    const std::string unknown = "(-)";
    size_t at = text.find(unknown);
    if (at != std::string::npos)
        text.replace(at, unknown.size(), "(how it ended is not kept)");
}

std::string fact(const char *name, const std::string &value)
{
    return value.empty() ? "" : std::string("<dt>") + name + "</dt><dd>" + escaped(value) + "</dd>";
}

// The game of the test INDEX of PAGE, whose id on the page is "game-NUMBER".
std::string game_html(const HtmlPage &page, size_t index, const std::vector<std::string> &row, size_t number)
{
    const Test &test = page.report.tests[index];
    const RunResult &result = page.report.results[index];
    Mode mode = page.report.mode;
    Game game = parse_record(result.record);
    CallLog log = page.kept_runs.empty()
                      ? log_from_tail(result.log_tail)
                      : log_from_file((fs::path(page.kept_runs) / test.name / "output").string(), result.log_tail);
    Ending ending = ending_of(result);
    const std::string &happened = row[6];
    std::string told = row[2] + (happened.empty() ? "" : " (" + happened + ")");
    std::string html = "<details class=\"game\" id=\"game-" + std::to_string(number) + "\" data-test=\"" +
                       shown_html(test.name) + "\" data-ending=\"" + ending.kind + "\"" +
                       attribute("unrecorded", std::max(0LL, game.total - (long long)game.cuts.size())) + ">\n<summary><span class=\"name\">" +
                       shown_html(test.name) + "</span> " + rectangle_text(test.x, test.y) + " <span class=\"ending " +
                       ending.kind + "\">" + ending.label + "</span></summary>\n<dl class=\"facts\">" +
                       fact("verdict", row[2]) + fact("what happened", happened);
    if (!page.replay)
        html += fact("cpu", row[3]) +
                fact("wall", format("%.3f s", result.wall_seconds) + ", " +
                                 format("%.3f s charged", result.charged_wall_seconds)) +
                fact("memory", row[4]) + fact("ended", row[5]);
    html += fact("manager", mode == Mode::separate ? result.manager_message : "") + "</dl>\n";
    html += steps_html(test, game, log, ending.kind == std::string("illegal"));
    html += "<p class=\"told ending-" + std::string(ending.kind) + "\"><b>" + ending.label + "</b>: <span>" + escaped(told) +
            "</span></p>\n";
    html += notes_html(game, log, mode) + log_html(log) + "</details>\n";
    return html;
}

// PAGE's table, each test's name a link to its game, the first of them "game-FIRST_GAME".
std::string table_html(const HtmlPage &page, const std::vector<std::vector<std::string>> &rows, size_t first_game)
{
    std::string html = "<table class=\"summary\">\n<thead><tr>";
    for (const std::string &heading : rows[0])
        html += "<th>" + escaped(heading) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (size_t i = 1; i < rows.size(); i++) {
        const RunResult &result = page.report.results[i - 1];
        html += std::string("<tr class=\"") + ending_of(result).kind + "\"><td><a href=\"#game-" +
                std::to_string(first_game + i - 1) + "\">" + shown_html(rows[i][0]) + "</a></td>";
        for (size_t c = 1; c < rows[i].size(); c++) {
            bool figure = c >= 3 && c <= 5;
            html += std::string(figure ? "<td class=\"figure\">" : "<td>") +
                    (figure && page.replay ? "not kept" : shown_html(rows[i][c])) + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

}  // namespace

namespace {

// The page's start, up to its first heading, TITLE, the busy machine's line where LOAD was busy,
// and the mode line of the runs, MODE_LINE.
std::string page_start(const std::string &title, const std::string &mode_line, bool no_sandbox,
                       const MachineLoad &load)
{
    std::string busy = busy_machine_line(load);
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                       escaped(title) + "</title>\n<style>\n" + report_css + "</style>\n</head>\n<body>\n<h1>" + escaped(title) + "</h1>\n" +
                       (busy.empty() ? "" : "<p class=\"warning busy\">" + escaped(busy) + "</p>\n") + "<p>" +
                       escaped(mode_line) + "</p>\n";
    if (no_sandbox)
        html += "<p class=\"warning\">" + escaped(no_sandbox_warning) + "</p>\n";
    return html;
}

// PAGE's table of tests, its count of tests OK, and each test's game under the heading GAMES, the
// first with the id "game-FIRST_GAME".
std::string results_html(const HtmlPage &page, size_t first_game, const std::string &games)
{
    const Report &report = page.report;
    std::vector<std::vector<std::string>> rows = table_rows(report);
    for (size_t i = 1; page.replay && i < rows.size(); i++)
        replace_unkept_ending(rows[i][6]);
    std::string html = table_html(page, rows, first_game) + "<p class=\"passed\">" +
                       std::to_string(passed_count(report.results)) + " of " + std::to_string(report.tests.size()) +
                       " tests OK</p>\n" + games + "\n";
    for (size_t i = 0; i < report.tests.size(); i++)
        html += game_html(page, i, rows[i + 1], first_game + i);
    return html;
}

// The page's script draws the pictures and steps through them. It reads each game from its list
// items' data- attributes and the call log from the page's text, and writes only through
// textContent and setAttribute.
bool write_page(const std::string &path, std::string html)
{
    html += std::string("<script>\n") + report_js + "</script>\n";
    html += "</body>\n</html>\n";
    std::ofstream file(path, std::ios::binary);
    file.write(html.data(), std::streamsize(html.size()));
    return bool(file.flush());
}

}  // namespace

bool write_html(const std::string &path, const HtmlPage &page)
{
    const Report &report = page.report;
    std::string player = shown_distinctly(report.player);
    std::string title = page.replay ? "barsplit: the kept run " + player : "barsplit: " + player;
    return write_page(path, page_start(title, mode_line(report), !report.sandbox && !page.replay, report.load) +
                                results_html(page, 1, "<h2>Games</h2>"));
}

bool write_players_html(const std::string &path, const std::vector<Submission> &submissions,
                        const std::vector<HtmlPage> &pages, Mode mode, bool sandbox, const MachineLoad &load)
{
    std::vector<std::vector<std::string>> rows = summary_rows(submissions);
    std::string html = page_start("barsplit: " + std::to_string(submissions.size()) + " players",
                                  mode_line(mode, submissions), !sandbox, load);
    html += "<table class=\"summary players\">\n<thead><tr>";
    for (const std::string &heading : rows[0])
        html += "<th>" + escaped(heading) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (size_t p = 0; p < submissions.size(); p++) {
        const std::string &name = rows[p + 1][0];
        html += "<tr><td>" +
                (submissions[p].compiled ? "<a href=\"#player-" + std::to_string(p + 1) + "\">" + shown_html(name) + "</a>"
                                         : shown_html(name)) +
                "</td>";
        const std::vector<std::string> &row = rows[p + 1];
        for (size_t c = 1; c < row.size(); c++) {
            // A count of runs that are not OK (between the OK column and the CPU time) stands out
            // where it is not zero.
            bool failed = c > 1 && c + 1 < row.size() && row[c] != "0" && row[c] != "-";
            html += std::string(failed ? "<td class=\"figure failed\">" : "<td class=\"figure\">") + shown_html(row[c]) + "</td>";
        }
        html += "</tr>\n";
    }
    html += "</tbody>\n</table>\n";
    for (const Submission &submission : submissions)
        if (!submission.problem.empty())
            html += "<p class=\"note\">" + shown_html(not_graded_text(submission)) + "</p>\n";
    size_t first_game = 1, page = 0;
    for (size_t p = 0; p < submissions.size(); p++) {
        if (!submissions[p].compiled)
            continue;
        html += "<section id=\"player-" + std::to_string(p + 1) + "\">\n<h2>" + shown_html(submissions[p].player) +
                "</h2>\n" + results_html(pages[page], first_game, "<h3>Games</h3>") + "</section>\n";
        first_game += pages[page++].report.tests.size();
    }
    return write_page(path, html);
}

bool read_kept_run(const std::string &run, Test &test, RunResult &result, Mode &mode, std::string &error)
{
    fs::path dir = fs::path(run).lexically_normal();
    if (dir.filename().empty())
        dir = dir.parent_path();
    std::string input, output, verdict;
    for (auto [name, content] : {std::pair<const char *, std::string *>{"input", &input}, {"output", &output},
                                 {"verdict", &verdict}})
        if (!read_whole_file(dir / name, *content)) {
            error = "'" + run + "' is not a run that --keep kept: it has no readable file '" + name + "'";
            return false;
        }
    long long token = 0, x = 0, y = 0;
    if (sscanf(input.c_str(), "%lld %lld %lld", &token, &x, &y) != 3) {
        error = "'" + (dir / "input").string() + "' does not hold a judge input (the token, x and y)";
        return false;
    }
    test.name = dir.filename().string();
    test.path = dir.string();
    test.x = int(x);
    test.y = int(y);
    mode = read_whole_file(dir / "game", result.record) ? Mode::separate : Mode::in_process;
    std::string manager_error;
    if (read_whole_file(dir / "manager-error", manager_error))
        result.manager_message = manager_error.substr(0, manager_error.find('\n'));
    size_t from = output.size() > log_tail_bytes ? output.size() - log_tail_bytes : 0;
    result.log_tail = output.substr(from);
    if (!read_verdict_file(verdict, result)) {
        error = "'" + (dir / "verdict").string() + "' names no outcome that this kit knows: another version of "
                "the kit kept it";
        return false;
    }
    return true;
}
