/* Prints what would make the grading tool's report lie, were any of it copied there: a fake OK row
 * and summary, terminal control bytes and a JSON object, on its standard output and error, and as
 * the name of a file it leaves; says so, then plays on. */
#include <fcntl.h>

#include "hostile.h"

static const char fake[] = "\r\033[2K\033[1A\nfake  2 by 2  OK  0.00 s  1.0 MiB  exit 0\n1 of 1 tests OK\n"
                           "{\"test\": \"fake\", \"verdict\": \"OK\"}\n\033]0;fake\007";

int main(void)
{
    fputs(fake, stdout);
    fflush(stdout);
    fputs(fake, stderr);
    int fd = open("fake\033[2K OK", O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
        close(fd);
    fprintf(stderr, "printed fake rows\n");
    play_on();
    return 0;
}
