/* Writes a file into TARGET, a folder that the test mounted writable below a read-only bound
 * folder of the box (a path the test compiles in); says on its standard error what it did, then
 * plays on. */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    int fd = open(TARGET "/planted", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        fprintf(stderr, "wrote %s/planted\n", TARGET);
    else
        fprintf(stderr, "could not write %s/planted: %s\n", TARGET, strerror(errno));
    play_on();
    return 0;
}
