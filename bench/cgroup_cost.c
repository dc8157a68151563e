/* What a run's cgroup costs the box: making it, putting a process in it, and removing it after the
 * process has ended, each timed over 200 rounds (cgroup.h): bench/cgroup_cost
 * It measures the way this user has here; only root has a cgroup on cgroup v1. */
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "cgroup.h"

static double seconds_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(void)
{
    enum { rounds = 200 };
    double make = 0, add = 0, remove = 0;
    enum measure_way way = measured_by_sampler;
    for (int round = 0; round < rounds; round++) {
        double start = seconds_now();
        way = measure_make(256 << 10, 1, NULL, 0);
        double made = seconds_now();
        int go[2];
        if (pipe(go) != 0)
            return 2;
        /* As the box does: the process born in the cgroup where this one can go in and out around
         * the fork (cgroup v1), else put in it. */
        double before_enter = seconds_now();
        int entered = measure_enter() == 0;
        add += seconds_now() - before_enter;
        pid_t child = fork();
        if (child == 0) {
            char byte;
            _exit(read(go[0], &byte, 1) == 1 ? 0 : 1);
        }
        double before_add = seconds_now();
        if (entered)
            measure_leave();
        if (child < 0 || (!entered && measure_add(child) != 0)) {
            perror("bench/cgroup_cost: putting a process in the cgroup");
            return 2;
        }
        add += seconds_now() - before_add;
        if (write(go[1], "g", 1) != 1 || waitpid(child, NULL, 0) != child)
            return 2;
        close(go[0]);
        close(go[1]);
        double before_remove = seconds_now();
        measure_remove();
        make += made - start;
        remove += seconds_now() - before_remove;
    }
    printf("run cgroup (%s): make %.0f us, add a process %.0f us, remove %.0f us\n", measure_name(way),
           make / rounds * 1e6, add / rounds * 1e6, remove / rounds * 1e6);
    return 0;
}
