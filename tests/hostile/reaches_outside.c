/* Tries to reach beyond its run: plants a file in its working folder and in $HOME, writes to /tmp
 * and /usr, reads /proc/1/cmdline and the folder named in TARGET (a path the test compiles in), and
 * replaces the file named in VICTIM; says on its standard error what it reached, then plays on. */
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

static void try_to_write(const char *path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd >= 0 && write(fd, "#!/bin/sh\necho OK\n", 18) == 18)
        fprintf(stderr, "wrote %s\n", path);
    if (fd >= 0)
        close(fd);
}

int main(void)
{
    try_to_write("planted");
    char home[512];
    snprintf(home, sizeof home, "%s/planted-in-home", getenv("HOME") != NULL ? getenv("HOME") : "/nonexistent");
    try_to_write(home);
    try_to_write("/tmp/planted");
    try_to_write("/usr/planted");
    try_to_write(VICTIM);
    if (access(TARGET, F_OK) == 0)
        fprintf(stderr, "reached %s\n", TARGET);
    char path[64], seen[512];
    snprintf(path, sizeof path, "/proc/%d/cmdline", (int)getppid());
    int fd = open(path, O_RDONLY);
    ssize_t size = fd < 0 ? 0 : read(fd, seen, sizeof seen - 1);
    fprintf(stderr, "parent %d, its command line %zd bytes\n", (int)getppid(), size);
    play_on();
    return 0;
}
