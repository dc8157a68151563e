// What a run left, put in words for the report: a short phrase for a run that is not OK, and for
// --show the game move by move, from the manager's record (separate mode only).
#pragma once

#include <string>

#include "common.h"
#include "run.h"

// One phrase on what happened in a run that is not OK (empty for an OK run or a kit error): which
// verdict code and how it came, that no verdict line came and how the player ended, its last call,
// that it read its standard input, that the first call never came.
std::string what_happened(const Test &test, const RunResult &result, Mode mode);

// The game of a run: the start, each cut of the player and of the opponent with the rectangle it
// left, and how it ended. Lines indented by two blanks under the test's name.
std::string game_text(const Test &test, const RunResult &result, Mode mode);
