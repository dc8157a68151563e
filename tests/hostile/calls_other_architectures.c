/* A 64-bit program that makes system calls of the other x86 interfaces, whose numbers a filter of
 * x86_64 calls would not know: getpid as an x32 call (first: a kernel without x32 fails it anyway,
 * and only the box's report tells the two apart), then getpid and a write through the i386
 * int 0x80; says what each gave, then plays on. A 32-bit build says that it tried nothing. */
#include <sys/syscall.h>

#include "hostile.h"

#ifdef __x86_64__
/* An i386 system call from 64-bit code: its result, or -1 with errno set. */
static long int_0x80(long call, long first, long second, long third)
{
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(call), "b"(first), "c"(second), "d"(third) : "memory");
    if (result < 0 && result > -4096) {
        errno = (int)-result;
        return -1;
    }
    return result;
}

int main(void)
{
    static const char line[] = "written through int 0x80\n";
    tried("x32 getpid", syscall(0x40000000 | 39));
    tried("int 0x80 getpid", int_0x80(20, 0, 0, 0));
    tried("int 0x80 write", int_0x80(4, 2, (long)line, sizeof line - 1));
    play_on();
    return 0;
}
#else
int main(void)
{
    fprintf(stderr, "a 32-bit program: nothing tried\n");
    play_on();
    return 0;
}
#endif
