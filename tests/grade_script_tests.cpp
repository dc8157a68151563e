// ./grade, the main command: the kit built once on a fresh build folder and the bundled tests
// graded, its options for the tokens, and its messages, which name the command as the user ran it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "contestant.h"
#include "grade_tool.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// The main command on a fresh build folder, run twice at once as a grader's script might: the kit is
// built once, under the lock, and both grade the example on the bundled tests, which are all winnable.
TEST(GradeScript, BuildsTheKitOnceAndGradesTheBundledTests)
{
    std::string build = temp_path("grade-script-build");
    auto grade_script = [&](const std::vector<std::string> &arguments) {
        std::vector<std::string> argv{"/usr/bin/env", "BARSPLIT_GRADE_BUILD=" + build, source_dir + "/grade"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_process(argv, "", 600);
    };
    ProcessResult first, second;
    std::thread other([&] { second = grade_script({example("optimal_player.cpp")}); });
    first = grade_script({example("optimal_player.cpp")});
    other.join();
    int building = 0;
    for (const ProcessResult &graded : {first, second}) {
        EXPECT_NE(graded.out.find("\n13 of 13 tests OK\n"), std::string::npos) << graded.out << graded.err;
        EXPECT_EQ(graded.out.find("WRONG"), std::string::npos) << graded.out;
        EXPECT_EQ(graded.exit_status, 0);
        building += graded.err.find("grade: building the kit in " + build + " for its first use") != std::string::npos;
    }
    EXPECT_EQ(building, 1) << first.err << second.err;

    // Its help lists its own options above the tool's.
    ProcessResult help = grade_script({"--help"});
    EXPECT_EQ(help.exit_status, 0) << help.err;
    EXPECT_EQ(help.out.rfind(source_dir + "/grade builds the kit (on first use, and again whenever a source has "
                                          "changed) and runs\nbarsplit-grade with it.", 0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("\n  --judge-token N        build and use a kit whose judge token is N"), std::string::npos);
    EXPECT_NE(help.out.find("\n  --verdict-token N      the kit's verdict token"), std::string::npos);
    EXPECT_NE(help.out.find("\n\nUsage: barsplit-grade [options] PLAYER [TEST...]\n"), std::string::npos) << help.out;

    // A test removed from the kit's folder does not stay installed.
    std::string stale = build + "/kit/share/barsplit/tests/00-stale";
    write_file(stale, "2 2\n");
    ProcessResult again = grade_script({example("halving_player.c")});
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_NE(again.out.find("\n3 of 13 tests OK\n"), std::string::npos) << again.out << again.err;
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_EQ(again.err, "") << "no first-use line once the kit is built";

    // Tokens of the grader's own: a kit of its own, beside the default one.
    std::string kept = temp_path("own-tokens-runs");
    ProcessResult own = grade_script({"--judge-token", "1234567890", "--verdict-token=1987654321", "--keep", kept,
                                      example("halving_player.c"), source_dir + "/data/01-two-by-one"});
    EXPECT_EQ(own.exit_status, 0) << own.out << own.err;
    EXPECT_EQ(read_file(kept + "/01-two-by-one/input"), "1234567890 2 1\n");
    EXPECT_NE(read_file(kept + "/01-two-by-one/output").find("\nQEL:42:1987654321 222\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(build + "-tokens/kit/bin/barsplit-grade"));
    ProcessResult bad = grade_script({"--judge-token", "123", example("halving_player.c")});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("/grade: --judge-token is '123', but it must be a number of exactly ten decimal digits"), std::string::npos) << bad.err;
    ProcessResult default_again = grade_script({"--keep", kept + "-default", example("halving_player.c"),
                                                source_dir + "/data/01-two-by-one"});
    EXPECT_EQ(read_file(kept + "-default/01-two-by-one/input"), judge_token + " 2 1\n");
}

// ./grade says what is wrong before it builds anything, names itself as the user ran it, and ends
// with status 2; as another user than the one who built its kit, it says whose folder it is.
TEST(GradeScriptMessages, SayWhatIsWrongAndNameTheCommand)
{
    const std::string script = source_dir + "/grade";
    const std::string rule = "but it must be a number of exactly ten decimal digits, not starting with 0, and at "
                             "most 2147483647, such as 1234567890\n";
    // A folder of submissions, one of them named to choose the kit's token.
    std::string token_trap = temp_path("token-trap");
    fs::create_directories(token_trap);
    write_file(token_trap + "/--judge-token=1234567890", "");
    fs::copy_file(optimal, token_trap + "/optimal.cpp");
    struct {
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {{script, "--judge-token", "123", optimal}, script + ": --judge-token is '123', " + rule},
        {{script, "--verdict-token=21474836470", optimal}, script + ": --verdict-token is '21474836470', " + rule},
        {{"/usr/bin/env", "BARSPLIT_JUDGE_TOKEN=0123456789", script, optimal},
         script + ": $BARSPLIT_JUDGE_TOKEN is '0123456789', " + rule},
        {{script, "--judge-token"}, script + ": --judge-token needs a value: a number of ten digits\n"},
        {{"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" *", script, token_trap},
         script + ": '--judge-token=1234567890' is an option and also the name of a file here: put -- before the "
                  "players (" + script + " [options] -- PLAYER... -- [TEST...]) or name their folder\n"},
    };
    for (const auto &c : cases) {
        ProcessResult ran = run_process(c.argv, "", 60);
        EXPECT_EQ(ran.exit_status, 2) << c.err;
        EXPECT_EQ(ran.err, c.err);
    }
}

TEST(GradeScriptMessages, NameTheBuildFolderThatAnotherUserOwns)
{
    if (getuid() != 0)
        GTEST_SKIP() << "only root can run ./grade as nobody beside a build of root's";
    std::string build = temp_path("roots-build");
    fs::create_directories(build);
    write_file(build + "/.lock", "");
    fs::permissions(fs::path(build).parent_path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // A copy of the script where nobody can reach it: a clone may lie in a folder only root enters.
    // The script stops at the lock, before it looks at the sources beside it.
    std::string script = temp_path("grade");
    fs::copy_file(source_dir + "/grade", script, fs::copy_options::overwrite_existing);
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::string parent = fs::path(build).parent_path();
    ProcessResult ran =
        run_process(as_nobody({"/usr/bin/env", "BARSPLIT_GRADE_BUILD=" + build, script, optimal}, parent, parent), "", 60);
    EXPECT_EQ(ran.exit_status, 2) << ran.err;
    EXPECT_EQ(ran.err, script + ": cannot take the lock " + build + "/.lock: the folder " + build +
                           " is not yours to write (another user built the kit there); set $BARSPLIT_GRADE_BUILD to "
                           "a folder of your own, such as BARSPLIT_GRADE_BUILD=$HOME/barsplit-build " + script +
                           " ...\n");
}

// A script that runs the tool for the user has the tool's messages name the script.
TEST(GradeScriptMessages, TheToolNamesTheCommandItWasRunAs)
{
    ProcessResult ran = run_process({"/usr/bin/env", "BARSPLIT_TOOL_NAME=./grade", grade, "--frobnicate"}, "", 60);
    EXPECT_EQ(ran.exit_status, 2);
    EXPECT_EQ(ran.err, "./grade: unknown option '--frobnicate'\nRun ./grade --help for the options.\n");
}

}  // namespace
