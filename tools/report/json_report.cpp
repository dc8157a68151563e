#include "report/json_report.h"

#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "report/json_fields.h"

using json = nlohmann::ordered_json;

namespace {

std::string number_text(const json &value, const std::string &key)
{
    if (value.is_number_float()) {
        char text[64];
        snprintf(text, sizeof text, "%.*f", json_field::decimals(key.c_str()), value.get<double>());
        return text;
    }
    return value.is_number_unsigned() ? std::to_string(value.get<unsigned long long>())
                                      : std::to_string(value.get<long long>());
}

// VALUE, the value of KEY (the key of the array that holds it, for an item), on one line.
std::string inline_text(const json &value, const std::string &key)
{
    std::string text;
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case json::value_t::string:
        return json_string(value.get_ref<const std::string &>());
    case json::value_t::object:
        for (auto member = value.begin(); member != value.end(); ++member)
            text += (text.empty() ? "" : ", ") + json_string(member.key()) + ": " + inline_text(*member, member.key());
        return "{" + text + "}";
    case json::value_t::array:
        for (const json &item : value)
            text += (text.empty() ? "" : ", ") + inline_text(item, key);
        return "[" + text + "]";
    default:
        return number_text(value, key);
    }
}

// A player's line, its results each on a line of their own below it.
std::string player_text(const json &player)
{
    std::string text;
    for (auto member = player.begin(); member != player.end(); ++member) {
        text += (member == player.begin() ? "" : ", ") + json_string(member.key()) + ": ";
        if (member.key() != json_field::results) {
            text += inline_text(*member, member.key());
            continue;
        }
        std::string results;
        for (const json &result : *member)
            results += (results.empty() ? "" : ",") + std::string("\n      ") + inline_text(result, member.key());
        text += "[" + results + (results.empty() ? "]" : "\n    ]");
    }
    return "    {" + text + "}";
}

std::string players_text(const json &players)
{
    std::string text = "[\n";
    for (size_t p = 0; p < players.size(); p++)
        text += player_text(players[p]) + (p + 1 < players.size() ? ",\n" : "\n");
    return text + "  ]";
}

}  // namespace

std::string json_report_text(const json &report)
{
    std::string text;
    for (auto member = report.begin(); member != report.end(); ++member)
        text += (text.empty() ? "{\n  " : ",\n  ") + json_string(member.key()) + ": " +
                (member.key() == json_field::players ? players_text(*member) : inline_text(*member, member.key()));
    return text + "\n}\n";
}

namespace {

// TEXT with each \udcXX, a byte of a name that is not valid UTF-8, as \ufffd: no JSON parser takes
// a lone surrogate, and such a name's bytes are beside it in hex.
std::string without_lone_surrogates(const std::string &text)
{
    std::string parsed = text;
    for (size_t at = 0; at + 1 < parsed.size(); at++) {
        if (parsed[at] != '\\')
            continue;
        if (parsed.compare(at + 1, 3, "udc") == 0 && at + 6 <= parsed.size())
            parsed.replace(at + 2, 4, "fffd");
        at++;  // past the escaped character
    }
    return parsed;
}

std::string from_hex(const std::string &hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += char(strtol(hex.substr(at, 2).c_str(), nullptr, 16));
    return bytes;
}

// The figure under KEY, -1 where it is null.
double figure(const json &object, const char *key)
{
    const json &value = object.at(key);
    return value.is_null() ? -1 : value.get<double>();
}

ReportedRun reported_run(const json &run)
{
    return {run.at(json_field::outcome).get<std::string>(), figure(run, json_field::cpu_seconds),
            figure(run, json_field::wall_seconds)};
}

ReportedTest reported_test(const json &result)
{
    ReportedTest test;
    std::string bytes_key = std::string(json_field::name) + json_field::bytes_suffix;
    test.name = result.contains(bytes_key) ? from_hex(result.at(bytes_key).get<std::string>())
                                           : result.at(json_field::name).get<std::string>();
    test.ok = result.at(json_field::ok).get<bool>();
    test.near_limit = result.at(json_field::near_limit).get<bool>();
    test.cuts = result.at(json_field::cuts).is_null() ? -1 : result.at(json_field::cuts).get<long long>();
    test.run_error = result.at(json_field::run_error).get<std::string>();
    test.what_happened = result.at(json_field::what_happened).get<std::string>();
    test.run = reported_run(result);
    const json &again = result.at(json_field::run_again);
    if (!again.is_null())
        test.first_run.push_back(reported_run(again.at(json_field::first_run)));
    return test;
}

}  // namespace

bool read_json_report(const std::string &text, std::vector<ReportedPlayer> &players, std::string &error)
{
    json report = json::parse(without_lone_surrogates(text), nullptr, false);
    if (report.is_discarded()) {
        error = "it is not JSON";
        return false;
    }
    try {
        for (const json &player : report.at(json_field::players)) {
            ReportedPlayer reported{player.at(json_field::player).get<std::string>(),
                                    player.at(json_field::compiled).get<bool>(), {}};
            for (const json &result : player.at(json_field::results))
                reported.results.push_back(reported_test(result));
            players.push_back(reported);
        }
    } catch (const json::exception &wrong) {
        error = wrong.what();
        return false;
    }
    return true;
}
