// What a run left, put in words for the report: a short phrase for a run that is not OK, and for
// --show the game move by move, from the manager's record (separate mode only).
#pragma once

#include <string>
#include <vector>

#include "common/common.h"
#include "run/run.h"

// One cut of the manager's record (manager/record.h): who made it, across which dimension and where,
// and the rectangle it left, X by Y.
struct Cut {
    bool by_player = false;
    std::string direction;
    long long position = 0;
    long long x = 0;
    long long y = 0;
};

struct Game {
    std::vector<Cut> cuts;    // as recorded, up to the manager's cap
    long long total = -1;     // every cut the game took, when the record says
    bool read_input = false;  // the stub saw the player read its standard input
    std::string odd_cut;      // a cut whose direction is neither 0 nor 1, with its number, or empty
};

// The game that the manager's RECORD holds; an empty game for an empty record (in-process).
Game parse_record(const std::string &record);

// "10 by 7".
std::string rectangle_text(long long x, long long y);

// How the player's process ended: "exit 0", "signal SIGSEGV"; "-" when it was not measured.
std::string ending_text(const RunResult &result);

// What ended a run that the checker's verdict does not say: "time limit exceeded", "wall time limit
// exceeded", "memory limit exceeded", "output limit exceeded", "crashed: signal SIGSEGV"; empty for
// every other outcome.
std::string run_error_text(const RunResult &result);

// What the report gives as a run's verdict: the checker's, beside a limit or signal that ended the
// run, or the kit's own failure.
std::string verdict_text(const RunResult &result);

// The cuts the game of a run took, player's and opponent's, as the manager's record totals them; -1
// where it does not (in-process, or a manager stopped before the end).
long long cuts_taken(const RunResult &result);

// One phrase on what happened in a run that is not OK (empty for an OK run or a kit error): which
// verdict code and how it came, that no verdict line came and how the player ended, its last call,
// that it read its standard input, that the first call never came; and the first call the sandbox
// refused, where it refused one; and of a run that was run again alone, that it was and why, OK or not.
std::string what_happened(const Test &test, const RunResult &result, Mode mode);

// The game of a run: the start, each cut of the player and of the opponent with the rectangle it
// left, and how it ended. Lines indented by two blanks under the test's name.
std::string game_text(const Test &test, const RunResult &result, Mode mode);
