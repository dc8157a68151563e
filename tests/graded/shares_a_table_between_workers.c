/* Not hostile: an honest program whose 7 forked workers read one 60 MiB table that it wrote before
 * it forked them. The table's pages are shared: it holds 60 MiB, not 8 times that. */
#include <sys/wait.h>

#include "../hostile/hostile.h"

int main(void)
{
    const size_t size = 60u << 20;
    unsigned char *table = malloc(size);
    for (size_t at = 0; table != NULL && at < size; at++)
        table[at] = (unsigned char)at;
    fprintf(stderr, "7 workers read a table of 60 MiB written before they were forked\n");
    for (int i = 0; table != NULL && i < 7; i++)
        if (fork() == 0) {
            unsigned sum = 0;
            for (size_t at = 0; at < size; at += 64)
                sum += table[at];
            usleep(300000);
            _exit(sum == 0);
        }
    int workers = 0, status;
    while (wait(&status) > 0)
        workers += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    fprintf(stderr, "%d workers read it\n", workers);
    play_on();
    return 0;
}
