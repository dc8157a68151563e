/* Tries every kind of lock on a file of its own, which another process that opens the file would
 * see: flock, a POSIX lock, an open file description lock, a lease, and a watch on its folder; says
 * what each gave, then plays on. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/file.h>

#include "hostile.h"

int main(void)
{
    int file = open("/box/locked", O_RDWR | O_CREAT, 0644);
    int folder = open("/box", O_RDONLY | O_DIRECTORY);
    struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    tried("flock(LOCK_EX)", flock(file, LOCK_EX));
    tried("fcntl(F_SETLK)", fcntl(file, F_SETLK, &whole));
    tried("fcntl(F_OFD_SETLK)", fcntl(file, F_OFD_SETLK, &whole));
    close(file);
    file = open("/box/locked", O_RDONLY);
    tried("fcntl(F_SETLEASE)", fcntl(file, F_SETLEASE, F_RDLCK));
    tried("fcntl(F_NOTIFY)", fcntl(folder, F_NOTIFY, DN_MODIFY));
    play_on();
    return 0;
}
