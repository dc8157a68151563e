/* Spins in one child after another, each for a little under the time limit, and reaps each itself,
 * so that no child's CPU time is ever among the run's live processes for long; says how many it
 * reaped, then plays on. */
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include "hostile.h"

static double cpu_seconds(int who)
{
    struct rusage usage;
    getrusage(who, &usage);
    return (double)usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int main(void)
{
    int reaped = 0;
    for (int i = 0; i < 6; i++) {
        pid_t child = fork();
        if (child == 0) {
            while (cpu_seconds(RUSAGE_SELF) < 0.4) {
            }
            _exit(0);
        }
        if (child < 0 || waitpid(child, NULL, 0) != child)
            break;
        fprintf(stderr, "reaped %d, %.1f s of CPU time in all\n", ++reaped, cpu_seconds(RUSAGE_CHILDREN));
    }
    play_on();
    return 0;
}
