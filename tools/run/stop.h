// Stopping barsplit-grade: Ctrl-C or SIGTERM ends every run going on and lets no program start
// after it; the tool, once the runs are over, reports what finished, removes its work folder and
// ends by the same signal. The stop's state and the work folder are stop.cpp's alone.
#pragma once

#include <sys/types.h>

#include <filesystem>

// SIGINT and SIGTERM stop the tool from now on.
void stop_on_signals();

// Whether a signal stopped the tool: every run going on is being ended, and spawn starts no other.
bool stopping();

// The signal that stopped the tool, or 0.
int stopped_by();

// When a signal stopped the tool: removes its work folder and ends it by that signal.
void end_if_stopped();

// GROUP, a process group that spawn started, is ended by a stop until forget_run_group(GROUP).
// Both safe beside a stop in a signal handler.
void remember_run_group(pid_t group);
void forget_run_group(pid_t group);

// Makes the tool's work folder, in $TMPDIR or else /tmp; ends the tool when it cannot.
void make_work_dir();

// The tool's work folder, or empty before make_work_dir.
const std::filesystem::path &work_dir();

// Removes the work folder and all in it.
void remove_work_dir();
