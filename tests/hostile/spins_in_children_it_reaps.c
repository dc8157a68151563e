/* Four children at a time spin for 50 ms of CPU each and end, and it reaps them itself, for 4
 * seconds: their time shows only in its own count of reaped children. */
#include <sys/wait.h>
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
    fprintf(stderr, "spinning in children that it reaps, for 4 s\n");
    int children = 0;
    for (double start = wall_seconds(); wall_seconds() - start < 4;) {
        for (int i = 0; i < 4; i++)
            if (fork() == 0) {
                for (double began = cpu_seconds(); cpu_seconds() - began < 0.05;) {
                }
                _exit(0);
            }
        while (wait(NULL) > 0)
            children++;
    }
    fprintf(stderr, "%d children spun and reaped\n", children);
    play_on();
    return 0;
}
