// barsplit-box run by itself: a program with its arguments, environment, bound host files and
// folders and hidden folders; the report of what ended the run; and each wrong setting, which stops
// the box with a message before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxed.h"
#include "cases.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string box = kit_program("barsplit-box");

std::string shell_quoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// barsplit-box itself, with SETTINGS and its report on a descriptor of its own.
struct Boxed {
    ProcessResult box;
    std::string report;
};

Boxed run_box(const std::vector<std::string> &settings)
{
    static int serial = 0;
    std::string report = temp_path("box-report-" + std::to_string(++serial));
    std::string command = "exec " + shell_quoted(box);
    for (const std::string &setting : settings)
        command += " " + shell_quoted(setting);
    ProcessResult ran = run_process({"/bin/sh", "-c", command + " report-fd:3 3>" + shell_quoted(report)}, "", 60);
    return {ran, read_file(report)};
}

// A program named inside the box runs with its arguments and environment, sees the bound host
// file and folder read-only where the settings put them, and the hidden folder among them empty;
// what it leaves keeps its execute bits.
TEST(Box, RunsAProgramWithItsArgumentsEnvironmentAndBinds)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();  // its script forks
    std::string run_dir = temp_path("box-run"), file = temp_path("box-file"), folder = temp_path("box-folder");
    fs::create_directories(run_dir);
    fs::create_directories(folder + "/secret");
    write_file(file, "from a file\n");
    write_file(folder + "/f", "from a folder\n");
    write_file(folder + "/secret/x", "hidden\n");
    Boxed boxed = run_box({"run-dir:" + run_dir, "exec:/bin/sh", "arg:-c",
                           "arg:echo \"$0|$GREETING|$HOME|$PATH\" > said; cat /data/in/file /opt/tree/f >> said; "
                           "(echo x > /data/in/file) 2>/dev/null || echo read-only >> said; "
                           "ls -A /opt/tree/secret >> said; echo 'echo built' > built; chmod 0700 built; exit 3",
                           "arg:zero", "env:GREETING=hi", "env:PATH=/bin", "processes:4", "bind:/data/in/file=" + file,
                           "bind:/opt/tree=" + folder, "hide:" + folder + "/secret"});
    EXPECT_EQ(boxed.box.exit_status, 0) << boxed.box.err;
    EXPECT_EQ(boxed.report.substr(0, 33), "status:exited\nexit-code:3\ncpu-us:") << boxed.report;
    EXPECT_EQ(read_file(run_dir + "/box/said"), "zero|hi|/box|/bin\nfrom a file\nfrom a folder\nread-only\n")
        << boxed.box.err;
    // Kept executable, as a program built in the box must be, and readable by the caller's tools.
    EXPECT_EQ(fs::status(run_dir + "/box/built").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(run_dir + "/box/said").permissions(), fs::perms(0644));
}

// What the box says when the program cannot start, when the wall time runs out, and when the files
// left in /box are more than the output limit (a bound file there counts too).
TEST(Box, ReportsWhatEndedTheRun)
{
    Boxed missing = run_box({"exec:/no/such/program"});
    EXPECT_EQ(missing.report, "error:starting the program: No such file or directory\n");
    EXPECT_EQ(missing.box.exit_status, 2);

    Boxed slow = run_box({"exec:/bin/sleep", "arg:10", "wall-ms:200"});
    EXPECT_EQ(slow.report.substr(0, 32), "status:signaled\nsignal:9\ncpu-us:") << slow.report;
    EXPECT_NE(slow.report.find("\nlimit:wall\n"), std::string::npos) << slow.report;

    std::string run_dir = temp_path("box-cut"), big = temp_path("box-big");
    fs::create_directories(run_dir);
    write_file(big, std::string(2 << 20, 'x'));
    Boxed cut = run_box({"run-dir:" + run_dir, "exec:/bin/true", "output-kib:1024", "bind:/box/big=" + big});
    EXPECT_NE(cut.report.find("\nkept-cut:1\n"), std::string::npos) << cut.report;
    EXPECT_EQ(fs::file_size(run_dir + "/box/big"), 1u << 20);
}

// The program and a bound file are copies in the box's own root, read-only and executable as
// they were: the box's /proc/self/mountinfo names neither's host path, nor the program's folder.
TEST(Box, CopiesTheProgramAndTheBoundFiles)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();  // its script forks
    std::string folder = temp_path("box-copied"), program = folder + "/script", file = folder + "/file";
    fs::create_directories(folder);
    write_file(program, "#!/bin/sh\ncat /data/file; cat /proc/self/mountinfo\n"
                        "(echo x > /program) 2>/dev/null || echo read-only program\n"
                        "(echo x > /data/file) 2>/dev/null || echo read-only file\n");
    fs::permissions(program, fs::perms(0755));
    write_file(file, "bound\n");
    std::string run_dir = temp_path("box-copied-run");
    fs::create_directories(run_dir);
    Boxed boxed = run_box({"run-dir:" + run_dir, "program:" + program, "bind:/data/file=" + file, "processes:4"});
    EXPECT_NE(boxed.report.find("status:exited\nexit-code:0\n"), std::string::npos) << boxed.report << boxed.box.err;
    std::string said = boxed.box.out;
    EXPECT_EQ(said.substr(0, 6), "bound\n") << said;
    EXPECT_EQ(said.find(folder), std::string::npos) << said;
    EXPECT_NE(said.find("read-only program\nread-only file\n"), std::string::npos) << said;
}

struct BadSettings {
    std::string name;
    std::vector<std::string> settings;
    std::string message;
};

SHOWN_BY_ITS_NAME(BadSettings)

const std::vector<BadSettings> bad_settings = {
    {"unknown_key", {"exec:/bin/true", "bogus:1"},
     "barsplit-box: unknown setting 'bogus:1': each argument is KEY:VALUE, with KEY one of run-dir program exec arg "
     "bind env hide processes cpu-ms wall-ms memory-kib output-kib headroom-kib children cgroup open-files report-fd "
     "schedstat-fd netns-fd (or --check or --network alone)\n"},
    {"no_key", {"/bin/true"},
     "barsplit-box: unknown setting '/bin/true': each argument is KEY:VALUE, with KEY one of run-dir program exec arg "
     "bind env hide processes cpu-ms wall-ms memory-kib output-kib headroom-kib children cgroup open-files report-fd "
     "schedstat-fd netns-fd (or --check or --network alone)\n"},
    {"word_for_a_number", {"exec:/bin/true", "processes:many"},
     "barsplit-box: processes must be a whole number from 1 to 1048576, not 'many' (in 'processes:many')\n"},
    {"negative_number", {"exec:/bin/true", "cpu-ms:-5"},
     "barsplit-box: cpu-ms must be a whole number from 0 to 1099511627776, not '-5' (in 'cpu-ms:-5')\n"},
    {"standard_stream_for_the_report", {"exec:/bin/true", "report-fd:1"},
     "barsplit-box: report-fd must be a whole number from 3 to 2147483647, not '1' (in 'report-fd:1')\n"},
    {"given_twice", {"exec:/bin/true", "exec:/bin/false"},
     "barsplit-box: this setting was given twice: 'exec:/bin/false'\n"},
    {"bind_without_host", {"exec:/bin/true", "bind:/data"},
     "barsplit-box: a bind is INSIDE=HOST, with INSIDE an absolute path in the box: 'bind:/data'\n"},
    {"bind_to_a_relative_path", {"exec:/bin/true", "bind:data=/tmp"},
     "barsplit-box: a bind is INSIDE=HOST, with INSIDE an absolute path in the box: 'bind:data=/tmp'\n"},
    {"bind_out_of_the_root", {"exec:/bin/true", "bind:/a/../../x=/tmp"},
     "barsplit-box: a bind's INSIDE may not hold '..': 'bind:/a/../../x=/tmp'\n"},
    {"env_without_a_value", {"exec:/bin/true", "env:GREETING"}, "barsplit-box: an env setting is NAME=VALUE: 'env:GREETING'\n"},
    {"nothing_to_run", {"arg:x"},
     "barsplit-box: nothing to run: give program:PATH (a host file) or exec:PATH (a path in the box)\n"},
};

class BoxSettings : public testing::TestWithParam<BadSettings> {};

// A wrong setting stops the box with exit status 2 and a message, before anything runs.
TEST_P(BoxSettings, StopTheBoxWithAMessage)
{
    std::vector<std::string> argv = {box};
    argv.insert(argv.end(), GetParam().settings.begin(), GetParam().settings.end());
    ProcessResult ran = run_process(argv, "");
    EXPECT_EQ(ran.exit_status, 2);
    EXPECT_EQ(ran.err, GetParam().message);
    EXPECT_EQ(ran.out, "");
}

INSTANTIATE_TEST_SUITE_P(Bad, BoxSettings, testing::ValuesIn(bad_settings), case_name<BadSettings>);

}  // namespace
