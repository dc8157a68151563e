// The process helpers of barsplit-grade; see process.h. Every program of a run starts through
// spawn(), in a process group of its own, so that a kill reaches everything it started.
#include "run/process.h"

#include "box_io.h"
#include "common/common.h"
#include "run/stop.h"
#include "run/run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <cstdio>

namespace {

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

// The figures of each task of the process PID, into TASKS while they are fewer than the most a look
// takes.
void add_tasks(pid_t pid, std::vector<task_times> &tasks)
{
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR *task_folder = opendir(folder.c_str());
    for (dirent *entry; task_folder != nullptr && tasks.size() < size_t(waits_most_tasks) &&
                        (entry = readdir(task_folder)) != nullptr;) {
        long long id = atoll(entry->d_name);
        Fd schedstat(id > 0 ? open((folder + "/" + entry->d_name + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC) : -1);
        char text[128];
        ssize_t length = schedstat.ok() ? read(schedstat.get(), text, sizeof text - 1) : -1;
        if (length <= 0)
            continue;
        text[length] = '\0';
        task_times times{};
        if (parse_schedstat(text, id, &times))
            tasks.push_back(times);
    }
    if (task_folder != nullptr)
        closedir(task_folder);
}

// The CPUs the tool may use, as it started, and how many runs hold each one for their manager.
struct CpuHolds {
    std::mutex mutex;
    cpu_set_t usable;
    std::vector<int> cpus;  // those of usable, the one to try first first: tools on one machine start apart
    std::vector<int> runs;  // of each of cpus
    CpuHolds()
    {
        if (sched_getaffinity(0, sizeof usable, &usable) != 0)
            CPU_ZERO(&usable);
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
            if (CPU_ISSET(cpu, &usable))
                cpus.push_back(cpu);
        if (!cpus.empty())
            std::rotate(cpus.begin(), cpus.begin() + getpid() % long(cpus.size()), cpus.end());
        runs.assign(cpus.size(), 0);
    }
};

CpuHolds &cpu_holds()
{
    static CpuHolds holds;
    return holds;
}

}  // namespace

CpuSplit::CpuSplit(bool wanted)
{
    CpuHolds &holds = cpu_holds();
    if (!wanted || holds.cpus.size() < 2)
        return;
    std::lock_guard<std::mutex> lock(holds.mutex);
    held_ = int(std::min_element(holds.runs.begin(), holds.runs.end()) - holds.runs.begin());
    holds.runs[size_t(held_)]++;
    int cpu = holds.cpus[size_t(held_)];
    CPU_ZERO(&manager_);
    CPU_SET(cpu, &manager_);
    player_ = holds.usable;
    CPU_CLR(cpu, &player_);
}

CpuSplit::~CpuSplit()
{
    if (held_ < 0)
        return;
    CpuHolds &holds = cpu_holds();
    std::lock_guard<std::mutex> lock(holds.mutex);
    holds.runs[size_t(held_)]--;
}

void Fd::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool make_pipe(Pipe &pipe)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pipe.read = Fd(ends[0]);
    pipe.write = Fd(ends[1]);
    return true;
}

Fd unnamed_file()
{
    return Fd(memfd_create("barsplit", MFD_CLOEXEC));
}

Fd empty_input()
{
    return Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
}

double seconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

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

long long size_of(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_size : 0;
}

bool Capture::open()
{
    kept_ = unnamed_file();
    if (!kept_.ok() || !make_pipe(pipe_))
        return false;
    open_ = fcntl(pipe_.read.get(), F_SETFL, O_NONBLOCK) == 0;
    return open_;
}

bool Capture::drain()
{
    char buffer[1 << 16];
    while (open_) {
        ssize_t got = read(pipe_.read.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        if (got <= 0) {
            open_ = false;
            break;
        }
        long long room = limit_ > size_ ? limit_ - size_ : 0;
        size_t keep = (long long)got < room ? size_t(got) : size_t(room);
        if (keep > 0 && write_all(kept_.get(), buffer, keep))
            size_ += (long long)keep;
        if (keep < size_t(got)) {
            over_ = true;
            dropped_ += got - (long long)keep;
        }
    }
    return false;
}

std::string Capture::text(size_t most) const
{
    return read_from(kept_.get(), 0, size_t(size_) < most ? size_t(size_) : most);
}

pid_t spawn(const Child &child)
{
    if (stopping()) {
        errno = ECANCELED;
        return -1;
    }
    pid_t pid = start_child(child);
    if (pid < 0)
        return -1;
    setpgid(pid, pid);  // as the child does, so that a kill right away already reaches the group
    remember_run_group(pid);
    // A stop that came between the first look and remember_run_group() did not see this group.
    if (stopping())
        kill(-pid, SIGKILL);
    return pid;
}

bool Watch::exited() const
{
    return !over_wall && !over_memory && WIFEXITED(status);
}

int Watch::exit_status() const
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Watch::signal() const
{
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

double Watch::cpu_seconds() const
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void WallCharge::add(pid_t pid, bool player)
{
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) == 0)
        processes_.push_back({pid, player, clock, 0, {}});
}

void WallCharge::ended(pid_t pid)
{
    processes_.erase(std::remove_if(processes_.begin(), processes_.end(),
                                    [pid](const Process &process) { return process.pid == pid; }),
                     processes_.end());
}

void WallCharge::look(double now)
{
    if (processes_.empty() || (now - looked_) * 1000 < waits_look_ms)
        return;
    std::vector<std::vector<task_times>> tasks(processes_.size());
    for (size_t i = 0; i < processes_.size(); i++)
        add_tasks(processes_[i].pid, tasks[i]);
    // The processes' CPU time after their tasks' figures, so that it holds all they did by then.
    std::vector<long long> ran(processes_.size());
    long long player_ran = 0;
    for (size_t i = 0; i < processes_.size(); i++) {
        Process &process = processes_[i];
        timespec cpu{};
        long long cpu_ns = clock_gettime(process.clock, &cpu) == 0 ? cpu.tv_sec * 1000000000LL + cpu.tv_nsec : 0;
        ran[i] = std::max(0LL, cpu_ns - process.cpu_ns);
        process.cpu_ns = std::max(cpu_ns, process.cpu_ns);
        player_ran += process.player ? ran[i] : 0;
    }
    // The player's waits are set against its own CPU time alone; the manager's against the player's
    // and its own (cpu_waits.h).
    long long groups_ns = 0;
    for (size_t i = 0; i < processes_.size(); i++) {
        std::vector<task_times> &before = processes_[i].looked;
        long long run_ns = player_ran + (processes_[i].player ? 0 : ran[i]);
        groups_ns += group_waited(before.data(), int(before.size()), tasks[i].data(), int(tasks[i].size()), run_ns);
        before = std::move(tasks[i]);
    }
    waited_ns_ = run_waited(waited_ns_, groups_ns, (long long)((now - start_) * 1e9));
    looked_ = now;
}

// A pidfd wakes the wait as soon as the program exits, and a capture's pipe as soon as it has
// bytes; without a pidfd, the wait polls.
Watch watch(pid_t pid, double start, double wall_seconds, long long memory_bytes,
            const std::vector<Capture *> &captures, WallCharge *charge)
{
    Watch seen;
    Fd pidfd(int(syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        pid_t done = wait4(pid, &seen.status, WNOHANG, &seen.usage);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        double now = seconds_now();
        if (charge != nullptr)
            charge->look(now);
        double charged = now - start - (charge != nullptr ? charge->waited_seconds() : 0);
        bool over_wall =
            wall_seconds > 0 && (charged > wall_seconds || now - start > wall_seconds * box_real_wall_factor);
        bool over_memory = memory_bytes > 0 && resident_kib(pid) * 1024LL > memory_bytes;
        std::vector<pollfd> waits;
        if (pidfd.ok())
            waits.push_back({pidfd.get(), POLLIN, 0});
        for (Capture *capture : captures)
            if (capture->drain())
                waits.push_back({capture->reader(), POLLIN, 0});
        if (over_wall || over_memory) {
            seen.over_wall |= over_wall;
            seen.over_memory |= over_memory;
            kill(-pid, SIGKILL);
        }
        poll(waits.data(), waits.size(), pidfd.ok() ? 10 : 1);
    }
    seen.wall_seconds = seconds_now() - start;
    seen.charged_seconds = std::max(0.0, seen.wall_seconds - (charge != nullptr ? charge->waited_seconds() : 0));
    if (charge != nullptr)
        charge->ended(pid);
    kill(-pid, SIGKILL);
    forget_run_group(pid);
    for (Capture *capture : captures)
        capture->drain();
    return seen;
}

void end_at_once(pid_t pid)
{
    kill(-pid, SIGKILL);
    watch(pid, seconds_now(), 0, 0);
}

// Not through spawn: a player at the terminal stays in the terminal's process group, to read it.
int run_attached(const std::vector<std::string> &argv)
{
    Child child;
    child.argv = argv;
    child.search_path = true;
    child.own_group = false;
    pid_t pid = start_child(child);
    if (pid < 0)
        return 127;
    int status = wait_for(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string signal_name(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}
