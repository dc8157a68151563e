// The export's check of its tests: the accepted player, graded by the installed barsplit-grade as
// the format's contest system runs a submission, must win each one within half the time limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "export/export.h"
#include "common/spawn.h"
#include "common/text.h"
#include "report/json_report.h"

namespace fs = std::filesystem;

namespace {

// The tests of barsplit-grade's JSON report TEXT on the one player it graded, by name.
std::map<std::string, ReportedTest> read_report(const std::string &text)
{
    std::vector<ReportedPlayer> players;
    std::string error;
    if (!read_json_report(text, players, error) || players.size() != 1)
        fail("barsplit-grade's JSON report is not one of a player (" + (error.empty() ? "players: " +
             std::to_string(players.size()) : error) + "); build and install the kit again");
    std::map<std::string, ReportedTest> graded;
    for (const ReportedTest &test : players[0].results)
        graded[test.name] = test;
    return graded;
}

// The tests as files in a folder of their own under DIR, each under its name: one argument for
// barsplit-grade however many there are.
std::string test_folder(const std::string &dir, const std::vector<Test> &tests)
{
    std::string folder = dir + "/tests";
    if (mkdir(folder.c_str(), 0700) != 0)
        fail("cannot make " + folder + " to check the tests in: " + strerror(errno));
    for (const Test &test : tests)
        create_file(folder + "/" + test.name, std::to_string(test.x) + " " + std::to_string(test.y) + "\n", 0600);
    return folder;
}

// Why a test is left out, or empty when it is kept.
std::string left_out_because(const ReportedTest &graded)
{
    std::string time = format(", CPU time %.2f s", std::max(graded.run.cpu_seconds, 0.0));
    if (!graded.run_error.empty())
        return graded.run_error + time;
    if (!graded.ok)
        return "not won (" + graded.what_happened + ")" + time;
    if (graded.near_limit)
        return "won past half the time limit" + time;
    return "";
}

}  // namespace

std::string temporary_folder(const std::string &what)
{
    char pattern[] = "/tmp/barsplit-export-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        fail("cannot make a folder to " + what + ": " + strerror(errno));
    return pattern;
}

int run_in(const std::string &dir, const std::vector<std::string> &argv, bool quiet, std::string *not_started)
{
    Child child;
    child.argv = argv;
    child.search_path = true;
    child.dir = dir;
    // The program stays in the export's process group, to get the terminal's Ctrl-C.
    child.own_group = false;
    int nothing = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    child.out = nothing;
    pid_t pid = quiet && nothing < 0 ? -1 : start_child(child);
    int error = errno;
    if (nothing >= 0)
        close(nothing);
    if (pid < 0) {
        if (not_started != nullptr)
            *not_started = strerror(error);
        return -1;
    }
    int status = wait_for(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<Test> finished_in_time(Options &options, const Kit &kit, bool in_process, const std::vector<Test> &tests)
{
    std::string player = options.accepted.empty()
                             ? (kit.root / "share/barsplit/examples/optimal_player.cpp").string()
                             : fs::absolute(options.accepted).string();
    require_file(kit.root / "bin/barsplit-grade");
    if (!fs::is_regular_file(player))
        usage_error("--accepted '" + options.accepted + "': no such file; name the source of a player that wins "
                    "every test");
    std::string dir = temporary_folder("check the tests in");
    std::string report = dir + "/report.json";
    // CPU time decides whether a test fits; the wall clock, far past it, only ends a player that hangs,
    // so that a loaded machine does not leave out a test the player wins in time.
    double wall_limit = std::min(10 * options.time_limit, default_wall_limit(highest_time_limit));
    // Graded as barsplit-grade grades any player, in separate mode and in the sandbox: in-process a
    // player can forge its verdict, and a forged win would keep a test that no player wins in time.
    // Over the channel nearest the target system's speed: the shared mapping for a Batch task, whose
    // judge runs in the submission's own process, pipes for CMS's and Kattis's stubs, which speak over
    // their standard streams.
    std::vector<std::string> argv = {(kit.root / "bin/barsplit-grade").string(), "--time-limit",
                                     plain(options.time_limit), "--wall-limit", plain(wall_limit),
                                     "--memory-limit", std::to_string(options.memory_limit), "--json", report,
                                     "--channel", in_process ? "shared" : "pipe", "--", player, test_folder(dir, tests)};
    std::string not_started;
    int status = run_in(dir, argv, true, &not_started);
    std::string json;
    bool written = read_whole_file(report, json);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (!not_started.empty())
        fail("cannot run " + argv.front() + " to check the tests: " + not_started + "; build and install the kit again");
    if (status != 0 && status != 1)
        fail("cannot check the tests with the accepted player " + player + ": barsplit-grade failed (its message "
             "is above)");
    if (!written)
        fail("barsplit-grade wrote no JSON report; build and install the kit again");
    std::map<std::string, ReportedTest> graded = read_report(json);
    std::vector<Test> kept;
    std::string left_out;
    // A run whose manager was stopped counts no cuts, and leaves it at -1.
    options.longest_game = -1;
    for (const Test &test : tests) {
        auto found = graded.find(test.name);
        if (found == graded.end())
            fail("barsplit-grade's JSON report has no test " + test.name + "; build and install the kit again");
        std::string why = left_out_because(found->second);
        if (why.empty()) {
            kept.push_back(test);
            options.longest_game = std::max(options.longest_game, found->second.cuts);
        } else {
            left_out += "\n  " + shown_distinctly(test.name) + " (" + std::to_string(test.x) + " by " + std::to_string(test.y) +
                        "): " + why;
        }
    }
    if (!left_out.empty())
        fprintf(stderr, "%s: warning: left out the tests that the accepted player %s did not win within half the "
                        "time limit (%s s of %s s), which would fail sound submissions:%s\n",
                tool_name, player.c_str(), plain(options.time_limit / 2).c_str(), plain(options.time_limit).c_str(),
                left_out.c_str());
    if (kept.empty())
        fail("the accepted player " + player + " won none of the tests within half the time limit: give tests it "
             "wins in time, a longer --time-limit, or another --accepted player");
    return kept;
}
