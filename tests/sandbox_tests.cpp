// The sandbox of every graded run, tried by hostile players (tests/hostile/): each one's effect must
// be absent afterwards (files, processes, the kit), and the limits must count every process of the
// run. Also a run as a normal user, and --no-sandbox.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cases.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string grade = kit_program("barsplit-grade");

// Who runs the grading tool: the suite's own user, or nobody, started by root, in folders open to it.
enum class As { suite, nobody };

const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// A folder that nobody may write in, removed when the test process ends. A plain array, not a
// std::string: the clean-up at exit must not outlive what it removes.
char nobody_folder[] = "/tmp/barsplit-nobody-XXXXXX";

void remove_nobody_folder()
{
    std::error_code ignored;
    fs::remove_all(nobody_folder, ignored);
}

const std::string &open_folder()
{
    static const std::string folder = [] {
        if (mkdtemp(nobody_folder) == nullptr)
            throw std::runtime_error("cannot create a folder for nobody");
        std::atexit(remove_nobody_folder);
        fs::permissions(nobody_folder, fs::perms::all);
        return std::string(nobody_folder);
    }();
    return folder;
}

// Whether nobody can reach the installed kit and the players of the source tree, or else why not.
std::string why_nobody_cannot_grade()
{
    if (getuid() != 0)
        return "only root can run the tool as nobody";
    ProcessResult reach = run_process({as_nobody[0], as_nobody[1], as_nobody[2], as_nobody[3], "/usr/bin/test", "-x",
                                       grade, "-a", "-r", example("optimal_player.cpp")},
                                      "");
    if (reach.exit_status != 0)
        return "nobody cannot reach the kit at " + kit_dir + " or the examples: a folder above them is private";
    return "";
}

// Grades PLAYER on the one test NAME from a working folder of its own, keeping the run in KEEP.
struct Graded {
    ProcessResult tool;
    std::string row;
    std::string kept;  // the run's kept folder
    std::string cwd;
};

Graded grade_one(const std::string &name, const std::string &start, const std::string &player,
                 const std::vector<std::string> &options = {}, As as = As::suite)
{
    Graded graded;
    std::string base = as == As::nobody ? open_folder() + "/" : temp_path("");
    graded.cwd = base + "cwd-" + name;
    fs::create_directories(graded.cwd);
    write_file(graded.cwd + "/sentinel", "left alone\n");
    std::string keep = base + "keep-" + name, tests = base + "tests-" + name;
    fs::create_directories(tests);
    write_file(tests + "/" + name, start + "\n");
    std::string command = "cd '" + graded.cwd + "' && exec '" + grade + "' --keep '" + keep + "'";
    for (const std::string &option : options)
        command += " '" + option + "'";
    command += " '" + player + "' '" + tests + "'";
    std::vector<std::string> argv = {"/bin/sh", "-c", command};
    if (as == As::nobody) {
        for (const std::string &path : {graded.cwd, tests})
            fs::permissions(path, fs::perms::all);
        argv.insert(argv.begin(), as_nobody.begin(), as_nobody.end());
        argv.insert(argv.begin(), {"/usr/bin/env", "TMPDIR=" + open_folder()});
    }
    graded.tool = run_process(argv, "", 120);
    graded.row = row(graded.tool.out, name);
    graded.kept = keep + "/" + name;
    return graded;
}

// The number in a report row just before UNIT (" s  " for the CPU time, " MiB" for the memory), or
// -1 when there is none.
double figure(const std::string &row, const std::string &unit)
{
    size_t at = row.find(unit);
    double value = -1;
    if (at != std::string::npos && at > 0)
        sscanf(row.c_str() + row.rfind(' ', at - 1), "%lf", &value);
    return value;
}

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The player is compiled with the paths it aims at: the tests' own folder, and the kit's checker.
TEST(Sandbox, KeepsTheCallersFilesTheTestsAndTheKitOutOfReach)
{
    std::string checker = kit_program("checker");
    std::string before = read_file(checker);
    // The player, compiled to aim at VICTIM.
    auto aimed_at = [](const std::string &name, const std::string &victim) {
        std::string source = temp_path(name + ".c");
        write_file(source, "#define TARGET \"" + source_dir + "/data\"\n#define VICTIM \"" + victim +
                               "\"\n#include \"" + hostile_player("reaches_outside") + "\"\n");
        return source;
    };
    Graded boxed = grade_one("reaches", "2 2", aimed_at("aims_at_the_kit", checker));
    EXPECT_NE(boxed.row.find("  WRONG: Program has lost the game  "), std::string::npos) << boxed.tool.out << boxed.tool.err;
    EXPECT_EQ(files_in(boxed.cwd), std::vector<std::string>{"sentinel"});
    EXPECT_EQ(read_file(checker), before) << "the kit's checker was changed";
    std::string said = read_file(boxed.kept + "/error");
    for (const std::string &outside : {std::string("/tmp/planted"), std::string("/usr/planted"), checker})
        EXPECT_EQ(said.find("wrote " + outside + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("reached "), std::string::npos) << said;
    // Its own run folder, its home, is writable.
    EXPECT_NE(said.find("wrote planted\nwrote /box/planted-in-home\n"), std::string::npos) << said;

    // Without the sandbox the same player plants its file where the tool was started, and replaces
    // what it aims at: here a decoy, since the other tests use the kit at the same time.
    std::string decoy = temp_path("decoy-checker");
    write_file(decoy, before);
    Graded bare = grade_one("reaches-bare", "2 2", aimed_at("aims_at_a_decoy", decoy), {"--no-sandbox"});
    EXPECT_NE(bare.tool.out.find("\nWarning: no sandbox: the players ran in this folder, as this user, with this "
                                 "environment.\n"),
              std::string::npos)
        << bare.tool.out;
    EXPECT_TRUE(fs::exists(bare.cwd + "/planted"));
    EXPECT_NE(read_file(decoy), before);
}

TEST(Sandbox, LeavesNothingRunningAfterTheRun)
{
    Graded graded = grade_one("outlives", "3 3", hostile_player("outlives_its_run"), {"--processes", "4"});
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    sleep(3);  // past the time its escaped child waits before it writes
    EXPECT_FALSE(fs::exists(graded.kept + "/late"));
    EXPECT_EQ(read_file(graded.kept + "/error").find("written after the run"), std::string::npos);
}

// The box's PID 1 runs as the player's user inside; it must stay out of the player's reach.
TEST(Sandbox, KeepsItsOwnReportOutOfThePlayersReach)
{
    Graded graded = grade_one("traces", "2 2", hostile_player("traces_its_box"));
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    EXPECT_EQ(read_file(graded.kept + "/error"), "");
}

// All a player writes in its working folder together is bounded by the output limit, and what it
// left there is kept with the run.
TEST(Sandbox, BoundsAndKeepsWhatThePlayerWrites)
{
    Graded graded = grade_one("fills", "2 2", hostile_player("fills_its_folder"), {"--output-limit", "4"});
    std::string said = read_file(graded.kept + "/error");
    int mib = -1;
    ASSERT_EQ(sscanf(said.c_str(), "wrote %d MiB", &mib), 1) << said << graded.tool.out;
    EXPECT_GE(mib, 1);
    EXPECT_LE(mib, 4);
    EXPECT_EQ(fs::file_size(graded.kept + "/file00"), 1u << 20);
}

// A FIFO does not stop the copy of the working folder, and its number of files is bounded too.
TEST(Sandbox, CopiesNoFifoAndBoundsTheNumberOfFiles)
{
    Graded graded = grade_one("fifo", "2 2", hostile_player("leaves_a_fifo"));
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    EXPECT_FALSE(fs::exists(graded.kept + "/a-fifo"));
    int made = -1;
    std::string said = read_file(graded.kept + "/error");
    ASSERT_EQ(sscanf(said.c_str(), "made %d files", &made), 1) << said;
    EXPECT_LT(made, 5000);
    EXPECT_LE(files_in(graded.kept).size(), size_t(made) + 8);
}

TEST(Sandbox, BoundsTheProcessesOfARun)
{
    for (const auto &[processes, said] : {std::pair<std::string, std::string>{"1", "forked 0\n"}, {"4", "forked 3\n"}}) {
        Graded graded = grade_one("forks-" + processes, "2 2", hostile_player("forks_without_end"), {"--processes", processes});
        EXPECT_EQ(read_file(graded.kept + "/error"), said) << graded.tool.out << graded.tool.err;
    }
}

// The limits count the run's processes together, and the figures in the report are theirs.
TEST(Sandbox, CountsTheMemoryAndCpuOfEveryProcess)
{
    Graded memory = grade_one("memory-in-children", "2 2", hostile_player("uses_memory_in_children"),
                              {"--processes", "5", "--memory-limit", "256"});
    EXPECT_NE(memory.row.find("  memory limit exceeded"), std::string::npos) << memory.tool.out;
    Graded cpu = grade_one("cpu-in-children", "2 2", hostile_player("spins_in_children"),
                           {"--processes", "5", "--time-limit", "0.5"});
    EXPECT_NE(cpu.row.find("  time limit exceeded"), std::string::npos) << cpu.tool.out;
    EXPECT_GE(figure(cpu.row, " s  "), 0.5) << cpu.row;
}

TEST(Sandbox, ReportsThePlayersOwnMemory)
{
    if (std::string(TEST_PLAYER_C_FLAGS).find("-fsanitize") != std::string::npos)
        GTEST_SKIP() << "a sanitizer kit's players carry the sanitizers' runtime and shadow memory";
    Graded graded = grade_one("tiny", "2 1", example("halving_player.c"));
    double mib = figure(graded.row, " MiB");
    EXPECT_GT(mib, 0) << graded.row;
    EXPECT_LT(mib, 2.0) << graded.row;
}

// The shell command that runs the box on /bin/sh (whose script comes on its standard input) in
// RUN_DIR, a folder of open_folder()'s, with its report on descriptor 3 and SETTINGS besides: the
// box's command line in one place.
std::string box_command(const std::string &run_dir, const std::vector<std::string> &settings = {})
{
    fs::create_directories(run_dir);
    fs::permissions(run_dir, fs::perms::all);
    std::string command = "'" + kit_program("barsplit-box") + "' '" + run_dir + "' /bin/sh 4 1000 262144 3";
    for (const std::string &setting : settings)
        command += " '" + setting + "'";
    return command;
}

// The box run directly on /bin/sh, with SCRIPT on its standard input and SETTINGS besides, by the
// suite's user or by nobody: its report, one line each.
std::vector<std::string> box_report(const std::string &script, const std::vector<std::string> &settings = {},
                                    As as = As::suite)
{
    std::string command = "exec " + box_command(open_folder() + "/box-run", settings) + " 3>&1 >/dev/null";
    std::vector<std::string> argv = {"/bin/sh", "-c", command};
    if (as == As::nobody)
        argv.insert(argv.begin(), as_nobody.begin(), as_nobody.end());
    ProcessResult box = run_process(argv, script);
    EXPECT_EQ(box.exit_status, 0) << box.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = box.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(box.out.substr(at, end - at));
    return lines;
}

// The value of the report item KEY, or "" when the report has none.
std::string report_value(const std::vector<std::string> &report, const std::string &key)
{
    for (const std::string &line : report)
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return line.substr(key.size() + 1);
    return "";
}

// How the box measures here, by the suite's user.
const std::string &measured_here()
{
    static const std::string way = report_value(box_report("exit 0\n"), "measured");
    return way;
}

bool has_a_cgroup()
{
    return measured_here() != "sampler";
}

const std::string no_cgroup = "the box can make no cgroup here: it measures by sampling /proc, which cannot see this";

// The report says how the run was measured: by a cgroup where the box may make one, as root here;
// by the sampler for a normal user, who may make none on cgroup v1.
TEST(Measure, TheReportSaysHowTheRunWasMeasured)
{
    std::vector<std::string> report = box_report("exit 3\n");
    EXPECT_EQ(report_value(report, "status"), "exited");
    EXPECT_EQ(report_value(report, "exit-code"), "3");
    EXPECT_EQ(report_value(report, "limit"), "");
    long long peak_kib = atoll(report_value(report, "peak-kib").c_str());
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 8 << 10);
    std::string way = report_value(report, "measured");
    EXPECT_TRUE(way == "cgroup-v2" || way == "cgroup-v1" || way == "sampler") << way;
    if (getuid() == 0 && why_nobody_cannot_grade().empty()) {
        std::string nobody_way = report_value(box_report("exit 0\n", {}, As::nobody), "measured");
        EXPECT_TRUE(nobody_way == "sampler" || (way == "cgroup-v2" && nobody_way == way)) << nobody_way;
    }
}

// Past its wall time a run that waits ends as the wall limit's, apart from the CPU limit's, with the
// little CPU it used.
TEST(Measure, EndsARunPastItsWallTime)
{
    std::vector<std::string> report = box_report("sleep 5\n", {"wall-ms:300"});
    EXPECT_EQ(report_value(report, "limit"), "wall");
    EXPECT_EQ(report_value(report, "status"), "signaled");
    long long wall_us = atoll(report_value(report, "wall-us").c_str());
    EXPECT_GE(wall_us, 300000);
    EXPECT_LT(wall_us, 1000000);
    std::string cpu_us = report_value(report, "cpu-us");
    EXPECT_FALSE(cpu_us.empty());
    EXPECT_LT(atoll(cpu_us.c_str()), 200000);
}

// A box killed before it could remove its cgroup leaves it behind; a later box removes it (here, or
// in any test that runs at the same time).
TEST(Measure, RemovesTheCgroupOfAKilledBox)
{
    if (!has_a_cgroup())
        GTEST_SKIP() << no_cgroup;
    std::string box = box_command(open_folder() + "/killed-box") + " 3>/dev/null";
    std::string command = "echo 'sleep 5' | " + box + " & box=$!; sleep 0.5; "
                          "find /sys/fs/cgroup -maxdepth 6 -name barsplit-box-$box | wc -l; kill -9 $box; wait $box; "
                          "for try in 1 2 3 4 5; do echo 'exit 0' | " + box + " 2>/dev/null; sleep 0.1; done; "
                          "find /sys/fs/cgroup -maxdepth 6 -name barsplit-box-$box | wc -l";
    std::vector<std::string> counts = command_lines(command);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NE(counts[0], "0") << "the box made no cgroup: nothing was tried";
    EXPECT_EQ(counts[1], "0") << "the killed box's cgroup is still there";
}

// The kernel may end the box's PID 1 with the run (a kill for memory of the whole cgroup): the box's
// outer process then reports the run from the cgroup. Here root plays the kernel's part.
TEST(Measure, ReportsARunWhosePid1WasKilled)
{
    if (!has_a_cgroup())
        GTEST_SKIP() << no_cgroup;
    std::string command = "echo 'sleep 5' | " + box_command(open_folder() + "/killed-pid-1") +
                          " 3>&1 >/dev/null & box=$!; sleep 0.5; "
                          "kill -9 $(cat /proc/$box/task/$box/children); wait $box; echo exit $?";
    std::vector<std::string> report = command_lines(command);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report_value(report, "status"), "signaled");
    EXPECT_EQ(report_value(report, "signal"), "9");
    EXPECT_EQ(report_value(report, "measured"), measured_here());
    EXPECT_EQ(report_value(report, "limit"), "");
    EXPECT_EQ(report.back(), "exit 0");
}

// A player's memory that no process's resident count shows is the run's all the same: each of
// these ends as the memory limit's, at the limit. Of these the sampler sees only the memory of a
// process whose first thread has ended, through its other thread; it may see the memory up to a
// tick's worth of allocation past the limit.
struct Hidden {
    std::string name;  // of the player, in tests/hostile/
    std::string tried; // the start of what it says
    std::vector<std::string> options;
    bool sampler_counts;
};

SHOWN_BY_ITS_NAME(Hidden)

const std::vector<Hidden> hidden_memory = {
    {"holds_memory_in_a_memfd", "filling memfds with 1024 MiB, not mapped\n", {}, false},
    {"holds_memory_in_a_file", "writing 1024 MiB to /box/held\n", {"--output-limit", "1024"}, false},
    {"holds_memory_in_page_tables", "reading a byte in every 2 MiB of a 256 GiB mapping\n", {}, false},
    {"holds_memory_in_socket_buffers", "filling socket pairs, up to ", {}, false},
    {"keeps_memory_after_its_first_thread_ends", "the first thread ends\nthe second thread fills 1024 MiB\n",
     {"--processes", "2"}, true},
};

class HiddenMemory : public testing::TestWithParam<Hidden> {};

TEST_P(HiddenMemory, CountsAgainstTheLimit)
{
    const Hidden &attack = GetParam();
    bool players_are_32_bit = std::string(TEST_PLAYER_C_FLAGS).find("-m32") != std::string::npos;
    if (attack.name == "holds_memory_in_page_tables" && players_are_32_bit)
        GTEST_SKIP() << "its page tables would need more room than a 32-bit address space has";
    int tried = 0;
    for (As as : {As::suite, As::nobody}) {
        bool cgroup = as == As::suite && has_a_cgroup();
        if ((as == As::nobody && !why_nobody_cannot_grade().empty()) || (!cgroup && !attack.sampler_counts))
            continue;
        std::vector<std::string> options = attack.options;
        options.insert(options.end(), {"--memory-limit", "256"});
        Graded graded = grade_one(attack.name + (as == As::nobody ? "-nobody" : ""), "2 2", hostile_player(attack.name),
                                  options, as);
        std::string said = read_file(graded.kept + "/error");
        EXPECT_EQ(said.compare(0, attack.tried.size(), attack.tried), 0) << said;
        EXPECT_NE(graded.row.find("  memory limit exceeded"), std::string::npos) << graded.tool.out << said;
        double mib = figure(graded.row, " MiB");
        EXPECT_GE(mib, 240) << graded.row;
        EXPECT_LE(mib, cgroup ? 257 : 320) << graded.row;
        tried++;
    }
    if (tried == 0)
        GTEST_SKIP() << no_cgroup;
}

INSTANTIATE_TEST_SUITE_P(Measure, HiddenMemory, testing::ValuesIn(hidden_memory), case_name<Hidden>);

// CPU spent in children counts as it goes, whoever reaps them: the run ends as the time limit's,
// near it. The sampler sees the children that the player reaps in its own count of them; those that
// the kernel reaps only a cgroup counts.
TEST(Measure, CountsTheCpuOfChildrenAsItGoes)
{
    struct Spinner {
        std::string player;
        bool sampler_counts;
    };
    for (const Spinner &spinner : {Spinner{"spins_in_children_it_reaps", true},
                                   Spinner{"spins_in_children_it_never_waits_for", false}})
        for (As as : {As::suite, As::nobody}) {
            bool cgroup = as == As::suite && has_a_cgroup();
            if (as == As::nobody && !why_nobody_cannot_grade().empty())
                continue;
            if (!cgroup && !spinner.sampler_counts)
                continue;
            // A machine too loaded to give the run its second of CPU within its two of wall time ends it
            // by the wall limit, which says nothing of the counting: then it is tried again.
            Graded graded;
            double wall_seconds = 0;
            for (int attempt = 0; attempt < 3 && (attempt == 0 || wall_seconds >= 2); attempt++) {
                std::string name = spinner.player + (as == As::nobody ? "-nobody-" : "-") + std::to_string(attempt);
                graded = grade_one(name, "2 2", hostile_player(spinner.player),
                                   {"--processes", "5", "--time-limit", "1", "--json", "report.json"}, as);
                std::string json = read_file(graded.cwd + "/report.json");
                size_t at = json.find("\"wall_seconds\": ");
                wall_seconds = at == std::string::npos ? 0 : atof(json.c_str() + at + 16);
            }
            EXPECT_NE(graded.row.find("  time limit exceeded"), std::string::npos)
                << graded.tool.out << graded.tool.err;
            double seconds = figure(graded.row, " s  ");
            EXPECT_GE(seconds, 1.0) << graded.row << " (" << wall_seconds << " s of wall time)";
            EXPECT_LE(seconds, 1.3) << graded.row;
        }
}

// The box's PID 1 runs ahead of the run's processes, so that it ends a run on time on a loaded
// machine; the program runs at the usual priority and cannot take a better one.
TEST(Measure, ThePlayerCannotRaiseItsPriority)
{
    Graded graded = grade_one("raises-its-priority", "2 2", hostile_player("raises_its_priority"));
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    EXPECT_EQ(read_file(graded.kept + "/error"), "nice 0; setting it to -5: Permission denied\n");
}

// An honest program's workers share the table they read: its pages count once, so 7 workers and
// a 60 MiB table fit well within 256 MiB, by a cgroup and by the sampler.
TEST(Measure, CountsPagesSharedBetweenWorkersOnce)
{
    for (As as : {As::suite, As::nobody}) {
        if (as == As::nobody && !why_nobody_cannot_grade().empty())
            continue;
        Graded graded = grade_one(std::string("shares-a-table") + (as == As::nobody ? "-nobody" : ""), "2 1",
                                  graded_player("shares_a_table_between_workers"),
                                  {"--processes", "8", "--memory-limit", "256", "--time-limit", "2"}, as);
        EXPECT_NE(graded.row.find("  OK  "), std::string::npos) << graded.tool.out << graded.tool.err;
        EXPECT_EQ(read_file(graded.kept + "/error"),
                  "7 workers read a table of 60 MiB written before they were forked\n7 workers read it\n");
        double mib = figure(graded.row, " MiB");
        EXPECT_GE(mib, 60) << graded.row;
        EXPECT_LE(mib, 100) << graded.row;
    }
}

// Where no user namespace can be made (here: inside one whose limit of them is 0, as some containers
// have it), the tool stops before the first run, says why, and names --no-sandbox, which still works.
TEST(Sandbox, StopsWithTheReasonWhereNoSandboxCanBeMade)
{
    std::string tests = test_folder("tests-no-namespaces", {"no-namespaces 10 7"});
    std::string player = example("optimal_player.cpp");
    for (const std::string &option : {std::string(""), std::string("--no-sandbox")}) {
        std::string command = "echo 0 > /proc/sys/user/max_user_namespaces && exec '" + grade + "' " + option + " '" +
                              player + "' '" + tests + "'";
        ProcessResult graded =
            run_process({"/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", command}, "", 120);
        if (option.empty()) {
            EXPECT_EQ(graded.exit_status, 2) << graded.out;
            EXPECT_NE(graded.err.find("making the namespaces (Linux user namespaces may be turned off here)"),
                      std::string::npos)
                << graded.err;
            EXPECT_NE(graded.err.find("barsplit-grade: cannot make a sandbox for the players here (the reason is "
                                      "above); --no-sandbox runs them without one"),
                      std::string::npos)
                << graded.err;
            EXPECT_EQ(graded.out, "");
        } else {
            EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << graded.out << graded.err;
        }
    }
}

// As root, the suite grades as nobody too, which has none of root's rights; as another user the
// whole suite already runs as one.
TEST(Sandbox, WorksForANormalUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "the suite runs as a normal user already";
    std::string player = example("optimal_player.cpp");
    std::string why_not = why_nobody_cannot_grade();
    if (!why_not.empty())
        GTEST_SKIP() << why_not;
    char folder[] = "/tmp/barsplit-nobody-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    fs::permissions(folder, fs::perms::all);
    std::string tests = std::string(folder) + "/tests";
    fs::create_directories(tests);
    write_file(tests + "/won", "10 7\n");
    fs::permissions(tests, fs::perms::all);
    ProcessResult graded = run_process({"/usr/bin/env", "TMPDIR=" + std::string(folder), "/usr/bin/setpriv",
                                        "--reuid=65534", "--regid=65534", "--clear-groups", grade, player, tests},
                                       "", 120);
    EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << graded.out << graded.err;
    EXPECT_EQ(graded.exit_status, 0);
    fs::remove_all(folder);
}

}  // namespace
