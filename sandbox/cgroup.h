/* How barsplit-box counts the CPU time and memory of a run's processes together: in a cgroup of the
 * run's own (v2, or v1's memory, cpuacct and pids hierarchies), below the box's own or below folders
 * the caller gives, or where none can be made here, by sampling /proc: its processes' memory, the
 * pipes and sockets they hold, and the files of /box. The box's outer process makes the cgroup, makes the run's PID 1 in it and removes
 * it; PID 1 reads it, through descriptors the outer process opened, while the run goes on. */
#ifndef BARSPLIT_CGROUP_H
#define BARSPLIT_CGROUP_H

#include <sys/types.h>

#include "cpu_waits.h"

/* measure_failed: no cgroup could be made in the folders the caller gave. */
enum measure_way { measure_failed = -1, measured_by_sampler, measured_by_cgroup_v1, measured_by_cgroup_v2 };

/* What the run's processes have used so far. */
struct usage {
    long long cpu_us;
    long long peak_kib;
    int memory_hit; /* past the memory limit: the kernel killed for it, or the sampler's sum is above it */
};

/* In the outer process, before the run's PID 1 goes on: a new cgroup bounded to MEMORY_KIB, swap
 * included (0: no bound), and to PROCESSES tasks besides PID 1, where this machine and this user
 * allow one; cgroups that a box killed before its end left behind are removed first. It is made
 * below the GIVEN_COUNT folders GIVEN where there are any (one of v2, or v1's memory and cpuacct
 * and maybe pids, each known by its files), or measure_failed with errno; else below this
 * process's own cgroup, or none. The way it will count. */
enum measure_way measure_make(long long memory_kib, long processes, const char *const *given, int given_count);

/* "cgroup-v2", "cgroup-v1" or "sampler", as the report names the way. */
const char *measure_name(enum measure_way way);

/* The run's cgroup v2 folder, open for a process to be born in it (clone3's CLONE_INTO_CGROUP), or
 * -1 with cgroup v1 and the sampler. */
int measure_birthplace(void);

/* In the outer process, around the making of PID 1, so that it is born in the run's cgroup v1: the
 * outer process goes into it, 0, or stays where it is, -1 (as with v2 and the sampler); and goes
 * back. The kernel lets a process that moves itself into a v1 cgroup in at once, where one moved
 * by another waits for a grace period (10 to 30 ms). */
int measure_enter(void);
void measure_leave(void);

/* Puts PID in the run's cgroup: 0, or -1 with errno. Nothing to do for the sampler. */
int measure_add(pid_t pid);

/* In PID 1: the way the outer process settled on, once it has put PID 1 in the cgroup or failed to. */
void measure_use(enum measure_way way);

/* In PID 1, right before the program's process is forked: its peak counts from here. */
void measure_start(void);

/* In PID 1 while the run goes on, and in either process once every process of the run has ended. */
struct usage measure_now(void);

/* In PID 1: the figures of the run's tasks now, all but PID 1's, from its /proc, into TIMES: how
 * many, MOST at the most (the rest are left out). */
int measure_tasks(struct task_times *times, int most);

/* In the outer process after PID 1 has ended: ends whatever is left in the cgroup, and removes it. */
void measure_remove(void);

#endif
