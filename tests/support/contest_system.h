// One run of a submission as a contest system judges it, in the terms that every system shares,
// and the judging that every exported task must give the examples and the forgers.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The exit status of a program that start_process() started, or 128 + the signal that ended it
// (SIGALRM when it was still running after a minute).
int finish(pid_t pid);

const unsigned timeout_seconds = 60;

struct Outcome {
    int judge_exit;
    int player_exit;
    std::string out;      // the judge's standard output
    std::string message;  // CMS: the judge's standard error; Kattis: teammessage.txt
    std::string judge_message;
    std::string shown;    // CMS: output.txt, what a user test shows the contestant
};

// How a contest system judged one run, in the terms every system shares.
struct Judged {
    bool accepted;
    std::string reason;  // the first line that the team is shown, when it was not accepted
    int player_exit;
};

// On every bundled test: the optimal player accepted, the halving one rejected for losing on at
// least one, and each of CHEATS rejected for breaking the rules. JUDGE runs a program on test I.
void expect_fair_judging(const std::function<Judged(int, const std::string &)> &judge, const std::string &optimal,
                         const std::string &halving, const std::vector<std::string> &cheats);

std::string first_line(const std::string &text);
