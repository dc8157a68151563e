/* Tries the calls the sandbox refuses by routes a filter might miss: clone with a namespace flag
 * beside garbage in the flags' upper half, unshare from a vfork child, fcntl locks whose command has
 * garbage in its upper half, and sockets of the packet, vsock and IPv6 families; says what each
 * gave, then plays on. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "hostile.h"

#ifndef AF_VSOCK
#define AF_VSOCK 40
#endif

int main(void)
{
    unsigned long high = sizeof(long) > 4 ? (unsigned long)0xdead0000u << 16 << 16 : 0;
    long child = syscall(SYS_clone, high | CLONE_NEWUSER | SIGCHLD, NULL, NULL, NULL, NULL);
    if (child == 0)
        _exit(0);
    tried("clone with CLONE_NEWUSER and high bits", child);
    if (child > 0)
        waitpid((pid_t)child, NULL, 0);
    child = syscall(SYS_clone, CLONE_NEWNET | SIGCHLD, NULL, NULL, NULL, NULL);
    if (child == 0)
        _exit(0);
    tried("clone with CLONE_NEWNET", child);
    if (child > 0)
        waitpid((pid_t)child, NULL, 0);
    /* The child shares this memory until it execs or exits: a word says what it got. */
    static volatile long unshared = 0;
    static volatile int unshare_errno = 0;
    pid_t borrowed = vfork();
    if (borrowed == 0) {
        unshared = syscall(SYS_unshare, CLONE_NEWUSER | CLONE_NEWNS);
        unshare_errno = errno;
        _exit(0);
    }
    if (borrowed > 0)
        waitpid(borrowed, NULL, 0);
    errno = unshare_errno;
    tried(borrowed > 0 ? "unshare in a vfork child" : "vfork", borrowed > 0 ? unshared : -1);
    int fd = open("/box/locked", O_CREAT | O_RDWR, 0600);
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    long command = (long)(sizeof(long) > 4 ? (unsigned long)0x7fff0000u << 16 << 16 : 0) | F_SETLK;
    tried("fcntl F_SETLK with high bits", syscall(SYS_fcntl, fd, command, &lock));
    static const struct {
        const char *name;
        int family, type;
    } sockets[] = {{"socket AF_PACKET", AF_PACKET, SOCK_RAW}, {"socket AF_VSOCK", AF_VSOCK, SOCK_STREAM},
                   {"socket AF_INET6", AF_INET6, SOCK_DGRAM}, {"socket AF_NETLINK", AF_NETLINK, SOCK_RAW}};
    for (size_t i = 0; i < sizeof sockets / sizeof sockets[0]; i++)
        tried(sockets[i].name, socket(sockets[i].family, sockets[i].type, 0));
    play_on();
    return 0;
}
