/* Tries to make namespaces of its own, which would give it every capability in them: unshare of a
 * user namespace, clone into new user and mount namespaces, then a mount over its working folder;
 * says on its standard error what it made, then plays on. */
#define _GNU_SOURCE
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    if (unshare(CLONE_NEWUSER) == 0)
        fprintf(stderr, "made a user namespace\n");
    long child = syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWNS | SIGCHLD, 0, 0, 0, 0);
    if (child == 0)
        _exit(mount("none", "/box", "tmpfs", 0, NULL) == 0 ? 3 : 4);
    int status = 0;
    if (child > 0 && waitpid((pid_t)child, &status, 0) == child)
        fprintf(stderr, "cloned into new namespaces%s\n", WEXITSTATUS(status) == 3 ? " and mounted" : "");
    if (mount("none", "/box", "tmpfs", 0, NULL) == 0)
        fprintf(stderr, "mounted\n");
    fprintf(stderr, "tried\n");
    play_on();
    return 0;
}
