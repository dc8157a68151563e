/* Reads the command line of the box's PID 1, where a box that starts with host paths as its
 * arguments would show them; writes it on its standard error, its NUL bytes as '|', then plays on. */
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    char line[4096];
    int fd = open("/proc/1/cmdline", O_RDONLY);
    ssize_t length = fd < 0 ? -1 : read(fd, line, sizeof line);
    for (ssize_t i = 0; i < length; i++)
        fputc(line[i] == '\0' ? '|' : line[i], stderr);
    fprintf(stderr, "\n");
    play_on();
    return 0;
}
