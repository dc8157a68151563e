// Stopping barsplit-grade, and its work folder; see stop.h.
#include "run/stop.h"

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/common.h"
#include "run/run.h"

namespace fs = std::filesystem;

namespace {

// Process groups of the programs now running, for stop_every_run: a run has three at the most at
// once (its player, its manager, then its checker), and a compile one.
const unsigned max_running = 3 * max_jobs + 1;
std::atomic<pid_t> running[max_running];
std::atomic<bool> stopped{false};

// Runs live in process groups of their own, out of reach of the terminal's Ctrl-C: the handler ends
// them and stops new ones, and the main thread, once the runs are over, reports what finished,
// cleans up and ends by the same signal. An atomic, since the handler may run on a run's thread.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only set a lock-free atomic");

fs::path work_folder;

// Safe to call from a signal handler.
void stop_every_run()
{
    stopped = true;
    for (auto &slot : running) {
        pid_t group = slot.load();
        if (group > 0)
            kill(-group, SIGKILL);
    }
}

void stop_on_signal(int number)
{
    stop_signal = number;
    stop_every_run();
}

}  // namespace

void stop_on_signals()
{
    signal(SIGINT, stop_on_signal);
    signal(SIGTERM, stop_on_signal);
}

bool stopping()
{
    return stopped;
}

int stopped_by()
{
    return stop_signal;
}

void end_if_stopped()
{
    int number = stop_signal;
    if (number == 0)
        return;
    remove_work_dir();
    signal(number, SIG_DFL);
    raise(number);
}

void remember_run_group(pid_t group)
{
    for (auto &slot : running) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void forget_run_group(pid_t group)
{
    for (auto &slot : running) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

void make_work_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/barsplit-grade-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("cannot create a work folder under " + pattern + ": " + strerror(errno));
    work_folder = pattern;
}

const fs::path &work_dir()
{
    return work_folder;
}

void remove_work_dir()
{
    std::error_code ignored;
    fs::remove_all(work_folder, ignored);
}
