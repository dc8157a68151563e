/* Runs a program and writes its peak resident memory, alone, to a file:
 *   launcher FIGURE_FILE PROGRAM [ARG...]
 * A process's ru_maxrss counts the memory of the process it was forked from, so a program forked
 * from the benchmark would show the benchmark's megabyte too. This launcher is static and small: the
 * program it forks starts from its few pages, and the figure is the program's own. Exits with the
 * program's status (128 + the signal that ended it). */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: launcher FIGURE_FILE PROGRAM [ARG...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 2;
    FILE *figure = fopen(argv[1], "w");
    if (figure == NULL || fprintf(figure, "%ld\n", usage.ru_maxrss) < 0 || fclose(figure) != 0)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
