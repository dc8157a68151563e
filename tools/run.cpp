// Running one graded test under limits: CPU time and file size by rlimits, wall time and resident
// memory by watching the player while it runs. Every program of a run starts through spawn(), in a
// process group of its own, so that a kill reaches everything it started.
#include "run.h"

#include "common.h"
#include "statuses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Process groups of the programs now running, for stop_every_run: a run has two at the most at
// once, its player and its manager, then its checker.
const unsigned max_running = 2 * max_jobs;
std::atomic<pid_t> running[max_running];
std::atomic<bool> stopped{false};

void remember(pid_t group)
{
    for (auto &slot : running) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void forget(pid_t group)
{
    for (auto &slot : running) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read, write;
};

bool make_pipe(Pipe &pipe)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pipe.read = Fd(ends[0]);
    pipe.write = Fd(ends[1]);
    return true;
}

double seconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// A file of the run, made anew: whatever a player left at PATH (a file, a link) is replaced, never
// followed.
Fd create_file(const std::string &path)
{
    unlink(path.c_str());
    return Fd(create_new_file(path, 0644));
}

bool write_file(const std::string &path, const std::string &bytes)
{
    Fd file = create_file(path);
    return file.ok() && write_all(file.get(), bytes.data(), bytes.size());
}

// A file with no name and no file system, for the judge's output: no player can open it by path
// while the run goes on, and parallel runs share no file system lock over it.
Fd unnamed_file()
{
    return Fd(memfd_create("barsplit-output", MFD_CLOEXEC));
}

bool copy_to_file(int from, const std::string &path)
{
    Fd to = create_file(path);
    char buffer[1 << 16];
    for (off_t offset = 0; to.ok();) {
        ssize_t n = pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!write_all(to.get(), buffer, size_t(n)))
            return false;
        offset += n;
    }
    return false;
}

long long size_of(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_size : 0;
}

long resident_kib(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE *statm = fopen(path, "re");
    long pages_total = 0, pages_resident = 0;
    if (statm != nullptr) {
        if (fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2)
            pages_resident = 0;
        fclose(statm);
    }
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// A program to start: its standard streams, the further descriptors it keeps (at their own
// numbers), and the rlimits it runs under (0: none).
struct Child {
    std::vector<std::string> argv;
    int in = -1;   // becomes standard input; -1 keeps the tool's own
    int out = -1;  // becomes standard output
    int err = -1;  // becomes standard error
    std::vector<int> kept;
    rlim_t cpu_seconds = 0;
    rlim_t file_bytes = 0;
};

// The one way a run starts a program: in a new process group, with its descriptors and limits.
// The child makes only system calls between vfork and exec, which touch none of the parent's
// memory; vfork rather than fork, since parallel runs would otherwise queue up copying the tool's
// page tables, and the wall time of a large test set would stop falling with more jobs.
pid_t spawn(const Child &child)
{
    if (stopped) {
        errno = ECANCELED;
        return -1;
    }
    std::vector<char *> args;
    for (const std::string &arg : child.argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = vfork();
    if (pid == 0) {
        setpgid(0, 0);
        const int streams[] = {child.in, child.out, child.err};
        for (int fd = 0; fd < 3; fd++)
            if (streams[fd] >= 0)
                dup2(streams[fd], fd);
        for (int fd : child.kept)
            fcntl(fd, F_SETFD, 0);
        if (child.cpu_seconds > 0)
            set_limit(RLIMIT_CPU, child.cpu_seconds, child.cpu_seconds + 1);
        if (child.file_bytes > 0)
            set_limit(RLIMIT_FSIZE, child.file_bytes, child.file_bytes);
        set_limit(RLIMIT_CORE, 0, 0);
        signal(SIGPIPE, SIG_DFL);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);  // as the child does, so that a kill right away already reaches the group
        remember(pid);
        // A stop that came between the first look and remember() did not see this group.
        if (stopped)
            kill(-pid, SIGKILL);
    }
    return pid;
}

struct Watch {
    int status = 0;
    rusage usage{};
    bool over_time = false;
    bool over_memory = false;
    double wall_seconds = 0;

    bool exited() const { return !over_time && !over_memory && WIFEXITED(status); }
    int exit_status() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    int signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Waits for PID to end, then kills whatever is left in its group. Kills the group early when it
// runs past WALL_SECONDS from START or, with MEMORY_BYTES above 0, past that much resident memory. A
// pidfd wakes the wait as soon as it exits; without one, the wait polls.
Watch watch(pid_t pid, double start, double wall_seconds, long long memory_bytes)
{
    Watch seen;
    Fd pidfd(int(syscall(SYS_pidfd_open, pid, 0)));
    pollfd exited{pidfd.get(), POLLIN, 0};
    for (;;) {
        pid_t done = wait4(pid, &seen.status, WNOHANG, &seen.usage);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        bool over_time = seconds_now() - start > wall_seconds;
        bool over_memory = memory_bytes > 0 && resident_kib(pid) * 1024LL > memory_bytes;
        if (over_time || over_memory) {
            seen.over_time |= over_time;
            seen.over_memory |= over_memory;
            kill(-pid, SIGKILL);
        }
        poll(pidfd.ok() ? &exited : nullptr, pidfd.ok() ? 1 : 0, pidfd.ok() ? 10 : 1);
    }
    seen.wall_seconds = seconds_now() - start;
    kill(-pid, SIGKILL);
    forget(pid);
    return seen;
}

// Ends PID's group now, and reaps it.
void end_at_once(pid_t pid)
{
    watch(pid, seconds_now(), 0, 0);
}

double cpu_seconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

std::string run_error(const Watch &seen, const RunResult &result, const Limits &limits, bool over_output)
{
    if (seen.over_memory || result.peak_memory_kib * 1024LL > limits.memory_bytes)
        return "memory limit exceeded";
    if (seen.over_time || result.signal == SIGXCPU || result.cpu_seconds > limits.cpu_seconds)
        return "time limit exceeded";
    if (result.signal == SIGXFSZ || over_output)
        return "output limit exceeded";
    if (result.signal != 0)
        return "crashed: signal " + signal_name(result.signal);
    return "";
}

// The manager's own exit statuses: a game decided by play, by "444", or not decided.
bool manager_ended_by_itself(const Watch &manager)
{
    int status = manager.exit_status();
    return manager.exited() && (status == manager_decided || status == manager_violation || status == manager_undecided);
}

std::string first_line_of(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "re");
    char line[256] = "";
    if (file != nullptr) {
        if (fgets(line, sizeof line, file) == nullptr)
            line[0] = '\0';
        fclose(file);
    }
    line[strcspn(line, "\n")] = '\0';
    return line;
}

// Why the manager's output cannot be judged, or empty when it can.
std::string manager_failure(const Watch &manager, const std::string &error_path)
{
    if (manager_ended_by_itself(manager))
        return "";
    std::string why;
    if (manager.over_time)
        why = "did not end within its time bound";
    else if (manager.signal() != 0)
        why = "was ended by signal " + signal_name(manager.signal());
    else
        why = "could not run the game (exit " + std::to_string(manager.exit_status()) + ": " +
              first_line_of(error_path) + ")";
    return "the manager " + why + "; the run is not judged";
}

// The checker's two lines on OUTPUT (a descriptor it inherits), or what went wrong with it.
void check(const std::string &checker, const std::string &input_path, int output, const std::string &shown_as,
           RunResult &result)
{
    Pipe said_pipe;
    if (!make_pipe(said_pipe)) {
        result.kit_error = "cannot start the checker: " + std::string(strerror(errno));
        return;
    }
    Child child;
    child.argv = {checker, input_path, "/dev/fd/" + std::to_string(output)};
    child.out = said_pipe.write.get();
    child.kept = {output};
    pid_t pid = spawn(child);
    said_pipe.write.close();
    std::string said;
    char buffer[256];
    for (;;) {
        ssize_t got = read(said_pipe.read.get(), buffer, sizeof buffer);
        if (got > 0)
            said.append(buffer, size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid > 0)
        forget(pid);
    size_t end_of_verdict = said.find('\n');
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || end_of_verdict == std::string::npos) {
        result.kit_error = "the checker " + checker + " gave no verdict on " + shown_as;
        return;
    }
    result.verdict = said.substr(0, end_of_verdict);
    size_t end_of_reason = said.find('\n', end_of_verdict + 1);
    if (end_of_reason != std::string::npos)
        result.reason = said.substr(end_of_verdict + 1, end_of_reason - end_of_verdict - 1);
}

// The player's limits as rlimits: a whole second more CPU than the limit before SIGXCPU, then
// SIGKILL one second later; the output limit on every file it writes.
void limit_as_player(Child &child, const Limits &limits)
{
    child.cpu_seconds = rlim_t(std::ceil(limits.cpu_seconds)) + 1;
    child.file_bytes = rlim_t(limits.output_bytes);
}

// What a run has open while it goes on; every descriptor closes with it.
struct RunFiles {
    Fd output;         // the judge's output, with no name until the run has ended
    Fd error;          // the player's own output
    Fd manager_error;  // separate mode: the manager's messages
    Fd record;         // separate mode: the manager's record of the game, with no name
    Pipe judge_input;  // to the judge: the manager, or in-process the player
    Pipe to_player;    // separate mode: the manager's replies
    Pipe from_player;  // separate mode: the stub's requests
    Pipe box_report;   // in the sandbox: what the player's processes used
};

// What the box reports of a run: the program's end and what all its processes used.
struct BoxReport {
    bool given = false;
    std::string error;  // the sandbox could not be made
    int exit_status = -1;
    int signal = 0;
    long long cpu_us = 0;
    long long peak_kib = 0;
    int over_time = 0;
    int over_memory = 0;
};

BoxReport read_box_report(Fd &report)
{
    BoxReport box;
    char text[512] = "";
    ssize_t got = read(report.get(), text, sizeof text - 1);
    text[got > 0 ? got : 0] = '\0';
    text[strcspn(text, "\n")] = '\0';
    if (strncmp(text, "error ", 6) == 0)
        box.error = text + 6;
    else
        box.given = sscanf(text, "%d %d %lld %lld %d %d", &box.exit_status, &box.signal, &box.cpu_us, &box.peak_kib,
                           &box.over_time, &box.over_memory) == 6;
    return box;
}

bool open_run_files(RunFiles &files, Mode mode, bool sandboxed, const std::string &run_dir)
{
    files.output = unnamed_file();
    files.error = create_file(run_dir + "/error");
    if (!files.output.ok() || !files.error.ok() || !make_pipe(files.judge_input))
        return false;
    if (sandboxed && !make_pipe(files.box_report))
        return false;
    if (mode == Mode::in_process)
        return true;
    files.manager_error = create_file(run_dir + "/manager-error");
    files.record = unnamed_file();
    return files.manager_error.ok() && files.record.ok() && make_pipe(files.to_player) &&
           make_pipe(files.from_player);
}

// The bytes of FD from OFFSET, at most MOST of them.
std::string read_from(int fd, long long offset, size_t most)
{
    std::string bytes(most, '\0');
    size_t got = 0;
    while (got < most) {
        ssize_t n = pread(fd, &bytes[got], most - got, offset + (long long)got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

// The record of the game, the end of the call log and the manager's first message, into RESULT;
// the record into RUN_DIR/game too.
void keep_what_the_run_left(const RunFiles &files, Mode mode, const std::string &run_dir, RunResult &result)
{
    long long output_size = size_of(files.output.get());
    long long from = output_size > (long long)log_tail_bytes ? output_size - (long long)log_tail_bytes : 0;
    result.log_tail = read_from(files.output.get(), from, size_t(output_size - from));
    if (mode == Mode::in_process)
        return;
    // The record is bounded by the manager's cap on its lines; a megabyte is far more than it needs.
    const long long most_record_bytes = 1 << 20;
    result.record = read_from(files.record.get(), 0, size_t(std::min(size_of(files.record.get()), most_record_bytes)));
    write_file(run_dir + "/game", result.record);
    result.manager_message = first_line_of(run_dir + "/manager-error");
}

}  // namespace

RunResult run_test(const std::string &player, const KitPrograms &kit, Mode mode, const std::string &judge_input,
                   const std::string &run_dir, const Limits &limits)
{
    RunResult result;
    RunFiles files;
    if (!open_run_files(files, mode, !kit.box.empty(), run_dir)) {
        result.kit_error = "cannot set up the run in " + run_dir + ": " + strerror(errno);
        return result;
    }

    double start = seconds_now();
    // A sandbox's set-up, a few namespaces that a loaded machine may be slow to make, is not the
    // player's time.
    const double sandbox_set_up_seconds = 1;
    // The box ends the run itself past the player's wall time; the tool's own watch stays behind it.
    double player_wall_limit = 2 * limits.cpu_seconds;
    double wall_limit = player_wall_limit + (kit.box.empty() ? 0 : sandbox_set_up_seconds);
    Child player_child;
    player_child.argv = {player};
    player_child.err = files.error.get();
    limit_as_player(player_child, limits);
    if (!kit.box.empty()) {
        // The box counts CPU time and memory over all of the run's processes and ends them itself.
        int report = files.box_report.write.get();
        player_child.argv = {kit.box,
                             run_dir,
                             player,
                             std::to_string(limits.processes),
                             std::to_string((long long)(limits.cpu_seconds * 1000)),
                             std::to_string(limits.memory_bytes / 1024),
                             std::to_string(report),
                             "wall-ms:" + std::to_string((long long)(player_wall_limit * 1000))};
#ifdef BARSPLIT_SANITIZER_KIT
        // A sanitizer kit's players: LeakSanitizer needs a second task at exit, which the sandbox
        // refuses a player of one process.
        player_child.argv.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
        player_child.kept = {report};
    }
    Child manager_child;
    if (mode == Mode::separate) {
        int from = files.from_player.read.get(), to = files.to_player.write.get(), record = files.record.get();
        manager_child.argv = {kit.manager, "/dev/fd/" + std::to_string(from), "/dev/fd/" + std::to_string(to),
                              "/dev/fd/" + std::to_string(record)};
        manager_child.in = files.judge_input.read.get();
        manager_child.out = files.output.get();
        manager_child.err = files.manager_error.get();
        manager_child.kept = {from, to, record};
        limit_as_player(manager_child, limits);
        player_child.in = files.to_player.read.get();
        player_child.out = files.from_player.write.get();
    } else {
        player_child.in = files.judge_input.read.get();
        player_child.out = files.output.get();
    }
    // The player first: its start takes longer, and the manager is ready well before the first call.
    pid_t pid = spawn(player_child);
    pid_t manager = pid > 0 && mode == Mode::separate ? spawn(manager_child) : 0;
    int spawn_error = errno;
    for (Fd *end : {&files.judge_input.read, &files.to_player.read, &files.to_player.write,
                    &files.from_player.read, &files.from_player.write})
        end->close();
    if (pid < 0 || manager < 0) {
        if (pid > 0)
            end_at_once(pid);
        result.kit_error = "cannot start the " + std::string(pid < 0 ? "player" : "manager") + ": " + strerror(spawn_error);
        return result;
    }
    // The judge input is a few bytes, well within a pipe's buffer: this write never blocks.
    if (!write_all(files.judge_input.write.get(), judge_input.data(), judge_input.size()) && errno != EPIPE)
        result.kit_error = "cannot write the judge input: " + std::string(strerror(errno));
    files.judge_input.write.close();

    Watch seen = watch(pid, start, wall_limit, kit.box.empty() ? limits.memory_bytes : 0);
    result.exit_status = seen.exit_status();
    result.signal = seen.signal();
    result.cpu_seconds = cpu_seconds(seen.usage);
    result.wall_seconds = seen.wall_seconds;
    result.peak_memory_kib = seen.usage.ru_maxrss;
    if (!kit.box.empty()) {
        files.box_report.write.close();
        BoxReport box = read_box_report(files.box_report.read);
        if (!box.error.empty()) {
            if (manager > 0)
                end_at_once(manager);
            result.kit_error = "the sandbox could not be made: " + box.error;
            return result;
        }
        if (box.given) {
            result.exit_status = box.exit_status;
            result.signal = box.signal;
            result.cpu_seconds = box.cpu_us / 1e6;
            result.peak_memory_kib = long(box.peak_kib);
            seen.over_time |= box.over_time != 0;
            seen.over_memory |= box.over_memory != 0;
        }
    }
    bool over_output = size_of(files.output.get()) >= limits.output_bytes ||
                       size_of(files.error.get()) >= limits.output_bytes;
    std::string judge_failure;
    if (manager > 0) {
        // The player has ended, and with it the channel: the manager ends at once, or within the
        // second that its own bounds allow beyond the player's.
        Watch judged = watch(manager, start, wall_limit + 1, 0);
        if (judged.signal() == SIGXFSZ)
            over_output = true;
        else
            judge_failure = manager_failure(judged, run_dir + "/manager-error");
    }
    result.run_error = run_error(seen, result, limits, over_output);

    std::string input_path = run_dir + "/input", output_path = run_dir + "/output";
    if (!write_file(input_path, judge_input) || !copy_to_file(files.output.get(), output_path))
        result.kit_error = "cannot write the run's files in " + run_dir + ": " + strerror(errno);
    else if (!judge_failure.empty())
        result.kit_error = judge_failure;
    else
        check(kit.checker, input_path, files.output.get(), output_path, result);
    keep_what_the_run_left(files, mode, run_dir, result);
    std::string verdict = result.verdict.empty() ? "" : result.verdict + "\n";
    verdict += result.reason.empty() ? "" : result.reason + "\n";
    verdict += result.run_error.empty() ? "" : result.run_error + "\n";
    verdict += result.kit_error.empty() ? "" : "kit error: " + result.kit_error + "\n";
    write_file(run_dir + "/verdict", verdict);
    return result;
}

std::string signal_name(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

void stop_every_run()
{
    stopped = true;
    for (auto &slot : running) {
        pid_t group = slot.load();
        if (group > 0)
            kill(-group, SIGKILL);
    }
}

namespace {

// Runs ARGV and waits for it, with both its output streams on OUTPUT, or the tool's own when -1.
int run_waiting(const std::vector<std::string> &argv, int output)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (output >= 0 && (dup2(output, 1) < 0 || dup2(output, 2) < 0))
            _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0)
        return 127;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int run_attached(const std::vector<std::string> &argv)
{
    return run_waiting(argv, -1);
}

CommandResult run_attached_noting_output(const std::vector<std::string> &argv)
{
    Fd output = unnamed_file();
    if (!output.ok())
        return {run_attached(argv), true};
    int status = run_waiting(argv, output.get());
    char buffer[1 << 16];
    long long printed = 0;
    for (ssize_t n; (n = pread(output.get(), buffer, sizeof buffer, printed)) > 0; printed += n)
        write_all(2, buffer, size_t(n));
    return {status, printed > 0};
}
