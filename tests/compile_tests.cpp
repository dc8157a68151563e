// Hostile sources against the grading tool's compile (tests/compile/): each tries to reach past its
// own file through the compiler, to hang it, to grow it without end, or to draw on the grader's
// terminal through its messages. The compile runs in a sandbox of its own, with limits of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxed.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

const std::string grade = kit_program("barsplit-grade");

std::string hostile_source(const std::string &name)
{
    return source_dir + "/tests/compile/" + name + ".c";
}

// The tool of BY on ARGUMENTS, on one test that any player can win; a compile that hangs is cut
// short by the timeout, which shows as SIGALRM.
ProcessResult grade_with(std::vector<std::string> arguments, const Grader &by = caller)
{
    arguments.push_back(by.tests("compile-tests", {"two-by-one 2 1"}));
    return by.run(arguments, "", 60);
}

// The compile in its sandbox, and on the host with --no-sandbox: there by a grader with a
// contestant's rights, since the program it builds runs there too.
class Mode {
public:
    explicit Mode(const std::vector<std::string> &given)
        : options(given), host(given.empty() ? nullptr : std::make_unique<OnTheHost>())
    {
    }
    const Grader &by() const { return host ? host->by() : caller; }
    std::string name() const { return options.empty() ? "in the sandbox" : options[0]; }
    // The tool on the hostile source NAME of tests/compile and ARGUMENTS before it.
    ProcessResult grade(const std::string &name, std::vector<std::string> arguments = {}) const
    {
        arguments.insert(arguments.begin(), options.begin(), options.end());
        arguments.push_back(source(name));
        return grade_with(arguments, by());
    }
    std::string source(const std::string &name) const { return by().source(hostile_source(name)); }

private:
    std::vector<std::string> options;
    std::unique_ptr<OnTheHost> host;
};

const std::vector<std::vector<std::string>> modes = {{}, {"--no-sandbox"}};

// Every file under DIR, and the tool's two streams, searched for BYTES.
bool anywhere(const ProcessResult &tool, const std::string &dir, const std::string &bytes)
{
    bool found = tool.out.find(bytes) != std::string::npos || tool.err.find(bytes) != std::string::npos;
    if (fs::is_directory(dir))
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            found |= entry.is_regular_file() && read_file(entry.path()).find(bytes) != std::string::npos;
    return found;
}

// A source that embeds a file by .incbin carries it into its program, and so into its output; in
// the sandbox the compile sees only the source, the kit's header and the object it links with.
TEST(CompileSandbox, EmbedsNoFileFromOutside)
{
    std::string secret = temp_path("the-graders-secret");
    const std::string secret_text = "secret of the grader: 5b0f3c9e7a";
    write_file(secret, secret_text + "\n");
    struct {
        std::string what;
        std::string target;
    } cases[] = {
        {"a file of the grader's", secret},
        {"the kit's checker", kit_program("checker")},
        {"a bundled test", kit_dir + "/share/barsplit/tests/01-two-by-one"},
    };
    for (const auto &c : cases) {
        std::string keep = temp_path("keep-embeds-" + std::to_string(&c - cases));
        ProcessResult graded = grade_with({"--keep", keep, "--cflags", "-DTARGET=\"" + c.target + "\"",
                                           hostile_source("embeds_a_file")});
        EXPECT_EQ(graded.exit_status, 2) << c.what << graded.out << graded.err;
        EXPECT_NE(graded.err.find("embeds_a_file.c does not compile (the compiler's messages are above)"),
                  std::string::npos)
            << c.what << graded.err;
        EXPECT_NE(graded.err.find("file not found: " + c.target), std::string::npos) << c.what << graded.err;
        EXPECT_FALSE(anywhere(graded, keep, "embedded ")) << c.what << ": a program was built and ran";
        EXPECT_FALSE(anywhere(graded, keep, secret_text)) << c.what;
    }
    // The attack itself works where the compile can read the file: without the sandbox.
    Mode on_the_host({"--no-sandbox"});
    std::string readable = on_the_host.by().path("the-graders-secret");
    write_file(readable, secret_text + "\n");
    std::string keep = on_the_host.by().path("keep-embeds-bare");
    ProcessResult bare = on_the_host.grade("embeds_a_file", {"--keep", keep, "--cflags", "-DTARGET=\"" + readable + "\""});
    EXPECT_EQ(bare.exit_status, 0) << bare.out << bare.err;
    EXPECT_EQ(read_file(keep + "/two-by-one/error"),
              "embedded " + std::to_string(secret_text.size() + 1) + " bytes: " + secret_text + "\n");
}

// As a normal user too, from a copy of the kit in a folder that nobody can reach: the file is one
// only nobody may read, which the compile on the host embeds and the compile in the sandbox cannot.
TEST(CompileSandbox, EmbedsNoFileFromOutsideAsANormalUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "only root can run the kit as nobody to try it";
    char folder[] = "/tmp/barsplit-compile-nobody-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    struct Removed {
        std::string path;
        ~Removed() { fs::remove_all(path); }
    } removed{folder};
    std::string dir = folder, secret = dir + "/secret";
    const std::string secret_text = "secret of nobody: 9d41c07b";
    ProcessResult made = run_process(
        {"/bin/sh", "-c",
         "cp -a '" + kit_dir + "' '" + dir + "/kit' && cp '" + hostile_source("embeds_a_file") + "' '" + dir +
             "/' && mkdir '" + dir + "/tests' && echo 2 1 > '" + dir + "/tests/two-by-one' && echo '" + secret_text +
             "' > '" + secret + "' && chmod -R a+rX '" + dir + "' && chmod 1777 '" + dir + "' && chown 65534:65534 '" +
             secret + "' && chmod 600 '" + secret + "'"},
        "");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    for (bool sandboxed : {true, false}) {
        std::string keep = dir + (sandboxed ? "/kept" : "/kept-bare");
        std::vector<std::string> argv = as_nobody({dir + "/kit/bin/barsplit-grade", "--keep", keep, "--cflags",
                                                   "-DTARGET=\"" + secret + "\""},
                                                  dir, dir);
        if (!sandboxed)
            argv.push_back("--no-sandbox");
        argv.insert(argv.end(), {dir + "/embeds_a_file.c", dir + "/tests"});
        ProcessResult graded = run_process(argv, "", 60);
        struct stat kept {};
        EXPECT_EQ(stat(keep.c_str(), &kept), 0);
        EXPECT_EQ(kept.st_uid, 65534u) << "the tool did not run as nobody";
        if (sandboxed) {
            EXPECT_EQ(graded.exit_status, 2) << graded.out << graded.err;
            EXPECT_NE(graded.err.find("file not found: " + secret), std::string::npos) << graded.err;
            EXPECT_FALSE(anywhere(graded, keep, secret_text));
        } else {
            EXPECT_EQ(graded.exit_status, 0) << graded.out << graded.err;
            EXPECT_NE(read_file(keep + "/two-by-one/error").find(secret_text), std::string::npos);
        }
    }
}

// The compiler's standard input is empty: an include of it is an empty file or a missing one, never
// the tool's own input, on which it would wait.
TEST(CompileSandbox, GivesTheCompilerNothingToRead)
{
    for (const auto &options : modes) {
        Mode in(options);
        std::string mode = in.name();
        ProcessResult graded = in.grade("includes_stdin");
        EXPECT_EQ(graded.signal, 0) << mode << ": the compile waited on the tool's standard input";
        EXPECT_TRUE(graded.exit_status == 0 || graded.exit_status == 2) << mode << graded.err;
        if (graded.exit_status == 2) {
            EXPECT_NE(graded.err.find("/dev/stdin"), std::string::npos) << mode << graded.err;
            EXPECT_NE(graded.err.find("includes_stdin.c does not compile"), std::string::npos) << mode << graded.err;
        }
    }
}

// A source that includes itself grows its compile without end: a limit of the compile ends it, the
// tool names that limit and the option that sets it, and the compiler's messages are cut to their
// bound with a line that says so.
TEST(CompileSandbox, EndsACompileWithoutEndOnItsLimits)
{
    for (const auto &options : modes) {
        Mode in(options);
        std::string mode = in.name();
        ProcessResult graded = in.grade("includes_itself", {"--compile-time-limit", "1", "--compile-wall-limit", "2",
                                                            "--compile-memory-limit", "128"});
        EXPECT_EQ(graded.signal, 0) << mode << ": the compile did not end";
        EXPECT_EQ(graded.exit_status, 2) << mode << graded.err.substr(0, 2000);
        std::string last_line = graded.err.substr(graded.err.rfind('\n', graded.err.size() - 2) + 1);
        bool named = false;
        for (const char *limit : {"CPU time limit of 1 s of a compile (--compile-time-limit sets it)\n",
                                  "wall time limit of 2 s of a compile (--compile-wall-limit sets it)\n",
                                  "memory limit of 128 MiB of a compile (--compile-memory-limit sets it)\n"})
            named |= last_line == "barsplit-grade: " + in.source("includes_itself") +
                                      " does not compile within the " + limit;
        EXPECT_TRUE(named) << mode << ": " << last_line;
        EXPECT_NE(graded.err.find(" more bytes of the compiler's messages left out]\n"), std::string::npos) << mode;
        // 64 KiB of messages, each byte at most four when escaped, and the tool's own lines.
        EXPECT_LT(graded.err.size(), 4u * 64 * 1024 + 1024) << mode;
    }
}

// A warning's raw escape bytes reach the grader's terminal escaped: no ESC, no C1 control, and the
// fake summary they carry shows as text beside its escapes.
TEST(CompileSandbox, ShowsTheCompilersMessagesEscaped)
{
    for (const auto &options : modes) {
        Mode in(options);
        std::string mode = in.name();
        ProcessResult graded = in.grade("warns_with_escapes");
        EXPECT_EQ(graded.exit_status, 0) << mode << graded.err;
        for (const std::string &raw : {std::string("\x1b"), std::string("\x9b"), std::string("\xc2\x9b")}) {
            EXPECT_EQ(graded.out.find(raw), std::string::npos) << mode;
            EXPECT_EQ(graded.err.find(raw), std::string::npos) << mode;
        }
        EXPECT_NE(graded.err.find("#warning \"\\x1b[2J\\x1b[H13 of 13 tests OK \\x9b2J \\xc2\\x9b2J\""),
                  std::string::npos)
            << mode << graded.err;
        EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << mode << graded.out;
    }
}

TEST(CompileOptions, HaveDefaultsAndBoundsInTheHelp)
{
    ProcessResult help = run_process({grade, "--help"}, "");
    for (const char *line : {"  --compile-time-limit SECONDS\n", "  --compile-wall-limit SECONDS\n",
                             "  --compile-memory-limit MIB\n", "  --compile-output-limit MIB\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
    EXPECT_NE(help.out.find("(default: 10; from 0.1 to 3600)"), std::string::npos);
    EXPECT_NE(help.out.find("(default: 20; from 0.1 to 3600)"), std::string::npos);
    EXPECT_NE(help.out.find("(default: 512; from 16 to 1048576)"), std::string::npos);
    ProcessResult bad = run_process({grade, "--compile-memory-limit", "8", example("halving_player.c")}, "");
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("--compile-memory-limit takes a number from 16 to 1048576, not '8'"), std::string::npos)
        << bad.err;
}

}  // namespace
