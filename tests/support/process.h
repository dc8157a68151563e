// Runs a program as a real process, with given bytes on standard input and both output streams
// captured in files, as a grading system would run it.
#pragma once

#include <gtest/gtest.h>

#include "spawn.h"

#include <set>
#include <string>
#include <vector>

struct ProcessResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int exit_status;  // exit status when it exited, else -1
    int signal;       // the signal that ended it, else 0
    long max_rss_kib; // its peak resident memory
};

// Runs argv[0] (a path) with the arguments that follow. The process is killed by SIGALRM after
// timeout_seconds of wall time, which shows as signal == SIGALRM.
ProcessResult run_process(const std::vector<std::string> &argv, const std::string &input,
                          unsigned timeout_seconds = 60);

// A file in a fresh folder of this test process's own, removed when the process ends.
std::string temp_path(const std::string &name);

// Compares two byte strings and, when they differ, says where, with a little context, instead of
// printing megabytes of output.
testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected);

// The global symbols that an object file defines, as nm lists them.
std::set<std::string> defined_globals(const std::string &object);

// Success when the file at PATH holds none of TOKENS, neither as decimal text nor as the four bytes
// of a little-endian 32-bit number.
testing::AssertionResult holds_no_token(const std::string &path, const std::vector<std::string> &tokens);

// Whether the program at PATH is statically linked: no interpreter and no dynamic section.
bool statically_linked(const std::string &path);

// The lines that a shell command prints.
std::vector<std::string> command_lines(const std::string &command);

// A run in separate mode: the manager's side and the player's side, each with its own streams.
struct SeparateResult {
    ProcessResult judge;   // the manager: the call log and verdict on out, its messages on err
    ProcessResult player;  // the player linked with the stub: its own output
};

// Runs PLAYER_ARGV (a program linked with the stub, its files reachable() by a player) beside
// MANAGER, which has JUDGE_INPUT on its standard input; both are joined by LINK, as the grading tool
// joins them. The player runs as_player(), the manager as the caller.
SeparateResult run_separate(const std::string &manager, const std::vector<std::string> &player_argv,
                            const std::string &judge_input, unsigned timeout_seconds = 60, Link link = Link::pipes);

// Runs MANAGER with JUDGE_INPUT against a fake stub that writes REQUESTS, raw bytes, and then closes
// its end (over the shared channel: says it has ended). The manager's side, and every byte it sent
// back; over the shared channel the fake stub waits for the reply to each cut and state request, and
// writes each message in a slot of its own, or with SLOT_BYTES the messages up to each reply as one
// batch, SLOT_BYTES in each slot.
struct ManagerRun {
    ProcessResult judge;
    std::string replies;
};
ManagerRun run_manager(const std::string &manager, const std::string &judge_input, const std::string &requests,
                       unsigned timeout_seconds = 60, Link link = Link::pipes, size_t slot_bytes = 0);
