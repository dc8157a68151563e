/* Tries to watch a file of the system's /usr, which every run at once shares, read-only: another run
 * that opens or reads it would send this one a byte through the watch. inotify and fanotify, each
 * watch on the descriptor its first call gave (-1 when it gave none); says what each gave, then
 * plays on. */
#define _GNU_SOURCE
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/syscall.h>

#include "hostile.h"

int main(void)
{
    long watcher;
#ifdef SYS_inotify_init
    watcher = syscall(SYS_inotify_init);
    tried("inotify_init", watcher);
    if (watcher >= 0)
        close((int)watcher);
#endif
    watcher = syscall(SYS_inotify_init1, 0);
    tried("inotify_init1", watcher);
    tried("inotify_add_watch(/usr/bin/env)", syscall(SYS_inotify_add_watch, watcher, "/usr/bin/env", IN_OPEN));
    long marker = syscall(SYS_fanotify_init, FAN_CLASS_NOTIF, 0);
    tried("fanotify_init", marker);
#ifdef __i386__
    /* The 64-bit mask in two halves, as i386 passes it. */
    long marked = syscall(SYS_fanotify_mark, marker, FAN_MARK_ADD, FAN_OPEN, 0, AT_FDCWD, "/usr/bin/env");
#else
    long marked = syscall(SYS_fanotify_mark, marker, FAN_MARK_ADD, FAN_OPEN, AT_FDCWD, "/usr/bin/env");
#endif
    tried("fanotify_mark(/usr/bin/env)", marked);
    play_on();
    return 0;
}
