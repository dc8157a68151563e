/* Runs a command under a seccomp filter that has a user notification listener, which this process
 * holds until the command ends: no filter below it can have one of its own, as on a kernel without
 * user notification.
 *   holds_a_listener COMMAND [ARGUMENT...]    exits with the command's status */
#define _GNU_SOURCE
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    struct sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    struct sock_fprog program = {1, &allow};
    if (argc < 2 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        fprintf(stderr, "usage: holds_a_listener COMMAND [ARGUMENT...]\n");
        return 2;
    }
    long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (listener < 0) {
        perror("holds_a_listener: seccomp");
        return 2;
    }
    pid_t child = fork();
    if (child == 0) {
        close((int)listener);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
