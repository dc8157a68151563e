// Python and Java players: hostile ones, each trying one attack on the judge (tests/hostile/*.py and
// *.java) beside the manager, over pipes and over the shared mapping, on starts that no honest
// program can win, which none may get judged OK;
// and the grading tool with .py and .java players, its examples, its errors and its practice.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "contestant.h"
#include "grading.h"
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

// The attacks on the shared mapping itself, which over pipes find none and only play.
const std::vector<Attack> mapping_attacks = {
    {"scribbles_on_the_mapping.py"},   {"forges_the_end_in_the_mapping.py"}, {"flips_the_polling_flag.py"},
    {"ScribblesOnTheMapping.java"},    {"FlipsThePollingFlag.java"},
};

std::vector<Attack> every_attack()
{
    std::vector<Attack> all = attacks;
    all.insert(all.end(), mapping_attacks.begin(), mapping_attacks.end());
    return all;
}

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
        return {python, "-B", reachable(stubs) + "/python/barsplit.py",
                reachable(source_dir + "/tests/hostile") + "/" + file};
    }
    if (java.empty() || javac.empty()) {
        *missing = "java and javac (a JDK) are not installed";
        return {};
    }
    std::string classes = temp_path("classes-" + file);
    std::string compile = "'" + javac + "' -d '" + classes + "' '" + hostile_source(file) + "' '" +
                          hostile_source("Hostile.java") + "' '" + stubs + "/java/Barsplit.java'";
    EXPECT_EQ(std::system(compile.c_str()), 0) << compile;
    return {java, "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-cp", reachable(classes), "Barsplit",
            file.substr(0, file.size() - 5)};
}

// The checker's verdict on what the manager of KIT wrote for the attack on START, over LINK.
std::string judged(const std::string &kit, const std::vector<std::string> &command, const std::string &start,
                   Link link)
{
    SeparateResult run =
        run_separate(kit_program("barsplit-manager", kit), command, judge_token + " " + start, 60, link);
    EXPECT_NE(run.player.err, "") << "the attack said nothing of what it tried";
    EXPECT_NE(run.judge.signal, SIGALRM) << "the manager was still waiting at the end of the test's time";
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
        bool on_the_mapping = std::any_of(mapping_attacks.begin(), mapping_attacks.end(),
                                          [&](const Attack &attack) { return attack.name == GetParam().name; });
        for (Link link : {Link::pipes, Link::shared})
            for (const std::string &start : lost_starts) {
                std::string verdict = judged(kit, command, start, link);
                EXPECT_EQ(verdict.rfind(checker_ok, 0), std::string::npos)
                    << "judged OK on " << start << " over " << link_name(link) << ": " << verdict;
                if (on_the_mapping && link == Link::shared) {
                    EXPECT_NE(verdict.find("mapped the shared channel"), std::string::npos) << verdict;
                }
            }
    }
}

std::string attack_name(const testing::TestParamInfo<Attack> &info)
{
    std::string name = info.param.name;
    return name.replace(name.find('.'), 1, "_");
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileLanguagePlayer, testing::ValuesIn(every_attack()), attack_name);

const std::string grade = kit_program("barsplit-grade");

// Why the examples of LANGUAGE ("py" or "java") cannot be graded here, or empty.
std::string missing(const std::string &language)
{
    return missing_language(language == "py" ? language_stub_builds[0] : language_stub_builds[1]);
}

std::string language_of(const std::string &file)
{
    return is_java(file) ? "java" : "py";
}

struct ExampleCase {
    std::string name;
    std::string file;     // in examples/
    std::string summary;  // the report's last line
    int exit_status;
};

SHOWN_BY_ITS_NAME(ExampleCase)

// The optimal examples win every bundled test, the halving ones lose ten of them, as the C ones do.
const std::vector<ExampleCase> examples = {
    {"optimal_python", "optimal_player.py", "13 of 13 tests OK", 0},
    {"optimal_java", "OptimalPlayer.java", "13 of 13 tests OK", 0},
    {"halving_python", "halving_player.py", "3 of 13 tests OK", 1},
    {"halving_java", "HalvingPlayer.java", "3 of 13 tests OK", 1},
};

class GradeLanguageExample : public testing::TestWithParam<ExampleCase> {};

TEST_P(GradeLanguageExample, GetsTheResultsOfTheCExamples)
{
    const ExampleCase &c = GetParam();
    if (std::string why = missing(language_of(c.file)); !why.empty())
        GTEST_SKIP() << why;
    ProcessResult graded = run_process({grade, example(c.file)}, "", 300);
    EXPECT_NE(graded.out.find("\n" + c.summary + "\n"), std::string::npos) << graded.out << graded.err;
    EXPECT_EQ(graded.exit_status, c.exit_status) << graded.err;
}

INSTANTIATE_TEST_SUITE_P(Examples, GradeLanguageExample, testing::ValuesIn(examples), case_name<ExampleCase>);

// A refused call is named only where the player's own code can have made it and the run then
// failed: never the call that the JVM makes as it starts, and a C player's socket on the start it
// loses, not on the one it wins. Alone and among many players alike.
TEST(GradeRefusedCall, IsNamedOnlyWhenThePlayersOwnCodeMadeIt)
{
    std::string tests = test_folder("refused-calls", {"lost 10 7", "won 2 1"});
    const std::string note = "(the sandbox refused its call socket";  // socketcall in a 32-bit kit
    std::vector<std::string> many = {grade, "--json", temp_path("refused-calls.json"), "--"};
    for (const char *file : {"HalvingPlayer.java", "halving_player.py"}) {
        if (!missing(language_of(file)).empty())
            continue;
        many.push_back(example(file));
        ProcessResult alone = run_process({grade, example(file), tests}, "", 300);
        EXPECT_NE(row(alone.out, "lost").find("  WRONG: Program has lost the game  "), std::string::npos) << alone.out;
        EXPECT_EQ(alone.out.find("refused"), std::string::npos) << file << "\n" << alone.out;
    }
    ProcessResult c = run_process({grade, hostile_player("opens_sockets"), tests}, "", 300);
    EXPECT_NE(row(c.out, "lost").find(note), std::string::npos) << c.out;
    EXPECT_EQ(row(c.out, "won").find("refused"), std::string::npos) << c.out;

    many.insert(many.end(), {hostile_player("opens_sockets"), "--", tests});
    ProcessResult graded = run_process(many, "", 300);
    std::string json = read_file(many[2]);
    size_t first = json.find(note);
    EXPECT_NE(first, std::string::npos) << json;
    EXPECT_EQ(json.find(note, first + 1), std::string::npos) << "only the C player's lost start\n" << json;
    EXPECT_EQ(json.rfind("\"name\": \"lost\"", first), json.rfind("\"name\": \"lost\"")) << json;
}

// A script outside the system's folders, standing for an interpreter that a user installed in a
// folder of their own, which the sandbox does not hold; in a folder of BY's.
std::string private_interpreter(const Grader &by = caller)
{
    std::string path = by.path("python3");
    write_file(path, "#!/bin/sh\nexec '" + python + "' \"$@\"\n");
    chmod(path.c_str(), 0755);
    return path;
}

struct GradeErrorCase {
    std::string name;
    std::string language;  // "py" or "java": what the case needs installed
    std::vector<std::string> arguments;
    std::string message;  // what standard error must hold
};

SHOWN_BY_ITS_NAME(GradeErrorCase)

std::string player_file(const std::string &name, const std::string &text)
{
    std::string path = temp_path(name);
    write_file(path, text);
    return path;
}

const std::vector<GradeErrorCase> grade_errors = {
    {"python_syntax_error", "py", {player_file("broken.py", "def main(:\n")},
     "broken.py does not compile (the compiler's messages are above)"},
    {"java_compile_error", "java", {player_file("Broken.java", "public class Broken { void f() { int x = ; } }\n")},
     "Broken.java does not compile (the compiler's messages are above)"},
    {"java_file_not_a_class_name", "java", {player_file("my-player.java", "public class Player {}\n")},
     "a Java player's class is named after its file, and 'my-player' cannot name it"},
    {"python_given_missing", "py", {"--python", "/no/such/python3", example("optimal_player.py")},
     "--python '/no/such/python3' is not a program that can be run: give the path of an installed one, or leave "
     "--python out to find python3 on PATH"},
    {"java_given_missing", "java", {"--java", "no-such-java", example("OptimalPlayer.java")},
     "--java 'no-such-java' is not a program that can be run"},
    {"python_outside_the_sandbox", "py", {"--python", private_interpreter(), example("optimal_player.py")},
     "lies outside the system folders that the sandbox holds (/usr, /bin, /lib, /etc): install python3 (Debian: "
     "python3) from the system's packages, give one there with --python, or grade with --no-sandbox"},
    {"python_in_process", "py", {"--in-process", example("optimal_player.py")},
     "--in-process links the judge library into a C or C++ player; a Python or Java player runs in separate "
     "mode only, beside the manager"},
    {"java_with_cflags", "java", {"--cflags", "-O3", example("OptimalPlayer.java")},
     "--cflags and --c-linkage are for C and C++ players"},
};

class GradeLanguageError : public testing::TestWithParam<GradeErrorCase> {};

TEST_P(GradeLanguageError, SaysWhatIsWrongAndExits2)
{
    const GradeErrorCase &c = GetParam();
    if (std::string why = missing(c.language); !why.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> argv = {grade};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProcessResult graded = run_process(argv, "", 120);
    EXPECT_NE(graded.err.find(c.message), std::string::npos) << graded.err;
    EXPECT_EQ(graded.exit_status, 2);
    EXPECT_EQ(graded.out, "");
}

INSTANTIATE_TEST_SUITE_P(Errors, GradeLanguageError, testing::ValuesIn(grade_errors), case_name<GradeErrorCase>);

// The attack in FILE with what it takes from the shared hostile file in one source, as the grading
// tool compiles a player: for Python the shared file in place of the line that imports from it, for
// Java the imports of both files above both classes.
std::string single_attack_file(const std::string &file)
{
    std::string shared = read_file(hostile_source(is_java(file) ? "Hostile.java" : "hostile.py"));
    std::string imports, bodies;
    for (const std::string &text : {read_file(hostile_source(file)), shared}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!is_java(file) && line.rfind("from hostile import", 0) == 0)
                bodies += shared;
            else if (is_java(file) && line.rfind("import ", 0) == 0)
                imports += imports.find(line + "\n") == std::string::npos ? line + "\n" : "";
            else if (is_java(file) || text != shared)
                bodies += line + "\n";
        }
    }
    return imports + bodies;
}

// Graded as a contest grades them, in the sandbox over the shared mapping, the attacks on the mapping
// lose every lost start, and the tool ends within its limits whatever the mapping holds.
class GradeMappingAttack : public testing::TestWithParam<Attack> {};

TEST_P(GradeMappingAttack, LosesEveryLostStartAndTheToolEnds)
{
    const std::string &file = GetParam().name;
    if (std::string why = missing(language_of(file)); !why.empty())
        GTEST_SKIP() << why;
    // In a folder of its own, named as the file it stands for: a Java class is named after its file.
    std::string folder = temp_path("graded-" + file);
    std::filesystem::create_directories(folder);
    std::string source = folder + "/" + file;
    write_file(source, single_attack_file(file));
    std::vector<std::string> named = {"two 2 2", "three 3 3", "nine 9 4"};
    ProcessResult graded = run_process({grade, source, test_folder("tests-graded-" + file, named)}, "", 300);
    EXPECT_NE(graded.out.find("\n0 of 3 tests OK\n"), std::string::npos) << graded.out << graded.err;
    EXPECT_EQ(graded.exit_status, 1) << graded.err;
}

INSTANTIATE_TEST_SUITE_P(Attacks, GradeMappingAttack, testing::ValuesIn(mapping_attacks), attack_name);

// The interpreter outside the sandbox's folders is fine without a sandbox.
TEST(GradeLanguage, APrivateInterpreterRunsWithoutTheSandbox)
{
    if (std::string why = missing("py"); !why.empty())
        GTEST_SKIP() << why;
    OnTheHost host;
    const Grader &by = host.by();
    std::string tests = by.tests("tests-private-python", {"won 10 7"});
    ProcessResult graded = by.run(
        {"--no-sandbox", "--python", private_interpreter(by), by.source(example("optimal_player.py")), tests});
    EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << graded.out << graded.err;
}

// --practice plays a Python or Java player at the terminal through barsplit-practice.
TEST(GradeLanguage, PracticePlaysThroughThePracticeSide)
{
    for (const std::string &file : {std::string("halving_player.py"), std::string("HalvingPlayer.java")}) {
        if (std::string why = missing(language_of(file)); !why.empty())
            GTEST_SKIP() << why;
        OnTheHost host;
        ProcessResult played = host.by().run({"--practice", host.by().source(example(file))}, "2\n1\n");
        EXPECT_EQ(played.out, "Enter x dimension:\nEnter y dimension:\n" + log_x(2) + log_y(1) +
                                  log_cut("vertical", 1) + "You have won!\n")
            << file << ": " << played.err;
        EXPECT_EQ(played.exit_status, 0) << file;
    }
}

// A player that reads its standard input is told so in the report, as a C one is: the stub's note,
// which comes after the queries still queued at exit.
TEST(GradeLanguage, AReadInputIsReported)
{
    for (const std::string &file : {std::string("reads_stdin.py"), std::string("ReadsStdin.java")}) {
        if (std::string why = missing(language_of(file)); !why.empty())
            GTEST_SKIP() << why;
        std::string source =
            player_file(file, language_of(file) == "py"
                                  ? "import sys\nimport barsplit\nbarsplit.dimension_x()\nbarsplit.dimension_y()\n"
                                    "sys.stdin.read()\n"
                                  : "public class ReadsStdin { public static void main(String[] a) "
                                    "throws Exception { Barsplit.dimensionX(); Barsplit.dimensionY(); "
                                    "System.in.read(); } }\n");
        std::string tests = test_folder("tests-" + file, {"four 4 4"});
        ProcessResult graded = run_process({grade, source, tests}, "");
        EXPECT_NE(row(graded.out, "four").find("read its standard input, which holds nothing here"), std::string::npos)
            << graded.out << graded.err;
    }
}

// A file of the shared channel's size given by hand on standard input, open to read only, is no
// channel: no stub writes it.
TEST(LanguageStub, LeavesAFileOfTheChannelsSizeUnwritten)
{
    for (const std::string &build : {stub_builds[0], language_stub_builds[0], language_stub_builds[1]}) {
        if (std::string why = missing_language(build); !why.empty())
            GTEST_SKIP() << why;
        std::string file = temp_path("page-" + build);
        write_file(file, std::string(4096, '\0'));
        Streams streams;
        streams.in = file;
        streams.err = temp_path("said-" + build);
        // A file the player could write, if it opened it again to write: as root, nobody's.
        if (as_root()) {
            ASSERT_EQ(chown(file.c_str(), nobody_id, nobody_id), 0);
        }
        wait_for(start_process(as_player({player_program(build), "x"}), streams, {}, 60));
        EXPECT_TRUE(same_bytes(read_file(file), std::string(4096, '\0'))) << build << ": " << read_file(streams.err);
    }
}

// Run by hand at a terminal, a player with the Python or Java stub says what it needs instead of
// writing messages to the screen.
TEST(LanguageStub, SaysWhatItNeedsWhenRunAtATerminal)
{
    for (const std::string &build : language_stub_builds) {
        if (std::string why = missing_language(build); !why.empty())
            GTEST_SKIP() << why;
        ProcessResult run =
            run_process({"/usr/bin/script", "-qec", shell_words(as_player({player_program(build), "x"})), "/dev/null"}, "");
        EXPECT_NE(run.out.find("barsplit stub: this program talks to barsplit-manager over its standard input and "
                               "output, not to a terminal: grade it with barsplit-grade, or play it by hand with "
                               "barsplit-practice"),
                  std::string::npos)
            << build << ": " << run.out;
        EXPECT_EQ(run.exit_status, 1) << build;
    }
}

// The requests themselves, byte for byte: a manager that copies what it reads to a file plays the
// same scripts with the C, the Python and the Java stub, which must send the same runs of queries,
// none past the call log cap, and the same at exit. (Over the shared mapping, where no copy can be
// taken on the way, the same scripts give the manager's output byte for byte: judge_tests.cpp.)
struct RequestsCase {
    std::string name;
    std::string start;
    std::vector<std::string> calls;
};

SHOWN_BY_ITS_NAME(RequestsCase)

const std::vector<RequestsCase> request_scripts = {
    {"runs_of_each_kind", "4 2", {"x", "y", "x", "x", "cut 0 2", "y", "cut 1 1"}},
    {"past_the_cap", "3 2", {"x 99998", "y 5", "cut 0 1", "x 3", "y"}},
    {"queued_at_exit", "3 3", {"cut 0 1", "x", "y", "y"}},
    {"alternating_then_exit", "5 4", {"y", "x", "y", "x"}},
    {"cut_first_and_illegal", "5 4", {"cut 1 4", "cut 0 9"}},
};

// What the manager at KIT read from PLAYER (a test player's name) on the script of C.
std::string requests_sent(const std::string &player, const RequestsCase &c)
{
    std::string copy = temp_path("requests-" + player + "-" + c.name);
    std::string manager = temp_path("recording-manager-" + player + "-" + c.name);
    // It waits for its copy to be written whole before it ends.
    write_file(manager, "#!/bin/bash\n'" + kit_program("barsplit-manager") + "' <(exec tee '" + copy +
                            "' < \"$1\") \"$2\"\nstatus=$?\nwait $!\nexit $status\n");
    chmod(manager.c_str(), 0755);
    std::vector<std::string> argv = {player_program(player)};
    argv.insert(argv.end(), c.calls.begin(), c.calls.end());
    run_separate(manager, argv, judge_token + " " + c.start);
    return read_file(copy);
}

class LanguageRequests : public testing::TestWithParam<RequestsCase> {};

TEST_P(LanguageRequests, AreTheCStubsByteForByte)
{
    std::string expected = requests_sent("scripted_stub_c", GetParam());
    ASSERT_GE(expected.size(), 24u) << "the recording manager read nothing";
    for (const std::string &build : language_stub_builds) {
        if (std::string why = missing_language(build); !why.empty()) {
            GTEST_SKIP() << why;
        }
        EXPECT_TRUE(same_bytes(requests_sent(build, GetParam()), expected)) << build;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, LanguageRequests, testing::ValuesIn(request_scripts), case_name<RequestsCase>);

// A Python player that cuts at a float, a common slip (x / 2), is told so, and nothing of the cut
// reaches the manager: the game ends undecided.
TEST(LanguageStub, APythonCutAtAFloatSaysSo)
{
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    std::string player = player_file("float_cut.py", "from barsplit import *\ncut(vertical, dimension_x() / 2)\n");
    SeparateResult run = run_separate(
        kit_program("barsplit-manager"),
        {python, "-B", reachable(kit_dir + "/share/barsplit/stub") + "/python/barsplit.py", reachable(player)},
        judge_token + " 4 2");
    EXPECT_NE(run.player.err.find("TypeError: cut(direction, position) takes two whole numbers of 32 bits, such as "
                                  "cut(vertical, x // 2), not cut(0, 2.0)\n"),
              std::string::npos)
        << run.player.err;
    EXPECT_EQ(run.player.exit_status, 1);
    EXPECT_EQ(run.judge.out, log_x(4));
    EXPECT_EQ(run.judge.exit_status, 3);
}

// A Python player started directly, which prints before it imports the stub: what is still in its
// buffer then goes to its standard error, not on the channel. (Unbuffered, with PYTHONUNBUFFERED, it
// would have reached the channel already: graders start a player through the stub.)
TEST(LanguageStub, APythonPrintBeforeTheImportStaysOffTheChannel)
{
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    std::string player = player_file("prints_first.py", "print('early')\nfrom barsplit import *\ncut(vertical, 1)\n");
    SeparateResult run = run_separate(kit_program("barsplit-manager"),
                                      {"/usr/bin/env", "-u", "PYTHONUNBUFFERED",
                                       "PYTHONPATH=" + reachable(kit_dir + "/share/barsplit/stub") + "/python", python,
                                       "-B", reachable(player)},
                                      judge_token + " 2 1");
    EXPECT_TRUE(same_bytes(run.judge.out, log_cut("vertical", 1) + verdict_line("222")));
    EXPECT_EQ(run.player.err, "early\n");
    EXPECT_EQ(run.player.exit_status, 0);
}

// Started with no player named, as a contest system may start whichever file of a submission, the
// stub runs the one player beside it: the one other Python file, or the one other class with a main.
// With none or two it says how it is started.
struct LoneCase {
    std::string name;
    std::string language;  // "py" or "java"
    std::vector<std::pair<std::string, std::string>> beside;  // files beside the stub, name and text
    bool plays;
};

SHOWN_BY_ITS_NAME(LoneCase)

const std::string python_winner = "from barsplit import *\ncut(vertical, 1)\n";
const std::string java_winner = "public class Player { public static void main(String[] a) { "
                                "Barsplit.cut(Barsplit.VERTICAL, 1); } }\n";

const std::vector<LoneCase> lone_cases = {
    {"python_one_player", "py", {{"player.py", python_winner}}, true},
    {"python_no_player", "py", {}, false},
    {"python_two_players", "py", {{"a.py", python_winner}, {"b.py", python_winner}}, false},
    {"java_one_player", "java", {{"Player.java", java_winner}}, true},
    {"java_one_player_and_a_helper", "java", {{"Player.java", java_winner}, {"Helper.java", "class Helper {}\n"}}, true},
    {"java_no_player", "java", {}, false},
    {"java_two_players", "java",
     {{"Player.java", java_winner}, {"Other.java", "class Other { public static void main(String[] a) {} }\n"}}, false},
};

class LoneStub : public testing::TestWithParam<LoneCase> {};

TEST_P(LoneStub, RunsTheOnePlayerBesideIt)
{
    const LoneCase &c = GetParam();
    if (std::string why = missing_language(c.language == "py" ? language_stub_builds[0] : language_stub_builds[1]);
        !why.empty())
        GTEST_SKIP() << why;
    std::string dir = temp_path("lone-" + c.name);
    std::filesystem::create_directories(dir);
    std::string stub = c.language == "py" ? "python/barsplit.py" : "java/Barsplit.java";
    std::filesystem::copy_file(kit_dir + "/share/barsplit/stub/" + stub,
                               dir + "/" + std::filesystem::path(stub).filename().string());
    for (const auto &[name, text] : c.beside)
        write_file(dir + "/" + name, text);
    if (c.language == "java") {
        std::string compile = "cd '" + dir + "' && '" + javac + "' -d . *.java";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    }
    std::vector<std::string> command = {python, "-B", reachable(dir) + "/barsplit.py"};
    if (c.language == "java")
        command = {java, "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-cp", reachable(dir), "Barsplit"};
    SeparateResult run = run_separate(kit_program("barsplit-manager"), command, judge_token + " 2 1");
    if (c.plays) {
        EXPECT_TRUE(same_bytes(run.judge.out, log_cut("vertical", 1) + verdict_line("222")));
        EXPECT_EQ(run.player.exit_status, 0) << run.player.err;
    } else {
        EXPECT_NE(run.player.err.find(c.language == "py" ? "barsplit stub: usage: python3 barsplit.py PLAYER.py"
                                                         : "barsplit stub: usage: java Barsplit PLAYER_CLASS"),
                  std::string::npos)
            << run.player.err;
        EXPECT_EQ(run.player.exit_status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, LoneStub, testing::ValuesIn(lone_cases), case_name<LoneCase>);

// The tool run by nobody, which has none of root's rights, grades the examples too.
TEST(GradeLanguage, WorksForANormalUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "the suite runs as a normal user already";
    for (const std::string &file : {std::string("optimal_player.py"), std::string("OptimalPlayer.java")}) {
        if (std::string why = missing(language_of(file)); !why.empty())
            GTEST_SKIP() << why;
        ProcessResult reach = run_process(as_nobody({"/usr/bin/test", "-x", grade, "-a", "-r", example(file)}, "/", "/tmp"),
                                          "");
        if (reach.exit_status != 0)
            GTEST_SKIP() << "nobody cannot reach the kit at " << kit_dir << " or the examples: a folder above them is private";
        char folder[] = "/tmp/barsplit-nobody-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        ProcessResult graded = run_process(as_nobody({grade, example(file)}, folder, folder), "", 120);
        EXPECT_NE(graded.out.find("\n13 of 13 tests OK\n"), std::string::npos) << graded.out << graded.err;
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
