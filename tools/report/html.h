// barsplit-grade's report as one self-contained HTML page: the table, and each test's game as a
// picture at every step, with its moves and its call log as text that reads without scripts.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"

struct HtmlPage {
    const Report &report;
    // The folder that holds each run's kept files as FOLDER/TEST/ (--keep, or the folder a replay
    // reads), whose call log the page shows; empty: the end of the log that each result keeps.
    std::string kept_runs;
    // A page drawn from kept files, which hold no CPU time, memory or exit status.
    bool replay = false;
};

// Writes the page at PATH; false when it cannot be written. The same results give the same bytes.
bool write_html(const std::string &path, const HtmlPage &page);

// The page of many players graded in MODE, on a machine as busy as LOAD: the summary table, then,
// for each player that was graded (one of PAGES each, in the order of SUBMISSIONS), its table and
// its games.
bool write_players_html(const std::string &path, const std::vector<Submission> &submissions,
                        const std::vector<HtmlPage> &pages, Mode mode, bool sandbox, const MachineLoad &load);

// Reads back the run kept in the folder RUN (a --keep folder's TEST/: input, output, game, verdict,
// manager-error) as a test and its result, in MODE (separate when it holds the manager's record).
// False, with what is missing in ERROR, when RUN is not such a folder.
bool read_kept_run(const std::string &run, Test &test, RunResult &result, Mode &mode, std::string &error);
