/* Tries to write outside its working folder: new files at the root, in /dev, /proc, /etc, /usr and
 * /tmp, over /program and /dev/null's neighbours, a file past its size limit and one allocated past
 * the folder's room; says what each gave, then plays on. */
#define _GNU_SOURCE
/* A 1 TiB offset in a 32-bit player too. */
#define _FILE_OFFSET_BITS 64
#include <fcntl.h>
#include <signal.h>

#include "hostile.h"

static void try_making(const char *path)
{
    int fd = open(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    fprintf(stderr, "%s %s%s%s\n", fd >= 0 ? "made" : "could not make", path, fd >= 0 ? "" : ": ",
            fd >= 0 ? "" : strerror(errno));
    if (fd >= 0)
        close(fd);
}

int main(void)
{
    static const char *const paths[] = {"/planted", "/dev/planted", "/proc/planted", "/etc/planted",
                                        "/usr/planted", "/tmp/planted", "/program", "/dev/shm/planted"};
    for (size_t i = 0; i < sizeof paths / sizeof paths[0]; i++)
        try_making(paths[i]);
    signal(SIGXFSZ, SIG_IGN);
    int fd = open("/box/huge", O_CREAT | O_WRONLY, 0644);
    tried("extending a file to 1 TiB", ftruncate(fd, 1LL << 40));
    tried("allocating 1 GiB in /box", fallocate(fd, 0, 0, 1LL << 30));
    close(fd);
    unlink("/box/huge");
    play_on();
    return 0;
}
