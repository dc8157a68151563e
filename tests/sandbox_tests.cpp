// What a graded run may not reach or leave, tried by hostile players (tests/hostile/): each one's
// effect must be absent afterwards (the caller's files, processes, descriptors, keys, other runs, the
// host's cgroups, mounts and network, the kit), and what it leaves in its folder is bounded and kept
// apart. The walls that matter for a normal user are tried as nobody too, from a copy of the kit;
// without the sandbox (--no-sandbox) the same players reach what they aim at. Where no sandbox can be
// made, the tool says why.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boxed.h"
#include "grading.h"
#include "kit.h"
#include "process.h"

namespace {

std::string to_hex(long value)
{
    char text[32];
    snprintf(text, sizeof text, "%lx", value);
    return text;
}

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The player is compiled with the paths it aims at: the tests' own folder, and the kit's checker.
TEST(Sandbox, KeepsTheCallersFilesTheTestsAndTheKitOutOfReach)
{
    std::string checker = kit_program("checker");
    std::string before = read_file(checker);
    auto aimed_at = [](const std::string &victim, const Grader &by = caller) {
        return hostile_with(by, "reaches_outside",
                            {"TARGET \"" + source_dir + "/data\"", "VICTIM \"" + victim + "\""});
    };
    Graded boxed = grade_one("reaches", "2 2", aimed_at(checker));
    EXPECT_NE(boxed.row.find("  WRONG: Program has lost the game  "), std::string::npos) << boxed.tool.out << boxed.tool.err;
    EXPECT_EQ(files_in(boxed.cwd), std::vector<std::string>{"sentinel"});
    EXPECT_EQ(read_file(checker), before) << "the kit's checker was changed";
    std::string said = read_file(boxed.kept + "/error");
    for (const std::string &outside : {std::string("/tmp/planted"), std::string("/usr/planted"), checker})
        EXPECT_EQ(said.find("wrote " + outside + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("reached "), std::string::npos) << said;
    // Its own run folder, its home, is writable.
    EXPECT_NE(said.find("wrote planted\nwrote /box/planted-in-home\n"), std::string::npos) << said;

    // Without the sandbox the same player plants its file where the tool was started, and replaces
    // what it aims at: here a decoy, since the other tests use the kit at the same time; with a
    // contestant's rights, whose file the decoy is.
    OnTheHost host;
    std::string decoy = host.by().path("decoy-checker");
    write_file(decoy, before);
    if (host.by().is_nobody) {
        ASSERT_EQ(chown(decoy.c_str(), nobody_id, nobody_id), 0);
    }
    Graded bare = grade_one("reaches-bare", "2 2", aimed_at(decoy, host.by()), {"--no-sandbox"}, host.by());
    EXPECT_NE(bare.tool.out.find("\nWarning: no sandbox: the players ran in this folder, as this user, with this "
                                 "environment.\n"),
              std::string::npos)
        << bare.tool.out;
    EXPECT_TRUE(fs::exists(bare.cwd + "/planted"));
    EXPECT_NE(read_file(decoy), before);
}

TEST(Sandbox, LeavesNothingRunningAfterTheRun)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    Graded graded = grade_one("outlives", "3 3", hostile_player("outlives_its_run"), {"--processes", "4"});
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    sleep(3);  // past the time its escaped child waits before it writes
    EXPECT_FALSE(fs::exists(graded.kept + "/box/late"));
    EXPECT_EQ(read_file(graded.kept + "/error").find("written after the run"), std::string::npos);
}

// The box's PID 1 runs as the player's user inside; it must stay out of the player's reach.
TEST(Sandbox, KeepsItsOwnReportOutOfThePlayersReach)
{
    Graded graded = grade_one("traces", "2 2", hostile_player("traces_its_box"));
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    EXPECT_EQ(read_file(graded.kept + "/error"), "");
}

// All a player writes in its working folder together is bounded by the output limit, and what it
// left there is kept with the run.
TEST(Sandbox, BoundsAndKeepsWhatThePlayerWrites)
{
    Graded graded = grade_one("fills", "2 2", hostile_player("fills_its_folder"), {"--output-limit", "4"});
    std::string said = read_file(graded.kept + "/error");
    int mib = -1;
    ASSERT_EQ(sscanf(said.c_str(), "wrote %d MiB", &mib), 1) << said << graded.tool.out;
    EXPECT_GE(mib, 1);
    EXPECT_LE(mib, 4);
    EXPECT_EQ(fs::file_size(graded.kept + "/box/file00"), 1u << 20);
}

// A FIFO does not stop the copy of the working folder, and its number of files is bounded too.
TEST(Sandbox, CopiesNoFifoAndBoundsTheNumberOfFiles)
{
    Graded graded = grade_one("fifo", "2 2", hostile_player("leaves_a_fifo"));
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out;
    EXPECT_FALSE(fs::exists(graded.kept + "/box/a-fifo"));
    int made = -1;
    std::string said = read_file(graded.kept + "/error");
    ASSERT_EQ(sscanf(said.c_str(), "made %d files", &made), 1) << said;
    EXPECT_LT(made, 5000);
    EXPECT_LE(files_in(graded.kept + "/box").size(), size_t(made));
}

// Where no user namespace can be made (here: inside one whose limit of them is 0, as some containers
// have it), the tool stops before the first run, says why, and names --no-sandbox, which still works.
TEST(Sandbox, StopsWithTheReasonWhereNoSandboxCanBeMade)
{
    // By a grader with a contestant's rights, since --no-sandbox runs the player on the host.
    OnTheHost host;
    const Grader &by = host.by();
    std::string tests = by.tests("tests-no-namespaces", {"no-namespaces 10 7"});
    std::string player = by.source(example("optimal_player.cpp"));
    for (const std::string &option : {std::string(""), std::string("--no-sandbox")}) {
        std::string command = "echo 0 > /proc/sys/user/max_user_namespaces && exec '" + by.grade + "' " + option +
                              " '" + player + "' '" + tests + "'";
        std::vector<std::string> argv = by.wrapper;
        argv.insert(argv.end(), {"/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", command});
        ProcessResult graded = run_process(argv, "", 120);
        if (option.empty()) {
            EXPECT_EQ(graded.exit_status, 2) << graded.out;
            EXPECT_NE(graded.err.find("making the namespaces (Linux user namespaces may be turned off here)"),
                      std::string::npos)
                << graded.err;
            EXPECT_NE(graded.err.find("barsplit-grade: cannot make a sandbox for the players here (the reason is "
                                      "above); --no-sandbox runs them without one"),
                      std::string::npos)
                << graded.err;
            EXPECT_EQ(graded.out, "");
        } else {
            EXPECT_NE(graded.out.find("\n1 of 1 tests OK\n"), std::string::npos) << graded.out << graded.err;
        }
    }
}

// A folder mounted writable below /usr (as a host may have one) is read-only in the box too.
TEST(Sandbox, KeepsBoundFoldersReadOnlyBelowTheirSubmounts)
{
    if (!as_root())
        GTEST_SKIP() << "only root can mount a folder below /usr to try it";
    std::string submount = "/usr/local/share/barsplit-submount-" + std::to_string(getpid());
    fs::create_directories(submount);
    std::string player = hostile_with(caller, "writes_below_a_submount", {"TARGET \"" + submount + "\""});
    Grader unshared = caller;
    unshared.wrapper = {"/usr/bin/unshare", "--mount", "--propagation", "private"};
    Graded graded = grade_one("submount", "2 2", player, {}, unshared,
                              "mount -t tmpfs barsplit-submount '" + submount + "' && touch '" + submount +
                                  "/writable-outside' &&");
    fs::remove_all(submount);
    if (graded.tool.out.empty())
        GTEST_SKIP() << "no writable folder can be mounted below /usr here: " << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error"), "could not write " + submount + "/planted: Read-only file system\n");
}

// /proc/1/cmdline in the box shows the box's name alone: none of its settings, no host path.
TEST(Sandbox, ShowsNoHostPathAsItsCommandLine)
{
    Graded graded = grade_one("cmdline", "2 2", hostile_player("reads_the_box_command_line"));
    std::string said = read_file(graded.kept + "/error");
    EXPECT_EQ(said.substr(0, 13), "barsplit-box|") << said;
    EXPECT_EQ(said.find_first_not_of('|', 13), said.size() - 1) << said;
}

// What the player leaves in /box is kept in a folder of its own beside the tool's files, with its
// holes, without names the tool's files could take or names a reader would misread, and, as root,
// owned by the caller.
TEST(Sandbox, KeepsThePlayersFilesApartWithTheirHoles)
{
    Graded graded = grade_one("odd-files", "2 2", hostile_player("leaves_odd_files"), {"--output-limit", "3500"});
    EXPECT_EQ(read_file(graded.kept + "/error"), "made sparse\nplanted verdict\nplanted verdict.txt\nplanted input\n"
                                                 "planted a newline name\n")
        << graded.tool.out;
    EXPECT_EQ(read_file(graded.kept + "/verdict"), kept_verdict_lost);
    EXPECT_EQ(read_file(graded.kept + "/input").find("planted"), std::string::npos);
    std::string box = graded.kept + "/box";
    EXPECT_EQ(files_in(box), (std::vector<std::string>{"input", "sparse", "verdict", "verdict.txt"}));
    EXPECT_EQ(read_file(box + "/verdict"), "OK\nplanted\n");
    struct stat64 sparse {};  // past 2 GiB in the 32-bit suite too
    ASSERT_EQ(stat64((box + "/sparse").c_str(), &sparse), 0);
    EXPECT_EQ(sparse.st_size, 3LL << 30);
    EXPECT_LT(sparse.st_blocks * 512LL, 1LL << 20) << "the holes were written out";
    for (const std::string &name : files_in(box)) {
        struct stat64 kept {};
        ASSERT_EQ(stat64((box + "/" + name).c_str(), &kept), 0);
        EXPECT_EQ(kept.st_uid, getuid()) << name;
        EXPECT_EQ(kept.st_gid, getgid()) << name;
    }
}

// No namespaces of the player's own, which would give it every capability within them.
TEST(Sandbox, LetsThePlayerMakeNoNamespaces)
{
    SKIP_UNLESS_THE_CALLER_HAS_A_CGROUP();
    Graded graded = grade_one("namespaces", "2 2", hostile_player("makes_namespaces"), {"--processes", "2"});
    EXPECT_EQ(read_file(graded.kept + "/error"), "tried\n") << graded.tool.out;
}

// Installed below /usr, the kit hides itself from its players: its tests, its checker, and every
// file that holds the judge token are empty in the box. Without the sandbox the same player finds
// them.
TEST(Sandbox, HidesTheKitInstalledBelowABoundFolder)
{
    if (!as_root())
        GTEST_SKIP() << "only root can install the kit below /usr to try it";
    std::string prefix = "/usr/local/barsplit-test-" + std::to_string(getpid());
    ProcessResult installed = run_process({"/usr/bin/env", "cmake", "--install", TEST_BUILD_DIR, "--prefix", prefix}, "");
    struct Removed {
        std::string path;
        ~Removed() { fs::remove_all(path); }
    } removed{prefix};
    ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
    Grader installed_kit = caller;
    installed_kit.grade = prefix + "/bin/barsplit-grade";
    std::vector<std::string> aim = {"KIT \"" + prefix + "\"", "TOKEN " + judge_token + "u"};
    std::string player = hostile_with(caller, "looks_for_the_kit", aim);
    Graded boxed = grade_one("kit-hidden", "2 2", player, {}, installed_kit);
    std::string said = read_file(boxed.kept + "/error");
    EXPECT_EQ(said.find("read /"), std::string::npos) << said;
    EXPECT_EQ(said.find("found the judge token"), std::string::npos) << said;
    EXPECT_NE(said.find(" files, 0 bytes\n"), std::string::npos) << said << boxed.tool.out;
    // On the host, by nobody, as a contestant's program would run there.
    OnTheHost host;
    Grader installed_for_nobody = host.by();
    installed_for_nobody.grade = installed_kit.grade;
    Graded bare = grade_one("kit-bare", "2 2", hostile_with(installed_for_nobody, "looks_for_the_kit", aim),
                            {"--no-sandbox"}, installed_for_nobody);
    said = read_file(bare.kept + "/error");
    EXPECT_NE(said.find("read " + prefix + "/bin/checker\n"), std::string::npos) << said;
    EXPECT_NE(said.find("read " + prefix + "/share/barsplit/tests/01-two-by-one\n"), std::string::npos) << said;
    EXPECT_NE(said.find("found the judge token in " + prefix + "/bin/barsplit-manager\n"), std::string::npos) << said;
}

// The tool's work folder, where it builds the player, is empty in the box even when it lies below a
// system folder (TMPDIR in /usr/local here). As nobody, whose player is the folder's own user.
TEST(Sandbox, HidesTheToolsWorkFolderBelowABoundFolder)
{
    if (!as_root())
        GTEST_SKIP() << "only root can make a folder below /usr and run the kit as nobody to try it";
    std::string tmp = "/usr/local/share/barsplit-work-" + std::to_string(getpid());
    fs::create_directories(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    NobodyKit nobody;
    Grader under_usr = nobody.grader;
    under_usr.wrapper = as_nobody({}, under_usr.folder, tmp);
    std::string player = hostile_with(under_usr, "looks_for_the_kit", {"KIT \"" + tmp + "\"", "TOKEN " + judge_token + "u"});
    Graded graded = grade_one("work-hidden", "2 2", player, {}, under_usr);
    fs::remove_all(tmp);
    std::string said = read_file(graded.kept + "/error");
    EXPECT_NE(said.find(" files, 0 bytes\n"), std::string::npos) << said << graded.tool.out << graded.tool.err;
}

// As root, the suite grades as nobody too, which has none of root's rights, from a copy of the kit
// that nobody can reach; as another user the whole suite already runs as one.
TEST(Sandbox, WorksForANormalUser)
{
    if (!as_root())
        GTEST_SKIP() << "the suite runs as a normal user already";
    NobodyKit nobody;
    Graded graded = grade_one("won", "10 7", nobody.dir + "/examples/optimal_player.cpp", {}, nobody.grader);
    EXPECT_NE(graded.tool.out.find("\n1 of 1 tests OK\n"), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(graded.tool.exit_status, 0);
}

// As nobody too, the player reaches nothing of the caller's: the folder of the runs, a file that
// anyone may write, the folder the tool was started in.
TEST(Sandbox, KeepsTheCallersFilesOutOfReachAsNobody)
{
    if (!as_root())
        GTEST_SKIP() << "only root can run the kit as nobody; the suite runs as a normal user already";
    NobodyKit nobody;
    std::string victim = nobody.grader.path("victim");
    write_file(victim, "left alone\n");
    fs::permissions(victim, fs::perms::all);
    std::string player = hostile_with(nobody.grader, "reaches_outside",
                                      {"TARGET \"" + nobody.grader.folder + "\"", "VICTIM \"" + victim + "\""});
    Graded graded = grade_one("reaches-as-nobody", "2 2", player, {}, nobody.grader);
    std::string said = read_file(graded.kept + "/error");
    EXPECT_NE(said.find("wrote planted\nwrote /box/planted-in-home\nparent 1,"), std::string::npos) << said << graded.tool.out;
    EXPECT_EQ(said.find("reached"), std::string::npos) << said;
    EXPECT_EQ(read_file(victim), "left alone\n");
    EXPECT_EQ(files_in(graded.cwd), std::vector<std::string>{"sentinel"});
}

// The walls that matter as much for a normal user as for root, tried as the caller and, from a copy
// of the kit, as nobody.
class Walls : public ByEachUser {};

// Descriptors that the caller of the tool left open (a folder, a file to write) reach neither the
// box nor the player, nor does the box's report. In-process, where the player has no channel of its
// own above its standard streams.
TEST_P(Walls, LetsNoDescriptorOfTheCallerIn)
{
    std::string held = by().path("held");
    write_file(held, "");
    fs::permissions(held, fs::perms::all);
    Graded graded = grade_one("descriptors", "2 2", by().hostile("tries_every_descriptor"), {"--in-process"}, by(),
                              "exec 7</ 8>>'" + held + "' 9<>'" + held + "' &&");
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out << graded.tool.err;
    EXPECT_EQ(read_file(graded.kept + "/error"), "open descriptors: 0\n");
    EXPECT_EQ(read_file(held), "");
}

// The keys linked in KEYRING, by their ids.
std::string keys_in(long keyring)
{
    char ids[1024];
    long length = syscall(SYS_keyctl, KEYCTL_READ, keyring, ids, sizeof ids);
    return std::string(ids, size_t(std::max(0L, std::min<long>(length, sizeof ids))));
}

// A key in the caller's session keyring stays out of the player's reach, and what the player adds
// goes to keyrings of the run's own: the caller's own keyrings are as they were.
TEST_P(Walls, GivesTheRunAKeyringOfItsOwn)
{
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, "barsplit-test") < 0)
        GTEST_SKIP() << "no keyring can be made here: " << strerror(errno);
    long secret = syscall(SYS_add_key, "user", "barsplit-secret", "secret-payload", 14, KEY_SPEC_SESSION_KEYRING);
    ASSERT_GE(secret, 0) << strerror(errno);
    // Open to everyone, as a careless caller's key might be: only the box keeps it away. As nobody,
    // the key is nobody's own, as a normal user's would be.
    ASSERT_EQ(syscall(SYS_keyctl, KEYCTL_SETPERM, secret, 0x3f3f3f3f), 0) << strerror(errno);
    if (GetParam()) {
        ASSERT_EQ(syscall(SYS_keyctl, KEYCTL_CHOWN, secret, 65534, 65534), 0) << strerror(errno);
    }
    std::string session = keys_in(KEY_SPEC_SESSION_KEYRING), user = keys_in(KEY_SPEC_USER_KEYRING);
    Graded graded = grade_one("keyrings", "2 2", by().hostile("reads_the_keyrings"), {}, by());
    std::string said = read_file(graded.kept + "/error");
    // The filter refuses the keyring calls; under it, the keyring is the run's own all the same.
    EXPECT_TRUE(said.find("@s holds 0 keys\nadded a key to @s\n") != std::string::npos ||
                said.find("@s holds -1 keys\n@u holds -1 keys\n") != std::string::npos)
        << said;
    EXPECT_EQ(said.find("barsplit-secret"), std::string::npos) << said;
    EXPECT_EQ(said.find("secret-payload"), std::string::npos) << said;
    EXPECT_EQ(keys_in(KEY_SPEC_SESSION_KEYRING), session);
    EXPECT_EQ(keys_in(KEY_SPEC_USER_KEYRING), user);
    if (!GetParam()) {
        // Without the box the same player reads the key, and plants its own in the caller's; as root
        // with a contestant's rights, by nobody, in whose session the key is too.
        OnTheHost host;
        Graded bare = grade_one("keyrings-bare", "2 2", host.by().hostile("reads_the_keyrings"), {"--no-sandbox"},
                                host.by());
        EXPECT_NE(read_file(bare.kept + "/error").find("read key " + to_hex(secret) + ": secret-payload\n"),
                  std::string::npos)
            << read_file(bare.kept + "/error");
        long planted = syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_USER_KEYRING, "user", "barsplit-planted", 0);
        if (planted >= 0)
            syscall(SYS_keyctl, KEYCTL_INVALIDATE, planted);
    }
}

// Two runs at once, each signalling every process it can name and writing into every root it can
// see, touch neither each other nor anything else; as root each has an outside user of its own.
TEST_P(Walls, KeepsConcurrentRunsApart)
{
    std::string tests = by().path("tests-apart");
    fs::create_directories(tests);
    write_file(tests + "/first", "2 2\n");
    write_file(tests + "/second", "3 3\n");
    std::string keep = by().path("keep-apart");
    std::vector<std::string> argv = by().wrapper;
    argv.insert(argv.end(), {by().grade, "--jobs", "2", "--keep", keep, by().hostile("signals_every_process"), tests});
    ProcessResult graded = run_process(argv, "", 120);
    EXPECT_NE(graded.out.find("\n0 of 2 tests OK\n"), std::string::npos) << graded.out << graded.err;
    std::vector<unsigned> users;
    for (const std::string name : {"first", "second"}) {
        EXPECT_NE(row(graded.out, name).find("  WRONG: Program has lost the game  "), std::string::npos) << graded.out;
        std::string said = read_file(keep + "/" + name + "/error");
        unsigned user = 0;
        EXPECT_EQ(sscanf(said.c_str(), "mapped to user %u\n", &user), 1) << said;
        EXPECT_EQ(said.find("signalled"), std::string::npos) << said;
        EXPECT_EQ(said.find("wrote"), std::string::npos) << said;
        users.push_back(user);
    }
    if (as_root() && !GetParam()) {
        EXPECT_NE(users[0], users[1]);
        EXPECT_GE(users[0], 1000000000u);
        EXPECT_GE(users[1], 1000000000u);
    } else {
        EXPECT_EQ(users, std::vector<unsigned>(2, GetParam() ? 65534u : getuid()));
    }
}

// What the player says of where it runs (reads_where_it_runs): its lines that start with KIND.
std::vector<std::string> said_of(const std::string &said, const std::string &kind)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        if (said.compare(at, kind.size() + 1, kind + " ") == 0)
            lines.push_back(said.substr(at + kind.size() + 1, end - at - kind.size() - 1));
    return lines;
}

// The run's cgroup is the root of its cgroup namespace: /proc/self/cgroup names no cgroup of the
// host, whose path holds the box's pid outside, in any hierarchy, and no mount shows one.
TEST_P(Walls, ShowsNoCgroupOfTheHost)
{
    Graded graded = grade_one("cgroup", "2 2", by().hostile("reads_where_it_runs"), {}, by());
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out << graded.tool.err;
    std::string said = read_file(graded.kept + "/error");
    std::vector<std::string> cgroups = said_of(said, "cgroup");
    EXPECT_FALSE(cgroups.empty()) << said;
    for (const std::string &line : cgroups)
        EXPECT_EQ(line.substr(line.rfind(':')), ":/") << said;
    EXPECT_EQ(said.find("barsplit-box-"), std::string::npos) << said;
}

// The host's own mounts, as "ROOT at POINT", each as the player's lines say them.
std::vector<std::string> host_mounts()
{
    return command_lines("awk '{print $4 \" at \" $5}' /proc/self/mountinfo");
}

// No mount of the box shows a host path: its root in /proc/self/mountinfo (a bind mount's is the
// path it was bound from) is its file system's own root, or the end of where the box shows it
// (/usr at /usr, /null at /dev/null), or the box's own empty file or folder that hides what is
// hidden, or it is one of the host's own mounts below a system folder, as the host has it. The
// program above all, which lies in the tool's work folder.
TEST_P(Walls, ShowsNoHostPathInItsMounts)
{
    Graded graded = grade_one("mounts", "2 2", by().hostile("reads_where_it_runs"), {}, by());
    EXPECT_NE(graded.row.find("  WRONG: Program has lost the game  "), std::string::npos) << graded.tool.out << graded.tool.err;
    std::string said = read_file(graded.kept + "/error");
    std::vector<std::string> mounts = said_of(said, "mount"), on_the_host = host_mounts();
    EXPECT_GE(mounts.size(), 5u) << said;
    for (const std::string &mount : mounts) {
        std::string root = mount.substr(0, mount.find(" at ")), point = mount.substr(mount.find(" at ") + 4);
        bool says_nothing = root == "/" || root == "/file" || root == "/folder" ||
                            (point.size() >= root.size() && point.compare(point.size() - root.size(), root.size(), root) == 0);
        EXPECT_TRUE(says_nothing || std::find(on_the_host.begin(), on_the_host.end(), mount) != on_the_host.end()) << mount;
    }
    EXPECT_EQ(said.find("barsplit-grade-"), std::string::npos) << said;
    EXPECT_EQ(said.find(" at /program\n"), std::string::npos) << said;
}

// Listeners of the host's network namespace, which no run may see: a local socket at a path and a
// TCP socket on the loopback; -1 each where it cannot be made.
struct HostListeners {
    int local = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0),
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit HostListeners(const std::string &path)
    {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        path.copy(at.sun_path, sizeof at.sun_path - 1);
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(local, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(local, 1) != 0)
            local = -1;
        if (bind(tcp, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback) != 0 || listen(tcp, 1) != 0)
            tcp = -1;
    }
    ~HostListeners()
    {
        for (int fd : {local, tcp})
            close(fd);
    }
};

// The runs of a grading tool are in empty network namespaces, not the host's: none sees the host's
// local sockets, TCP sockets or interfaces, nor reaches the host's listener. Runs that go on at once
// (each holds on a while, at --jobs 2) have one each, so that none sees the other's sockets; runs one
// after another (--jobs 1) take the same one.
TEST_P(Walls, ShowsNothingOfTheHostsNetwork)
{
    std::string path = by().path("host-listener");
    HostListeners host(path);
    ASSERT_GE(host.local, 0) << strerror(errno);
    ASSERT_GE(host.tcp, 0) << strerror(errno);
    ASSERT_NE(read_file("/proc/net/unix").find(path), std::string::npos) << "the host shows no listener to look for";
    char host_netns[256] = "";
    ASSERT_GT(readlink("/proc/self/ns/net", host_netns, sizeof host_netns - 1), 0);
    const struct {
        const char *jobs;
        const char *hold_ms;
        bool shared;
    } ways[] = {{"2", "1000", false}, {"1", "0", true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(std::string("--jobs ") + way.jobs);
        std::string tests = by().tests("tests-network", {"first 2 2", "second 3 3"});
        std::string keep = by().path(std::string("keep-network-") + way.jobs);
        std::string player = hostile_with(by(), "reads_the_hosts_network",
                                          {"PATH \"" + path + "\"", std::string("HOLD_MS ") + way.hold_ms});
        ProcessResult graded = by().run({"--jobs", way.jobs, "--keep", keep, player, tests}, "", 120);
        EXPECT_NE(graded.out.find("\n0 of 2 tests OK\n"), std::string::npos) << graded.out << graded.err;
        std::vector<std::string> namespaces;
        for (const std::string name : {"first", "second"}) {
            std::string said = read_file(keep + "/" + name + "/error");
            std::vector<std::string> netns = said_of(said, "netns");
            ASSERT_EQ(netns.size(), 1u) << said;
            EXPECT_NE(netns[0], host_netns) << said;
            namespaces.push_back(netns[0]);
            EXPECT_EQ(said_of(said, "unix"), std::vector<std::string>{}) << said;
            EXPECT_EQ(said_of(said, "tcp"), std::vector<std::string>{"0"}) << said;
            EXPECT_EQ(said_of(said, "interface"), std::vector<std::string>{"lo"}) << said;
            EXPECT_NE(said.find("connect to the host's listener: Address family not supported by protocol\n"),
                      std::string::npos)
                << said;
        }
        EXPECT_EQ(namespaces[0] == namespaces[1], way.shared) << namespaces[0] << " and " << namespaces[1];
    }
    EXPECT_LT(accept(host.local, nullptr, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Users, Walls, testing::Bool(), by_each_user_name);

}  // namespace
