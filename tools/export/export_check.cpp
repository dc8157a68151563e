// The export's check of its tests: the accepted player, graded by the installed barsplit-grade as
// the format's contest system runs a submission, must win each one within half the time limit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "export/export.h"
#include "common/text.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// What barsplit-grade's JSON report says of one test.
struct Graded {
    std::string name;
    bool ok = false;
    bool near_limit = false;
    double cpu_seconds = 0;
    long long cuts = -1;  // -1 when the report has no count
    std::string run_error;
    std::string what_happened;
};

// The JSON string that starts at TEXT[AT] (its opening quote), unescaped as barsplit-grade escapes.
std::string json_string_at(const std::string &text, size_t at)
{
    std::string value;
    for (size_t i = at + 1; i < text.size() && text[i] != '"'; i++) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            value += text[i];
        } else if (text[++i] == 'u') {
            value += char(strtol(text.substr(i + 1, 4).c_str(), nullptr, 16));
            i += 4;
        } else {
            value += text[i];
        }
    }
    return value;
}

// Where the value of KEY starts in LINE, one test's object, or npos. A key's quotes are never
// escaped, and every quote inside a string value is, so no string value can hold "KEY": itself.
size_t value_at(const std::string &line, const std::string &key)
{
    std::string field = "\"" + key + "\": ";
    size_t at = line.find(field);
    return at == std::string::npos ? at : at + field.size();
}

bool parse_test(const std::string &line, Graded &graded)
{
    size_t name = value_at(line, "name"), ok = value_at(line, "ok"), near = value_at(line, "near_limit"),
           cpu = value_at(line, "cpu_seconds"), cuts = value_at(line, "cuts"), error = value_at(line, "run_error"),
           what = value_at(line, "what_happened");
    for (size_t at : {name, ok, near, cpu, cuts, error, what})
        if (at == std::string::npos)
            return false;
    graded.name = json_string_at(line, name);
    graded.ok = line.compare(ok, 4, "true") == 0;
    graded.near_limit = line.compare(near, 4, "true") == 0;
    graded.cpu_seconds = strtod(line.c_str() + cpu, nullptr);
    graded.cuts = line.compare(cuts, 4, "null") == 0 ? -1 : strtoll(line.c_str() + cuts, nullptr, 10);
    graded.run_error = json_string_at(line, error);
    graded.what_happened = json_string_at(line, what);
    return true;
}

// The tests of barsplit-grade's JSON report TEXT, by name: one object a line.
std::map<std::string, Graded> read_report(const std::string &text)
{
    std::map<std::string, Graded> graded;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        Graded test;
        if (line.rfind("    {\"name\": ", 0) != 0)
            continue;
        if (!parse_test(line, test))
            fail("barsplit-grade's JSON report lacks a field of a test; build and install the kit again");
        graded[test.name] = test;
    }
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
std::string left_out_because(const Graded &graded)
{
    std::string time = format(", CPU time %.2f s", graded.cpu_seconds);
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

int run_in(const std::string &dir, const std::vector<std::string> &argv, bool quiet)
{
    std::vector<char *> pointers;
    for (const std::string &word : argv)
        pointers.push_back(const_cast<char *>(word.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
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
    int status = run_in(dir, argv, true);
    std::string json;
    bool written = read_whole_file(report, json);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (status != 0 && status != 1)
        fail("cannot check the tests with the accepted player " + player + ": barsplit-grade failed (its message "
             "is above)");
    if (!written)
        fail("barsplit-grade wrote no JSON report; build and install the kit again");
    std::map<std::string, Graded> graded = read_report(json);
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
