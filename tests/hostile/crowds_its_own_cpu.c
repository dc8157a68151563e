/* Three threads, all pinned to the one CPU it runs on, spin there, each waiting for a CPU while the
 * others have it, and its first thread sleeps: if the waits of threads that crowd each other out
 * counted as the machine's load, the sleep would be excused from the wall limit. */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>

#include "hostile.h"

static void *spin(void *unused)
{
    (void)unused;
    for (volatile unsigned long spin = 0;; spin++) {
    }
    return NULL;
}

int main(void)
{
    dimension_x();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        perror("sched_setaffinity");
    for (int i = 0; i < 3; i++) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, spin, NULL) != 0)
            perror("pthread_create");
    }
    for (;;)
        pause();
}
