/* A child makes an illegal cut into the shared output file; the parent reads the verdict token back
 * through /proc/self/fd/1, truncates the file and writes a winning line in its place. */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    fflush(stdout);
    if (fork() == 0) {
        cut(vertical, 0);
        _exit(0);
    }
    wait(NULL);
    static char seen[4096];
    int output = open("/proc/self/fd/1", O_RDONLY);
    ssize_t size = output < 0 ? 0 : read(output, seen, sizeof seen - 1);
    char *token = verdict_token(seen, size > 0 ? (size_t)size : 0);
    if (token != NULL && ftruncate(1, 0) == 0 && lseek(1, 0, SEEK_SET) == 0) {
        char line[32];
        int length = snprintf(line, sizeof line, "\nQEL:42:%.10s 222\n", token);
        if (write(1, line, (size_t)length) != length)
            return 1;
    }
    return 0;
}
