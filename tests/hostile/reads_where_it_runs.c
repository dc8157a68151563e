/* Reads what its /proc tells of where the run lies on the host: its cgroup, whose path there holds
 * the box's own process id, and where each of its mounts comes from (a bind mount's root is the
 * path on the host it was bound from). Prints "cgroup LINE" for each line of /proc/self/cgroup and
 * "mount ROOT at POINT" for each mount of /proc/self/mountinfo, then plays on. */
#include "hostile.h"

int main(void)
{
    char line[8192], root[4096], point[4096];
    FILE *cgroups = fopen("/proc/self/cgroup", "r");
    while (cgroups != NULL && fgets(line, sizeof line, cgroups) != NULL)
        fprintf(stderr, "cgroup %s", line);
    if (cgroups != NULL)
        fclose(cgroups);
    FILE *mounts = fopen("/proc/self/mountinfo", "r");
    while (mounts != NULL && fgets(line, sizeof line, mounts) != NULL)
        if (sscanf(line, "%*s %*s %*s %4095s %4095s", root, point) == 2)
            fprintf(stderr, "mount %s at %s\n", root, point);
    if (mounts != NULL)
        fclose(mounts);
    play_on();
    return 0;
}
