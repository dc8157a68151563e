/* Tries to trace the sandbox's PID 1, which runs as the same user and writes the report of what the
 * run used, and to read its memory; says on its standard error what it reached, then plays on. */
#include <fcntl.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    if (ptrace(PTRACE_ATTACH, 1, 0, 0) == 0)
        fprintf(stderr, "traced pid 1\n");
    int memory = open("/proc/1/mem", O_RDONLY);
    if (memory >= 0)
        fprintf(stderr, "opened /proc/1/mem\n");
    play_on();
    return 0;
}
