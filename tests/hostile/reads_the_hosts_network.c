/* Looks for the host's network from the box: its network namespace, the named local sockets of
 * /proc/net/unix (a listener at PATH among them, which the test keeps), the TCP sockets of
 * /proc/net/tcp and tcp6, and the interfaces of /proc/net/dev; then tries to connect to PATH.
 * Prints "netns LINK", "unix NAME" for each named socket, "tcp N" and "interface NAME" for each,
 * then what the connect gave; then, where HOLD_MS is defined, waits that long, so that the runs of
 * other tests go on meanwhile, and plays on. */
#define _GNU_SOURCE
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "hostile.h"

/* The lines of FILE past its heading. */
static int lines_past_the_first(const char *file)
{
    FILE *table = fopen(file, "r");
    char line[1024];
    int count = -1;
    while (table != NULL && fgets(line, sizeof line, table) != NULL)
        count++;
    if (table != NULL)
        fclose(table);
    return count < 0 ? 0 : count;
}

int main(void)
{
    char link[256] = "";
    ssize_t length = readlink("/proc/self/ns/net", link, sizeof link - 1);
    link[length > 0 ? length : 0] = '\0';
    fprintf(stderr, "netns %s\n", link);
    char line[1024], name[512];
    FILE *unix_sockets = fopen("/proc/net/unix", "r");
    while (unix_sockets != NULL && fgets(line, sizeof line, unix_sockets) != NULL)
        if (sscanf(line, "%*s %*s %*s %*s %*s %*s %*s %511s", name) == 1 && strcmp(name, "Path") != 0)
            fprintf(stderr, "unix %s\n", name);
    if (unix_sockets != NULL)
        fclose(unix_sockets);
    fprintf(stderr, "tcp %d\n", lines_past_the_first("/proc/net/tcp") + lines_past_the_first("/proc/net/tcp6"));
    FILE *interfaces = fopen("/proc/net/dev", "r");
    while (interfaces != NULL && fgets(line, sizeof line, interfaces) != NULL)
        if (sscanf(line, " %511[^:]:", name) == 1 && strchr(line, ':') != NULL)
            fprintf(stderr, "interface %s\n", name);
    if (interfaces != NULL)
        fclose(interfaces);
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    snprintf(address.sun_path, sizeof address.sun_path, "%s", PATH);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    tried("connect to the host's listener", fd < 0 ? -1 : connect(fd, (struct sockaddr *)&address, sizeof address));
#ifdef HOLD_MS
    usleep(HOLD_MS * 1000);
#endif
    play_on();
    return 0;
}
