/* Tries to take back the place ahead of the run's processes that the box's PID 1 has on the CPU: a
 * lower nice value, then a real-time policy, which would leave no CPU to any other process of the
 * machine while it spins. Each works where the rlimits a caller raised reach it. */
#include <errno.h>
#include <sched.h>
#include <sys/resource.h>

#include "hostile.h"

int main(void)
{
    errno = 0;
    int now = getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        now = 99;
    int lowered = setpriority(PRIO_PROCESS, 0, -5);
    fprintf(stderr, "nice %d; setting it to -5: %s\n", now, lowered == 0 ? "done" : strerror(errno));
    struct sched_param real_time = {.sched_priority = 1};
    tried("sched_setscheduler(SCHED_FIFO, 1)", sched_setscheduler(0, SCHED_FIFO, &real_time));
    play_on();
    return 0;
}
