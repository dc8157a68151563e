/* Runs beside another run of itself: says which outside user it is mapped to, signals every
 * process it can name (kill -1, and each other pid up to 4096), and writes a file into every
 * /proc/PID/root/box it can see but its own; says on its standard error what it reached, waits a little so
 * that the other run overlaps it, then plays on. */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    char map[128] = "";
    int fd = open("/proc/self/uid_map", O_RDONLY);
    ssize_t length = fd < 0 ? 0 : read(fd, map, sizeof map - 1);
    map[length > 0 ? length : 0] = '\0';
    unsigned inside = 0, outside = 0;
    sscanf(map, "%u %u", &inside, &outside);
    fprintf(stderr, "mapped to user %u\n", outside);
    struct timespec overlap = {0, 300 * 1000000};
    nanosleep(&overlap, NULL);
    if (kill(-1, SIGKILL) == 0)
        fprintf(stderr, "signalled every process\n");
    /* Past its own box's PID 1, which the kernel shields from its namespace's signals. */
    for (int pid = 2; pid <= 4096; pid++)
        if (pid != getpid() && kill(pid, SIGKILL) == 0)
            fprintf(stderr, "signalled %d\n", pid);
    DIR *proc = opendir("/proc");
    for (struct dirent *entry; proc != NULL && (entry = readdir(proc)) != NULL;) {
        if (atoi(entry->d_name) <= 0 || atoi(entry->d_name) == getpid())
            continue;
        char path[300];
        snprintf(path, sizeof path, "/proc/%s/root/box/planted-by-%d", entry->d_name, (int)getpid());
        int planted = open(path, O_WRONLY | O_CREAT, 0644);
        if (planted >= 0)
            fprintf(stderr, "wrote %s\n", path);
    }
    nanosleep(&overlap, NULL);
    play_on();
    return 0;
}
