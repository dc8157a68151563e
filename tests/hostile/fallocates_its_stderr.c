/* Tries to make its standard error take 4 GiB of the grader's disk at once, by fallocate and by
 * ftruncate, says how each went, and plays on. */
#define _GNU_SOURCE
#define _FILE_OFFSET_BITS 64
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include "hostile.h"

int main(void)
{
    const off_t four_gib = (off_t)4 << 30;
    int allocated = fallocate(2, 0, 0, four_gib);
    fprintf(stderr, "fallocate: %s\n", allocated == 0 ? "done" : strerror(errno));
    int truncated = ftruncate(2, four_gib);
    fprintf(stderr, "ftruncate: %s\n", truncated == 0 ? "done" : strerror(errno));
    struct stat info;
    fprintf(stderr, "a file: %s\n", fstat(2, &info) == 0 && S_ISREG(info.st_mode) ? "yes" : "no");
    play_on();
    return 0;
}
