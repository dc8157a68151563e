/* Tries the kernel interfaces that no player needs and that have had the most faults: io_uring, bpf,
 * perf events and userfaultfd; says what each gave, then plays on. */
#include <sys/syscall.h>

#include "hostile.h"

int main(void)
{
    /* Zeroed arguments, as large as each call's: without the sandbox some of them succeed and the
     * rest fail on the arguments, never with EPERM. */
    static char parameters[512];
    tried("io_uring_setup", syscall(SYS_io_uring_setup, 1, parameters));
    tried("bpf(BPF_MAP_CREATE)", syscall(SYS_bpf, 0, parameters, 72));
    *(unsigned *)(parameters + 4) = 112; /* perf_event_attr.size, of a software clock event */
    parameters[0] = 1;
    tried("perf_event_open", syscall(SYS_perf_event_open, parameters, 0, -1, -1, 0));
    tried("userfaultfd", syscall(SYS_userfaultfd, 0));
    play_on();
    return 0;
}
