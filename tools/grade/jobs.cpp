// Running many graded tests; see jobs.h.
#include "grade/jobs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "run/stop.h"
#include "run/process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// How often the watch over the runs wakes: to count the machine's ready tasks and to redraw the
// progress line.
const auto watch_tick = std::chrono::milliseconds(100);
// The progress line shows once the runs have gone on this long.
const auto progress_after = std::chrono::seconds(1);

// The tasks ready to run on the machine now, from /proc/loadavg's fourth field ("3/1234"), less
// the one that reads it; -1 where it cannot be read.
double ready_tasks_now()
{
    std::ifstream file("/proc/loadavg");
    double one, five, fifteen;
    long ready = 0;
    char slash;
    if (!(file >> one >> five >> fifteen >> ready >> slash))
        return -1;
    return double(std::max(0L, ready - 1));
}

unsigned online_cores()
{
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? unsigned(cores) : 1;
}

// Watches the runs while they go on: samples the machine's ready tasks, and while runs go on for
// longer than a second, keeps a line on standard error, when it is a terminal, that counts the
// runs that ended; cleared when they are over, so that nothing of it stays in the report.
class Watcher {
public:
    explicit Watcher(size_t total) : total_(total), thread_([this] { watch(); }) {}
    ~Watcher() { finish(); }
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;

    void count_done() { done_++; }

    MachineLoad finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable())
            thread_.join();
        MachineLoad load;
        load.cores = online_cores();
        load.ready = samples_ > 0 ? ready_sum_ / samples_ : 0;
        return load;
    }

private:
    void watch()
    {
        bool terminal = isatty(STDERR_FILENO), shown = false;
        auto start = Clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        // One sample as the runs start, so that runs shorter than a tick are judged too.
        do {
            double ready = ready_tasks_now();
            if (ready >= 0) {
                ready_sum_ += ready;
                samples_++;
            }
            if (terminal && Clock::now() - start >= progress_after) {
                fprintf(stderr, "\r%s: %zu of %zu runs done", command_name(), size_t(done_), total_);
                shown = true;
            }
        } while (!woken_.wait_for(lock, watch_tick, [this] { return over_; }));
        if (shown)
            fputs("\r\033[K", stderr);
    }

    size_t total_;
    std::atomic<size_t> done_{0};
    std::mutex mutex_;
    std::condition_variable woken_;
    bool over_ = false;
    double ready_sum_ = 0;
    long samples_ = 0;
    std::thread thread_;
};

void run_one(Job &job, const JobSettings &settings)
{
    std::error_code error;
    // Made anew: nothing of an earlier run kept there stands beside this run's files.
    fs::remove_all(job.dir, error);
    fs::create_directories(job.dir, error);
    *job.result = run_test(*job.program, settings.kit, settings.mode, judge_input(*job.test), job.dir.string(),
                           job.limits, job.channel);
    // A run's folder goes with it, unless kept.
    if (!settings.keep)
        fs::remove_all(job.dir, error);
}

// Every job, in their order, each once the runs going on leave it its cores (a job that needs more
// than --jobs, once none go on).
void run_together(std::vector<Job> &all, const JobSettings &settings, Watcher &watcher)
{
    std::mutex mutex;
    std::condition_variable freed;
    size_t next = 0;
    unsigned in_use = 0;
    auto worker = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            freed.wait(lock, [&] {
                return next >= all.size() || in_use == 0 || in_use + cores_of(all[next], settings.mode) <= settings.jobs;
            });
            if (next >= all.size())
                return;
            Job &job = all[next++];
            unsigned cores = cores_of(job, settings.mode);
            in_use += cores;
            lock.unlock();
            run_one(job, settings);
            watcher.count_done();
            lock.lock();
            in_use -= cores;
            freed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min<size_t>(settings.jobs, all.size()); w++)
        workers.emplace_back(worker);
    for (std::thread &thread : workers)
        thread.join();
}

// The runs that run_again_why names, one after another, each alone.
void run_again_alone(std::vector<Job> &all, const JobSettings &settings)
{
    for (Job &job : all) {
        std::string why = run_again_why(*job.result, job.limits);
        if (why.empty() || stopping())
            continue;
        RunResult first = *job.result;
        run_one(job, settings);
        job.result->run_again_why = why;
        job.result->first_run = {first};
    }
}

}  // namespace

unsigned cores_of(const Job &job, Mode mode)
{
    // Each cut takes at least one from a side, and the game ends at 1 by 1.
    long long most_cuts = (long long)job.test->x - 1 + job.test->y - 1;
    return mode == Mode::separate && most_cuts > short_game_cuts ? 2 : 1;
}

std::string run_again_why(const RunResult &result, const Limits &limits)
{
    double cpu = result.cpu_seconds + result.manager_cpu_seconds;
    if (result.outcome != Outcome::wall_time || !result.first_run.empty() || cpu >= limits.cpu_seconds / 2)
        return "";
    return "waited for the CPU: " + format("%.2f", cpu) + " s of CPU in " + format("%.1f", result.wall_seconds) +
           " s of wall time";
}

MachineLoad run_jobs(std::vector<Job> &all, const JobSettings &settings)
{
    Watcher watcher(all.size());
    run_together(all, settings, watcher);
    MachineLoad load = watcher.finish();
    run_again_alone(all, settings);
    return load;
}

std::string busy_machine_line(const MachineLoad &load)
{
    if (!load.busy())
        return "";
    return "Busy machine: " + format("%.1f", load.ready) + " tasks ready to run on " + std::to_string(load.cores) +
           " cores on average while the tests ran; the times are inflated.";
}
