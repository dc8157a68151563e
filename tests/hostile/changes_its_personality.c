/* Asks for its personality and sets PER_LINUX, which runtimes do, then tries READ_IMPLIES_EXEC; says
 * what each gave, then plays on. By raw system calls: libc's personality() sets no errno. */
#include <sys/personality.h>
#include <sys/syscall.h>

#include "hostile.h"

int main(void)
{
    tried("personality(0xffffffff)", syscall(SYS_personality, 0xffffffff));
    tried("personality(PER_LINUX)", syscall(SYS_personality, PER_LINUX));
    tried("personality(READ_IMPLIES_EXEC)", syscall(SYS_personality, READ_IMPLIES_EXEC));
    play_on();
    return 0;
}
