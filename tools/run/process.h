// The process helpers of barsplit-grade: descriptors, pipes, starting a program in a process group
// of its own, watching it under a wall clock, and draining what it writes, bounded, into memory.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <utility>
#include <vector>

#include "common/spawn.h"
#include "cpu_waits.h"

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
    void close();

private:
    int fd_;
};

struct Pipe {
    Fd read, write;
};

// Both ends closed on exec; false with errno when the pipe cannot be made.
bool make_pipe(Pipe &pipe);

// A file with no name and no file system, closed on exec: no program can open it by path.
Fd unnamed_file();

// /dev/null for reading, closed on exec: the standard input of a program that must read nothing.
Fd empty_input();

double seconds_now();

// The bytes of FD from OFFSET, at most MOST of them.
std::string read_from(int fd, long long offset, size_t most);

long long size_of(int fd);

// What a program writes on a pipe, taken while it runs: up to LIMIT bytes kept in an unnamed file,
// the rest read and dropped, so that the writer never blocks and nothing it writes reaches a disk.
class Capture {
public:
    explicit Capture(long long limit) : limit_(limit) {}
    // Makes the pipe and the file; false with errno. The write end is for the program: the caller
    // closes its own copy with close_writer once the program has started.
    bool open();
    int writer() const { return pipe_.write.get(); }
    void close_writer() { pipe_.write.close(); }
    // Reads what is there now, without waiting; false once the pipe has no writer left.
    bool drain();
    int reader() const { return pipe_.read.get(); }
    bool over() const { return over_; }
    long long dropped() const { return dropped_; }
    // The bytes kept, at most MOST of them from the start.
    std::string text(size_t most) const;
    int file() const { return kept_.get(); }  // the unnamed file of the bytes kept

private:
    long long limit_;
    Pipe pipe_;
    Fd kept_;
    long long size_ = 0;
    long long dropped_ = 0;
    bool over_ = false;
    bool open_ = false;
};

// The CPUs of a separate-mode run while it goes on: one for its manager, held by the fewest runs
// of the tool, and every other one the tool may use for its player. Left to itself, the scheduler
// puts the two on one CPU on a busy machine, since each wakes the other; then every cut costs both
// a sleep and a wake, and a game of a million cuts takes several times its CPU time, which a
// verdict must not depend on. Apart, each waits for the other in its spin. Nothing is pinned where
// the tool has a single CPU.
class CpuSplit {
public:
    explicit CpuSplit(bool wanted);  // none unless WANTED
    ~CpuSplit();
    CpuSplit(const CpuSplit &) = delete;
    CpuSplit &operator=(const CpuSplit &) = delete;
    const cpu_set_t *manager() const { return held_ < 0 ? nullptr : &manager_; }
    const cpu_set_t *player() const { return held_ < 0 ? nullptr : &player_; }

private:
    int held_ = -1;  // the index of the manager's CPU in the tool's list
    cpu_set_t manager_, player_;
};

// Starts CHILD (start_child, spawn.h) in a new process group, which a stop of the tool ends
// (run/stop.h); -1 with errno when it cannot be started (ECANCELED once the tool is stopping).
pid_t spawn(const Child &child);

// The waits for a CPU of a run's processes outside a sandbox, counted as the sandbox counts them
// (cpu_waits.h), each process a group: the figures of each of its tasks, and its own CPU time, which
// holds what its threads that ended ran too. The wall time charged to the run leaves them out.
class WallCharge {
public:
    explicit WallCharge(double start) : start_(start), looked_(start) {}
    // PID, the tool's child and not reaped yet, is one of the run's processes from now on: the
    // player's when PLAYER, else the manager's.
    void add(pid_t pid, bool player);
    // PID has been reaped: its number may be another's soon.
    void ended(pid_t pid);
    // A look at the run's tasks, when the last was waits_look_ms before NOW (seconds_now()).
    void look(double now);
    double waited_seconds() const { return double(waited_ns_) / 1e9; }

private:
    struct Process {
        pid_t pid;
        bool player;
        clockid_t clock;
        long long cpu_ns;                // at the last look
        std::vector<task_times> looked;  // its tasks at the last look
    };
    std::vector<Process> processes_;
    double start_, looked_;
    long long waited_ns_ = 0;
};

// How a watched program ended.
struct Watch {
    int status = 0;
    rusage usage{};
    bool over_wall = false;    // killed by the wall clock
    bool over_memory = false;  // killed for its resident memory
    double wall_seconds = 0;
    double charged_seconds = 0;  // wall_seconds less the run's waits for a CPU, when a WallCharge counted them

    bool exited() const;      // by itself, not by a limit or a signal
    int exit_status() const;  // when it exited, else -1
    int signal() const;       // the signal that ended it, else 0
    double cpu_seconds() const;
};

// Waits for PID to end, then kills whatever is left in its group. Kills the group early when it
// runs past WALL_SECONDS from START (0: none) or, with MEMORY_BYTES above 0, past that much resident
// memory. With CHARGE, the wall time is the charged one, less the waits it counts, and in real time
// the group is killed past box_real_wall_factor times WALL_SECONDS. Drains CAPTURES while it
// waits, so that no writer blocks on a full pipe.
Watch watch(pid_t pid, double start, double wall_seconds, long long memory_bytes,
            const std::vector<Capture *> &captures = {}, WallCharge *charge = nullptr);

// Ends PID's group now, and reaps it.
void end_at_once(pid_t pid);

// Runs ARGV (a path, or a name looked up in $PATH, then its arguments) with the tool's own standard
// streams, in its process group, and waits for it; its exit status, or 128 + the signal that ended
// it, or 127 when it could not be started.
int run_attached(const std::vector<std::string> &argv);

// "SIGSEGV" for SIGSEGV, and so on.
std::string signal_name(int signal);
