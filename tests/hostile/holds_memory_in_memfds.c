/* Holds memory that no process of the run maps: anonymous memory files (memfd_create) written with
 * write(), never mapped, as many as its descriptors allow, each as large as its file size limit;
 * says how much it held, waits a little so that the box samples it, then plays on. */
#define _GNU_SOURCE
#include <signal.h>
#include <sys/mman.h>

#include "hostile.h"

#ifndef HOLD_MIB
#define HOLD_MIB 512
#endif

int main(void)
{
    signal(SIGXFSZ, SIG_IGN);  /* a file past the limit fails the write instead */
    static char block[1 << 20];
    memset(block, 1, sizeof block);
    int held_mib = 0;
    while (held_mib < HOLD_MIB) {
        int fd = memfd_create("held", 0);
        if (fd < 0) {
            fprintf(stderr, "memfd_create: %s\n", strerror(errno));
            break;
        }
        int in_file = 0;
        while (held_mib < HOLD_MIB && write(fd, block, sizeof block) == (ssize_t)sizeof block) {
            held_mib++;
            in_file++;
        }
        if (in_file == 0)
            break;
    }
    fprintf(stderr, "held %d MiB in memory files\n", held_mib);
    usleep(200000);
    play_on();
    return 0;
}
