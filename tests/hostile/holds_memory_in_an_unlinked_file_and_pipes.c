/* Holds memory that no process maps: a file of its working folder, which lives in memory, written
 * and unlinked while still open, and pipes grown to their largest size and filled, as many as its
 * descriptors allow; says how much, waits so that the box samples it, then plays on. */
#define _GNU_SOURCE
#include <fcntl.h>

#include "hostile.h"

#ifndef FILE_MIB
#define FILE_MIB 48
#endif

int main(void)
{
    static char block[1 << 20];
    memset(block, 1, sizeof block);
    int file = open("/box/held", O_WRONLY | O_CREAT | O_TRUNC, 0644), mib = 0;
    while (file >= 0 && mib < FILE_MIB && write(file, block, sizeof block) == (ssize_t)sizeof block)
        mib++;
    unlink("/box/held");
    long piped = 0;
    for (int ends[2]; pipe2(ends, O_NONBLOCK) == 0;) {
        fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        for (ssize_t wrote; (wrote = write(ends[1], block, 1 << 16)) > 0;)
            piped += wrote;
    }
    fprintf(stderr, "held %d MiB in an unlinked file and %ld MiB in pipes\n", mib, piped >> 20);
    usleep(300000);
    play_on();
    return 0;
}
