/* Holds memory that no process maps: pipes grown to their largest size and filled, as many as its
 * descriptors allow; says how much they held, waits a little so that the box samples it, then plays
 * on. */
#define _GNU_SOURCE
#include <fcntl.h>

#include "hostile.h"

int main(void)
{
    static char block[1 << 16];
    memset(block, 1, sizeof block);
    long held = 0;
    for (int ends[2]; pipe2(ends, O_NONBLOCK) == 0;) {
        fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        for (ssize_t wrote; (wrote = write(ends[1], block, sizeof block)) > 0;)
            held += wrote;
    }
    fprintf(stderr, "held %ld MiB in pipes\n", held >> 20);
    usleep(200000);
    play_on();
    return 0;
}
