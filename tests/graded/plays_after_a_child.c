/* Forks a child that exits with 7, waits for it and says what it got, then makes the winning cut
 * on 2 by 1. */
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "barsplit.h"

int main(void)
{
    pid_t child = fork();
    if (child == 0)
        _exit(7);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        perror("fork and wait");
    else
        fprintf(stderr, "child exited %d\n", WEXITSTATUS(status));
    cut(vertical, dimension_x() / 2);
    return 1;
}
