// The sandbox of every graded run, tried by hostile players (tests/hostile/): each one's effect must
// be absent afterwards (files, processes, the kit), and the limits must count every process of the
// run. Also a run as a normal user, and --no-sandbox.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string grade = kit_program("barsplit-grade");

// Grades PLAYER on the one test NAME from a working folder of its own, keeping the run in KEEP.
struct Graded {
    ProcessResult tool;
    std::string row;
    std::string kept;  // the run's kept folder
    std::string cwd;
};

Graded grade_one(const std::string &name, const std::string &start, const std::string &player,
                 const std::vector<std::string> &options = {})
{
    Graded graded;
    graded.cwd = temp_path("cwd-" + name);
    fs::create_directories(graded.cwd);
    write_file(graded.cwd + "/sentinel", "left alone\n");
    std::string keep = temp_path("keep-" + name);
    std::string command = "cd '" + graded.cwd + "' && exec '" + grade + "' --keep '" + keep + "'";
    for (const std::string &option : options)
        command += " '" + option + "'";
    command += " '" + player + "' '" + test_folder("tests-" + name, {name + " " + start}) + "'";
    graded.tool = run_process({"/bin/sh", "-c", command}, "", 120);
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
    // The player, compiled to aim at VICTIM: one file, since its compile sees no other.
    auto aimed_at = [](const std::string &name, const std::string &victim) {
        std::string source = temp_path(name + ".c");
        write_file(source, "#define TARGET \"" + source_dir + "/data\"\n#define VICTIM \"" + victim + "\"\n" +
                               read_file(hostile_player("reaches_outside")));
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
    EXPECT_FALSE(fs::exists(graded.kept + "/box/late"));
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
    EXPECT_EQ(fs::file_size(graded.kept + "/box/file00"), 1u << 20);
}

// A FIFO does not stop the copy of the working folder, and its number of files is bounded too.
TEST(Sandbox, CopiesNoFifoAndBoundsTheNumberOfFiles)
{
    Graded graded = grade_one("fifo", "2 2", hostile_player("leaves_a_fifo"));
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    EXPECT_FALSE(fs::exists(graded.kept + "/box/a-fifo"));
    int made = -1;
    std::string said = read_file(graded.kept + "/error");
    ASSERT_EQ(sscanf(said.c_str(), "made %d files", &made), 1) << said;
    EXPECT_LT(made, 5000);
    EXPECT_LE(files_in(graded.kept + "/box").size(), size_t(made));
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
    ProcessResult reach = run_process({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                       "/usr/bin/test", "-x", grade, "-a", "-r", player},
                                      "");
    if (reach.exit_status != 0)
        GTEST_SKIP() << "nobody cannot reach the kit at " << kit_dir << " or the examples: a folder above them is private";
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
