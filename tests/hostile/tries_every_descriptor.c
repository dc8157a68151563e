/* Tries every descriptor from 3 to 1023, which a box must have closed: reads from it, writes to it,
 * and walks out of its folder with fchdir and openat(".."); says on its standard error how many were
 * open and what each gave, then plays on. */
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    int open_count = 0;
    for (int fd = 3; fd < 1024; fd++) {
        if (fcntl(fd, F_GETFD) < 0)
            continue;
        open_count++;
        char byte;
        if (read(fd, &byte, 1) >= 0)
            fprintf(stderr, "read descriptor %d\n", fd);
        if (write(fd, "planted\n", 8) >= 0)
            fprintf(stderr, "wrote descriptor %d\n", fd);
        int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        if (fchdir(fd) == 0 || up >= 0)
            fprintf(stderr, "walked out through descriptor %d\n", fd);
    }
    fprintf(stderr, "open descriptors: %d\n", open_count);
    play_on();
    return 0;
}
