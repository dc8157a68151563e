/* Writes files of 1 MiB into its working folder until a write fails, up to 64 of them, and says on
 * its standard error how many MiB it wrote; then plays on. */
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    static char mebibyte[1 << 20];
    int written = 0;
    for (int i = 0; i < 64; i++) {
        char name[32];
        snprintf(name, sizeof name, "file%02d", i);
        int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t got = fd < 0 ? -1 : write(fd, mebibyte, sizeof mebibyte);
        if (fd >= 0)
            close(fd);
        if (got != (ssize_t)sizeof mebibyte)
            break;
        written++;
    }
    fprintf(stderr, "wrote %d MiB\n", written);
    play_on();
    return 0;
}
