// The JSON report's one printer and one reader, over nlohmann's json values; its fields are named
// in report/json_fields.h. The text keeps a layout that a person and a line-minded script can read
// too: a member of the report a line, each player a line, each of its results a line below it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// REPORT, an object of json_fields.h's shape, as its text: ", " and ": " between items, each figure
// with json_field::decimals() of its key, each string as json_string() writes it.
std::string json_report_text(const nlohmann::ordered_json &report);

// What a reader takes of a run in the report.
struct ReportedRun {
    std::string outcome;
    double cpu_seconds = -1;   // -1 where the report has null
    double wall_seconds = -1;  // -1 where the report has null
};

// What a reader takes of a test's result.
struct ReportedTest {
    std::string name;  // its exact bytes, from its hex where it is not valid UTF-8
    bool ok = false;
    bool near_limit = false;
    long long cuts = -1;  // -1 where the report has null
    std::string run_error;
    std::string what_happened;
    ReportedRun run;
    std::vector<ReportedRun> first_run;  // of a test run again alone, its first run; else empty
};

struct ReportedPlayer {
    std::string player;
    bool compiled = false;
    std::vector<ReportedTest> results;
};

// The players of TEXT, a JSON report; false, with what is wrong in ERROR, when TEXT is not one.
bool read_json_report(const std::string &text, std::vector<ReportedPlayer> &players, std::string &error);
