// The names of the JSON report's fields, which barsplit-grade writes and its readers (the export's
// check of its tests, the bench) read, and the decimals of its figures. The report is one shape
// for one player and for many:
//   {"mode", "tests": N, "wall_seconds", "machine": {"ready_tasks", "cores", "busy"},
//    "players": [{"player", "compiled", "problem", "passed", "cpu_seconds", "results": [TEST...]}],
//    "stopped_by"}
// where each TEST is {"name", "x", "y", "ok", "verdict", "reason", "outcome", "run_error",
// "kit_error", "what_happened", the run's figures ("cpu_seconds" ... "measured"), "near_limit",
// "cuts", "run_again": null or {"why", "first_run": {"outcome", "verdict", "what_happened", the
// first run's figures, "cuts"}}}. A name that is not valid UTF-8 has its bytes in hex beside it,
// under the name's key and bytes_suffix.
#pragma once

#include <cstring>

namespace json_field {

constexpr char mode[] = "mode";
constexpr char tests[] = "tests";
constexpr char wall_seconds[] = "wall_seconds";
constexpr char machine[] = "machine";
constexpr char players[] = "players";
constexpr char stopped_by[] = "stopped_by";

constexpr char ready_tasks[] = "ready_tasks";
constexpr char cores[] = "cores";
constexpr char busy[] = "busy";

constexpr char player[] = "player";
constexpr char compiled[] = "compiled";
constexpr char problem[] = "problem";
constexpr char passed[] = "passed";
constexpr char cpu_seconds[] = "cpu_seconds";
constexpr char results[] = "results";

constexpr char name[] = "name";
constexpr char x[] = "x";
constexpr char y[] = "y";
constexpr char ok[] = "ok";
constexpr char verdict[] = "verdict";
constexpr char reason[] = "reason";
constexpr char outcome[] = "outcome";
constexpr char run_error[] = "run_error";
constexpr char kit_error[] = "kit_error";
constexpr char what_happened[] = "what_happened";
constexpr char charged_wall_seconds[] = "charged_wall_seconds";
constexpr char manager_cpu_seconds[] = "manager_cpu_seconds";
constexpr char peak_memory_kib[] = "peak_memory_kib";
constexpr char exit_status[] = "exit_status";
constexpr char signal[] = "signal";
constexpr char measured[] = "measured";
constexpr char near_limit[] = "near_limit";
constexpr char cuts[] = "cuts";
constexpr char run_again[] = "run_again";
constexpr char why[] = "why";
constexpr char first_run[] = "first_run";

// After a name's key, the key of its bytes in hex, where the name is not valid UTF-8.
constexpr char bytes_suffix[] = "_bytes";

// The decimals of the figure under KEY: seconds to the millisecond, the machine's load to a tenth.
inline int decimals(const char *key)
{
    return strcmp(key, ready_tasks) == 0 ? 1 : 3;
}

}  // namespace json_field
