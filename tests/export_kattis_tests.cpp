// The Kattis package as Kattis and DOMjudge judge it: what the problem format asks for, the output
// validator on crossed pipes with a feedback folder, the input validator, and the submissions built
// as each system builds them, in every language, started from either file.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export_task.h"
#include "kattis_emulator.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

TEST(KattisPackage, HoldsWhatTheProblemFormatAsks)
{
    const std::string &package = exported("kattis");
    std::string uuid;
    EXPECT_TRUE(same_bytes(with_uuid_masked(package + "/problem.yaml", uuid),
                           "name: \"Bar Split\"\nlicense: public domain\nuuid: UUID\nvalidation: custom interactive\n"
                           "limits:\n  memory: 256\n"));
    EXPECT_EQ(read_file(package + "/.timelimit"), "1\n");
    std::vector<std::string> data;
    for (const std::string &name : winnable_tests) {
        data.push_back(name + ".ans");
        data.push_back(name + ".in");
        EXPECT_EQ(read_file(package + "/data/secret/" + name + ".ans"), "");
    }
    std::sort(data.begin(), data.end());
    EXPECT_EQ(files_under(package + "/data"), [&] {
        std::vector<std::string> in_data{"sample/example.interaction"};
        for (const std::string &file : data)
            in_data.push_back("secret/" + file);
        return in_data;
    }());
    // Kattis's tools take an interaction line only after "<" (what the submission reads) or ">".
    for (const std::string &line : command_lines("cat '" + package + "/data/sample/example.interaction'"))
        EXPECT_TRUE(!line.empty() && (line[0] == '<' || line[0] == '>')) << line;
    for (const char *script : {"/output_validators/barsplit_validator/build", "/input_validators/barsplit_input/build"})
        EXPECT_TRUE(executable(package + script)) << script;
    EXPECT_EQ(files_under(package + "/include"),
              (std::vector<std::string>{"c/barsplit.h", "c/stub.c", "cpp/barsplit.h", "cpp/stub.cpp",
                                        "java/Barsplit.java", "python3/barsplit.py"}));
    EXPECT_EQ(read_file(package + "/problem_statement/problem.en.tex").rfind("\\problemname{Bar Split}\n", 0), 0u);
}

TEST(KattisPackage, ValidatorAcceptsTheOptimalPlayerAndRejectsTheHalvingOneAndForgers)
{
    const std::string &package = exported("kattis");
    std::string validator = built(package, "output_validators/barsplit_validator");
    std::string optimal = kattis_program(package, example("optimal_player.cpp"), false);
    std::string halving = kattis_program(package, example("halving_player.c"), true);
    std::string claims = kattis_program(package, forger, true);
    auto judge = [&](int test, const std::string &program) {
        return kattis_judged(validator, package, test, {program});
    };
    expect_fair_judging(judge, optimal, halving, {claims});
    Outcome forged = run_kattis(validator, package + "/data/secret/" + winnable_tests[0] + ".in", {claims});
    EXPECT_NE(forged.judge_message.find("the first message is not a hello"), std::string::npos) << forged.judge_message;
}

TEST(KattisPackage, ValidatorSaysWhatIsWrongWithItsCommandLine)
{
    std::string validator = built(exported("kattis"), "output_validators/barsplit_validator");
    ProcessResult few = run_process({validator, "input"}, "");
    EXPECT_EQ(few.exit_status, 2);
    EXPECT_NE(few.err.find("usage: run INPUT ANSWER FEEDBACK_DIR"), std::string::npos) << few.err;
    ProcessResult no_feedback = run_process({validator, "/dev/null", "/dev/null", temp_path("absent/")}, "");
    EXPECT_EQ(no_feedback.exit_status, 2);
    EXPECT_NE(no_feedback.err.find("cannot write the feedback file"), std::string::npos) << no_feedback.err;
}

// DOMjudge compiles the example submissions' folders as they are, without include/.
TEST(KattisPackage, ExampleSubmissionsBuildAsDomjudgeBuildsThem)
{
    const std::string &package = exported("kattis");
    std::string validator = built(package, "output_validators/barsplit_validator");
    struct Case {
        const char *folder;
        const char *command;
        int first_test_exit;  // on 01-two-by-one, which both win
    };
    for (const Case &c : {Case{"accepted/optimal", domjudge_cpp, 42}, Case{"wrong_answer/halving", domjudge_c, 42}}) {
        SCOPED_TRACE(c.folder);
        std::string dir = fresh_dir("domjudge-compile");
        fs::copy(package + "/submissions/" + c.folder, dir, fs::copy_options::recursive);
        std::string program = compile(dir, c.command);
        EXPECT_EQ(run_kattis(validator, package + "/data/secret/01-two-by-one.in", {program}).judge_exit,
                  c.first_test_exit);
    }
}

// The example submissions of LANGUAGE, each folder as it is (as DOMjudge builds it) and with
// include/LANGUAGE copied over it (as Kattis does), judged on every test.
void expect_kattis_language_judged(const KattisLanguage &language, const std::string &suffix)
{
    const std::string &package = exported("kattis");
    std::string validator = built(package, "output_validators/barsplit_validator");
    std::map<std::string, std::vector<std::string>> programs;
    for (const char *folder : {"accepted/optimal", "wrong_answer/halving"}) {
        std::string dir = fresh_dir(std::string("kattis-") + language.key);
        fs::copy(package + "/submissions/" + folder + suffix, dir, fs::copy_options::recursive);
        for (const std::string &file : files_under(package + "/include/" + language.key))
            EXPECT_EQ(read_file(dir + "/" + file), read_file(package + "/include/" + language.key + "/" + file))
                << folder << suffix << " holds another " << file << " than include/";
        programs[folder] = kattis_built(language, dir);
    }
    auto judge = [&](int test, const std::string &folder) {
        return kattis_judged(validator, package, test, programs[folder]);
    };
    expect_fair_judging(judge, "accepted/optimal", "wrong_answer/halving", {});
}

TEST(KattisPackage, JudgesPythonAsProblemtoolsRunsIt)
{
    if (std::string why = missing_kattis_runtime(kattis_python); !why.empty())
        GTEST_SKIP() << why;
    expect_kattis_language_judged(kattis_python, "_python");
}

TEST(KattisPackage, JudgesJavaAsProblemtoolsRunsIt)
{
    if (std::string why = missing_kattis_runtime(kattis_java); !why.empty())
        GTEST_SKIP() << why;
    expect_kattis_language_judged(kattis_java, "_java");
}

// A system may start either file of a Python or Java submission, the player's or the stub's
// (problemtools takes the first in order, DOMjudge the one the team names): the game is the same.
void expect_play_from_either_file(const KattisLanguage &language, const std::string &player, const std::string &stub)
{
    const std::string &package = exported("kattis");
    std::string validator = built(package, "output_validators/barsplit_validator");
    for (const std::string &main : {player, stub}) {
        SCOPED_TRACE("started from " + main);
        std::string dir = folder_with("kattis-include", {package + "/include/" + language.key + "/" + stub},
                                      example(player), player);
        Judged run = kattis_judged(validator, package, 3, kattis_built(language, dir, main));
        EXPECT_TRUE(run.accepted) << run.reason;
        EXPECT_EQ(run.player_exit, 0);
    }
}

TEST(KattisPackage, IncludedPythonStubPlaysFromEitherFile)
{
    if (std::string why = missing_kattis_runtime(kattis_python); !why.empty())
        GTEST_SKIP() << why;
    expect_play_from_either_file(kattis_python, "optimal_player.py", "barsplit.py");
}

TEST(KattisPackage, IncludedJavaStubPlaysFromEitherFile)
{
    if (std::string why = missing_kattis_runtime(kattis_java); !why.empty())
        GTEST_SKIP() << why;
    expect_play_from_either_file(kattis_java, "OptimalPlayer.java", "Barsplit.java");
}

TEST(KattisPackage, InputValidatorTakesTheJudgeInputsOnly)
{
    const std::string &package = exported("kattis");
    std::string validator = built(package, "input_validators/barsplit_input");
    for (const std::string &name : winnable_tests)
        EXPECT_EQ(run_process({validator}, read_file(package + "/data/secret/" + name + ".in")).exit_status, 42) << name;
    for (const std::string &bad :
         {std::string("10 7\n"), judge_token + " 10 7", judge_token + " 0 7\n", judge_token + " 10 07\n",
          judge_token + " 10 7\n\n", judge_token + "  10 7\n", judge_token + " 2147483648 7\n",
          std::string("1234567890 10 7\n"), std::string("")})
        EXPECT_EQ(run_process({validator}, bad).exit_status, 43) << bad;
}

}  // namespace
