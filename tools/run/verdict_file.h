// The verdict file that a run leaves in its folder, which --replay reads back: named key:value
// items, one a line, in the way of the sandbox's report (sandbox/box_io.h), so that a reader takes
// the keys it knows. Its one writer and one reader are here.
//   outcome:NAME     how the run came out: outcome_name()'s word
//   verdict:OK|WRONG the checker's verdict, where it gave one
//   reason:TEXT      the checker's reason, where it gave one
//   signal:N         the signal that ended the player, of a crashed run
//   kit-error:TEXT   what went wrong in the kit itself, of a kit error
#pragma once

#include <string>

#include "run/run.h"

// A short stable name of the outcome, for the JSON and the verdict file: "ok", "wall_time",
// "not_run" and so on.
std::string outcome_name(Outcome outcome);

// The verdict file of RESULT.
std::string verdict_file_text(const RunResult &result);

// RESULT's outcome, verdict, reason, signal and kit error from TEXT, a verdict file; false when
// TEXT names no outcome that the kit knows.
bool read_verdict_file(const std::string &text, RunResult &result);
