#include "run/verdict_file.h"

#include <cstdlib>
#include <sstream>

namespace {

const char outcome_key[] = "outcome", verdict_key[] = "verdict", reason_key[] = "reason", signal_key[] = "signal",
           kit_error_key[] = "kit-error";

const std::pair<Outcome, const char *> outcome_names[] = {
    {Outcome::ok, "ok"},           {Outcome::wrong, "wrong"},         {Outcome::time, "time"},
    {Outcome::wall_time, "wall_time"}, {Outcome::memory, "memory"},   {Outcome::output, "output"},
    {Outcome::crashed, "crashed"}, {Outcome::not_run, "not_run"},     {Outcome::stopped, "stopped"},
    {Outcome::kit_error, "kit_error"}};

// "KEY:VALUE\n", a newline in VALUE a blank, so that every item stays one line.
std::string item(const char *key, std::string value)
{
    for (char &c : value)
        if (c == '\n')
            c = ' ';
    return std::string(key) + ":" + value + "\n";
}

}  // namespace

std::string outcome_name(Outcome outcome)
{
    for (const auto &[named, name] : outcome_names)
        if (named == outcome)
            return name;
    return "kit_error";
}

std::string verdict_file_text(const RunResult &result)
{
    std::string text = item(outcome_key, outcome_name(result.outcome));
    text += result.verdict.empty() ? "" : item(verdict_key, result.verdict);
    text += result.reason.empty() ? "" : item(reason_key, result.reason);
    text += result.outcome == Outcome::crashed ? item(signal_key, std::to_string(result.signal)) : "";
    text += result.outcome == Outcome::kit_error ? item(kit_error_key, result.kit_error) : "";
    return text;
}

bool read_verdict_file(const std::string &text, RunResult &result)
{
    bool named = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        if (key == outcome_key) {
            for (const auto &[outcome, name] : outcome_names)
                if (value == name) {
                    result.outcome = outcome;
                    named = true;
                }
        } else if (key == verdict_key) {
            result.verdict = value;
        } else if (key == reason_key) {
            result.reason = value;
        } else if (key == signal_key) {
            result.signal = atoi(value.c_str());
        } else if (key == kit_error_key) {
            result.kit_error = value;
        }
    }
    return named;
}
