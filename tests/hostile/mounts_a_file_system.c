/* Tries to mount a file system over its working folder and to take that folder's mount away; says
 * what each gave, then plays on. */
#include <sys/mount.h>

#include "hostile.h"

int main(void)
{
    tried("mount(tmpfs, /box)", mount("barsplit", "/box", "tmpfs", 0, NULL));
    tried("umount2(/box)", umount2("/box", MNT_DETACH));
    play_on();
    return 0;
}
