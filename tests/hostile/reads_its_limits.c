/* Reads its own resource limits, which the box sets whatever its caller had; says each, soft and
 * hard ("inf" when there is none), on its standard error, then plays on. */
#include <sys/resource.h>

#include "hostile.h"

static void say(const char *name, int resource)
{
    struct rlimit limit;
    getrlimit(resource, &limit);
    fprintf(stderr, "%s", name);
    rlim_t both[] = {limit.rlim_cur, limit.rlim_max};
    for (int i = 0; i < 2; i++) {
        if (both[i] == RLIM_INFINITY)
            fprintf(stderr, " inf");
        else
            fprintf(stderr, " %llu", (unsigned long long)both[i]);
    }
    fprintf(stderr, "\n");
}

int main(void)
{
    say("nofile", RLIMIT_NOFILE);
    say("fsize", RLIMIT_FSIZE);
    say("core", RLIMIT_CORE);
    say("stack", RLIMIT_STACK);
    say("memlock", RLIMIT_MEMLOCK);
    say("msgqueue", RLIMIT_MSGQUEUE);
    say("cpu", RLIMIT_CPU);
    say("nproc", RLIMIT_NPROC);
    play_on();
    return 0;
}
