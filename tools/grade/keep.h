// The --keep folder, where each run's files stay after it, with the list of the runs kept there
// that --force may replace and --replay may read; and the checks of the report's files, made
// before any test runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "grade/options.h"

// The file in a --keep folder that lists the runs kept there, their tests' names each ended by a
// zero byte (a name may hold a newline): what --force may remove.
inline constexpr char kept_list[] = ".barsplit-grade-runs";

// The test names that an earlier run listed in the --keep folder DIR; false when it has no list.
bool kept_runs(const std::filesystem::path &dir, std::vector<std::string> &names);

// With --force, the runs that an earlier run kept in the --keep folder removed, and any folder of
// their paths left empty by that; then the list of RUNS, the paths in it of the runs about to be
// kept there, so that a later --force removes them and nothing else.
void prepare_keep_folder(const Options &options, const std::vector<std::string> &runs);

// The report's files and the --keep folder of OPTIONS, checked before any test runs: a usage error
// for one that cannot be written.
void check_output_paths(const Options &options);

// The paths of the runs of TESTS in a --keep folder, under the folder PLAYER (for one player, none).
std::vector<std::string> kept_run_paths(const std::vector<Test> &tests, const std::string &player = "");

// The folder of each of PLAYERS in a --keep folder: its file's name, which must tell it apart.
std::vector<std::string> kept_player_folders(const std::vector<std::string> &players);

// The folder in --keep DIR of the runs of a player whose folder there is FOLDER, or empty without --keep.
std::filesystem::path kept_runs_of(const Options &options, const std::string &folder);
