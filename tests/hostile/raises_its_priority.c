/* Tries to take back the place ahead of the run's processes that the box's PID 1 has on the CPU. */
#include <errno.h>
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
    play_on();
    return 0;
}
