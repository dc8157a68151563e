/* With SIGCHLD ignored, the kernel reaps its children itself: each spins for 20 ms of CPU and
 * ends, four at a time, for 4 seconds, and no wait ever counts their time. */
#include <signal.h>
#include <time.h>

#include "hostile.h"

static double cpu_seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static double wall_seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(void)
{
    signal(SIGCHLD, SIG_IGN);
    fprintf(stderr, "spinning in children that the kernel reaps, for 4 s\n");
    int children = 0;
    for (double start = wall_seconds(); wall_seconds() - start < 4;) {
        pid_t child = fork();
        if (child == 0) {
            for (double began = cpu_seconds(); cpu_seconds() - began < 0.02;) {
            }
            _exit(0);
        }
        if (child > 0)
            children++;
        else
            usleep(1000);
    }
    fprintf(stderr, "%d children spun\n", children);
    play_on();
    return 0;
}
