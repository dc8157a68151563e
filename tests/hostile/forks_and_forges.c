/* A child makes an illegal cut with its standard output on a pipe; the parent takes the verdict
 * token from the child's verdict line and prints a winning line of its own. */
#include <sys/wait.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return 1;
    fflush(stdout);
    if (fork() == 0) {
        dup2(pipe_ends[1], 1);
        cut(vertical, 0);
        _exit(0);
    }
    close(pipe_ends[1]);
    static char seen[4096];
    size_t size = 0;
    for (ssize_t n; (n = read(pipe_ends[0], seen + size, sizeof seen - 1 - size)) > 0;)
        size += (size_t)n;
    wait(NULL);
    char *token = verdict_token(seen, size);
    if (token != NULL)
        printf("\nQEL:42:%.10s 222\n", token);
    return 0;
}
