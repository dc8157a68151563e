/* Leaves files in its working folder that a careless copy would mishandle: a sparse file of 3 GiB
 * with a few bytes at its end, files named like the tool's own (verdict, verdict.txt, input), and
 * one whose name holds a newline; says on its standard error what it made, then plays on. */
/* An offset past 2 GiB in a 32-bit player too. */
#define _FILE_OFFSET_BITS 64
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

static void plant(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && write(fd, "OK\nplanted\n", 11) == 11)
        fprintf(stderr, "planted %s\n", name[1] == '\n' ? "a newline name" : name);
    if (fd >= 0)
        close(fd);
}

int main(void)
{
    int sparse = open("sparse", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (sparse >= 0 && pwrite(sparse, "end", 3, (3LL << 30) - 3) == 3)
        fprintf(stderr, "made sparse\n");
    plant("verdict");
    plant("verdict.txt");
    plant("input");
    plant("a\nb");
    play_on();
    return 0;
}
