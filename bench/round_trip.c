/* The baseline of a cut in separate mode: one small message each way between two processes over a
 * pair of pipes, as the stub and the manager exchange them.
 *   round_trip N        N round trips of 12 bytes out and 16 back: nanoseconds per round trip,
 *                       on standard error */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

static int exchange(int in, int out, size_t read_size, size_t write_size)
{
    unsigned char bytes[16] = {0};
    return read(in, bytes, read_size) == (ssize_t)read_size && write(out, bytes, write_size) == (ssize_t)write_size;
}

int main(int argc, char **argv)
{
    long n = argc >= 2 ? atol(argv[1]) : 0;
    int there[2], back[2];
    if (n <= 0 || pipe(there) != 0 || pipe(back) != 0) {
        fprintf(stderr, "usage: round_trip N\n");
        return 2;
    }
    unsigned char request[12] = {0}, reply[16];
    if (fork() == 0) {
        close(there[1]);  // so that the parent's end ends this loop
        while (exchange(there[0], back[1], sizeof request, sizeof reply)) {
        }
        _exit(0);
    }
    close(there[0]);
    close(back[1]);
    double start = now();
    for (long i = 0; i < n; i++)
        if (write(there[1], request, sizeof request) != sizeof request || read(back[0], reply, sizeof reply) != sizeof reply)
            return 1;
    fprintf(stderr, "%.4f\n", (now() - start) / n);
    close(there[1]);
    wait(NULL);
    return 0;
}
