// Running many graded tests: how many go at once, which are run again alone, and how busy the
// machine was meanwhile.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "run/run.h"

// One run of a player on a test, and where its result goes.
struct Job {
    const std::string *program;
    const Test *test;
    std::filesystem::path dir;
    Limits limits;
    Channel channel;
    RunResult *result;
};

// What every job shares.
struct JobSettings {
    KitPrograms kit;
    Mode mode;
    unsigned jobs;  // the cores that the runs may keep busy at once (--jobs)
    bool keep;      // each run's folder stays after it
};

// How busy the machine was while the runs went on: the tasks ready to run, on average over samples
// taken while they went on, against the machine's cores.
struct MachineLoad {
    double ready = 0;
    unsigned cores = 0;
    bool busy() const { return cores > 0 && ready > cores; }
};

// A game whose start allows at most this many cuts is short: its player and its manager take turns
// on one core for a few milliseconds, so that its run counts as one core of --jobs. A longer one
// counts as two in separate mode, since both sides then keep a core busy for as long as it goes on,
// and a game with less than a core for each would wait for the scheduler at every cut.
const long long short_game_cuts = 10000;

// The cores of --jobs that a run of JOB counts as.
unsigned cores_of(const Job &job, Mode mode);

// Runs every job, in their order, each once the runs going on leave it its cores; then, one at a time and with
// nothing beside them, the runs that the wall clock ended while they used less than half their CPU
// limit (run_again_why), the second run's result standing, with the first in it.
MachineLoad run_jobs(std::vector<Job> &all, const JobSettings &settings);

// Why a run is run again alone, or empty when it is not: the wall clock ended it while it used less
// than half of its CPU limit, the player's and the manager's CPU together, so that it may only
// have waited for a CPU that others held. "waited for the CPU: 0.23 s of CPU in 2.0 s of wall time".
std::string run_again_why(const RunResult &result, const Limits &limits);

// The line that opens a report on a busy machine, or empty.
std::string busy_machine_line(const MachineLoad &load);
