/* PID 1's watch over a run of barsplit-box: what the run's processes use, looked at once a tick
 * (cgroup.h), the wall time charged to it less its waits for a CPU (cpu_waits.h), the refused
 * calls that the filter holds answered, the limit that ends it, and the report (box_io.h). */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "box.h"
#include "box_io.h"
#include "filter.h"

/* How often the run's use is looked at: a read of two cgroup files, or a walk of /proc, which costs
 * more. Eight processes spinning past the CPU limit spend at most eight times this beyond it. */
static const int cgroup_tick_ms = 5, sampler_tick_ms = 10;

long long now_us(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

/* The limit the run has gone past, or a null pointer. */
const char *limit_passed(const struct usage *used, long long wall_us, long long charged_us)
{
    if (used->memory_hit)
        return box_limit_memory;
    if (settings.cpu_ms > 0 && used->cpu_us > settings.cpu_ms * 1000LL)
        return box_limit_time;
    if (settings.wall_ms > 0 &&
        (charged_us > settings.wall_ms * 1000LL || wall_us > settings.wall_ms * 1000LL * box_real_wall_factor))
        return box_limit_wall;
    return NULL;
}

/* The run's waits for a CPU (cpu_waits.h): the figures of the last look, the box's tasks and the
 * manager apart, when it was and the run's CPU time then, the program's start, and the wait
 * credited so far. */
static struct task_times looked[2][waits_most_tasks];
static int looked_count, looked_now;
static struct task_times manager_looked;
static long long looked_us, looked_cpu_us, counted_from_us, waited_ns;
/* The manager's schedstat (the schedstat-fd setting), -1 once its figures cannot be read. */
static int manager_fd = -1;

/* The manager's figures now into TIMES: 1, or 0 when there is no manager or it has ended. */
static int look_at_the_manager(struct task_times *times)
{
    char text[128];
    ssize_t length = manager_fd >= 0 ? pread(manager_fd, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return 0;
    text[length] = '\0';
    return parse_schedstat(text, 0, times);
}

/* At the program's start, START_US: what the manager did before it is none of the run's, and a
 * manager whose figures cannot be read now is left out. */
void start_counting_waits(long long start_us)
{
    manager_fd = (int)settings.schedstat_fd;
    if (!look_at_the_manager(&manager_looked))
        manager_fd = -1;
    looked_us = counted_from_us = start_us;
}

/* A look at NOW_US: the run's tasks and the manager, then what the run has used, read after them
 * so that its CPU time holds all they did by then (the sampler's counts what ended in clock ticks,
 * where the tasks' own figures are the floor); the wait of the while since the last look is
 * credited. What the run has used. */
static struct usage count_waits(long long now_us)
{
    struct task_times *now = looked[!looked_now], manager_now;
    int count = measure_tasks(now, waits_most_tasks), manager_seen = look_at_the_manager(&manager_now);
    struct usage used = measure_now();
    long long player_ns = (used.cpu_us - looked_cpu_us) * 1000;
    long long groups_ns = group_waited(looked[looked_now], looked_count, now, count, player_ns);
    if (manager_seen)
        groups_ns += group_waited(&manager_looked, 1, &manager_now, 1,
                                  player_ns + task_since(&manager_now, &manager_looked, 1).run_ns);
    waited_ns = run_waited(waited_ns, groups_ns, (now_us - counted_from_us) * 1000);
    if (manager_seen)
        manager_looked = manager_now;
    looked_now = !looked_now;
    looked_count = count;
    looked_us = now_us;
    looked_cpu_us = used.cpu_us;
    return used;
}

/* Waits for the program's process PLAYER, started at START_US, counting what the run uses while it
 * goes on and answering the calls that the filter holds; once the program has ended, or the run has
 * gone past a limit, ends every process of the run and reaps it. SIGCHLD is blocked: a child's end
 * reaches the wait on CHILD_ENDED, a signalfd. */
struct outcome watch_run(pid_t player, enum measure_way way, int child_ended, long long start_us)
{
    /* Refused calls wait on the filter's listener for an answer; -1 where they fail at once. */
    struct pollfd waits[] = {{child_ended, POLLIN, 0}, {filter_listener(), POLLIN, 0}};
    int tick_ms = way == measured_by_sampler ? sampler_tick_ms : cgroup_tick_ms;
    struct outcome run = {0, {0, 0, 0}, 0, 0, NULL, way};
    long long measured = now_us();
    for (int player_running = 1; player_running && run.limit == NULL;) {
        poll(waits, sizeof waits / sizeof waits[0], tick_ms);
        struct signalfd_siginfo ended[8];
        while (read(child_ended, ended, sizeof ended) > 0) {
        }
        if (waits[1].revents & POLLIN)
            filter_answer(waits[1].fd);
        else if (waits[1].revents != 0)
            waits[1].fd = -1;
        int status;
        for (pid_t done; (done = waitpid(-1, &status, WNOHANG)) > 0;)
            if (done == player) {
                run.status = status;
                player_running = 0;
            }
        long long now = now_us();
        run.wall_us = now - start_us;
        /* Once a tick, however often children end or refused calls come: a player that forks or
         * calls without end must not make this process measure without end. */
        if (player_running && now - measured >= tick_ms * 1000LL) {
            measured = now;
            run.used = now - looked_us >= waits_look_ms * 1000LL ? count_waits(now) : measure_now();
            run.charged_us = run.wall_us - waited_ns / 1000;
            run.limit = limit_passed(&run.used, run.wall_us, run.charged_us);
        }
    }
    kill(-1, SIGKILL);
    int status;
    for (pid_t done; (done = waitpid(-1, &status, 0)) > 0 || errno == EINTR;)
        if (done == player)
            run.status = status;
    /* With every process gone, the figures are whole: the CPU of all, and a memory kill that came
     * as the program ended. */
    run.used = measure_now();
    run.charged_us = run.wall_us - waited_ns / 1000;
    if (run.limit == NULL)
        run.limit = limit_passed(&run.used, run.wall_us, run.charged_us);
    if (run.limit == NULL && WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGXFSZ)
        run.limit = box_limit_output;
    return run;
}

/* The report: how the program ended, what the run's processes used, and CUT when the kept files
 * were cut short. */
void report(const struct outcome *run, int cut)
{
    int status = run->status;
    char text[8 * box_line_max];
    int length = 0;
    if (WIFEXITED(status)) {
        length += box_put(text + length, sizeof text - (size_t)length, box_status, "exited");
        length += box_put_number(text + length, sizeof text - (size_t)length, box_exit_code, WEXITSTATUS(status));
    } else {
        length += box_put(text + length, sizeof text - (size_t)length, box_status, "signaled");
        length += box_put_number(text + length, sizeof text - (size_t)length, box_signal, WTERMSIG(status));
    }
    length += box_put_number(text + length, sizeof text - (size_t)length, box_cpu_us, run->used.cpu_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_wall_us, run->wall_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_charged_us, run->charged_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_peak_kib, run->used.peak_kib);
    length += box_put(text + length, sizeof text - (size_t)length, box_measured, measure_name(run->way));
    if (run->limit != NULL)
        length += box_put(text + length, sizeof text - (size_t)length, box_limit, run->limit);
    if (cut)
        length += box_put(text + length, sizeof text - (size_t)length, box_kept_cut, "1");
    if (filter_first_refused() != NULL)
        length += box_put(text + length, sizeof text - (size_t)length, box_refused, filter_first_refused());
    if (write((int)settings.report_fd, text, (size_t)length) != length)
        _exit(2);
}
