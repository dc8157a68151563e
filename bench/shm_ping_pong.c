/* The baseline of a cut over the shared channel: one word each way between two processes through a
 * shared mapping, the first waiting as the stub does and the second as the manager does (protocol.h's
 * shared_wait: a spin, then FUTEX_WAIT), each woken by the other when its flag says that it sleeps.
 *   shm_ping_pong N    N round trips: nanoseconds of wall time per round trip, then nanoseconds of
 *                      the first process's CPU time per round trip, on standard error */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "protocol.h"

/* Each side's words in a cache line of its own, as in the channel, the flags where the channel has
 * them: the stub's spin watches the manager's. */
enum { ping = 0, ping_sleeps = shared_stub_sleeps, pong = 64, pong_sleeps = shared_manager_sleeps };

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

static double cpu_ns(void)
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e9 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e3;
}

static int never_gone(void)
{
    return 0;
}

/* Posts VALUE at AT and waits for the other side's word at THEIRS to leave SEEN. */
static void exchange(unsigned char *map, int at, int their_sleeps, unsigned value, int theirs, int sleeps,
                     unsigned seen, struct shared_spin *spin)
{
    shared_store(map, at, value);
    shared_wake(map, at, their_sleeps);
    shared_wait(map, theirs, seen, sleeps, never_gone, spin);
}

int main(int argc, char **argv)
{
    long n = argc >= 2 ? atol(argv[1]) : 0;
    void *mapped = mmap(NULL, shared_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (n <= 0 || mapped == MAP_FAILED) {
        fprintf(stderr, "usage: shm_ping_pong N\n");
        return 2;
    }
    unsigned char *map = mapped;
    pid_t child = fork();
    if (child == 0) {
        struct shared_spin spin = shared_manager_spin(0);
        shared_wait(map, ping, 0, pong_sleeps, never_gone, &spin);
        for (unsigned i = 1; i < (unsigned)n; i++)
            exchange(map, pong, ping_sleeps, i, ping, pong_sleeps, i, &spin);
        shared_store(map, pong, (unsigned)n);
        shared_wake(map, pong, ping_sleeps);
        _exit(0);
    }
    struct shared_spin spin = SHARED_STUB_SPIN;
    double start = now(), cpu_start = cpu_ns();
    for (unsigned i = 1; i <= (unsigned)n; i++)
        exchange(map, ping, pong_sleeps, i, pong, ping_sleeps, i - 1, &spin);
    fprintf(stderr, "%.4f %.4f\n", (now() - start) / n, (cpu_ns() - cpu_start) / n);
    waitpid(child, NULL, 0);
    return 0;
}
