// Grading many players at once; see many.h.
#include "grade/many.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "grade/keep.h"
#include "grade/build.h"
#include "grade/languages.h"
#include "grade/schedule.h"
#include "run/stop.h"
#include "report/html.h"
#include "report/report.h"

namespace fs = std::filesystem;

namespace {

// The reports of the players that compiled, for --show and --html: one each, in their order.
std::vector<Report> graded_reports(const std::vector<Submission> &submissions, const std::vector<Test> &tests,
                                   const MachineLoad &load, const Options &options)
{
    std::vector<Report> reports;
    for (const Submission &s : submissions)
        if (s.compiled)
            reports.push_back(Report{s.player, options.mode, options.sandbox, options.show, tests, s.results,
                                     stopped_by(), options.numbers[time_limit], load});
    return reports;
}

// After the summary, the games that --show asks for, under each player's name.
void print_players_games(const std::vector<Report> &reports, FILE *to)
{
    for (const Report &report : reports) {
        bool any = report.show == Show::all || passed_count(report.results) < report.results.size();
        if (!any)
            continue;
        fprintf(to, "\n== %s ==\n", shown_distinctly(report.player).c_str());
        print_games(report, to);
    }
    fflush(to);
}

// The report of many players: the summary table and the games --show asks for on standard output
// (standard error when the JSON goes there), then the JSON and the HTML page.
void report_many(const std::vector<Submission> &submissions, const std::vector<Test> &tests,
                 const std::vector<std::string> &kept_folders, double wall, const MachineLoad &load,
                 const Options &options)
{
    FILE *to = options.json == "-" ? stderr : stdout;
    print_summary(submissions, tests.size(), options.mode, options.sandbox, wall, stopped_by(), load, to);
    std::vector<Report> reports = graded_reports(submissions, tests, load, options);
    if (options.show != Show::none)
        print_players_games(reports, to);
    if (!options.json.empty() && !write_summary_json(options.json, submissions, tests, options.mode,
                                                       options.numbers[time_limit], wall, load, stopped_by()))
        fail("cannot write the JSON report to '" + options.json + "'");
    if (options.html.empty())
        return;
    std::vector<HtmlPage> pages;
    for (size_t p = 0, r = 0; p < submissions.size(); p++)
        if (submissions[p].compiled)
            pages.push_back({reports[r++], kept_runs_of(options, kept_folders[p]).string()});
    if (!write_players_html(options.html, submissions, pages, options.mode, options.sandbox, load))
        fail("cannot write the HTML report to '" + options.html + "'");
}

}  // namespace

int grade_many(Options options, const fs::path &kit, const std::vector<Test> &tests)
{
    std::vector<std::string> kept_folders =
        options.keep.empty() ? std::vector<std::string>(options.players.size()) : kept_player_folders(options.players);
    if (!options.keep.empty()) {
        std::vector<std::string> runs;
        for (const std::string &folder : kept_folders)
            for (const std::string &run : kept_run_paths(tests, folder))
                runs.push_back(run);
        prepare_keep_folder(options, runs);
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<Submission> submissions;
    std::vector<std::string> programs;
    std::vector<Options> each;
    for (size_t p = 0; p < options.players.size(); p++) {
        Options one = options;
        one.player = options.players[p];
        each.push_back(one);
        PlayerBuild build = player_build(one, kit, work_dir() / ("player-" + std::to_string(p)));
        std::string problem = player_problem(build);
        if (!problem.empty())
            fprintf(stderr, "%s: %s\n", command_name(), shown(problem).c_str());
        // A player that does not compile is said and marked, and the others are graded.
        Built built = problem.empty() ? build_player(build) : Built{};
        end_if_stopped();
        if (!built.error.empty())
            fprintf(stderr, "%s: %s\n", command_name(), built.error.c_str());
        programs.push_back(built.program);
        submissions.push_back({one.player, !programs.back().empty(), {}, problem});
    }
    std::vector<Job> all;
    for (size_t p = 0; p < submissions.size(); p++) {
        if (!submissions[p].compiled)
            continue;
        submissions[p].results.resize(tests.size());
        fs::path runs =
            options.keep.empty() ? work_dir() / ("runs-" + std::to_string(p)) : kept_runs_of(options, kept_folders[p]);
        for (size_t i = 0; i < tests.size(); i++)
            all.push_back({&programs[p], &tests[i], runs / tests[i].name, run_limits(each[p]), each[p].channel,
                           &submissions[p].results[i]});
    }
    MachineLoad load;
    run_all_jobs(all, kit, options, load);
    for (size_t p = 0; p < submissions.size(); p++)
        if (submissions[p].compiled)
            forgive_start_up_calls(submissions[p].results, each[p].player);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_many(submissions, tests, kept_folders, wall, load, options);
    int status = summary_exit_status(submissions);
    end_if_stopped();
    return status;
}
