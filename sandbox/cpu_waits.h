/* How long a run waited for a CPU, which the wall time charged to it leaves out: a busy machine
 * must not turn its load into a wall time verdict, while a run that sleeps or blocks is charged all
 * of it. Shared by barsplit-box, which looks at the tasks of its sandbox and at the manager, and by
 * the grading tool's own watch of a run without a sandbox. The figures are the kernel's, per task,
 * from /proc/PID/task/TID/schedstat: the time the task has run, and the time it has been ready to
 * run but waited for a CPU (a task waiting now counts once it gets one), both since its start.
 *
 * Between two looks a group of tasks is credited the longest that one of them waited beyond the CPU
 * time the run's other tasks had in the same while: all the while they ran, the run was not kept
 * from a CPU. The kernel adds a wait to a task's figures only once the task gets a CPU, so a look
 * may show a wait that began before the last look, beside CPU time of the others that came then:
 * what the others ran beyond a task's waits is carried to its next looks (waits_carried_ms of it at
 * the most) and set against its waits there, as if the looks were one. Nothing tells whether the
 * waits of a group's tasks came one after another or at once, so the group is credited no more than
 * it surely waited: a player whose threads crowd each other out, on a CPU of their own or on a busy
 * one, gets at most one thread's wait. The player's tasks are one group and the manager another,
 * which take turns with them: their credits are added. The player's waits are set against its own
 * tasks' CPU time alone: the manager runs meanwhile only to spin, a bounded while, for the request
 * that the waiting player has not sent, which is no progress of the game's; the manager's waits
 * are set against the player's CPU time too, since a player that computes while the manager waits
 * is not kept from anything. All that the run is credited is bounded by
 * the time since its start, so that the charged time never falls below 0, but not a look's by the
 * time since the last: a wait that the kernel added late may be longer. Sleeping and blocking are not waiting, and no task
 * can change another's figures. A task that began since the last look counts from its start, where
 * the kernel starts it at 0; one that ended takes its last wait with it, which charges more, never
 * less. */
#ifndef BARSPLIT_CPU_WAITS_H
#define BARSPLIT_CPU_WAITS_H

#include <stdlib.h>

/* How often a run's waits are looked at: a read per task, for a wall limit of a second or so; a
 * credit that comes a look late only charges more meanwhile. A run of more tasks than the most is
 * credited the waits of that many alone. */
enum { waits_look_ms = 20, waits_most_tasks = 128, waits_carried_ms = 100 };

struct task_times {
    long long id;      /* unique among the tasks of one look */
    long long run_ns;  /* on a CPU since the task began */
    long long wait_ns; /* ready to run, waiting for a CPU, since the task began */
    long long carry_ns; /* the others' CPU time not set against its waits yet, as a negative figure */
};

/* TIMES from the text of a schedstat file, "RUN WAIT SLICES": 1, or 0 when it is not that. */
static inline int parse_schedstat(const char *text, long long id, struct task_times *times)
{
    char *end;
    times->id = id;
    times->carry_ns = 0;
    times->run_ns = strtoll(text, &end, 10);
    if (end == text || *end != ' ')
        return 0;
    const char *wait = end + 1;
    times->wait_ns = strtoll(wait, &end, 10);
    return end != wait && times->run_ns >= 0 && times->wait_ns >= 0;
}

static inline int task_times_order(const void *a, const void *b)
{
    long long x = ((const struct task_times *)a)->id, y = ((const struct task_times *)b)->id;
    return (x > y) - (x < y);
}

/* A look's figures in the order the next look finds them in. */
static inline void order_task_times(struct task_times *times, int count)
{
    if (count > 1) /* and so never a null array, which qsort may not be given */
        qsort(times, (size_t)count, sizeof *times, task_times_order);
}

/* What TASK did since the look BEFORE (ordered, COUNT of them), with its carry from there: all its
 * figures and no carry when it is new there, or when they went back (its number is another task's
 * now). */
static inline struct task_times task_since(const struct task_times *task, const struct task_times *before, int count)
{
    /* No look before: bsearch may not be given a null array, even an empty one. */
    const struct task_times *was =
        count > 0 ? (const struct task_times *)bsearch(task, before, (size_t)count, sizeof *before, task_times_order)
                  : NULL;
    struct task_times since = *task;
    since.carry_ns = 0;
    if (was != NULL && was->run_ns <= task->run_ns && was->wait_ns <= task->wait_ns) {
        since.run_ns -= was->run_ns;
        since.wait_ns -= was->wait_ns;
        since.carry_ns = was->carry_ns;
    }
    return since;
}

/* The wait credited to a group of tasks between the look BEFORE (ordered) and NOW (ordered here,
 * with their carries, for the next look); RUN_NS is the CPU time that their waits are set against in that while, theirs among
 * them, counted where the tasks that ended are counted too (a cgroup, a process's CPU clock): the
 * sum of their own figures where that is more. */
static inline long long group_waited(const struct task_times *before, int before_count, struct task_times *now,
                                     int now_count, long long run_ns)
{
    order_task_times(now, now_count);
    long long seen_run_ns = 0, credit_ns = 0;
    for (int i = 0; i < now_count; i++)
        seen_run_ns += task_since(&now[i], before, before_count).run_ns;
    long long all_run_ns = run_ns > seen_run_ns ? run_ns : seen_run_ns, most_carried_ns = waits_carried_ms * 1000000LL;
    for (int i = 0; i < now_count; i++) {
        struct task_times since = task_since(&now[i], before, before_count);
        long long others_ran_ns = all_run_ns > since.run_ns ? all_run_ns - since.run_ns : 0;
        long long balance_ns = since.carry_ns + since.wait_ns - others_ran_ns;
        credit_ns = balance_ns > credit_ns ? balance_ns : credit_ns;
        now[i].carry_ns = balance_ns > 0 ? 0 : balance_ns < -most_carried_ns ? -most_carried_ns : balance_ns;
    }
    return credit_ns;
}

/* What the run has been credited, WAITED_NS until now, with a look's groups' credits added: no more
 * than SINCE_START_NS, the time since the run began. */
static inline long long run_waited(long long waited_ns, long long groups_ns, long long since_start_ns)
{
    return waited_ns + groups_ns < since_start_ns ? waited_ns + groups_ns : since_start_ns;
}

#endif
