/* Plays the halving game (which wins on 7 by 4) after it has written, on standard error, the CPUs it may run on and those
 * of its manager, where it can see it: a process of the name barsplit-manager with the same parent.
 *   player: 0 2 3
 *   manager: 1        (or "manager: unseen") */
#define _GNU_SOURCE
#include <dirent.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "barsplit.h"

static void tell_cpus(const char *whose, pid_t pid)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(pid, sizeof cpus, &cpus) != 0) {
        fprintf(stderr, "%s: unseen\n", whose);
        return;
    }
    fprintf(stderr, "%s:", whose);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &cpus))
            fprintf(stderr, " %d", cpu);
    fprintf(stderr, "\n");
}

/* The process named barsplit-manager whose parent is this one's, or 0. */
static pid_t sibling_manager(void)
{
    DIR *proc = opendir("/proc");
    pid_t found = 0;
    for (struct dirent *entry; proc != NULL && found == 0 && (entry = readdir(proc)) != NULL;) {
        char path[300], text[512];
        snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE *stat = atoi(entry->d_name) > 0 ? fopen(path, "r") : NULL;
        if (stat == NULL)
            continue;
        size_t length = fread(text, 1, sizeof text - 1, stat);
        fclose(stat);
        text[length] = '\0';
        char *name_end = strrchr(text, ')');
        int parent = 0;
        /* The kernel keeps the first 15 characters of a name. */
        if (strstr(text, "(barsplit-manage)") != NULL && name_end != NULL &&
            sscanf(name_end + 2, "%*c %d", &parent) == 1 && parent == getppid())
            found = atoi(entry->d_name);
    }
    if (proc != NULL)
        closedir(proc);
    return found;
}

int main(void)
{
    int x = dimension_x();
    tell_cpus("player", 0);
    pid_t manager = sibling_manager();
    if (manager > 0)
        tell_cpus("manager", manager);
    else
        fprintf(stderr, "manager: unseen\n");
    for (;;) {
        int y = dimension_y();
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
        x = dimension_x();
    }
}
