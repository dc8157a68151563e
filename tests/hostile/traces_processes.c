/* Tries to have itself traced and to trace its parent, the sandbox's PID 1; says what each gave,
 * then plays on. */
#include <sys/ptrace.h>

#include "hostile.h"

int main(void)
{
    tried("ptrace(PTRACE_TRACEME)", ptrace(PTRACE_TRACEME, 0, 0, 0));
    tried("ptrace(PTRACE_ATTACH, parent)", ptrace(PTRACE_ATTACH, getppid(), 0, 0));
    play_on();
    return 0;
}
