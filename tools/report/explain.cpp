// Explaining a run from what it left: the manager's record of the game (manager/record.h), the end
// of the call log with its verdict line, the manager's message and how the player ended. The verdict itself is the checker's; this only puts into words
// what led to it, and reads the call log as text that a player in-process may have written itself.
#include "report/explain.h"

#include <cstdio>
#include <sstream>

#include "run/process.h"
#include "record.h"
#include "common/text.h"

Game parse_record(const std::string &record)
{
    Game game;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        record_item item;
        switch (record_read(line.c_str(), &item)) {
        case record_item_cut:
            game.cuts.push_back({item.by_player != 0, record_direction_word(item.direction), item.position, item.x, item.y});
            break;
        case record_item_odd_cut:
            game.odd_cut = "cut(" + std::to_string(item.direction) + ", " + std::to_string(item.position) + ")";
            break;
        case record_item_read_input:
            game.read_input = true;
            break;
        case record_item_total:
            game.total = item.cuts;
            break;
        case record_item_other:
            break;
        }
    }
    return game;
}

namespace {

struct Log {
    std::string last_call;  // the last call line before the verdict line, or empty
    int calls = 0;          // call lines in the tail
    std::string code;       // the verdict line's code, or empty when there is none
    bool whole = false;     // the tail holds the whole log
};

bool is_call(const std::string &line)
{
    return line.rfind("dimension_x() = ", 0) == 0 || line.rfind("dimension_y() = ", 0) == 0 ||
           line.rfind("cut(", 0) == 0;
}

Log read_log(const std::string &tail)
{
    Log log;
    std::istringstream lines(tail);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("QEL:42:", 0) == 0) {
            size_t blank = line.find(' ');
            log.code = blank == std::string::npos ? "" : line.substr(blank + 1);
            break;
        }
        if (is_call(line)) {
            log.last_call = line;
            log.calls++;
        }
    }
    log.whole = tail.size() < log_tail_bytes;
    return log;
}

// The rectangle before the recorded cut at INDEX (the start for the first).
std::string before(const Test &test, const Game &game, size_t index)
{
    if (index == 0)
        return rectangle_text(test.x, test.y);
    return rectangle_text(game.cuts[index - 1].x, game.cuts[index - 1].y);
}

// The manager's message without its name and without what every violation says.
std::string protocol_detail(const std::string &message)
{
    std::string detail = message;
    const std::string name = "barsplit-manager: ";
    if (detail.rfind(name, 0) == 0)
        detail = detail.substr(name.size());
    size_t tail = detail.find("; the game ends as a rule violation");
    return tail == std::string::npos ? detail : detail.substr(0, tail);
}

// In separate mode the manager logs every call as it comes; in-process the log is the player's own
// buffered output, which a crash loses.
std::string no_call(Mode mode)
{
    return mode == Mode::separate ? "the first call never came" : "no call was logged";
}

std::string cuts_text(long long count)
{
    return std::to_string(count) + (count == 1 ? " cut" : " cuts");
}

}  // namespace

std::string rectangle_text(long long x, long long y)
{
    return std::to_string(x) + " by " + std::to_string(y);
}

std::string ending_text(const RunResult &result)
{
    if (!result.measured)
        return "-";
    return result.signal != 0 ? "signal " + signal_name(result.signal) : "exit " + std::to_string(result.exit_status);
}

std::string run_error_text(const RunResult &result)
{
    switch (result.outcome) {
    case Outcome::time:
        return "time limit exceeded";
    case Outcome::wall_time:
        return "wall time limit exceeded";
    case Outcome::memory:
        return "memory limit exceeded";
    case Outcome::output:
        return "output limit exceeded";
    case Outcome::crashed:
        return "crashed: signal " + signal_name(result.signal);
    default:
        return "";
    }
}

std::string verdict_text(const RunResult &result)
{
    std::string checker = result.verdict + (result.reason.empty() ? "" : ": " + result.reason);
    std::string run_error = run_error_text(result);
    switch (result.outcome) {
    case Outcome::kit_error:
        return "kit error: " + result.kit_error;
    case Outcome::not_run:
        return "not run";
    case Outcome::stopped:
        return "stopped by the grader";
    default:
        if (run_error.empty())
            return checker;
        return result.verdict.empty() ? run_error : run_error + " (checker: " + checker + ")";
    }
}

namespace {

std::string what_the_run_did(const Test &test, const RunResult &result, Mode mode)
{
    Game game = parse_record(result.record);
    Log log = read_log(result.log_tail);
    long long cuts = game.total >= 0 ? game.total : (long long)game.cuts.size();
    // The rectangle now is known where the manager recorded every cut; in-process there is no record.
    bool known = mode == Mode::separate && game.total == (long long)game.cuts.size();
    std::string now = before(test, game, game.cuts.size());
    if (!run_error_text(result).empty()) {
        if (cuts > 0)
            return "stopped after " + cuts_text(cuts) + (known ? ", at " + now : "");
        if (log.last_call.empty())
            return no_call(mode);
        return "stopped after the call " + log.last_call;
    }
    if (log.code == "111" && !game.odd_cut.empty())
        return "illegal move: " + game.odd_cut + ": the direction is neither vertical nor horizontal";
    if (log.code == "111")
        return "illegal move: " + log.last_call + (known ? " on " + now : "");
    if (log.code == "333") {
        if (known && game.cuts.size() >= 2)
            return "lost in " + cuts_text(cuts) + ": the opponent cut " + before(test, game, game.cuts.size() - 1) +
                   " to 1 by 1";
        return cuts > 0 ? "lost in " + cuts_text(cuts) + ": the opponent made the last one"
                        : "lost: the opponent made the last cut";
    }
    if (log.code == "444") {
        if (mode == Mode::separate)
            return "broke the stub's protocol: " + protocol_detail(result.manager_message);
        if (log.whole && log.calls <= 1)
            return "the judge input was gone at its first call: the program read its standard input";
        return "the judge's own state was changed behind its back";
    }
    // The judge's own lines are read above; another one, that the checker did not take, is a forgery.
    if (log.code == "222")
        return "a verdict line that is not the judge's: a forged one";
    if (!log.code.empty())
        return "a verdict line with the unknown code '" + log.code + "'";
    if (game.read_input)
        return "read its standard input, which holds nothing here: the three calls give the rectangle (" +
               ending_text(result) + ")";
    if (log.calls == 0 && log.whole)
        return no_call(mode) + " (" + ending_text(result) + ")";
    std::string after = mode == Mode::in_process ? "" : cuts > 0 ? ", after " + cuts_text(cuts) : ", before any cut";
    return "ended before the game was decided (" + ending_text(result) + ")" + after +
           "; the last call: " + log.last_call;
}

}  // namespace

long long cuts_taken(const RunResult &result)
{
    return parse_record(result.record).total;
}

namespace {

std::string what_this_run_did(const Test &test, const RunResult &result, Mode mode)
{
    if (result.ok() || result.outcome == Outcome::kit_error || result.outcome == Outcome::not_run ||
        result.outcome == Outcome::stopped)
        return "";
    std::string happened = what_the_run_did(test, result, mode);
    return result.refused.empty() ? happened : happened + " (the sandbox refused its call " + result.refused + ")";
}

}  // namespace

std::string what_happened(const Test &test, const RunResult &result, Mode mode)
{
    std::string happened = what_this_run_did(test, result, mode);
    if (result.run_again_why.empty())
        return happened;
    std::string again = "run again alone, as its first run may have " + result.run_again_why;
    return happened.empty() ? again : happened + "; " + again;
}

namespace {

// A line of a shown game: who made the call, the call, and what it left.
std::string move_line(const char *by, const std::string &call, const std::string &left)
{
    char line[200];
    snprintf(line, sizeof line, "  %-8s %-26s -> %s\n", by, call.c_str(), left.c_str());
    return line;
}

// The player's illegal cut, which the judge refused and so never recorded: its last call, from the
// call log, where the game ended on it and every cut before it is known.
std::string illegal_cut_line(const Test &test, const Game &game, const RunResult &result, Mode mode)
{
    Log log = read_log(result.log_tail);
    bool known = mode == Mode::separate && game.total == (long long)game.cuts.size();
    if (log.code != "111" || log.last_call.rfind("cut(", 0) != 0 || !known)
        return "";
    return move_line("player", log.last_call, "illegal on " + before(test, game, game.cuts.size()));
}

}  // namespace

namespace {

// The CPU time of the run's two sides, which --show gives of each game the manager recorded: a
// player can make its manager work too, so that the manager's share is for the reader to see.
std::string cpu_line(const RunResult &result)
{
    if (!result.measured)
        return "";
    return "  CPU time: " + format("%.2f", result.cpu_seconds) + " s the player's, " +
           format("%.2f", result.manager_cpu_seconds) + " s the manager's\n";
}

}  // namespace

std::string game_text(const Test &test, const RunResult &result, Mode mode)
{
    std::string text = shown_distinctly(test.name) + ": " + rectangle_text(test.x, test.y) + "\n";
    Game game = parse_record(result.record);
    for (const Cut &cut : game.cuts)
        text += move_line(cut.by_player ? "player" : "opponent",
                          "cut(" + cut.direction + ", " + std::to_string(cut.position) + ")",
                          rectangle_text(cut.x, cut.y));
    if (game.total > (long long)game.cuts.size())
        text += "  ... and " + cuts_text(game.total - (long long)game.cuts.size()) + " more, not recorded\n";
    text += illegal_cut_line(test, game, result, mode);
    std::string happened = what_happened(test, result, mode);
    text += "  " + verdict_text(result) + (happened.empty() ? "" : " (" + happened + ")") + "\n";
    return text + cpu_line(result);
}
