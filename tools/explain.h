// What a run left, put in words for the report: a short phrase for a run that is not OK, and for
// --show the game move by move, from the manager's record (separate mode only).
#pragma once

#include <string>

#include "common.h"
#include "run.h"

// "10 by 7".
std::string rectangle_text(long long x, long long y);

// How the player's process ended: "exit 0", "signal SIGSEGV".
std::string ending_text(const RunResult &result);

// What the report gives as a run's verdict: the checker's, beside a limit or signal that ended the
// run, or the kit's own failure.
std::string verdict_text(const RunResult &result);

// The cuts the game of a run took, player's and opponent's, as the manager's record totals them; -1
// where it does not (in-process, or a manager stopped before the end).
long long cuts_taken(const RunResult &result);

// One phrase on what happened in a run that is not OK (empty for an OK run or a kit error): which
// verdict code and how it came, that no verdict line came and how the player ended, its last call,
// that it read its standard input, that the first call never came.
std::string what_happened(const Test &test, const RunResult &result, Mode mode);

// The game of a run: the start, each cut of the player and of the opponent with the rectangle it
// left, and how it ended. Lines indented by two blanks under the test's name.
std::string game_text(const Test &test, const RunResult &result, Mode mode);
