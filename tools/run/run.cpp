// Running one graded test: plan the run's files and programs, start them, wait for them under the
// limits, and judge what they left. In the sandbox the box bounds and measures the player; without
// one, rlimits and the tool's own watch do.
#include "run/run.h"

#include "run/box.h"
#include "box_io.h"
#include "common/common.h"
#include "run/stop.h"
#include "run/process.h"
#include "run/verdict_file.h"
#include "protocol.h"
#include "statuses.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

// The manager's messages kept for the report and --keep: a line or two, in any run that is sane.
const long long manager_message_bytes = 64 * 1024;
// Descriptors a player may have open in its sandbox.
const int player_open_files = 64;
// A sandbox's set-up, a few namespaces that a loaded machine may be slow to make, is not the
// player's time; past it and the wall limit's real-time bound, the tool ends a box that has not
// ended the run itself.
const double sandbox_set_up_seconds = 1;
const double box_grace_seconds = 1;

// A file of the run, made anew: whatever was at PATH (a file, a link) is replaced, never followed.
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

std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// What a run has open while it goes on; every descriptor closes with it.
struct RunFiles {
    explicit RunFiles(const Limits &limits) : error(limits.output_bytes), manager_error(manager_message_bytes) {}
    Fd output;              // the judge's output, with no name
    Capture error;          // the player's own output
    Capture manager_error;  // separate mode: the manager's messages
    Fd record;              // separate mode: the manager's record of the game, with no name
    Pipe judge_input;       // to the judge: the manager, or in-process the player
    Pipe to_player;         // separate mode over pipes: the manager's replies
    Pipe from_player;       // separate mode: the stub's requests, or over the shared channel nothing
    Fd shared;              // separate mode: the shared channel
    Pipe box_report;        // in the sandbox: how the player ended and what its processes used
    Fd manager_times;       // separate mode in the sandbox: the manager's schedstat, for the box
};

// The shared channel of separate mode: a mapping with no name, sealed at its size, so that the player
// cannot shrink it under the manager's mapping.
Fd shared_channel()
{
    Fd channel(memfd_create("barsplit-channel", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (channel.ok() && (ftruncate(channel.get(), shared_bytes) != 0 ||
                         fcntl(channel.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0))
        channel.close();
    return channel;
}

bool open_run_files(RunFiles &files, Mode mode, Channel channel, bool sandboxed)
{
    files.output = unnamed_file();
    if (!files.output.ok() || !files.error.open() || !make_pipe(files.judge_input))
        return false;
    if (sandboxed && !make_pipe(files.box_report))
        return false;
    if (mode == Mode::in_process)
        return true;
    files.record = unnamed_file();
    if (channel == Channel::shared)
        files.shared = shared_channel();
    return files.manager_error.open() && files.record.ok() && make_pipe(files.from_player) &&
           (channel == Channel::shared ? files.shared.ok() : make_pipe(files.to_player));
}

// The player's and the manager's limits as rlimits: a whole second more CPU than the limit before
// SIGXCPU, then SIGKILL one second later; the output limit on every file it writes.
void limit_as_player(Child &child, const Limits &limits)
{
    child.cpu_seconds = rlim_t(std::ceil(limits.cpu_seconds)) + 1;
    child.file_bytes = rlim_t(limits.output_bytes);
}

// The run's two programs, ready to start.
struct Plan {
    Child player;
    Child manager;  // separate mode only
    double wall_seconds = 0;  // when the tool ends the player (or its box) by its own clock
    std::string box_path;  // in the sandbox: the box, and its settings
    BoxSettings box;
    NetworkNamespace network;  // the box's, while the run goes on
};

bool plan_player(Plan &plan, const std::string &player, const KitPrograms &kit, const Limits &limits,
                 const std::string &run_dir, RunFiles &files)
{
    plan.player.argv = {player};
    plan.player.err = files.error.writer();
    limit_as_player(plan.player, limits);
    plan.wall_seconds = limits.wall_seconds;
    if (kit.box.empty())
        return true;
    // The box counts CPU time, wall time and memory over all of the run's processes and ends them
    // itself; the tool's clock is only there for a box that does not.
    BoxSettings box;
    box.run_dir = run_dir;
    box.program = player;
    box.hide = {kit.hidden};
    box.processes = limits.processes;
    box.cpu_ms = (long long)std::llround(limits.cpu_seconds * 1000);
    box.wall_ms = (long long)std::llround(limits.wall_seconds * 1000);
    box.memory_kib = limits.memory_bytes / 1024;
    box.headroom_kib = limits.headroom_bytes / 1024;
    box.cgroups = limits.cgroups;
    box.output_kib = limits.output_bytes / 1024;
    box.open_files = player_open_files;
    box.report_fd = files.box_report.write.get();
    box.netns_fd = plan.network.take(kit.box);
#ifdef BARSPLIT_SANITIZER_KIT
    // A sanitizer kit's players: LeakSanitizer needs a second task at exit, which the sandbox
    // refuses a player of one process; and AddressSanitizer reserves terabytes of address space
    // for its shadow, which no bound on it beside a memory limit leaves room for.
    box.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    box.headroom_kib = box_largest_figure;
#endif
    plan.player.argv = box_command(kit.box, box);
    plan.player.kept = box_descriptors(box);
    plan.box_path = kit.box;
    plan.box = box;
    plan.wall_seconds = limits.wall_seconds * box_real_wall_factor + sandbox_set_up_seconds + box_grace_seconds;
    if (plan.player.argv.empty())
        errno = ENAMETOOLONG;  // a path too long for a setting of the box
    return !plan.player.argv.empty();
}

void plan_manager(Plan &plan, const KitPrograms &kit, const Limits &limits, Channel channel, RunFiles &files)
{
    int from = files.from_player.read.get(), record = files.record.get();
    // Over the shared channel the mapping is the player's standard input, and the pipe from it only
    // tells the manager that it has gone.
    int to = channel == Channel::shared ? files.shared.get() : files.to_player.write.get();
    std::string from_path = "/dev/fd/" + std::to_string(from), to_path = "/dev/fd/" + std::to_string(to),
                record_path = "/dev/fd/" + std::to_string(record);
    plan.manager.argv = channel == Channel::shared
                            ? std::vector<std::string>{kit.manager, "--shared", to_path, from_path, record_path}
                            : std::vector<std::string>{kit.manager, from_path, to_path, record_path};
    plan.manager.in = files.judge_input.read.get();
    plan.manager.out = files.output.get();
    plan.manager.err = files.manager_error.writer();
    plan.manager.kept = {from, to, record};
    limit_as_player(plan.manager, limits);
    plan.player.in = channel == Channel::shared ? files.shared.get() : files.to_player.read.get();
    plan.player.out = files.from_player.write.get();
}

// The box's command with the manager's figures, once the manager has started: its waits for a CPU
// are the run's too. Where they cannot be opened, the box counts the player's alone.
void give_the_box_the_manager(Plan &plan, pid_t manager, RunFiles &files)
{
    std::string path = "/proc/" + std::to_string(manager) + "/schedstat";
    files.manager_times = Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!files.manager_times.ok())
        return;
    BoxSettings box = plan.box;
    box.schedstat_fd = files.manager_times.get();
    std::vector<std::string> argv = box_command(plan.box_path, box);
    if (argv.empty())
        return;
    plan.player.argv = argv;
    plan.player.kept = box_descriptors(box);
}

// The player first: its start takes longer, and the manager is ready well before the first call.
// In the sandbox the manager first, so that the box can be given its figures: the box's own set-up
// takes longer still. The tool keeps only its own ends of the pipes; an error, or empty once both
// have started.
std::string start(Plan &plan, Mode mode, RunFiles &files, const std::string &judge_input, pid_t &player,
                  pid_t &manager)
{
    bool manager_first = mode == Mode::separate && !plan.box_path.empty();
    manager = manager_first ? spawn(plan.manager) : 0;
    if (manager > 0)
        give_the_box_the_manager(plan, manager, files);
    player = manager >= 0 ? spawn(plan.player) : -1;
    if (!manager_first && mode == Mode::separate && player > 0)
        manager = spawn(plan.manager);
    int spawn_error = errno;
    for (Fd *end : {&files.judge_input.read, &files.to_player.read, &files.to_player.write,
                    &files.from_player.read, &files.from_player.write, &files.shared, &files.manager_times})
        end->close();
    files.error.close_writer();
    files.manager_error.close_writer();
    if (player < 0 || manager < 0) {
        for (pid_t started : {player, manager})
            if (started > 0)
                end_at_once(started);
        return "cannot start the " + std::string(manager < 0 ? "manager" : "player") + ": " + strerror(spawn_error);
    }
    // The judge input is a few bytes, well within a pipe's buffer: this write never blocks.
    bool written = write_all(files.judge_input.write.get(), judge_input.data(), judge_input.size()) || errno == EPIPE;
    files.judge_input.write.close();
    return written ? "" : "cannot write the judge input: " + std::string(strerror(errno));
}

// How the run's programs ended.
struct Ended {
    Watch player;
    Watch manager;
    BoxReport box;
};

// The player first, then the manager, which ends with the channel, or within the second that its
// own bounds allow beyond the player's; both streams of messages drained all the while.
Ended wait_for(const Plan &plan, pid_t player, pid_t manager, double start, bool sandboxed, const Limits &limits,
               RunFiles &files)
{
    Ended ended;
    std::vector<Capture *> captures = {&files.error, &files.manager_error};
    // The box charges the wall time in the sandbox; without one the tool does, as the box would.
    WallCharge charge(start);
    WallCharge *charged = sandboxed ? nullptr : &charge;
    if (charged != nullptr) {
        charge.add(player, true);
        if (manager > 0)
            charge.add(manager, false);
    }
    ended.player = watch(player, start, plan.wall_seconds, sandboxed ? 0 : limits.memory_bytes, captures, charged);
    if (sandboxed) {
        files.box_report.write.close();
        ended.box = read_box_report(files.box_report.read.get());
    }
    if (manager > 0)
        ended.manager = watch(manager, start, plan.wall_seconds + 1, 0, captures, charged);
    return ended;
}

// The manager's own exit statuses: a game decided by play, by "444", or not decided.
bool manager_ended_by_itself(const Watch &manager)
{
    int status = manager.exit_status();
    return manager.exited() && (status == manager_decided || status == manager_violation || status == manager_undecided);
}

// A manager that its limits ended, which are the player's: only a player that floods it with work
// gets it there, so its output is judged as it stands, with no verdict line: a rule violation.
bool manager_ended_by_its_limits(const Watch &manager)
{
    return manager.over_wall || manager.signal() == SIGXCPU;
}

// Why the manager's output cannot be judged, or empty when it can.
std::string manager_failure(const Watch &manager, const std::string &message)
{
    if (manager_ended_by_itself(manager) || manager_ended_by_its_limits(manager))
        return "";
    std::string why;
    if (manager.signal() != 0)
        why = "was ended by signal " + signal_name(manager.signal());
    else
        why = "could not run the game (exit " + std::to_string(manager.exit_status()) + ": " + message + ")";
    return "the manager " + why + "; the run is not judged";
}

// How the player ended and what it used, into RESULT: the box's figures in the sandbox, which
// counts every process of the run; the tool's own without one. False when the sandbox said nothing.
bool measure(const Ended &ended, bool sandboxed, RunResult &result)
{
    if (sandboxed && !ended.box.given)
        return false;
    result.measured = true;
    if (sandboxed) {
        result.exit_status = ended.box.exited ? ended.box.exit_code : -1;
        result.signal = ended.box.exited ? 0 : ended.box.signal;
        result.cpu_seconds = ended.box.cpu_us / 1e6;
        result.wall_seconds = ended.box.wall_us > 0 ? ended.box.wall_us / 1e6 : ended.player.wall_seconds;
        result.charged_wall_seconds = ended.box.wall_us > 0 ? ended.box.charged_us / 1e6 : ended.player.wall_seconds;
        result.peak_memory_kib = long(ended.box.peak_kib);
        result.refused = ended.box.refused;
        result.measured_by = ended.box.measured;
    } else {
        result.exit_status = ended.player.exit_status();
        result.signal = ended.player.signal();
        result.cpu_seconds = ended.player.cpu_seconds();
        result.wall_seconds = ended.player.wall_seconds;
        result.charged_wall_seconds = ended.player.charged_seconds;
        result.peak_memory_kib = ended.player.usage.ru_maxrss;
    }
    result.manager_cpu_seconds = ended.manager.cpu_seconds();
    return true;
}

// The limit or the signal that ended the player, or ok when none did (the checker decides then).
// Output past the limit comes first: a player past it on its standard error goes on, its output
// dropped, until it ends or another limit ends it, so the output limit was the first it broke. Then
// the box's word where it names a limit, else what the figures show.
Outcome limit_outcome(const Ended &ended, const RunResult &result, const Limits &limits, bool over_output)
{
    if (over_output)
        return Outcome::output;
    const std::pair<const char *, Outcome> named[] = {
        {box_limit_memory, Outcome::memory}, {box_limit_output, Outcome::output}, {box_limit_time, Outcome::time},
        {box_limit_wall, Outcome::wall_time}};
    for (const auto &[word, outcome] : named)
        if (ended.box.limit == word)
            return outcome;
    if (ended.player.over_memory || result.peak_memory_kib * 1024LL > limits.memory_bytes)
        return Outcome::memory;
    if (result.signal == SIGXFSZ)
        return Outcome::output;
    if (result.signal == SIGXCPU || result.cpu_seconds > limits.cpu_seconds)
        return Outcome::time;
    if (ended.player.over_wall)
        return Outcome::wall_time;
    if (result.signal != 0)
        return Outcome::crashed;
    return Outcome::ok;
}

// The checker's two lines on OUTPUT (a descriptor it inherits), or what went wrong with it.
void check(const std::string &checker, const std::string &input_path, int output, const std::string &shown_as,
           RunResult &result)
{
    Capture said(4096);
    if (!said.open()) {
        result.kit_error = "cannot start the checker: " + std::string(strerror(errno));
        return;
    }
    Child child;
    child.argv = {checker, input_path, "/dev/fd/" + std::to_string(output)};
    child.out = said.writer();
    child.kept = {output};
    pid_t pid = spawn(child);
    int spawn_error = errno;
    said.close_writer();
    if (pid < 0) {
        result.kit_error = "cannot start the checker " + checker + ": " + strerror(spawn_error);
        return;
    }
    Watch seen = watch(pid, seconds_now(), 0, 0, {&said});
    std::string lines = said.text(4096);
    size_t end_of_verdict = lines.find('\n');
    if (seen.exit_status() != 0 || end_of_verdict == std::string::npos) {
        result.kit_error = "the checker " + checker + " gave no verdict on " + shown_as;
        return;
    }
    result.verdict = lines.substr(0, end_of_verdict);
    size_t end_of_reason = lines.find('\n', end_of_verdict + 1);
    if (end_of_reason != std::string::npos)
        result.reason = lines.substr(end_of_verdict + 1, end_of_reason - end_of_verdict - 1);
}

// The record of the game, the end of the call log and the manager's first message, into RESULT;
// the streams and the record into the run's folder too.
void keep_what_the_run_left(const RunFiles &files, Mode mode, const std::string &run_dir, RunResult &result)
{
    long long output_size = size_of(files.output.get());
    long long from = output_size > (long long)log_tail_bytes ? output_size - (long long)log_tail_bytes : 0;
    result.log_tail = read_from(files.output.get(), from, size_t(output_size - from));
    copy_to_file(files.error.file(), run_dir + "/error");
    if (mode == Mode::in_process)
        return;
    // The record is bounded by the manager's cap on its lines; a megabyte is far more than it needs.
    const long long most_record_bytes = 1 << 20;
    result.record = read_from(files.record.get(), 0, size_t(std::min(size_of(files.record.get()), most_record_bytes)));
    write_file(run_dir + "/game", result.record);
    copy_to_file(files.manager_error.file(), run_dir + "/manager-error");
    result.manager_message = first_line(files.manager_error.text(4096));
}

// The run's outcome, from how it ended and what the checker said, once its output is judged.
void judge(const Ended &ended, bool sandboxed, const KitPrograms &kit, Mode mode, const std::string &judge_input,
           const std::string &run_dir, const Limits &limits, RunFiles &files, RunResult &result)
{
    bool reported = measure(ended, sandboxed, result);
    if (result.kit_error.empty() && !ended.box.error.empty())
        result.kit_error = "the sandbox could not be made: " + ended.box.error;
    else if (result.kit_error.empty() && !reported)
        result.kit_error = "the sandbox gave no report";
    bool over_output = size_of(files.output.get()) >= limits.output_bytes || files.error.over();
    std::string judge_failure;
    if (mode == Mode::separate) {
        if (ended.manager.signal() == SIGXFSZ)
            over_output = true;
        else
            judge_failure = manager_failure(ended.manager, first_line(files.manager_error.text(4096)));
    }
    Outcome limit = result.measured ? limit_outcome(ended, result, limits, over_output) : Outcome::ok;
    std::string input_path = run_dir + "/input", output_path = run_dir + "/output";
    bool written = write_file(input_path, judge_input) && copy_to_file(files.output.get(), output_path);
    if (result.kit_error.empty() && !written)
        result.kit_error = "cannot write the run's files in " + run_dir + ": " + strerror(errno);
    if (result.kit_error.empty())
        result.kit_error = judge_failure;
    if (result.kit_error.empty())
        check(kit.checker, input_path, files.output.get(), output_path, result);
    keep_what_the_run_left(files, mode, run_dir, result);
    if (stopping())
        result.outcome = Outcome::stopped;
    else if (!result.kit_error.empty())
        result.outcome = Outcome::kit_error;
    else if (limit != Outcome::ok)
        result.outcome = limit;
    else
        result.outcome = result.verdict == "OK" ? Outcome::ok : Outcome::wrong;
}

}  // namespace

RunResult run_test(const std::string &player, const KitPrograms &kit, Mode mode, const std::string &judge_input,
                   const std::string &run_dir, const Limits &limits, Channel channel)
{
    RunResult result;
    if (stopping())
        return result;
    bool sandboxed = !kit.box.empty();
    RunFiles files(limits);
    Plan plan;
    if (!open_run_files(files, mode, channel, sandboxed) || !plan_player(plan, player, kit, limits, run_dir, files)) {
        result.outcome = Outcome::kit_error;
        result.kit_error = "cannot set up the run in " + run_dir + ": " + strerror(errno);
        return result;
    }
    CpuSplit cpus(mode == Mode::separate);
    if (mode == Mode::separate) {
        plan_manager(plan, kit, limits, channel, files);
        plan.manager.cpus = cpus.manager();
        plan.player.cpus = cpus.player();
    } else {
        plan.player.in = files.judge_input.read.get();
        plan.player.out = files.output.get();
    }

    double started = seconds_now();
    pid_t player_pid = -1, manager_pid = 0;
    std::string start_error = start(plan, mode, files, judge_input, player_pid, manager_pid);
    if (player_pid < 0 || manager_pid < 0) {
        result.outcome = stopping() ? Outcome::stopped : Outcome::kit_error;
        result.kit_error = start_error;
        return result;
    }
    Ended ended = wait_for(plan, player_pid, manager_pid, started, sandboxed, limits, files);
    result.kit_error = start_error;
    judge(ended, sandboxed, kit, mode, judge_input, run_dir, limits, files, result);
    write_file(run_dir + "/verdict", verdict_file_text(result));
    return result;
}
