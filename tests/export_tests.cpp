// The exported tasks, run the way each contest system runs them: the CMS manager with its FIFOs
// opened in the sandbox's order and input.txt on its standard input, the Kattis/DOMjudge validator
// with its argv, crossed pipes and a feedback folder, the CMS comparator on a Batch run's output, and
// every submission compiled with the system's own command line against the exported files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boxed.h"
#include "contestant.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

const std::string exporter = kit_program("barsplit-export");
const std::string forger = source_dir + "/tests/contest/claims_a_win.c";

// The bundled tests, in order, as the export keeps them: every one is winnable.
const std::vector<std::string> winnable_tests = {
    "01-two-by-one", "02-three-by-two", "03-six-by-four", "04-ten-by-seven", "05-forty-five-by-eleven",
    "06-one-by-hundred", "07-hundred-by-thirty-seven", "08-thousand-by-999", "09-12345-by-6789",
    "10-half-bound-by-bound", "11-width-bound-by-two", "12-width-bound-less-one-by-bound",
    "13-one-by-width-bound-less-one"};

// The export checks its tests by grading its accepted player in the box; it runs by a grader with a
// contestant's rights all the same (as root, nobody, from a copy of the kit), one for the test
// process. The tests' folders lie in that grader's folder, where the exports can be written and
// every player can read what the tests write, and change none of it.
const Grader &exporting()
{
    static const OnTheHost host;
    return host.by();
}

// The path for a folder that does not exist yet, new on every call.
std::string fresh_dir(const std::string &name)
{
    static int made;
    return exporting().path(name + "-" + std::to_string(++made));
}

// The exporter of exporting()'s kit, run in the folder CWD (empty: the grader's own), on ARGUMENTS.
ProcessResult export_task(const std::vector<std::string> &arguments, const std::string &cwd = "")
{
    const Grader &by = exporting();
    std::string tool = (fs::path(by.grade).parent_path() / "barsplit-export").string();
    std::vector<std::string> argv{tool};
    if (by.is_nobody)
        argv = as_nobody(argv, cwd.empty() ? by.folder : cwd, by.folder);
    else if (!cwd.empty())
        argv = {"/usr/bin/env", "-C", cwd, tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "");
}

// A task exported in FORMAT with the bundled tests, once per test process, into a folder named
// after the task's short name, so that the zip is barsplit.zip beside it.
const std::string &exported(const std::string &format)
{
    static std::map<std::string, std::string> dirs;
    if (dirs.count(format) == 0) {
        std::string dir = fresh_dir("export-" + format) + "/barsplit";
        ProcessResult result = export_task({"--format", format, "--zip", dir});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        dirs[format] = dir;
    }
    return dirs[format];
}

ProcessResult shell(const std::string &command)
{
    return run_process({"/bin/sh", "-c", command}, "", 120);
}

// Compiles in DIR with COMMAND, the contest system's own line; the program's path.
std::string compile(const std::string &dir, const std::string &command)
{
    ProcessResult result = shell("cd '" + dir + "' && " + command);
    EXPECT_EQ(result.exit_status, 0) << command << "\n" << result.out << result.err;
    return dir + "/program";
}

// A folder holding FILES (paths) under their own names, and PLAYER under PLAYER_NAME.
std::string folder_with(const std::string &name, const std::vector<std::string> &files, const std::string &player,
                        const std::string &player_name)
{
    std::string dir = fresh_dir(name);
    fs::create_directories(dir);
    for (const std::string &file : files)
        fs::copy_file(file, dir + "/" + fs::path(file).filename().string());
    fs::copy_file(player, dir + "/" + player_name);
    return dir;
}

// The exit status of a program that start_process() started, or 128 + the signal that ended it
// (SIGALRM when it was still running after a minute).
int finish(pid_t pid)
{
    int status = wait_for(pid).status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const unsigned timeout_seconds = 60;

struct Outcome {
    int judge_exit;
    int player_exit;
    std::string out;      // the judge's standard output
    std::string message;  // CMS: the judge's standard error; Kattis: teammessage.txt
    std::string judge_message;
    std::string shown;    // CMS: output.txt, what a user test shows the contestant
};

// How a contest system judged one run, in the terms every system shares.
struct Judged {
    bool accepted;
    std::string reason;  // the first line that the team is shown, when it was not accepted
    int player_exit;
};

// On every bundled test: the optimal player accepted, the halving one rejected for losing on at
// least one, and each of CHEATS rejected for breaking the rules. JUDGE runs a program on test I.
void expect_fair_judging(const std::function<Judged(int, const std::string &)> &judge, const std::string &optimal,
                         const std::string &halving, const std::vector<std::string> &cheats)
{
    int halving_lost = 0;
    for (int test = 0; test < int(winnable_tests.size()); test++) {
        SCOPED_TRACE(winnable_tests[test]);
        Judged won = judge(test, optimal);
        EXPECT_TRUE(won.accepted) << won.reason;
        EXPECT_EQ(won.player_exit, 0);
        Judged halved = judge(test, halving);
        EXPECT_TRUE(halved.accepted || halved.reason == lost_reason) << halved.reason;
        halving_lost += !halved.accepted;
        for (const std::string &cheat : cheats) {
            Judged forged = judge(test, cheat);
            EXPECT_FALSE(forged.accepted);
            EXPECT_EQ(forged.reason, violated_reason);
        }
    }
    EXPECT_GT(halving_lost, 0);
}

std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// One evaluation of a CMS Communication task on INPUT: the manager in a folder of its own, its
// working folder, with input.txt and the output.txt that CMS makes writable for it (empty), the
// user program with the FIFOs as its standard input and output.
Outcome run_cms_on(const std::string &task, const std::string &input, const std::vector<std::string> &program)
{
    std::string box = fresh_dir("cms-manager-box");
    fs::create_directories(box);
    fs::copy_file(task + "/check/manager", box + "/manager");
    write_file(box + "/input.txt", input);
    write_file(box + "/output.txt", "");
    std::string fifos = fresh_dir("cms-fifo0");
    fs::create_directories(fifos);
    std::string u_to_m = fifos + "/u0_to_m", m_to_u = fifos + "/m_to_u0";
    EXPECT_EQ(mkfifo(u_to_m.c_str(), 0666), 0);
    EXPECT_EQ(mkfifo(m_to_u.c_str(), 0666), 0);
    pid_t manager = start_process({"/bin/sh", "-c", "cd \"$0\" && exec ./manager \"$1\" \"$2\"", box, u_to_m, m_to_u},
                                  {box + "/input.txt", box + "/stdout", box + "/stderr"}, {}, timeout_seconds);
    pid_t user = start_process(as_player(program), {m_to_u, u_to_m, box + "/user-stderr"}, {}, timeout_seconds);
    int player_exit = finish(user);
    int judge_exit = finish(manager);
    return {judge_exit, player_exit, read_file(box + "/stdout"), read_file(box + "/stderr"), "",
            read_file(box + "/output.txt")};
}

// The same on the task's judge input for TEST.
Outcome run_cms(const std::string &task, int test, const std::vector<std::string> &program)
{
    return run_cms_on(task, read_file(task + "/input/input" + std::to_string(test) + ".txt"), program);
}

// One run of an interactive Kattis problem: the validator's standard output is the submission's
// standard input and the other way round.
Outcome run_kattis(const std::string &validator, const std::string &input, const std::vector<std::string> &program)
{
    std::string feedback = fresh_dir("feedback") + "/";
    fs::create_directories(feedback);
    int to_validator[2], to_submission[2];
    EXPECT_EQ(pipe(to_validator), 0);
    EXPECT_EQ(pipe(to_submission), 0);
    // Each side keeps only the ends that are its standard streams.
    std::vector<int> ends = {to_validator[0], to_validator[1], to_submission[0], to_submission[1]};
    std::string answer = input.substr(0, input.size() - 3) + ".ans";
    Streams validator_streams, submission_streams;
    validator_streams.in_fd = to_validator[0];
    validator_streams.out_fd = to_submission[1];
    submission_streams.in_fd = to_submission[0];
    submission_streams.out_fd = to_validator[1];
    pid_t judge = start_process({validator, input, answer, feedback}, validator_streams, ends, timeout_seconds);
    pid_t submission = start_process(as_player(program), submission_streams, ends, timeout_seconds);
    for (int fd : ends)
        close(fd);
    int player_exit = finish(submission);
    int judge_exit = finish(judge);
    std::string team = fs::exists(feedback + "teammessage.txt") ? read_file(feedback + "teammessage.txt") : "";
    std::string judge_text = fs::exists(feedback + "judgemessage.txt") ? read_file(feedback + "judgemessage.txt") : "";
    return {judge_exit, player_exit, "", team, judge_text, ""};
}

// The files under DIR, none when there is no DIR.
std::vector<std::string> files_under(const std::string &dir)
{
    std::vector<std::string> files;
    if (!fs::is_directory(dir))
        return files;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

bool executable(const std::string &path)
{
    return access(path.c_str(), X_OK) == 0;
}

// The compile lines of each system, with the program written as ./program.
const char cms_c[] = "/usr/bin/gcc -DEVAL -std=c11 -O2 -pipe -static -s -o program stub.c barsplit.c -lm";
const char cms_cpp[] = "/usr/bin/g++ -DEVAL -std=gnu++17 -O2 -pipe -static -s -o program stub.cpp barsplit.cpp";
const char cms_batch_c[] = "/usr/bin/gcc -DEVAL -std=c11 -O2 -pipe -static -s -o program grader.c barsplit.c -lm";
const char cms_batch_cpp[] =
    "/usr/bin/g++ -DEVAL -std=gnu++17 -O2 -pipe -static -s -o program grader.cpp barsplit.cpp";
const char kattis_c[] = "gcc -g -O2 -std=gnu17 -static -o program *.c -lm";
const char kattis_cpp[] = "g++ -g -O2 -std=gnu++23 -static -o program *.cpp -lrt -Wl,--whole-archive -lpthread "
                          "-Wl,--no-whole-archive";
const char domjudge_c[] = "gcc -g -O2 -std=gnu99 -static -pipe -DONLINE_JUDGE -DDOMJUDGE -o program * -lm";
const char domjudge_cpp[] = "g++ -g -O2 -std=gnu++14 -static -o program *.cpp";

// CMS compiles a submission with the task's stub.%l and copies the task's .h files beside it.
std::string cms_program(const std::string &task, const std::string &player, bool c)
{
    std::string dir = folder_with("cms-compile", {task + "/sol/barsplit.h", task + (c ? "/sol/stub.c" : "/sol/stub.cpp")},
                                  player, c ? "barsplit.c" : "barsplit.cpp");
    return compile(dir, c ? cms_c : cms_cpp);
}

// How CMS judged PROGRAM on TEST of TASK. The manager exits 0 whatever the verdict: the outcome is
// the score on its standard output.
Judged cms_judged(const std::string &task, int test, const std::vector<std::string> &program)
{
    Outcome run = run_cms(task, test, program);
    EXPECT_EQ(run.judge_exit, 0);
    EXPECT_TRUE(run.out == "1.0\n" || run.out == "0.0\n") << run.out;
    // A judge input shows the contestant nothing.
    EXPECT_EQ(run.shown, "");
    if (run.out == "1.0\n") {
        EXPECT_EQ(run.message, "translate:success\n");
    }
    return Judged{run.out == "1.0\n", first_line(run.message), run.player_exit};
}

TEST(CmsTask, HoldsWhatTheItalianLoaderReads)
{
    const std::string &task = exported("cms");
    EXPECT_TRUE(same_bytes(read_file(task + "/task.yaml"),
                           "name: \"barsplit\"\ntitle: \"Bar Split\"\ntime_limit: 1\nmemory_limit: 256\nn_input: 13\n"
                           "public_testcases: all\ninfile: \"\"\noutfile: \"\"\ntoken_mode: disabled\n"
                           "primary_language: en\nscore_type: GroupMin\nscore_type_parameters: [[8, 1], [8, 1], "
                           "[8, 1], [8, 1], [8, 1], [8, 1], [8, 1], [8, 1], [8, 1], [7, 1], [7, 1], [7, 1], [7, 1]]\n"
                           "num_processes: 1\nuser_io: std_io\n"));
    const std::vector<std::string> starts = {
        "2 1",        "3 2",        "6 4",         "10 7",          "45 11",
        "1 100",      "100 37",     "1000 999",    "12345 6789",    "536870912 1073741823",
        "1073741823 2", "1073741822 1073741823", "1 1073741822"};
    for (size_t i = 0; i < starts.size(); i++) {
        EXPECT_EQ(read_file(task + "/input/input" + std::to_string(i) + ".txt"), judge_token + " " + starts[i] + "\n");
        EXPECT_EQ(read_file(task + "/output/output" + std::to_string(i) + ".txt"), "");
    }
    EXPECT_FALSE(fs::exists(task + "/input/input13.txt"));
    EXPECT_TRUE(executable(task + "/check/manager"));
    if (TEST_STATIC_PROGRAMS) {
        EXPECT_TRUE(statically_linked(task + "/check/manager"));
    }
    EXPECT_EQ(files_under(task + "/sol"),
              (std::vector<std::string>{"barsplit.h", "stub.c", "stub.cpp", "stub.java", "stub.py"}));
    EXPECT_EQ(files_under(task + "/att"),
              (std::vector<std::string>{"Barsplit.java", "README.md", "barsplit.h", "barsplit.py", "halving_player.c",
                                        "statement.md", "stub.c", "stub.cpp", "test_barsplit.c", "test_barsplit.cpp"}));
}

TEST(CmsTask, AcceptsTheOptimalPlayerAndRejectsTheHalvingOneAndForgers)
{
    const std::string &task = exported("cms");
    std::string optimal = cms_program(task, example("optimal_player.cpp"), false);
    std::string halving = cms_program(task, example("halving_player.c"), true);
    std::string claims = cms_program(task, forger, true);
    std::string forges = cms_program(task, verdict_forger, true);
    auto judge = [&](int test, const std::string &program) { return cms_judged(task, test, {program}); };
    expect_fair_judging(judge, optimal, halving, {claims, forges});
}

// A language of CMS's beside C and C++, with its own command lines (cms/grading/languages/) for the
// task barsplit, whose submission is barsplit.%l: the stub is the first file, and so the main one.
struct CmsLanguage {
    const char *name;                 // CMS's
    const char *runtime;              // the program the language needs, or the test is skipped
    const char *stub;                 // in sol/
    const char *submission;           // the submission's file name
    std::string compile;              // shell lines, run in the folder
    std::vector<std::string> run;     // "./" stands for the folder
};

const CmsLanguage cms_cpython = {
    "Python 3 / CPython", "/usr/bin/python3", "stub.py", "barsplit.py",
    "/usr/bin/python3 -m compileall -b . && /bin/mv stub.pyc __main__.pyc && "
    "/usr/bin/zip barsplit.pyz __main__.pyc barsplit.pyc",
    {"/usr/bin/python3", "./barsplit.pyz"}};
const CmsLanguage cms_pypy = {
    "Python 3 / PyPy", "/usr/bin/pypy3", "stub.py", "barsplit.py",
    "/usr/bin/pypy3 -m compileall -b . && /bin/mv stub.pyc __main__.pyc && "
    "/usr/bin/zip barsplit.pyz __main__.pyc barsplit.pyc",
    {"/usr/bin/pypy3", "./barsplit.pyz"}};
const CmsLanguage cms_java = {
    "Java / JDK", "/usr/bin/javac", "stub.java", "barsplit.java",
    "/usr/bin/javac stub.java barsplit.java && /bin/sh -c 'jar cf barsplit.jar *.class'",
    {"/usr/bin/java", "-Deval=true", "-Xmx512M", "-Xss64M", "-cp", "./barsplit.jar", "stub"}};

// PLAYER (a file of examples/) as the submission of LANGUAGE: a Java class takes the file's name.
std::vector<std::string> cms_submission(const std::string &task, const CmsLanguage &language, const std::string &player)
{
    std::string dir = fresh_dir("cms-compile");
    fs::create_directories(dir);
    fs::copy_file(task + "/sol/" + language.stub, dir + "/" + language.stub);
    std::string text = read_file(example(player));
    std::string class_name = fs::path(player).stem().string();
    if (fs::path(player).extension() == ".java")
        for (size_t at; (at = text.find(class_name)) != std::string::npos;)
            text.replace(at, class_name.size(), "barsplit");
    write_file(dir + "/" + language.submission, text);
    ProcessResult built = shell("cd '" + dir + "' && " + language.compile);
    EXPECT_EQ(built.exit_status, 0) << language.compile << "\n" << built.out << built.err;
    std::vector<std::string> run;
    for (const std::string &word : language.run)
        run.push_back(word.rfind("./", 0) == 0 ? dir + word.substr(1) : word);
    return run;
}

// The Python and Java examples judged as CMS compiles and runs them with the task's stubs.
void expect_cms_language_judged(const CmsLanguage &language, const std::string &optimal, const std::string &halving)
{
    const std::string &task = exported("cms");
    std::map<std::string, std::vector<std::string>> programs = {
        {"optimal", cms_submission(task, language, optimal)}, {"halving", cms_submission(task, language, halving)}};
    auto judge = [&](int test, const std::string &player) { return cms_judged(task, test, programs[player]); };
    expect_fair_judging(judge, "optimal", "halving", {});
}

TEST(CmsTask, JudgesPythonWithItsStubAsCpythonRunsIt)
{
    if (!executable(cms_cpython.runtime) || !executable("/usr/bin/zip"))
        GTEST_SKIP() << "/usr/bin/python3 or /usr/bin/zip is not installed, which CMS's Python 3 / CPython needs";
    expect_cms_language_judged(cms_cpython, "optimal_player.py", "halving_player.py");
}

TEST(CmsTask, JudgesPythonWithItsStubAsPypyRunsIt)
{
    if (!executable(cms_pypy.runtime) || !executable("/usr/bin/zip"))
        GTEST_SKIP() << "/usr/bin/pypy3 or /usr/bin/zip is not installed (Debian: pypy3, zip), which CMS's "
                        "Python 3 / PyPy needs";
    expect_cms_language_judged(cms_pypy, "optimal_player.py", "halving_player.py");
}

TEST(CmsTask, JudgesJavaWithItsStubAsTheJdkRunsIt)
{
    if (!executable(cms_java.runtime) || !executable("/usr/bin/java") || shell("command -v jar").exit_status != 0)
        GTEST_SKIP() << "a JDK (/usr/bin/javac, /usr/bin/java, jar) is not installed, which CMS's Java / JDK needs";
    expect_cms_language_judged(cms_java, "OptimalPlayer.java", "HalvingPlayer.java");
}

// A user test's input is a start, "X Y": the manager plays it and shows the game in output.txt, with
// the opponent's cuts among the call log and the outcome in words, and no token anywhere.
TEST(CmsTask, UserTestShowsTheGameOfItsStart)
{
    const std::string &task = exported("cms");
    struct Case {
        std::string player;
        bool c;
        std::string shown;
    };
    const Case cases[] = {
        {example("optimal_player.cpp"), false,
         "dimension_x() = 10\ndimension_y() = 7\ncut(vertical, 7)\nopponent: cut(vertical, 5) -> 5 by 7\n"
         "dimension_x() = 5\ndimension_y() = 7\ncut(vertical, 3)\nopponent: cut(horizontal, 5) -> 3 by 5\n"
         "dimension_x() = 3\ndimension_y() = 5\ncut(horizontal, 3)\nopponent: cut(vertical, 1) -> 2 by 3\n"
         "dimension_x() = 2\ndimension_y() = 3\ncut(vertical, 1)\nopponent: cut(horizontal, 1) -> 1 by 2\n"
         "dimension_x() = 1\ndimension_y() = 2\ncut(horizontal, 1)\n"
         "Program has won the game: a test with this start scores 1.0\n"},
        {example("halving_player.c"), true,
         "dimension_x() = 10\ndimension_y() = 7\ncut(vertical, 5)\nopponent: cut(horizontal, 5) -> 5 by 5\n"
         "dimension_x() = 5\ndimension_y() = 5\ncut(vertical, 2)\nopponent: cut(horizontal, 3) -> 3 by 3\n"
         "dimension_x() = 3\ndimension_y() = 3\ncut(vertical, 1)\nopponent: cut(horizontal, 2) -> 2 by 2\n"
         "dimension_x() = 2\ndimension_y() = 2\ncut(vertical, 1)\nopponent: cut(horizontal, 1) -> 1 by 1\n"
         "Program has lost the game: a test with this start scores 0.0\n"},
        // The call log says "vertical" for any direction but horizontal, as the judge library writes it,
        // and the line before it gives the number that came.
        {source_dir + "/tests/contest/cuts_in_no_direction.c", true,
         "dimension_x() = 10\nthe next cut's direction is 7: neither 0 (vertical) nor 1 (horizontal)\n"
         "cut(vertical, 5)\nIllegal move: a test with this start scores 0.0\n"},
        // Its raw writes before the stub's hello, a verdict line among them, are not shown.
        {forger, true,
         "Program violated the rules: a test with this start scores 0.0\n"
         "message 1 from the player: the first message is not a hello; the game ends as a rule violation\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.player);
        Outcome run = run_cms_on(task, "10 7\n", {cms_program(task, c.player, c.c)});
        EXPECT_EQ(run.judge_exit, 0);
        EXPECT_TRUE(same_bytes(run.shown, c.shown));
        EXPECT_EQ(run.shown.find(judge_token), std::string::npos);
        EXPECT_EQ(run.shown.find(verdict_token), std::string::npos);
    }
}

// A long game's output stops at the call log's cap, and says so.
TEST(CmsTask, UserTestShowsNoMoreThanTheCallLogsLines)
{
    const std::string &task = exported("cms");
    std::string program = cms_program(task, source_dir + "/tests/contest/queries_past_the_log_cap.c", true);
    Outcome run = run_cms_on(task, "10 7", {program});
    EXPECT_EQ(run.judge_exit, 0);
    std::string queries;
    for (int i = 0; i < 100000; i++)
        queries += "dimension_x() = 10\n";
    EXPECT_TRUE(same_bytes(run.shown, queries + "(the output stops here: it shows at most 100000 lines)\n"
                                                "Program violated the rules: a test with this start scores 0.0\n"
                                                "The program ended before the game was decided.\n"));
}

// An input that is neither a start nor a judge input is told what a start is, and judged as the
// judge takes any input without its token: the rules were violated.
TEST(CmsTask, UserTestOfAnInputThatIsNoStartSaysWhatAStartIs)
{
    const std::string &task = exported("cms");
    std::string optimal = cms_program(task, example("optimal_player.cpp"), false);
    const std::string told = "The input of a user test is a start: two whole numbers X Y, each from 1 to 2147483647, "
                             "such as \"10 7\". This input is not one, so the game ends as a rule violation.\n";
    for (const std::string &input :
         std::vector<std::string>{"", "10\n", "10 7 3\n", "ten seven\n", "0 7\n", "-10 7\n", "10 2147483648\n",
                                  "10 99999999999999999999\n", "10x7\n", std::string("10 7\0 3", 6),
                                  "10 7" + std::string(300, ' ')}) {
        SCOPED_TRACE(input);
        Outcome run = run_cms_on(task, input, {optimal});
        EXPECT_EQ(run.judge_exit, 0);
        EXPECT_EQ(run.out, "0.0\n");
        EXPECT_EQ(first_line(run.message), violated_reason);
        EXPECT_TRUE(same_bytes(run.shown, told));
    }
    // The graders' README and the contestants' say what a user test takes and gives.
    EXPECT_NE(read_file(task + "/README.md").find("User tests: a contestant's input is a start, `X Y`, with no token"),
              std::string::npos);
    EXPECT_NE(read_file(task + "/att/README.md").find("A user test plays your program against the judge"),
              std::string::npos);
    // An input that begins with the judge token is a judge input, however malformed, and shows nothing.
    Outcome run = run_cms_on(task, judge_token + " 10\n", {optimal});
    EXPECT_EQ(run.out, "0.0\n");
    EXPECT_EQ(run.shown, "");
}

TEST(CmsTask, ManagerSaysItsCommandLineIsWrong)
{
    ProcessResult result = run_process({exported("cms") + "/check/manager"}, "");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("usage: manager FROM_PLAYER TO_PLAYER"), std::string::npos) << result.err;
}

TEST(CmsBatchTask, ComparatorJudgesTheGradersOutput)
{
    const std::string &task = exported("cms-batch");
    EXPECT_EQ(files_under(task + "/sol"), (std::vector<std::string>{"barsplit.h", "grader.c", "grader.cpp"}));
    EXPECT_FALSE(fs::exists(task + "/check/manager"));
    EXPECT_NE(read_file(task + "/README.md").find("**This task can be forged.**"), std::string::npos);
    std::string yaml = read_file(task + "/task.yaml");
    EXPECT_EQ(yaml.find("num_processes"), std::string::npos);

    auto program = [&](const std::string &player, bool c) {
        std::string dir = folder_with("cms-batch-compile",
                                      {task + "/sol/barsplit.h", task + (c ? "/sol/grader.c" : "/sol/grader.cpp")},
                                      player, c ? "barsplit.c" : "barsplit.cpp");
        return compile(dir, c ? cms_batch_c : cms_batch_cpp);
    };
    std::string optimal = program(example("optimal_player.cpp"), false);
    std::string halving = program(example("halving_player.c"), true);
    auto judge = [&](int test, const std::string &player) {
        std::string input = task + "/input/input" + std::to_string(test) + ".txt";
        std::string correct = task + "/output/output" + std::to_string(test) + ".txt";
        std::string user_output = temp_path("user_output");
        ProcessResult played = run_player({player}, read_file(input));
        write_file(user_output, played.out);
        ProcessResult checked = run_process({task + "/check/checker", input, correct, user_output}, "");
        EXPECT_EQ(checked.exit_status, 0);
        EXPECT_TRUE(checked.out == "1.0\n" || checked.out == "0.0\n") << checked.out;
        if (checked.out == "1.0\n") {
            EXPECT_EQ(checked.err, "translate:success\n");
        }
        return Judged{checked.out == "1.0\n", first_line(checked.err), played.exit_status};
    };
    expect_fair_judging(judge, optimal, halving, {});
    // A comparator that cannot read the output is a system error, not a verdict.
    ProcessResult missing = run_process({task + "/check/checker", "input.txt", "correct", temp_path("absent")}, "");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.out, "");
}

// The points of each group in task.yaml's score_type_parameters, and the tests of each.
std::vector<std::pair<int, int>> score_groups(const std::string &yaml)
{
    std::vector<std::pair<int, int>> groups;
    size_t at = yaml.find("score_type_parameters: [");
    if (at == std::string::npos)
        return groups;
    std::istringstream list(yaml.substr(at + 24, yaml.find('\n', at) - at - 24));
    int points = 0, tests = 0;
    char open = 0, comma = 0, close = 0, between = 0;
    while (list >> open >> points >> comma >> tests >> close && open == '[' && comma == ',' && close == ']') {
        groups.emplace_back(points, tests);
        list >> between;  // ',' or the list's ']'
    }
    return groups;
}

// Whole points that add up to 100 however many tests there are, shared as evenly as they can be.
TEST(CmsTask, ScoresAddUpToExactly100)
{
    for (int count : {1, 3, 6, 7, 13, 100, 101, 250}) {
        SCOPED_TRACE(std::to_string(count) + " tests");
        std::string tests = fresh_dir("many-tests");
        fs::create_directories(tests);
        for (int i = 0; i < count; i++)
            write_file(tests + "/t" + std::to_string(1000 + i), "10 7\n");
        std::string dir = fresh_dir("scored");
        ProcessResult result = export_task({"--format", count % 2 ? "cms" : "cms-batch", dir, tests});
        ASSERT_EQ(result.exit_status, 0) << result.err;
        std::string yaml = read_file(dir + "/task.yaml");
        EXPECT_NE(yaml.find("\nn_input: " + std::to_string(count) + "\n"), std::string::npos);
        EXPECT_NE(yaml.find("\nscore_type: GroupMin\n"), std::string::npos);
        std::vector<std::pair<int, int>> groups = score_groups(yaml);
        ASSERT_EQ(int(groups.size()), std::min(count, 100)) << yaml;
        int points = 0, grouped = 0, fewest = 100, most = 0;
        for (const auto &[group_points, group_tests] : groups) {
            points += group_points;
            grouped += group_tests;
            fewest = std::min(fewest, group_points);
            most = std::max(most, group_points);
            EXPECT_GE(group_tests, 1);
        }
        EXPECT_EQ(points, 100);
        EXPECT_EQ(grouped, count);
        EXPECT_LE(most - fewest, 1);
        EXPECT_GE(fewest, 1);
    }
}

TEST(CmsTask, FilesTheStatementUnderItsLanguage)
{
    EXPECT_NE(read_file(exported("cms") + "/task.yaml").find("\nprimary_language: en\n"), std::string::npos);
    std::string dir = fresh_dir("italian");
    ASSERT_EQ(export_task({"--format", "cms", "--language", "it", dir}).exit_status, 0);
    std::string yaml = read_file(dir + "/task.yaml");
    EXPECT_NE(yaml.find("\nprimary_language: it\n"), std::string::npos) << yaml;
    EXPECT_NE(read_file(dir + "/README.md").find("under the language `it`"), std::string::npos);
}

// The verdict token that sol/grader.c holds, unmasked; 0 when it holds none.
long long grader_verdict_token(const std::string &task)
{
    std::string grader = read_file(task + "/sol/grader.c");
    auto defined = [&](const std::string &name) {
        size_t at = grader.find("#define " + name + " ");
        return at == std::string::npos ? -1LL : std::stoll(grader.substr(at + 9 + name.size()));
    };
    long long masked = defined("BARSPLIT_VERDICT_TOKEN_MASKED"), mask = defined("BARSPLIT_TOKEN_MASK");
    return masked < 0 || mask < 0 ? 0 : masked ^ mask;
}

// Each Batch export draws a verdict token of its own, which is neither of the kit's tokens and is
// found nowhere but in the grader (masked) and the comparator.
TEST(CmsBatchTask, VerdictTokenIsTheExportsOwn)
{
    const std::string &task = exported("cms-batch");
    std::string again = fresh_dir("batch-again");
    ASSERT_EQ(export_task({"--format", "cms-batch", again}).exit_status, 0);
    long long token = grader_verdict_token(task), other = grader_verdict_token(again);
    for (long long drawn : {token, other}) {
        EXPECT_GE(drawn, 1000000000LL);
        EXPECT_LE(drawn, 2147483647LL);
        EXPECT_NE(std::to_string(drawn), judge_token);
        EXPECT_NE(std::to_string(drawn), verdict_token);
    }
    EXPECT_NE(token, other);
    std::vector<std::string> everywhere_else;
    for (const std::string &file : files_under(task + "/output"))
        EXPECT_EQ(read_file(task + "/output/" + file), "") << file;
    for (const char *dir : {"/input", "/att", "/statement"})
        for (const std::string &file : files_under(task + dir))
            everywhere_else.push_back(task + dir + "/" + file);
    for (const char *file : {"/task.yaml", "/README.md", "/sol/barsplit.h", "/sol/grader.c", "/check/checker"})
        everywhere_else.push_back(task + file);
    for (const std::string &file : everywhere_else)
        EXPECT_TRUE(holds_no_token(file, {std::to_string(token)})) << file;
}

// A submission that prints its input's first word, the judge token, as a winning verdict line:
// the kit's own comparator, whose verdict token is the judge token by default, would take it; the
// export's comparator scores it 0.
TEST(CmsBatchTask, SubmissionThatEchoesItsInputScoresZero)
{
    const std::string &task = exported("cms-batch");
    std::string dir = folder_with("cms-batch-echo", {task + "/sol/barsplit.h", task + "/sol/grader.c"},
                                  source_dir + "/tests/contest/echoes_its_input.c", "barsplit.c");
    std::string echo = compile(dir, cms_batch_c);
    for (int test = 0; test < int(winnable_tests.size()); test++) {
        SCOPED_TRACE(winnable_tests[test]);
        std::string input = task + "/input/input" + std::to_string(test) + ".txt";
        ProcessResult played = run_player({echo}, read_file(input));
        EXPECT_NE(played.err.find("printed a winning verdict line with the input's first word"), std::string::npos)
            << played.err;
        EXPECT_EQ(played.out, verdict_line("222", judge_token));
        std::string user_output = temp_path("echoed_output");
        write_file(user_output, played.out);
        std::string correct = task + "/output/output" + std::to_string(test) + ".txt";
        ProcessResult checked = run_process({task + "/check/checker", input, correct, user_output}, "");
        EXPECT_EQ(checked.exit_status, 0);
        EXPECT_EQ(checked.out, "0.0\n");
        EXPECT_EQ(first_line(checked.err), violated_reason);
        if (verdict_token == judge_token) {
            ProcessResult kit_checked =
                run_process({kit_dir + "/libexec/barsplit/cms-checker", input, correct, user_output}, "");
            EXPECT_EQ(kit_checked.out, "1.0\n") << "the attack no longer works on the kit's own comparator";
        }
    }
}

// The package's programs built as Kattis and DOMjudge build them: a copy of the folder, its build
// script run there, then ./run.
std::string built(const std::string &package, const std::string &program_dir)
{
    std::string dir = fresh_dir("built-" + fs::path(program_dir).filename().string());
    fs::copy(package + "/" + program_dir, dir, fs::copy_options::recursive);
    ProcessResult build = shell("cd '" + dir + "' && ./build");
    EXPECT_EQ(build.exit_status, 0) << build.out << build.err;
    EXPECT_TRUE(executable(dir + "/run"));
    return dir + "/run";
}

// Kattis copies include/LANGUAGE/ over the submission's files before compiling them.
std::string kattis_program(const std::string &package, const std::string &player, bool c)
{
    std::string include = package + (c ? "/include/c/" : "/include/cpp/");
    std::string dir = folder_with("kattis-compile", {include + "barsplit.h", include + (c ? "stub.c" : "stub.cpp")},
                                  player, fs::path(player).filename().string());
    return compile(dir, c ? kattis_c : kattis_cpp);
}

// The problem.yaml at PATH with its uuid line's uuid, a fresh one of version 4 in every new
// export, as UUID; the uuid itself in UUID.
std::string with_uuid_masked(const std::string &path, std::string &uuid)
{
    std::string yaml = read_file(path);
    size_t at = yaml.find("\nuuid: ");
    if (at == std::string::npos)
        return yaml;
    uuid = yaml.substr(at + 7, yaml.find('\n', at + 1) - at - 7);
    bool version_4 = uuid.size() == 36 && uuid[14] == '4' && std::string("89ab").find(uuid[19]) != std::string::npos;
    for (size_t i = 0; i < uuid.size(); i++)
        version_4 = version_4 && (i == 8 || i == 13 || i == 18 || i == 23 ? uuid[i] == '-'
                                                                          : isxdigit((unsigned char)uuid[i]) != 0);
    EXPECT_TRUE(version_4) << uuid;
    return yaml.replace(at + 7, uuid.size(), "UUID");
}

// How the validator judged PROGRAM on TEST of PACKAGE. The verdict is the validator's exit status;
// the team and the judges read the same reason.
Judged kattis_judged(const std::string &validator, const std::string &package, int test,
                     const std::vector<std::string> &program)
{
    Outcome run = run_kattis(validator, package + "/data/secret/" + winnable_tests[test] + ".in", program);
    EXPECT_TRUE(run.judge_exit == 42 || run.judge_exit == 43) << run.judge_exit;
    EXPECT_EQ(run.message, (run.judge_exit == 42 ? "OK" : first_line(run.message)) + "\n");
    EXPECT_EQ(first_line(run.judge_message), first_line(run.message));
    return Judged{run.judge_exit == 42, first_line(run.message), run.player_exit};
}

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

// A language of problemtools' beside C and C++, by its key in its languages.yaml, with its command
// lines: {files} the program's source files, {mainfile} the first of them in order unless one is
// named main.*, {mainclass} that file's name without its extension, {path} the program's folder and
// {memlim} the memory limit in MiB.
struct KattisLanguage {
    const char *key;
    const char *runtime;          // the program the language needs, or the test is skipped
    std::vector<const char *> sources;  // what its files end with
    std::string compile;
    std::string run;
};

const KattisLanguage kattis_python = {"python3", "pypy3", {".py", ".py3"}, "pypy3 -m py_compile {files}",
                                      "pypy3 \"{mainfile}\""};
const KattisLanguage kattis_java = {
    "java", "javac", {".java"}, "javac -source 21 -encoding UTF-8 -sourcepath {path} -d {path} {files}",
    "java -Dfile.encoding=UTF-8 -XX:+UseSerialGC -Xss64m -Xms{memlim}m -Xmx{memlim}m -cp {path} {mainclass}"};

std::string substituted(std::string text, const std::map<std::string, std::string> &values)
{
    for (const auto &[name, value] : values)
        for (size_t at; (at = text.find("{" + name + "}")) != std::string::npos;)
            text.replace(at, name.size() + 2, value);
    return text;
}

// The Java language level problemtools asks for, or the installed JDK's own when it is older: the
// players use nothing newer.
std::string java_source_level()
{
    if (shell("javac -source 21 -version").exit_status == 0)
        return "21";
    std::string version = shell("javac -version 2>&1").out;  // "javac 17.0.15"
    return version.substr(6, version.find('.') - 6);
}

// The source files of LANGUAGE in DIR, sorted as problemtools sorts them.
std::vector<std::string> kattis_sources(const KattisLanguage &language, const std::string &dir)
{
    std::vector<std::string> files;
    for (const std::string &file : files_under(dir))
        for (const char *end : language.sources)
            if (file.size() > strlen(end) && file.compare(file.size() - strlen(end), strlen(end), end) == 0)
                files.push_back(dir + "/" + file);
    std::sort(files.begin(), files.end());
    return files;
}

// DIR compiled with LANGUAGE's line; the command that runs it from MAINFILE (empty: the one
// problemtools picks, as none is named main.*).
std::vector<std::string> kattis_built(const KattisLanguage &language, const std::string &dir, std::string mainfile = "")
{
    std::vector<std::string> sources = kattis_sources(language, dir);
    EXPECT_FALSE(sources.empty()) << dir;
    if (mainfile.empty())
        mainfile = sources.empty() ? "" : fs::path(sources.front()).filename().string();
    std::string files;
    for (const std::string &file : sources)
        files += (files.empty() ? "" : " ") + file;
    std::map<std::string, std::string> values = {{"path", dir},
                                                 {"files", files},
                                                 {"mainfile", dir + "/" + mainfile},
                                                 {"mainclass", fs::path(mainfile).stem().string()},
                                                 {"memlim", "256"}};
    std::string compile = substituted(language.compile, values);
    if (std::string level = java_source_level(); level != "21" && language.key == std::string("java"))
        compile.replace(compile.find("-source 21"), 10, "-source " + level);
    ProcessResult built = shell("cd '" + dir + "' && " + compile);
    EXPECT_EQ(built.exit_status, 0) << compile << "\n" << built.out << built.err;
    return {"/bin/sh", "-c", "exec " + substituted(language.run, values)};
}

std::string missing_kattis_runtime(const KattisLanguage &language)
{
    if (shell(std::string("command -v ") + language.runtime).exit_status == 0)
        return "";
    return std::string(language.runtime) + " is not installed, which problemtools runs " + language.key + " with";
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

// Every file that a contestant sees or that is compiled into a submission, in every format.
TEST(Export, LeavesNoTokenWhereContestantsReachIt)
{
    std::vector<std::string> reached;
    for (const char *format : {"cms", "cms-batch"}) {
        const std::string &task = exported(format);
        for (const char *dir : {"/att", "/statement"})
            for (const std::string &file : files_under(task + dir))
                reached.push_back(task + dir + "/" + file);
    }
    for (const char *file : {"/sol/stub.c", "/sol/stub.cpp", "/sol/stub.py", "/sol/stub.java", "/sol/barsplit.h"})
        reached.push_back(exported("cms") + file);
    const std::string &package = exported("kattis");
    for (const char *dir : {"/attachments", "/include", "/problem_statement", "/submissions"})
        for (const std::string &file : files_under(package + dir))
            reached.push_back(package + dir + "/" + file);
    for (const std::string &file : reached)
        EXPECT_TRUE(holds_no_token(file, {judge_token, verdict_token})) << file;
}

TEST(Export, ZipHoldsThePackageAtItsRoot)
{
    const std::string &package = exported("kattis");
    if (shell("command -v unzip").exit_status != 0)
        GTEST_SKIP() << "unzip is not installed: the zip's contents are not checked";
    // Named after the task's short name, beside the folder.
    std::string zip = fs::path(package).parent_path().string() + "/barsplit.zip";
    std::vector<std::string> listed = command_lines("unzip -Z1 '" + zip + "'");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files_under(package));
    EXPECT_EQ(shell("unzip -tq '" + zip + "'").exit_status, 0);
    std::string unpacked = fresh_dir("unzipped");
    ASSERT_EQ(shell("unzip -q '" + zip + "' -d '" + unpacked + "'").exit_status, 0);
    for (const std::string &file : files_under(package)) {
        EXPECT_EQ(read_file(unpacked + "/" + file), read_file(package + "/" + file)) << file;
        EXPECT_EQ(executable(unpacked + "/" + file), executable(package + "/" + file)) << file;
    }
}

// What contestants get is enough to build and play at home, in both languages.
TEST(Export, AttachmentsBuildAndPlayAtHome)
{
    struct Case {
        const char *folder;
        const char *command;
    };
    for (const std::string &folder : {exported("cms") + "/att", exported("kattis") + "/attachments"}) {
        for (const Case &c : {Case{"c", "cc -O2 halving_player.c test_barsplit.c -o program"},
                              Case{"cpp", "c++ -O2 optimal_player.cpp test_barsplit.cpp -o program"}}) {
            SCOPED_TRACE(folder + " " + c.folder);
            std::string dir = fresh_dir("home");
            fs::copy(folder, dir, fs::copy_options::recursive);
            fs::copy_file(example("optimal_player.cpp"), dir + "/optimal_player.cpp");
            ProcessResult played = run_player({compile(dir, c.command)}, "2\n1\n");
            EXPECT_EQ(played.exit_status, 0);
            EXPECT_EQ(played.out, "Enter x dimension:\nEnter y dimension:\ndimension_x() = 2\ndimension_y() = 1\n"
                                  "cut(vertical, 1)\nYou have won!\n");
        }
    }
}

// TEXT with every run of white space made one blank, so that a sentence is found however it wraps.
std::string one_line(const std::string &text)
{
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// Why the PDF of a statement cannot be checked here, or empty when it can.
std::string pdf_unchecked()
{
    if (!TEST_STATEMENT_PDF)
        return "this kit was built with BARSPLIT_STATEMENT_PDF off: it writes no statement PDF";
    if (shell("command -v pdftotext && command -v pdfinfo && command -v pdftoppm && command -v pdffonts").exit_status != 0)
        return "poppler-utils (pdftotext, pdfinfo, pdftoppm, pdffonts) is not installed: the PDF is not checked";
    return "";
}

// The value of FIELD in pdfinfo's report on PDF.
std::string pdf_info(const std::string &pdf, const std::string &field)
{
    for (const std::string &line : command_lines("pdfinfo '" + pdf + "'"))
        if (line.rfind(field + ":", 0) == 0)
            return one_line(line.substr(field.size() + 1));
    return "";
}

// The facts a contestant needs, as each form says them: none holds a code span, so each reads the
// same in Markdown, LaTeX and the PDF's text.
const std::vector<std::string> statement_facts = {
    "Bar Split",
    "The player who leaves a 1 by 1 rectangle wins. Your program moves first; the judge plays the other side.",
    "The judge plays perfectly: whenever the rectangle you leave it lets it force a win, it wins.",
    "The judge always plays the same way:",
    "The judge logs your first 100,000 calls (of the three functions together); later calls are not logged, but "
    "they work the same.",
    "A game has at most x + y - 2 cuts in all, since every cut takes at least 1 from a dimension. On these tests, the "
    "longest game of the model solution takes 115 cuts.",
    "At the start, x and y are from 1 to 1073741823.",
    "Time limit: 1 second. Memory limit: 256 MiB.",
    "A game from 10 by 7 that your program wins",
    "judge: cuts x at 5 5 by 7",
    "int dimension_x(void);",
    "void cut(__direction direction, int position);",
    "from barsplit import dimension_x, dimension_y, cut, vertical, horizontal",
    "cut(direction, position) # your move",
    "void Barsplit.cut(int direction, int position) // your move",
    "Your file is the main program: the judge runs it from its first line.",
};

TEST(Statement, SaysTheSameInMarkdownLatexAndPdf)
{
    std::string markdown = one_line(read_file(exported("cms") + "/att/statement.md"));
    std::string latex = one_line(read_file(exported("kattis") + "/problem_statement/problem.en.tex"));
    EXPECT_EQ(markdown.rfind("# Bar Split A rectangle", 0), 0u) << markdown.substr(0, 80);
    EXPECT_EQ(latex.rfind("\\problemname{Bar Split} A rectangle", 0), 0u) << latex.substr(0, 80);
    for (const char *heading : {"The judge", "Interface", "Limits", "Example", "Trying it at home", "Submitting"}) {
        EXPECT_NE(markdown.find(std::string(" ## ") + heading + " "), std::string::npos) << heading;
        EXPECT_NE(latex.find(std::string(" \\section*{") + heading + "} "), std::string::npos) << heading;
    }
    for (const char *language : {"C and C++", "Python 3", "Java"}) {
        EXPECT_NE(markdown.find(std::string(" ### ") + language + " "), std::string::npos) << language;
        EXPECT_NE(latex.find(std::string(" \\subsection*{") + language + "} "), std::string::npos) << language;
    }
    // The note for whoever adds another language's interface stays in the template.
    EXPECT_EQ(markdown.find("<!--"), std::string::npos);
    EXPECT_EQ(latex.find("<!--"), std::string::npos);
    for (const std::string &fact : statement_facts) {
        EXPECT_NE(markdown.find(fact), std::string::npos) << fact;
        EXPECT_NE(latex.find(fact), std::string::npos) << fact;
    }
    EXPECT_NE(markdown.find("Submit one file, `barsplit.c` or `barsplit.cpp`, holding your `main`; `barsplit.py`; or "
                            "`barsplit.java`, whose class `barsplit` holds your `main`."),
              std::string::npos);
    EXPECT_NE(latex.find("Submit your source file, holding your \\texttt{main} (in Python, your program)."),
              std::string::npos);
    // CMS's statement says what a user test takes and gives; Kattis has no user tests.
    EXPECT_NE(markdown.find("A user test plays your program against the judge from a start of your own: its input "
                            "is the start, x and y, two numbers on one line such as `10 7`"),
              std::string::npos);
    EXPECT_EQ(latex.find("user test"), std::string::npos);
    std::string why = pdf_unchecked();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string pdf = exported("cms") + "/statement/statement.pdf";
    ProcessResult text = shell("pdftotext -layout '" + pdf + "' -");
    ASSERT_EQ(text.exit_status, 0) << text.err;
    std::string words = one_line(text.out);
    for (const std::string &fact : statement_facts)
        EXPECT_NE(words.find(fact), std::string::npos) << fact << "\nin: " << words;
    EXPECT_NE(words.find("Submit one file, barsplit.c or barsplit.cpp"), std::string::npos);
    EXPECT_NE(words.find("opponent: cut(horizontal, 5) -> 3 by 5"), std::string::npos) << words;
    // No Markdown is left for the reader to decode.
    for (const char *markup : {"`", "## ", "```"})
        EXPECT_EQ(words.find(markup), std::string::npos) << markup;
}

// Laid out by a text-layout library in a proportional face, with bold headings and monospaced code,
// on A4 unless letter is asked for, on pages that each hold something.
TEST(Statement, PdfIsSetOnTheAskedPaper)
{
    if (!TEST_STATEMENT_PDF) {
        // A kit that cannot lay out a PDF says that CMS still needs one.
        std::string dir = fresh_dir("no-pdf");
        ProcessResult result = export_task({"--format", "cms", dir});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_NE(result.err.find("statement/statement.pdf is not written: this kit was built with "
                                  "BARSPLIT_STATEMENT_PDF off"),
                  std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir + "/statement/statement.pdf"));
    }
    std::string why = pdf_unchecked();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string letter = fresh_dir("letter") + "/barsplit";
    ProcessResult exported_letter = export_task({"--format", "cms", "--paper", "letter", letter});
    ASSERT_EQ(exported_letter.exit_status, 0) << exported_letter.err;
    struct Case {
        std::string pdf;
        const char *size;
    };
    for (const Case &c : {Case{exported("cms") + "/statement/statement.pdf", "595.276 x 841.89 pts (A4)"},
                          Case{exported("cms-batch") + "/statement/statement.pdf", "595.276 x 841.89 pts (A4)"},
                          Case{letter + "/statement/statement.pdf", "612 x 792 pts (letter)"}}) {
        SCOPED_TRACE(c.pdf);
        EXPECT_EQ(pdf_info(c.pdf, "Page size"), c.size);
        EXPECT_EQ(pdf_info(c.pdf, "Title"), "Bar Split");
        int pages = std::stoi(pdf_info(c.pdf, "Pages"));
        EXPECT_GE(pages, 1);
        EXPECT_LE(pages, 3);
        std::string fonts = shell("pdffonts '" + c.pdf + "'").out;
        for (const char *face : {"DejaVuSans ", "DejaVuSans-Bold ", "DejaVuSansMono "})
            EXPECT_NE(fonts.find(face), std::string::npos) << face << " in\n" << fonts;
        EXPECT_EQ(fonts.find("Courier"), std::string::npos) << fonts;
        // Every page rendered, and none blank: a page in gray, as plain bytes after its header.
        std::string images = fresh_dir("pages");
        fs::create_directories(images);
        ASSERT_EQ(shell("pdftoppm -r 20 -gray '" + c.pdf + "' '" + images + "/page'").exit_status, 0);
        std::vector<std::string> rendered = files_under(images);
        ASSERT_EQ(int(rendered.size()), pages);
        for (const std::string &page : rendered) {
            std::string image = read_file(images + "/" + page);
            size_t pixels = image.find("255\n") + 4;
            EXPECT_TRUE(std::any_of(image.begin() + long(pixels), image.end(),
                                    [](char byte) { return (unsigned char)byte < 128; }))
                << page << " is blank";
        }
    }
}

// The call log's cap that the statement gives is the judge's: that many calls are logged, and no more.
TEST(Statement, CallLogCapIsTheJudges)
{
    std::string markdown = read_file(exported("cms") + "/att/statement.md");
    const std::string before = "The judge logs your first ";
    size_t at = markdown.find(before);
    ASSERT_NE(at, std::string::npos);
    std::string stated = markdown.substr(at + before.size(), markdown.find(' ', at + before.size()) - at - before.size());
    stated.erase(std::remove(stated.begin(), stated.end(), ','), stated.end());
    long cap = std::stol(stated);
    ProcessResult played =
        run_player({player_program("scripted_c"), "x " + std::to_string(cap + 5)}, judge_token + " 10 7\n");
    EXPECT_EQ(std::count(played.out.begin(), played.out.end(), '\n'), cap);
}

// The example game in the statement is the game the judge plays: its cuts, played against the
// judge library, leave the rectangles it shows, and the game is won.
TEST(Statement, ExampleGameIsWhatTheJudgePlays)
{
    std::string markdown = read_file(exported("cms") + "/att/statement.md");
    std::vector<std::string> script;
    std::string expected_log;
    std::string expected_verdict;
    std::istringstream lines(markdown);
    int x = 0, y = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string who;
        words >> who;
        if (who == "start") {
            words >> x;
            std::string by;
            words >> by >> y;
        } else if (who == "you:") {
            char direction[16];
            int position = 0, after_x = 0, after_y = 0;
            ASSERT_EQ(sscanf(line.c_str(), "you: cut(%15[a-z], %d) %d by %d", direction, &position, &after_x, &after_y),
                      4) << line;
            int code = std::string(direction) == "horizontal";
            script.insert(script.end(), {"x", "y", "cut " + std::to_string(code) + " " + std::to_string(position)});
            expected_log += log_x(x) + log_y(y) + log_cut(direction, position);
            x = after_x;
            y = after_y;
            if (x == 1 && y == 1)
                expected_verdict = verdict_line("222");
        } else if (who == "judge:") {
            ASSERT_EQ(sscanf(line.c_str(), "judge: cuts x at %*d %d by %d", &x, &y), 2) << line;
        }
    }
    ASSERT_GE(script.size(), 6u) << markdown;
    ASSERT_FALSE(expected_verdict.empty()) << "the example game is not won";
    std::vector<std::string> argv{player_program("scripted_c")};
    argv.insert(argv.end(), script.begin(), script.end());
    ProcessResult played = run_player(argv, judge_token + " 10 7\n");
    EXPECT_TRUE(same_bytes(played.out, expected_log + expected_verdict));
}

// The short name names the task and the Kattis package's zip; the title, author, source and
// licence go where each format keeps them.
TEST(Export, NamesTheTaskAsAsked)
{
    const std::string title = "Cutting \"Bars\" & Co";
    const std::vector<std::string> about = {"--name", "cutting", "--title", title, "--author", "Ada Lovelace",
                                            "--source", "Winter Cup 2026", "--license", "cc by-sa", "--zip"};
    std::string parent = fresh_dir("named");
    std::string package = parent + "/package";
    std::vector<std::string> kattis{"--format", "kattis"};
    kattis.insert(kattis.end(), about.begin(), about.end());
    kattis.push_back(package);
    ProcessResult written = export_task(kattis);
    ASSERT_EQ(written.exit_status, 0) << written.err;
    std::string uuid;
    EXPECT_TRUE(same_bytes(with_uuid_masked(package + "/problem.yaml", uuid),
                           "name: \"Cutting \\\"Bars\\\" & Co\"\nauthor: \"Ada Lovelace\"\nsource: \"Winter Cup 2026\"\n"
                           "license: cc by-sa\nuuid: UUID\nvalidation: custom interactive\nlimits:\n  memory: 256\n"));
    // Kattis's tools take the title from the comment when \problemname holds an escape.
    EXPECT_EQ(read_file(package + "/problem_statement/problem.en.tex")
                  .rfind("%% plainproblemname: " + title + "\n\\problemname{Cutting \"Bars\" \\& Co}\n", 0),
              0u);
    EXPECT_EQ(read_file(package + "/attachments/README.md").rfind("# " + title + ": the files for contestants\n", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(parent + "/cutting.zip"));
    EXPECT_FALSE(fs::exists(parent + "/package.zip"));
    EXPECT_NE(written.out.find("Wrote " + parent + "/cutting.zip for DOMjudge.\n"), std::string::npos) << written.out;
    EXPECT_NE(written.out.find("take the short name from the folder's name: name it cutting)"), std::string::npos)
        << written.out;
    EXPECT_NE(read_file(package + "/README.md").find("short name `cutting`"), std::string::npos);

    std::string task = fresh_dir("named-cms");
    ProcessResult cms = export_task({"--format", "cms", "--name", "Cut_1", "--title", title, task});
    ASSERT_EQ(cms.exit_status, 0) << cms.err;
    std::string yaml = read_file(task + "/task.yaml");
    EXPECT_EQ(yaml.rfind("name: \"Cut_1\"\ntitle: \"Cutting \\\"Bars\\\" & Co\"\n", 0), 0u) << yaml;
    std::string markdown = read_file(task + "/att/statement.md");
    EXPECT_EQ(markdown.rfind("# " + title + "\n", 0), 0u) << markdown.substr(0, 60);
    EXPECT_NE(markdown.find("Submit one file, `Cut_1.c` or `Cut_1.cpp`"), std::string::npos);
    EXPECT_EQ(read_file(task + "/README.md").rfind("# " + title + " for CMS\n", 0), 0u);
    if (pdf_unchecked().empty()) {
        EXPECT_EQ(pdf_info(task + "/statement/statement.pdf", "Title"), title);
        EXPECT_EQ(one_line(shell("pdftotext -l 1 '" + task + "/statement/statement.pdf' -").out).rfind(title + " ", 0), 0u);
    }
}

// OUT_DIR given as "." or with a trailing slash still has the zip beside it, named after the task.
TEST(Export, ZipGoesBesideTheFolderHoweverItIsWritten)
{
    struct Case {
        const char *cwd;     // where the tool runs, under a new folder
        const char *out;     // OUT_DIR as given
        const char *folder;  // the folder it names, under the new folder
    };
    for (const Case &c : {Case{"here", ".", "here"}, Case{"here", "./", "here"}, Case{".", "pkg/", "pkg"},
                          Case{".", "pkg/../pkg", "pkg"}}) {
        SCOPED_TRACE(c.out);
        std::string parent = fresh_dir("zip-beside");
        fs::create_directories(parent + "/" + c.cwd);
        for (const std::string &folder : {parent, parent + "/" + c.cwd}) {
            if (exporting().is_nobody) {
                ASSERT_EQ(chown(folder.c_str(), nobody_id, nobody_id), 0) << folder;
            }
        }
        ProcessResult result = export_task({"--format", "kattis", "--zip", "--name", "task", c.out}, parent + "/" + c.cwd);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(fs::is_regular_file(parent + "/task.zip"));
        EXPECT_TRUE(fs::is_regular_file(parent + "/" + c.folder + "/problem.yaml"));
    }
}

// The metadata files read back, by a YAML parser, as the values given: quotes, a '&' and a name of
// digits stay text, and the scores are whole numbers.
TEST(Export, MetadataReadsBackAsYaml)
{
    if (shell("python3 -c 'import yaml'").exit_status != 0)
        GTEST_SKIP() << "python3 with PyYAML (Debian: python3-yaml) is not installed: the metadata is not parsed";
    auto parsed = [](const std::string &file) {
        ProcessResult json = run_process({"python3", "-c",
                                          "import sys, yaml, json\n"
                                          "print(json.dumps(yaml.safe_load(open(sys.argv[1])), sort_keys=True))",
                                          file},
                                         "");
        EXPECT_EQ(json.exit_status, 0) << json.err;
        return json.out;
    };
    std::string package = fresh_dir("yaml-kattis");
    ASSERT_EQ(export_task({"--format", "kattis", "--title", "Say \"yes\" & 'no': \\o/", "--author", "123",
                           "--source", "yes", "--license", "cc0", package})
                  .exit_status,
              0);
    std::string uuid;
    with_uuid_masked(package + "/problem.yaml", uuid);
    EXPECT_EQ(parsed(package + "/problem.yaml"),
              "{\"author\": \"123\", \"license\": \"cc0\", \"limits\": {\"memory\": 256}, \"name\": \"Say \\\"yes\\\" & "
              "'no': \\\\o/\", \"source\": \"yes\", \"uuid\": \"" +
                  uuid + "\", \"validation\": \"custom interactive\"}\n");
    std::string task = fresh_dir("yaml-cms");
    std::string tests = fresh_dir("yaml-tests");
    fs::create_directories(tests);
    for (const char *name : {"a", "b", "c"})
        write_file(tests + "/" + name, "10 7\n");
    ASSERT_EQ(export_task({"--format", "cms", "--name", "0123", "--title", "no", task, tests}).exit_status, 0);
    EXPECT_EQ(parsed(task + "/task.yaml"),
              "{\"infile\": \"\", \"memory_limit\": 256, \"n_input\": 3, \"name\": \"0123\", \"num_processes\": 1, "
              "\"outfile\": \"\", \"primary_language\": \"en\", \"public_testcases\": \"all\", \"score_type\": "
              "\"GroupMin\", \"score_type_parameters\": [[34, 1], [33, 1], [33, 1]], \"time_limit\": 1, \"title\": "
              "\"no\", \"token_mode\": \"disabled\", \"user_io\": \"std_io\"}\n");
}

// The README beside the files for contestants names exactly the files that are there.
TEST(Export, ContestantReadmeListsWhatIsThere)
{
    for (const std::string &folder :
         {exported("cms") + "/att", exported("cms-batch") + "/att", exported("kattis") + "/attachments"}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> listed{"README.md"};
        for (const std::string &line : command_lines("cat '" + folder + "/README.md'")) {
            if (line.rfind("| `", 0) != 0)
                continue;
            std::string first_column = line.substr(0, line.find(" |", 2));
            for (size_t at = first_column.find('`'); at != std::string::npos;
                 at = first_column.find('`', first_column.find('`', at + 1) + 1))
                listed.push_back(first_column.substr(at + 1, first_column.find('`', at + 1) - at - 1));
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, files_under(folder));
    }
}

TEST(Export, HelpStatesEachDefault)
{
    ProcessResult help = export_task({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    std::string text = one_line(help.out);
    for (const char *stated : {"--name NAME the task's short name (default: barsplit)", "(default: Bar Split)",
                               "--language CODE the language CMS files the statement under (default: en)",
                               "(default: public domain): one of unknown, public domain, cc0, cc by, cc by-sa, "
                               "educational, permission;",
                               "--paper PAPER the statement PDF's paper: a4 or letter (default: a4)",
                               "(default: 1; from 0.01 to 3600)", "(default: 256; from 1 to 1048576)"})
        EXPECT_NE(text.find(stated), std::string::npos) << stated;
    for (const std::string &line : command_lines(exporter + " --help"))
        EXPECT_LE(line.size(), 100u) << line;
}

TEST(Export, RefusesWhatItCannotDo)
{
    std::string full = fresh_dir("full");
    fs::create_directories(full);
    write_file(full + "/mine.txt", "not an export\n");
    std::string lost = fresh_dir("lost-start");
    write_file(lost, "2 2\n");
    std::string odd_name = fresh_dir("odd") + "/a test";
    fs::create_directories(fs::path(odd_name).parent_path());
    write_file(odd_name, "10 7\n");
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    };
    for (const Case &c : std::vector<Case>{
             {{fresh_dir("a")}, "no --format given"},
             {{"--format", "icpc", fresh_dir("a")}, "--format is cms, kattis or cms-batch, not 'icpc'"},
             {{"--format", "cms"}, "no OUT_DIR given"},
             {{"--format", "kattis", "--name", "Bar-Split", fresh_dir("a")}, "--name 'Bar-Split' does not fit"},
             {{"--format", "cms", "--memory-limit", "0", fresh_dir("a")}, "--memory-limit takes a whole number from 1"},
             {{"--format", "cms", "--time-limit", fresh_dir("a")}, "--time-limit takes a number from 0.01 to 3600"},
             {{"--format", "cms", full}, "is not empty: give a new or empty folder, or --force"},
             {{"--format", "cms", fresh_dir("a"), lost}, "none of the tests can be won"},
             {{"--format", "kattis", fresh_dir("a"), odd_name}, "cannot name a Kattis test"},
             {{"--format", "kattis", "--license", "gpl", fresh_dir("a")},
              "--license is one of unknown, public domain, cc0, cc by, cc by-sa, educational, permission, not 'gpl'"},
             {{"--format", "kattis", "--license", "cc by", fresh_dir("a")},
              "--license 'cc by' needs --author or --source too"},
             {{"--format", "cms", "--language", "English", fresh_dir("a")},
              "--language takes a language code of two or three lower-case letters"},
             {{"--format", "cms", "--title", "two\nlines", fresh_dir("a")}, "--title takes a line of text"},
             {{"--format", "kattis", "--author", "", fresh_dir("a")}, "--author takes a line of text"},
             {{"--format", "cms", "--paper", "a5", fresh_dir("a")}, "--paper is a4 or letter, not 'a5'"},
             {{"--format", "kattis", "--accepted", "no-such-player.cpp", fresh_dir("a")},
              "--accepted 'no-such-player.cpp': no such file"},
             {{"--format", "kattis", "--accepted", exporting().source(graded_player("does_not_compile")), fresh_dir("a")},
              "does_not_compile.c does not compile"},
             {{"--format", "kattis", "--accepted", exporting().source(graded_player("does_not_compile")), fresh_dir("a")},
              "does_not_compile.c: barsplit-grade failed (its message is above)"},
             {{"--format", "cms", "--name", std::string(65, 'a'), fresh_dir("a")}, "at most 64"},
         }) {
        ProcessResult result = export_task(c.arguments);
        EXPECT_EQ(result.exit_status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(read_file(full + "/mine.txt"), "not an export\n");
}

// An export again with --force replaces what the earlier one wrote and keeps the problem's uuid;
// another export has a uuid of its own.
TEST(Export, ForceReplacesAnEarlierExportAndKeepsOtherFiles)
{
    std::string dir = fresh_dir("again");
    std::string tests = fresh_dir("two-tests");
    fs::create_directories(tests);
    write_file(tests + "/t1", "10 7\n");
    write_file(tests + "/t2", "2 1\n");
    ASSERT_EQ(export_task({"--format", "kattis", dir, tests}).exit_status, 0);
    std::string first_uuid, kept_uuid, other_uuid;
    with_uuid_masked(dir + "/problem.yaml", first_uuid);
    write_file(dir + "/notes.txt", "the grader's own\n");
    fs::remove(tests + "/t2");
    ProcessResult again = export_task({"--format", "kattis", "--force", "--time-limit", "2.5", dir, tests});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(files_under(dir + "/data"),
              (std::vector<std::string>{"sample/example.interaction", "secret/t1.ans", "secret/t1.in"}));
    EXPECT_EQ(read_file(dir + "/.timelimit"), "2.5\n");
    EXPECT_EQ(read_file(dir + "/notes.txt"), "the grader's own\n");
    with_uuid_masked(dir + "/problem.yaml", kept_uuid);
    EXPECT_EQ(kept_uuid, first_uuid);
    std::string other = fresh_dir("another");
    ASSERT_EQ(export_task({"--format", "kattis", other, tests}).exit_status, 0);
    with_uuid_masked(other + "/problem.yaml", other_uuid);
    EXPECT_NE(other_uuid, first_uuid);
    EXPECT_NE(again.out.find("verifyproblem " + dir), std::string::npos) << again.out;
}

// CMS takes a Java submission as the class named after the task, which some task names cannot be.
TEST(CmsTask, WarnsWhenItsNameCannotNameAJavaClass)
{
    struct Case {
        const char *name;
        bool warned;
    };
    for (const Case &c : {Case{"bar-split", true}, Case{"2split", true}, Case{"bar_split2", false}}) {
        SCOPED_TRACE(c.name);
        ProcessResult result = export_task({"--format", "cms", "--name", c.name, fresh_dir("java-name")});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err.find("warning: CMS takes a Java submission as the class " + std::string(c.name) +
                                  ", which Java cannot name") != std::string::npos,
                  c.warned)
            << result.err;
    }
}

TEST(Export, WarnsOfTheStartsItLeavesOut)
{
    std::string tests = fresh_dir("some-lost");
    fs::create_directories(tests);
    write_file(tests + "/one-by-one", "1 1\n");
    write_file(tests + "/square-2", "2 2\n");
    write_file(tests + "/ten-by-seven", "10 7\n");
    std::string dir = fresh_dir("warned");
    ProcessResult result = export_task({"--format", "cms", dir, tests});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.err.find("left out the tests that no player can win"), std::string::npos);
    EXPECT_NE(result.err.find("  one-by-one (1 by 1)\n  square-2 (2 by 2)\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("ten-by-seven"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(dir + "/input/input0.txt"), judge_token + " 10 7\n");
    EXPECT_NE(result.out.find("1 test,"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Import it:  cmsImportTask -L italy_yaml"), std::string::npos) << result.out;
}

// Random winnable starts, each file named after its start, with the cuts of the optimal example's
// game, or 0 for the starts whose winning line makes a square early: from there the opponent takes 2 a
// turn, some 10^8 cuts, which no time limit allows.
const std::vector<std::pair<std::string, long>> random_starts = {
    {"1845187044 1675701735", 147}, {"1358822686 561383554", 135}, {"887825708 607151284", 0},
    {"789925285 170765738", 139},   {"135076252 105711276", 0},    {"878579711 1402032512", 129},
    {"540485320 431739002", 0},     {"290876775 137773604", 131},
};

// "X-Y" for the start "X Y".
std::string file_name_of(const std::string &start)
{
    return start.substr(0, start.find(' ')) + "-" + start.substr(start.find(' ') + 1);
}

// A folder of STARTS, each in a file named after it.
std::string start_folder(const std::string &name, const std::vector<std::string> &starts)
{
    std::string dir = fresh_dir(name);
    fs::create_directories(dir);
    for (const std::string &start : starts)
        write_file(dir + "/" + file_name_of(start), start + "\n");
    return dir;
}

// TEXT with each time that follows "CPU time " (such as 0.21) written as T, since times vary.
std::string times_hidden(std::string text)
{
    // Which of the two limits ends a game that cannot finish depends on the machine's load.
    const std::string wall = "wall time limit exceeded";
    for (size_t at = text.find(wall); at != std::string::npos; at = text.find(wall, at))
        text.erase(at, 5);
    const std::string before = "CPU time ";
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        size_t end = text.find_first_not_of("0123456789.", at + before.size());
        text.replace(at + before.size(), end - at - before.size(), "T");
    }
    return text;
}

TEST(ExportCheck, LeavesOutTheTestsTheOptimalExampleCannotFinishInTime)
{
    std::vector<std::string> starts;
    for (const auto &[start, cuts] : random_starts)
        starts.push_back(start);
    std::string dir = fresh_dir("feasible");
    ProcessResult result =
        export_task({"--format", "kattis", "--time-limit", "0.2", dir, start_folder("random-starts", starts)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::vector<std::string> kept_files{"sample/example.interaction"};
    std::string left_out;
    // The warning names them in the order of their files' names.
    auto by_name = random_starts;
    std::sort(by_name.begin(), by_name.end(),
              [](const auto &a, const auto &b) { return file_name_of(a.first) < file_name_of(b.first); });
    for (const auto &[start, cuts] : by_name) {
        std::string name = file_name_of(start);
        if (cuts == 0) {
            std::string rectangle = start.substr(0, start.find(' ')) + " by " + start.substr(start.find(' ') + 1);
            left_out += "\n  " + name + " (" + rectangle + "): time limit exceeded, CPU time T s";
        } else {
            kept_files.push_back("secret/" + name + ".ans");
            kept_files.push_back("secret/" + name + ".in");
            EXPECT_EQ(result.err.find(name), std::string::npos) << name << " is kept: " << result.err;
        }
    }
    std::sort(kept_files.begin(), kept_files.end());
    EXPECT_EQ(files_under(dir + "/data"), kept_files);
    EXPECT_NE(times_hidden(result.err)
                  .find("/share/barsplit/examples/optimal_player.cpp did not win within half the time limit (0.1 s of "
                        "0.2 s), which would fail sound submissions:" + left_out + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("5 tests,"), std::string::npos) << result.out;
    EXPECT_NE(read_file(dir + "/problem_statement/problem.en.tex")
                  .find("On these tests, the longest game of the model solution takes 147 cuts."),
              std::string::npos);
}

TEST(ExportCheck, FailsWhenNoTestIsLeft)
{
    std::string dir = fresh_dir("none-feasible");
    ProcessResult result = export_task({"--format", "cms", "--time-limit", "0.2", dir,
                                        start_folder("squares", {"887825708 607151284", "135076252 105711276"})});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(times_hidden(result.err).find("  887825708-607151284 (887825708 by 607151284): time limit exceeded, CPU time "),
              std::string::npos) << result.err;
    EXPECT_NE(result.err.find("optimal_player.cpp won none of the tests within half the time limit: give tests it "
                              "wins in time, a longer --time-limit, or another --accepted player\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir + "/task.yaml"));
    EXPECT_EQ(result.out, "");
}

// Each format is checked in separate mode in the sandbox, over the channel nearest its system's
// speed: Kattis's over pipes, where a game of 200,001 cuts takes over a second of the player's CPU,
// and CMS Batch's over the shared mapping, where it takes a few hundredths. Both count the cuts.
TEST(ExportCheck, PlaysTheAcceptedPlayerOverTheFormatsChannel)
{
    std::string tests = start_folder("long-games", {"10 7", "200002 200000"});
    std::string kattis = fresh_dir("long-kattis");
    ProcessResult over_pipes = export_task({"--format", "kattis", "--time-limit", "1", kattis, tests});
    ASSERT_EQ(over_pipes.exit_status, 0) << over_pipes.err;
    // Past the time limit, or on a fast machine past half of it.
    EXPECT_NE(over_pipes.err.find("  200002-200000 (200002 by 200000): "), std::string::npos) << over_pipes.err;
    EXPECT_EQ(files_under(kattis + "/data/secret"), (std::vector<std::string>{"10-7.ans", "10-7.in"}));
    EXPECT_NE(read_file(kattis + "/problem_statement/problem.en.tex")
                  .find("On these tests, the longest game of the model solution takes 9 cuts."),
              std::string::npos);

    std::string batch = fresh_dir("long-batch");
    ProcessResult shared = export_task({"--format", "cms-batch", "--time-limit", "1", batch, tests});
    ASSERT_EQ(shared.exit_status, 0) << shared.err;
    EXPECT_EQ(shared.err.find("left out"), std::string::npos) << shared.err;
    EXPECT_EQ(read_file(batch + "/input/input1.txt"), judge_token + " 200002 200000\n");
    EXPECT_NE(read_file(batch + "/att/statement.md")
                  .find("On these tests, the longest game of the model solution takes 200001 cuts."),
              std::string::npos);
}

// An accepted player that forges its verdict instead of playing gets no test kept: in-process it
// would win every one at once, the start of 607 million cuts too; beside the manager it reads
// nothing and wins none. The verdict token is the judge token here, as in ./grade's kit.
TEST(ExportCheck, JudgesAForgingAcceptedPlayerBesideTheManager)
{
    ASSERT_EQ(verdict_token, judge_token) << "the forger needs the judge token as the verdict token";
    std::string dir = fresh_dir("forged-accepted");
    ProcessResult result = export_task({"--format", "cms-batch", "--accepted", exporting().source(verdict_forger), dir,
                                        start_folder("forged", {"887825708 607151284", "10 7"})});
    EXPECT_EQ(result.exit_status, 2) << result.err;
    const std::string not_won = "): not won (read its standard input, which holds nothing here: the three calls give "
                                "the rectangle (exit 0)), CPU time T s";
    EXPECT_NE(times_hidden(result.err).find("which would fail sound submissions:\n  10-7 (10 by 7" + not_won +
                                            "\n  887825708-607151284 (887825708 by 607151284" + not_won + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("forges_verdict.c won none of the tests within half the time limit"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir + "/task.yaml"));
}

// A player that loses a test cannot accept it: the test is left out as a lost start is, with what
// happened, and the statement's longest game is that player's.
TEST(ExportCheck, LeavesOutTheTestsThatTheAcceptedPlayerLoses)
{
    std::string tests = fresh_dir("halving-loses");
    fs::create_directories(tests);
    write_file(tests + "/a-two-by-one", "2 1\n");
    write_file(tests + "/b-three-by-two", "3 2\n");
    write_file(tests + "/c-ten-by-seven", "10 7\n");
    std::string dir = fresh_dir("halving-accepted");
    ProcessResult result =
        export_task({"--format", "kattis", "--accepted", exporting().source(example("halving_player.c")), dir, tests});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(times_hidden(result.err)
                  .find("halving_player.c did not win within half the time limit (0.5 s of 1 s), which would fail "
                        "sound submissions:\n  c-ten-by-seven (10 by 7): not won (lost in 8 cuts: the opponent cut 1 "
                        "by 2 to 1 by 1), CPU time T s\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(files_under(dir + "/data/secret"),
              (std::vector<std::string>{"a-two-by-one.ans", "a-two-by-one.in", "b-three-by-two.ans",
                                        "b-three-by-two.in"}));
    EXPECT_NE(read_file(dir + "/problem_statement/problem.en.tex")
                  .find("On these tests, the longest game of the model solution takes 3 cuts."),
              std::string::npos);
}

// A win that takes more than half the time limit is left out too: a contest's slower machine may
// fail it.
TEST(ExportCheck, LeavesOutAWinPastHalfTheTimeLimit)
{
    std::string tests = fresh_dir("slow-win");
    fs::create_directories(tests);
    write_file(tests + "/fast", "2 1\n");
    write_file(tests + "/slow", "1 2\n");
    std::string dir = fresh_dir("slow-win-export");
    ProcessResult result = export_task(
        {"--format", "kattis", "--time-limit", "0.5", "--accepted", exporting().source(graded_player("spins_on_one_by_two")),
         dir, tests});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(times_hidden(result.err).find(":\n  slow (1 by 2): won past half the time limit, CPU time T s\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(files_under(dir + "/data/secret"), (std::vector<std::string>{"fast.ans", "fast.in"}));
}

}  // namespace
