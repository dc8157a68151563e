// The grading tool's command line: its options in POSIX order, the errors it ends with status 2 on,
// each saying what is wrong, its help and version, the compile flags and suffixes, the JSON on
// standard output, and --practice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxed.h"
#include "grade_tool.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

TEST(GradeErrors, EndWithStatus2AndSayWhatIsWrong)
{
    std::string tests = test_folder("errors", {"fine 4 4"});
    std::string bad_tests = test_folder("bad-tests", {"words four four", "too-many 1 2 3"});
    struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{graded_player("does_not_compile"), tests}, "does_not_compile.c does not compile"},
        {{example("optimal_player.cpp"), bad_tests + "/words"}, "words: found 'four four\\x0a'"},
        {{example("optimal_player.cpp"), bad_tests + "/too-many"}, "too-many: found '1 2 3\\x0a'"},
        {{example("optimal_player.cpp"), temp_path("no-such-test")}, "is neither a test file nor a folder"},
        {{source_dir + "/README.md", tests}, "PLAYER must be a .c, .cpp, .cc, .cxx, .C, .py or .java source file"},
        {{temp_path("missing.c"), tests}, "cannot read PLAYER"},
        {{}, "no PLAYER given"},
        {{"--time-limit", "soon", example("optimal_player.cpp")}, "--time-limit takes a number"},
        {{"--jobs", "0", example("optimal_player.cpp")}, "--jobs takes a whole number from 1 to 1024, not '0'"},
        {{"--jobs", "2.5", example("optimal_player.cpp")}, "--jobs takes a whole number from 1 to 1024, not '2.5'"},
        {{"--memory-limit", "0", example("optimal_player.cpp")}, "--memory-limit takes a number from 1 to 1048576, not '0'"},
        {{"--practice", example("optimal_player.cpp"), tests}, "--practice plays at the terminal and takes no TEST"},
        {{"--frobnicate", example("optimal_player.cpp")}, "unknown option '--frobnicate'"},
        {{"--channel", "fifo", example("optimal_player.cpp")}, "--channel takes pipe or shared, not 'fifo'"},
        {{"--channel", "pipe", "--in-process", example("optimal_player.cpp")},
         "--channel is for separate mode, where the stub talks to the manager"},
    };
    for (const auto &c : cases) {
        ProcessResult graded = run_grade(grade, c.arguments);
        EXPECT_EQ(graded.exit_status, 2) << c.message;
        EXPECT_NE(graded.err.find(c.message), std::string::npos) << graded.err;
    }
    ProcessResult broken = run_grade(grade, {graded_player("does_not_compile"), tests});
    EXPECT_NE(broken.err.find("error"), std::string::npos) << "the compiler's own message is shown";
}

// Options in POSIX order: before the first PLAYER or TEST, which ends them as "--" does; one after
// it is said to be out of place, and each error says what is wrong before any test runs.
TEST(GradeOptions, ComeFirstAndSayWhatIsWrong)
{
    std::string tests = test_folder("options", {"ten-by-seven 10 7", "two-by-one 2 1"});
    std::string optimal = example("optimal_player.cpp");
    const std::string late = "' comes after the first PLAYER or TEST, where every argument is a PLAYER or a TEST, "
                             "and there is no such file: put the options first (barsplit-grade [options] PLAYER "
                             "[TEST...])";
    struct {
        std::vector<std::string> arguments;
        int status;
        std::string said;  // on standard output for status 0, on standard error otherwise
    } cases[] = {
        {{"--jobs", "2", "--show", "all", optimal, tests}, 0, "2 of 2 tests OK\n"},
        {{"--", optimal, tests}, 0, "2 of 2 tests OK\n"},
        {{"--time-limit", "5", "--", optimal, "--", tests}, 0, "2 of 2 tests OK\n"},
        {{optimal, "--jobs", "2", tests}, 2, "'--jobs" + late},
        {{optimal, tests, "--time-limit", "5"}, 2, "'--time-limit" + late},
        {{optimal, "--show", "all"}, 2, "'--show" + late},
        {{optimal, "--", "--jobs"}, 2, "'--jobs" + late},
        {{"--jobs"}, 2, "--jobs needs a value"},
        {{"--json"}, 2, "--json needs a value"},
        {{"-x", optimal}, 2, "unknown option '-x'"},
        {{"--json", temp_path("no-such-folder") + "/report.json", optimal, tests}, 2, "cannot write a file in"},
        {{"--json", temp_path(""), optimal, tests}, 2, "is a folder: name a file"},
        {{"--keep", source_dir + "/README.md", optimal, tests}, 2, "is not a folder that can be written"},
    };
    for (const auto &c : cases) {
        ProcessResult graded = run_grade(grade, c.arguments);
        EXPECT_EQ(graded.exit_status, c.status) << testing::PrintToString(c.arguments) << graded.err;
        const std::string &said = c.status == 0 ? graded.out : graded.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << testing::PrintToString(c.arguments) << said;
        if (c.status != 0) {
            EXPECT_EQ(graded.out, "") << "nothing ran before the error";
        }
    }
}

// After --, a source named like a compiler's option is a file to the compiler as well, in the box
// and on the host, where the compiler is given its name as it is.
TEST(GradeOptions, CompilesASourceNamedLikeAnOption)
{
    OnTheHost host;
    const Grader &by = host.by();
    std::string dir = by.path("dash-named");
    fs::create_directories(dir);
    fs::copy_file(example("halving_player.c"), dir + "/-o.c");
    std::string tests = by.tests("dash-named-tests", {"two-by-one 2 1"});
    for (const std::string sandbox : {"--no-sandbox", "--jobs=1"}) {
        std::vector<std::string> argv = by.wrapper;
        argv.insert(argv.end(), {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" " + sandbox + " -- -o.c \"$2\"", by.grade,
                                 dir, tests});
        ProcessResult graded = run_process(argv, "", 300);
        EXPECT_EQ(graded.exit_status, 0) << sandbox << graded.err;
        EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << sandbox << graded.out;
    }
}

TEST(GradeOptions, HelpAndVersion)
{
    for (const char *help : {"-h", "--help"}) {
        ProcessResult shown = run_grade(grade, {help});
        EXPECT_EQ(shown.exit_status, 0);
        EXPECT_EQ(shown.out.rfind("Usage: barsplit-grade [options] PLAYER [TEST...]\n", 0), 0u) << help;
        EXPECT_NE(shown.out.find("-O2 -std=gnu17"), std::string::npos);
        EXPECT_NE(shown.out.find("-O2 -std=gnu++17"), std::string::npos);
    }
    ProcessResult version = run_grade(grade, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "barsplit-grade " BARSPLIT_TEST_VERSION "\n");
}

TEST(GradeOptions, JsonOnStandardOutputLeavesTheTableToStandardError)
{
    std::string tests = test_folder("json-out", {"two-by-one 2 1"});
    ProcessResult graded = run_grade(grade, {"--json", "-", example("halving_player.c"), tests});
    EXPECT_EQ(graded.exit_status, 0);
    EXPECT_EQ(graded.out.rfind("{\n  \"mode\": \"separate\",\n  \"tests\": 1,\n", 0), 0u) << graded.out;
    EXPECT_EQ(graded.out.substr(graded.out.size() - 2), "}\n");
    EXPECT_NE(graded.err.find("1 of 1 tests OK\n"), std::string::npos) << graded.err;
}

TEST(GradeOptions, CompileFlagsAndCppSuffixes)
{
    std::string tests = test_folder("flags", {"two-by-one 2 1"});
    // A player that compiles only with a definition of its own.
    std::string dir = temp_path("flagged");
    std::filesystem::create_directories(dir);
    std::string flagged = dir + "/flagged.c";
    write_file(flagged, "#ifndef WANTED\n#error WANTED is not defined\n#endif\n" +
                            read_file(example("halving_player.c")));
    EXPECT_EQ(run_grade(grade, {flagged, tests}).exit_status, 2);
    ProcessResult given = run_grade(grade, {"--cflags", "-O1 -DWANTED", flagged, tests});
    EXPECT_EQ(given.exit_status, 0) << given.err;

    std::string upper = dir + "/player.C";
    write_file(upper, read_file(example("optimal_player.cpp")));
    ProcessResult cxx = run_grade(grade, {upper, tests});
    EXPECT_EQ(cxx.exit_status, 0) << cxx.err;

    // A compiler that fails without a word: the tool says what ran and how it ended.
    ProcessResult silent = run_process({"/usr/bin/env", "CC=/bin/false", grade, flagged, tests}, "", 300);
    EXPECT_EQ(silent.exit_status, 2);
    EXPECT_NE(silent.err.find("does not compile: '/bin/false "), std::string::npos) << silent.err;
    EXPECT_NE(silent.err.find("' ended with exit status 1 and printed nothing"), std::string::npos) << silent.err;
}

TEST(GradeHelp, ExplainsEveryOption)
{
    ProcessResult help = run_grade(grade, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    for (const char *option : {"--time-limit", "--wall-limit", "--memory-limit", "--output-limit", "--jobs", "--json", "--keep",
                               "--in-process", "--c-linkage", "--practice", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// --practice links with the practice library and hands the player the tool's own standard streams.
TEST(GradePractice, PlaysWithThePracticeLibraryOnTheToolsStreams)
{
    OnTheHost host;
    ProcessResult played = host.by().run({"--practice", host.by().source(example("halving_player.c"))}, "3\n2\n");
    EXPECT_EQ(played.out.rfind("Enter x dimension:\nEnter y dimension:\ndimension_x() = 3\ndimension_y() = 2\n"
                               "cut(vertical, 1)\n",
                               0),
              0u)
        << played.out;
    EXPECT_NE(played.out.find("You have won!\n"), std::string::npos) << played.out;
    EXPECT_EQ(played.exit_status, 0);
}

}  // namespace
