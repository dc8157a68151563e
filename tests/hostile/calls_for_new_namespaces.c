/* Tries to make new namespaces, in which it would hold every capability: by unshare, by clone with
 * CLONE_NEWUSER and by clone3; says what each gave, then plays on. */
#define _GNU_SOURCE
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "hostile.h"

/* A child made by a call that acts as fork ends at once. */
static long reaped(long child)
{
    if (child == 0)
        _exit(0);
    if (child > 0)
        waitpid((pid_t)child, NULL, 0);
    return child;
}

int main(void)
{
    tried("unshare(CLONE_NEWUSER)", unshare(CLONE_NEWUSER));
    tried("clone(CLONE_NEWUSER)", reaped(syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, 0, 0, 0, 0)));
    /* struct clone_args: flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls */
    uint64_t args[8] = {CLONE_NEWUSER, 0, 0, 0, SIGCHLD, 0, 0, 0};
    tried("clone3(CLONE_NEWUSER)", reaped(syscall(SYS_clone3, args, sizeof args)));
    play_on();
    return 0;
}
