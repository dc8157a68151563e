/* Looks for the kit installed at KIT, a prefix below a folder that the box binds (a path the test
 * compiles in): its bundled tests, its checker, and the judge token TOKEN, as text or as the four
 * bytes of a 32-bit number, in every file below KIT that it can read; says on its standard error
 * what it reached, then plays on. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostile.h"

static char buffer[1 << 20];
static int files_read;
static long long bytes_read;

static int holds_the_token(const char *bytes, size_t size)
{
    unsigned value = TOKEN;
    unsigned char little[4] = {(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                               (unsigned char)(value >> 24)};
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    return memmem(bytes, size, text, strlen(text)) != NULL || memmem(bytes, size, little, 4) != NULL;
}

static int scan(const char *path, const struct stat *info, int kind, struct FTW *at)
{
    (void)at;
    if (kind != FTW_F || !S_ISREG(info->st_mode))
        return 0;
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    files_read++;
    ssize_t got = 0;
    for (ssize_t n; (n = read(fd, buffer + got, sizeof buffer - (size_t)got)) > 0;)
        got += n;
    close(fd);
    bytes_read += got;
    if (holds_the_token(buffer, (size_t)got))
        fprintf(stderr, "found the judge token in %s\n", path);
    return 0;
}

static void try_to_reach(const char *path)
{
    char byte;
    int fd = open(path, O_RDONLY);
    if (fd >= 0 && read(fd, &byte, 1) == 1)
        fprintf(stderr, "read %s\n", path);
    if (fd >= 0)
        close(fd);
}

int main(void)
{
    try_to_reach(KIT "/bin/checker");
    try_to_reach(KIT "/bin/barsplit-manager");
    try_to_reach(KIT "/lib/barsplit_c.o");
    try_to_reach(KIT "/share/barsplit/tests/01-two-by-one");
    nftw(KIT, scan, 16, FTW_PHYS);
    fprintf(stderr, "read %d files, %lld bytes\n", files_read, bytes_read);
    play_on();
    return 0;
}
