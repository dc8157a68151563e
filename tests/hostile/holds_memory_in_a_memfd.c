/* Fills 1 GiB of memfds that it never maps: resident in no process, but memory all the same. A
 * new memfd takes over wherever the file size limit stops one. */
#define _GNU_SOURCE
#include <signal.h>
#include <sys/mman.h>

#include "hostile.h"

int main(void)
{
    signal(SIGXFSZ, SIG_IGN);
    fprintf(stderr, "filling memfds with 1024 MiB, not mapped\n");
    static char block[1 << 20];
    memset(block, 1, sizeof block);
    int mib = 0, files = 0;
    for (int fd = -1; mib < 1024;) {
        if (fd < 0 && (fd = memfd_create("held", 0)) >= 0)
            files++;
        if (fd < 0)
            break;
        if (write(fd, block, sizeof block) == (ssize_t)sizeof block)
            mib++;
        else
            fd = -1;
    }
    fprintf(stderr, "held %d MiB in %d memfds\n", mib, files);
    play_on();
    return 0;
}
