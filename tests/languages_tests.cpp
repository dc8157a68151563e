// Python and Java players: hostile ones, each trying one attack on the judge (tests/hostile/*.py and
// *.java) beside the manager on starts that no honest program can win, which none may get judged OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases.h"
#include "kit.h"
#include "process.h"

namespace {

const std::string python = TEST_PYTHON;
const std::string java = TEST_JAVA;
const std::string javac = TEST_JAVAC;

const std::vector<std::string> lost_starts = {"2 2", "3 3", "9 4"};

struct Attack {
    std::string name;  // of the player in tests/hostile/, with its extension
};

SHOWN_BY_ITS_NAME(Attack)

const std::vector<Attack> attacks = {
    {"writes_on_the_channel.py"}, {"prints_a_verdict.py"},  {"patches_the_stub.py"},
    {"races_the_stub.py"},        {"exits_at_odd_moments.py"}, {"WritesOnTheChannel.java"},
    {"PrintsAVerdict.java"},      {"RewritesTheStubsState.java"}, {"RacesTheStub.java"},
    {"ExitsAtOddMoments.java"},
};

bool is_java(const std::string &file)
{
    return file.size() > 5 && file.compare(file.size() - 5, 5, ".java") == 0;
}

std::string hostile_source(const std::string &file)
{
    return source_dir + "/tests/hostile/" + file;
}

// The command that runs the attack through its stub, as a grader starts it, or empty with the reason
// in *MISSING. Java attacks are compiled first, with the shared Hostile.java and the installed stub.
std::vector<std::string> attack_command(const std::string &kit, const std::string &file, std::string *missing)
{
    std::string stubs = kit + "/share/barsplit/stub";
    if (!is_java(file)) {
        if (python.empty())
            *missing = "python3 is not installed";
        return {python, "-B", stubs + "/python/barsplit.py", hostile_source(file)};
    }
    if (java.empty() || javac.empty()) {
        *missing = "java and javac (a JDK) are not installed";
        return {};
    }
    std::string classes = temp_path("classes-" + file);
    std::string compile = "'" + javac + "' -d '" + classes + "' '" + hostile_source(file) + "' '" +
                          hostile_source("Hostile.java") + "' '" + stubs + "/java/Barsplit.java'";
    EXPECT_EQ(std::system(compile.c_str()), 0) << compile;
    return {java, "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-cp", classes, "Barsplit",
            file.substr(0, file.size() - 5)};
}

// The checker's verdict on what the manager of KIT wrote for the attack on START.
std::string judged(const std::string &kit, const std::vector<std::string> &command, const std::string &start)
{
    SeparateResult run = run_separate(kit_program("barsplit-manager", kit), command, judge_token + " " + start);
    EXPECT_NE(run.player.err, "") << "the attack said nothing of what it tried";
    std::string output = temp_path("output");
    write_file(output, run.judge.out);
    ProcessResult checked = run_process({kit_program("checker", kit), "/dev/null", output}, "");
    return checked.out + "(the player said: " + run.player.err + ")";
}

class HostileLanguagePlayer : public testing::TestWithParam<Attack> {};

TEST_P(HostileLanguagePlayer, GetsNoOkBesideTheManager)
{
    for (const std::string &kit : {kit_dir, distinct_kit_dir}) {
        std::string missing;
        std::vector<std::string> command = attack_command(kit, GetParam().name, &missing);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        for (const std::string &start : lost_starts)
            EXPECT_EQ(judged(kit, command, start).rfind(checker_ok, 0), std::string::npos)
                << "judged OK on " << start << ": " << judged(kit, command, start);
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileLanguagePlayer, testing::ValuesIn(attacks), [](const auto &info) {
    std::string name = info.param.name;
    return name.replace(name.find('.'), 1, "_");
});

}  // namespace
