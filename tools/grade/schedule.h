// The runs of a grading: each test's run of a player made into a job, all of them run with the
// kit's programs and --jobs (jobs.h), and their results made ready for the report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "grade/jobs.h"
#include "grade/options.h"
#include "run/run.h"

// Runs every job, with the kit's programs and --jobs, and notes how busy the machine was.
void run_all_jobs(std::vector<Job> &all, const std::filesystem::path &kit, const Options &options,
                  MachineLoad &load);

// RESULTS without the refused call of each run that its player's runtime made as it started, and
// survived: the report names only a call that can be the player's own doing.
void forgive_start_up_calls(std::vector<RunResult> &results, const std::string &player);

// The results of PROGRAM, the player of OPTIONS, on each of TESTS, in their order, each run in the
// folder of RUNS named after its test; how busy the machine was meanwhile in LOAD.
std::vector<RunResult> run_all(const std::vector<Test> &tests, const std::string &program,
                               const std::filesystem::path &kit, const std::filesystem::path &runs,
                               const Options &options, MachineLoad &load);
