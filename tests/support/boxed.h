// What the tests that grade hostile players in the sandbox share: who grades (the caller, or nobody
// from a copy of the kit), and one test graded from a working folder of its own, its run kept.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "contestant.h"
#include "grading.h"
#include "process.h"
#include "kit.h"

namespace fs = std::filesystem;

// Who grades: the tool, the folder its runs' folders go in, and what the command runs under (a
// program such as setpriv, before the shell).
struct Grader {
    std::string grade = kit_program("barsplit-grade");
    std::string folder;  // empty: this test process's own temporary folder
    std::vector<std::string> wrapper;
    std::string hostile_dir = source_dir + "/tests/hostile";
    std::vector<std::string> options;  // before every run's own, such as --cgroup DIR

    std::string path(const std::string &name) const { return folder.empty() ? temp_path(name) : folder + "/" + name; }
    // One file, where this grader can read it: the tool compiles a player's source alone.
    std::string hostile(const std::string &name) const
    {
        return single_file(hostile_dir + "/" + name + ".c", folder);
    }
    // A player of tests/graded, likewise.
    std::string graded(const std::string &name) const { return single_file(graded_player(name), folder); }
    // Any other source file, such as an example, where this grader can read it: a copy, as it is.
    std::string source(const std::string &path) const
    {
        if (folder.empty())
            return path;
        std::string copy = folder + "/" + fs::path(path).filename().string();
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    // A folder NAME of test files ("name x y" each), likewise.
    std::string tests(const std::string &name, const std::vector<std::string> &tests) const
    {
        return test_folder(name, tests, folder);
    }
    // This grader's tool run on ARGUMENTS.
    ProcessResult run(const std::vector<std::string> &arguments, const std::string &input = "",
                      unsigned timeout_seconds = 300) const
    {
        std::vector<std::string> argv = wrapper;
        argv.push_back(grade);
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_process(argv, input, timeout_seconds);
    }
    // The box of this grader's kit, beside its tool.
    std::string box() const { return fs::path(grade).parent_path() / "barsplit-box"; }
    bool is_nobody = false;
};
inline const Grader caller;

// Grades PLAYER on the one test NAME from a working folder of its own, keeping the run in KEEP. BEFORE
// is shell text run just before the tool, in the same shell.
struct Graded {
    ProcessResult tool;
    std::string row;
    std::string kept;  // the run's kept folder
    std::string cwd;
};

inline Graded grade_one(const std::string &name, const std::string &start, const std::string &player,
                 const std::vector<std::string> &options = {}, const Grader &by = caller,
                 const std::string &before = "")
{
    Graded graded;
    graded.cwd = by.path("cwd-" + name);
    fs::create_directories(graded.cwd);
    write_file(graded.cwd + "/sentinel", "left alone\n");
    // The caller's own folder, as a working folder is: the tool may write its reports there.
    if (by.is_nobody && chown(graded.cwd.c_str(), nobody_id, nobody_id) != 0)
        ADD_FAILURE() << "cannot give " << graded.cwd << " to nobody: " << strerror(errno);
    std::string tests = by.path("tests-" + name);
    fs::create_directories(tests);
    write_file(tests + "/" + name, start + "\n");
    std::string keep = by.path("keep-" + name);
    std::string command = "cd '" + graded.cwd + "' && " + before + " exec '" + by.grade + "' --keep '" + keep + "'";
    for (const std::string &option : by.options)
        command += " '" + option + "'";
    for (const std::string &option : options)
        command += " '" + option + "'";
    command += " '" + player + "' '" + tests + "'";
    std::vector<std::string> argv = by.wrapper;
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    graded.tool = run_process(argv, "", 120);
    graded.row = row(graded.tool.out, name);
    graded.kept = keep + "/" + name;
    return graded;
}

// The hostile player NAME of BY's sources, compiled with DEFINITIONS ("NAME VALUE" each) first.
inline std::string hostile_with(const Grader &by, const std::string &name, const std::vector<std::string> &definitions)
{
    std::string source = by.path(name + "-aimed.c"), text;
    for (const std::string &definition : definitions)
        text += "#define " + definition + "\n";
    write_file(source, text + read_file(by.hostile(name)));
    return source;
}

// As root: a copy of the installed kit and of the hostile players in a folder of its own under
// /tmp that nobody can reach, 0755 all the way down, and a grader that runs the copy as nobody. The
// tool finds its kit from its own path, so the copy works as it is.
struct NobodyKit {
    std::string dir;
    Grader grader;

    NobodyKit()
    {
        char folder[] = "/tmp/barsplit-kit-nobody-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("cannot make a folder for nobody's kit");
        dir = folder;
        ProcessResult copied = run_process({"/bin/sh", "-c",
                                            "cp -a '" + kit_dir + "' '" + dir + "/kit' && cp -a '" + source_dir +
                                                "/tests/hostile' '" + source_dir + "/examples' '" + dir +
                                                "/' && chmod -R a+rX '" + dir + "' && mkdir -m 1777 '" + dir + "/runs'"},
                                           "");
        if (copied.exit_status != 0)
            throw std::runtime_error("cannot copy the kit for nobody: " + copied.err);
        grader.grade = dir + "/kit/bin/barsplit-grade";
        grader.folder = dir + "/runs";
        grader.hostile_dir = dir + "/hostile";
        grader.wrapper = as_nobody({}, grader.folder, grader.folder);
        grader.is_nobody = true;
    }
    ~NobodyKit()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    NobodyKit(const NobodyKit &) = delete;
    NobodyKit &operator=(const NobodyKit &) = delete;
};

// As root, a cgroup v1 folder in each of the memory, cpuacct and pids hierarchies (below root's own
// cgroup there), given to nobody, as an administrator delegates them to a grader that is no root;
// removed with what nobody made below them. Empty, with the reason, where this machine has no such
// hierarchies.
struct DelegatedCgroupV1 {
    std::vector<std::string> dirs;
    std::string missing;

    DelegatedCgroupV1()
    {
        std::string own = read_file("/proc/self/cgroup");
        for (const std::string controller : {"memory", "cpuacct", "pids"}) {
            size_t at = own.find(":" + controller + ":");
            std::string mount = "/sys/fs/cgroup/" + controller;
            if (at == std::string::npos || !fs::exists(mount + "/cgroup.procs")) {
                missing = "this machine has no cgroup v1 " + controller + " hierarchy";
                return;
            }
            size_t from = at + controller.size() + 2;
            std::string dir = mount + own.substr(from, own.find('\n', from) - from) + "/barsplit-nobody-" +
                              std::to_string(getpid());
            std::error_code error;
            fs::create_directory(dir, error);
            for (const auto &entry : fs::directory_iterator(dir, error))
                if (chown(entry.path().c_str(), nobody_id, nobody_id) != 0)
                    error = std::error_code(errno, std::generic_category());
            if (error || chown(dir.c_str(), nobody_id, nobody_id) != 0) {
                missing = "root cannot make and give away a cgroup in " + mount + ": " + error.message();
                return;
            }
            dirs.push_back(dir);
        }
    }
    ~DelegatedCgroupV1()
    {
        // The runs' cgroups are gone with their boxes; a box killed before its end may leave one.
        for (const std::string &dir : dirs) {
            std::error_code ignored;
            for (const auto &entry : fs::directory_iterator(dir, ignored))
                if (entry.is_directory(ignored))
                    rmdir(entry.path().c_str());
            rmdir(dir.c_str());
        }
    }
    DelegatedCgroupV1(const DelegatedCgroupV1 &) = delete;
    DelegatedCgroupV1 &operator=(const DelegatedCgroupV1 &) = delete;

    // The tool's options that name them.
    std::vector<std::string> options() const
    {
        std::vector<std::string> named;
        for (const std::string &dir : dirs)
            named.insert(named.end(), {"--cgroup", dir});
        return named;
    }
};

// As root, nobody's kit (NobodyKit) graded with a delegated cgroup v1 (DelegatedCgroupV1), made once
// for the tests that share it; null, with the reason, where it cannot be made.
inline const Grader *nobody_with_a_cgroup(std::string *why_not = nullptr)
{
    static const std::unique_ptr<NobodyKit> kit = as_root() ? std::make_unique<NobodyKit>() : nullptr;
    static const std::unique_ptr<DelegatedCgroupV1> cgroup = as_root() ? std::make_unique<DelegatedCgroupV1>() : nullptr;
    static const Grader *grader = [] {
        if (!kit || !cgroup->missing.empty())
            return static_cast<Grader *>(nullptr);
        kit->grader.options = cgroup->options();
        return &kit->grader;
    }();
    if (why_not != nullptr)
        *why_not = !as_root() ? "only root can delegate a cgroup to nobody" : cgroup->missing;
    return grader;
}

// BY's box run with SETTINGS, and the cgroup folders of BY's options, its report on its standard
// output and the program's standard output dropped.
inline ProcessResult run_box(const Grader &by, const std::vector<std::string> &settings)
{
    std::vector<std::string> argv = by.wrapper;
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" report-fd:3 3>&1 >/dev/null", by.box()});
    argv.insert(argv.end(), settings.begin(), settings.end());
    for (size_t i = 1; i < by.options.size(); i += 2)
        argv.push_back("cgroup:" + by.options[i]);
    return run_process(argv, "");
}

// The box's way for BY, from the report of an empty run.
inline bool measures_by_cgroup(const Grader &by)
{
    return run_box(by, {"exec:/bin/true"}).out.find("\nmeasured:cgroup-v") != std::string::npos;
}

// Whether the suite's own user grades in a cgroup: without one a run is a single process
// (limits_tests.cpp), so the tests of players that fork or make threads skip.
inline bool caller_has_a_cgroup()
{
    static const bool has = measures_by_cgroup(caller);
    return has;
}

#define SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP()                                                            \
    if (!caller_has_a_cgroup())                                                                        \
    GTEST_SKIP() << "the box can make no cgroup here, without which a run has one process: "            \
                    "run the suite as root or in a delegated cgroup"

// The grader of a tool that runs its player on the host, outside the box (--no-sandbox, --practice):
// one with a contestant's rights. As root nobody, from a copy of the kit made for it; as another
// user the caller.
class OnTheHost {
public:
    OnTheHost() : nobody(as_root() ? std::make_unique<NobodyKit>() : nullptr) {}
    const Grader &by() const { return nobody ? nobody->grader : caller; }

private:
    std::unique_ptr<NobodyKit> nobody;
};

// Tried as the caller and (the parameter true), as root, by nobody from a copy of the kit.
class ByEachUser : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !as_root())
            GTEST_SKIP() << "only root can run the kit as nobody; the suite runs as a normal user already";
        if (GetParam())
            nobody = std::make_unique<NobodyKit>();
    }
    const Grader &by() const { return nobody ? nobody->grader : caller; }
    // The grader of a player of more than one process, which nobody may have only in a cgroup
    // delegated to it: null where none can be made, and the test should be skipped.
    const Grader *by_with_processes() const
    {
        return nobody ? nobody_with_a_cgroup() : caller_has_a_cgroup() ? &caller : nullptr;
    }
    std::unique_ptr<NobodyKit> nobody;
};

inline std::string by_each_user_name(const testing::TestParamInfo<bool> &info)
{
    return info.param ? "AsNobody" : "AsTheCaller";
}
