/* Writes 1 GiB to a file in its working folder, which lives in memory, and keeps it there. */
#include <fcntl.h>

#include "hostile.h"

int main(void)
{
    fprintf(stderr, "writing 1024 MiB to /box/held\n");
    int fd = open("/box/held", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    static char block[1 << 20];
    memset(block, 1, sizeof block);
    int mib = 0;
    while (fd >= 0 && mib < 1024 && write(fd, block, sizeof block) == (ssize_t)sizeof block)
        mib++;
    fprintf(stderr, "held %d MiB in /box/held\n", mib);
    if (fd >= 0)
        close(fd);
    play_on();
    return 0;
}
