// What the installed kit holds: the globals of its player-facing objects, and where its tokens are;
// and a kit with a program that cannot start, which the tool reports as its own error.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

// Every player-facing object, the judge library's, the stub's and the practice library's, in both
// linkages: the three entry points are its only globals.
TEST(KitObjects, DefineOnlyTheThreeEntryPoints)
{
    for (const char *name : {"barsplit", "barsplit_stub", "test_barsplit"}) {
        EXPECT_EQ(defined_globals(kit_dir + "/lib/" + name + "_c.o"),
                  (std::set<std::string>{"cut", "dimension_x", "dimension_y"}))
            << name;
        EXPECT_EQ(defined_globals(kit_dir + "/lib/" + name + "_cpp.o"),
                  (std::set<std::string>{"_Z11dimension_xv", "_Z11dimension_yv", "_Z3cut11__directioni"}))
            << name;
    }
}

// The installed files that write or read judge inputs, and so know the judge token.
const std::set<std::string> judges = {"lib/barsplit_c.o",
                                      "lib/barsplit_cpp.o",
                                      "bin/barsplit-manager",
                                      "bin/barsplit-grade",
                                      "bin/barsplit-export",
                                      "libexec/barsplit/cms-manager",
                                      "libexec/barsplit/kattis-validator",
                                      "libexec/barsplit/input-validator"};

// In a kit built with a verdict token of its own, no installed file holds that token, in the clear
// or as a number's bytes: the judges keep it masked. Nothing but the judges holds the judge token:
// not the stub, the practice library, the checker, the sandbox, the header or any shipped source.
TEST(KitFiles, HoldTheVerdictTokenNowhereAndTheJudgeTokenOnlyInTheJudges)
{
    std::set<std::string> seen;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(distinct_kit_dir)) {
        if (!entry.is_regular_file())
            continue;
        std::string file = std::filesystem::relative(entry.path(), distinct_kit_dir).string();
        seen.insert(file);
        if (judges.count(file) != 0)
            EXPECT_TRUE(holds_no_token(entry.path(), {distinct_verdict_token})) << file;
        else
            EXPECT_TRUE(holds_no_token(entry.path(), {distinct_verdict_token, judge_token})) << file;
    }
    for (const char *file : {"lib/barsplit_stub_c.o", "lib/test_barsplit_cpp.o", "bin/checker", "bin/barsplit-box",
                             "share/barsplit/stub/stub.c", "include/barsplit.h"})
        EXPECT_EQ(seen.count(file), 1u) << file << " is not installed";
    for (const std::string &file : judges)
        EXPECT_EQ(seen.count(file), 1u) << file << " is not installed";
}

// A copy of the kit whose program NAME cannot be run (its execute bits gone): grading with it is
// the tool's error, named, for every test, never a verdict drawn from an exit status of 127.
TEST(KitBroken, AProgramThatCannotStartIsTheToolsError)
{
    const struct {
        const char *program;
        const char *said;
    } cases[] = {
        {"barsplit-manager", "kit error: cannot start the manager: Permission denied"},
        {"checker", "kit error: cannot start the checker "},
    };
    std::string tests = test_folder("broken-kit", {"won 7 4"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        std::string kit = temp_path(std::string("broken-kit-") + c.program);
        std::filesystem::remove_all(kit);
        std::filesystem::copy(kit_dir, kit, std::filesystem::copy_options::recursive);
        std::filesystem::permissions(kit + "/bin/" + c.program, std::filesystem::perms::owner_read,
                                     std::filesystem::perm_options::replace);
        ProcessResult graded = run_process({kit + "/bin/barsplit-grade", example("halving_player.c"), tests}, "", 120);
        EXPECT_NE(row(graded.out, "won").find(c.said), std::string::npos) << graded.out << graded.err;
        EXPECT_EQ(graded.exit_status, 2) << graded.out << graded.err;
    }
}

// The export checks its tests by grading with the kit's barsplit-grade: one that cannot be run is
// the kit's error, said as such, and no task is written.
TEST(KitBroken, AnExportThatCannotRunTheGradingToolSaysSo)
{
    std::string kit = temp_path("broken-kit-export");
    std::filesystem::remove_all(kit);
    std::filesystem::copy(kit_dir, kit, std::filesystem::copy_options::recursive);
    std::filesystem::permissions(kit + "/bin/barsplit-grade", std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    std::string task = temp_path("broken-kit-task");
    ProcessResult exported = run_process({kit + "/bin/barsplit-export", "--format", "kattis", task}, "", 120);
    EXPECT_EQ(exported.err, "barsplit-export: cannot run " + kit + "/bin/barsplit-grade to check the tests: "
                            "Permission denied; build and install the kit again\n");
    EXPECT_EQ(exported.exit_status, 2);
    EXPECT_FALSE(std::filesystem::exists(task));
}

}  // namespace
