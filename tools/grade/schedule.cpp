// The runs of a grading; see schedule.h.
#include "grade/schedule.h"

#include <algorithm>

#include "grade/languages.h"
#include "run/stop.h"

namespace fs = std::filesystem;

void run_all_jobs(std::vector<Job> &all, const fs::path &kit, const Options &options, MachineLoad &load)
{
    KitPrograms programs{(kit / "bin" / "checker").string(), (kit / "bin" / "barsplit-manager").string(),
                         options.sandbox ? (kit / "bin" / "barsplit-box").string() : "", work_dir().string()};
    load = run_jobs(all, {programs, options.mode, unsigned(options.numbers[jobs]), !options.keep.empty()});
}

void forgive_start_up_calls(std::vector<RunResult> &results, const std::string &player)
{
    const std::vector<std::string> &calls = player_language(player).start_up_calls;
    for (RunResult &result : results)
        if (std::find(calls.begin(), calls.end(), result.refused) != calls.end())
            result.refused.clear();
}

std::vector<RunResult> run_all(const std::vector<Test> &tests, const std::string &program,
                               const fs::path &kit, const fs::path &runs, const Options &options, MachineLoad &load)
{
    std::vector<RunResult> results(tests.size());
    std::vector<Job> all;
    for (size_t i = 0; i < tests.size(); i++)
        all.push_back({&program, &tests[i], runs / tests[i].name, run_limits(options), options.channel, &results[i]});
    run_all_jobs(all, kit, options, load);
    forgive_start_up_calls(results, options.player);
    return results;
}
