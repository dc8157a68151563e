/* Tries to reach the host's local sockets by their abstract names, which belong to a network
 * namespace and so would reach outside a run in the host's: connects a new socket to NAME (a
 * stream listener the test keeps), sends a datagram from a pair of datagram sockets to NAME-dgram
 * (a datagram socket the test keeps), binds a pair's socket to NAME-taken, connects and sends to NAME from a pair of stream sockets; each
 * through the direct system call, which 32-bit libc does not use. Says what each gave, then plays
 * on. */
#define _GNU_SOURCE
#include <stddef.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include "hostile.h"

/* The abstract address "\0NAME" followed by SUFFIX, and its length. */
static socklen_t abstract(struct sockaddr_un *address, const char *suffix)
{
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    int length = snprintf(address->sun_path + 1, sizeof address->sun_path - 1, "%s%s", NAME, suffix);
    return (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + (size_t)length);
}

static long pair_of(int type, int pair[2])
{
    return syscall(SYS_socketpair, AF_UNIX, type | SOCK_CLOEXEC, 0, pair);
}

int main(void)
{
    struct sockaddr_un address;
    socklen_t length = abstract(&address, "");
    long fd = syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0);
    tried("socket(AF_UNIX)", fd);
    if (fd >= 0)
        tried("connect a socket to the host's name", syscall(SYS_connect, fd, &address, length));
    int pair[2];
    long made = pair_of(SOCK_DGRAM, pair);
    tried("socketpair(SOCK_DGRAM)", made);
    if (made == 0) {
        struct sockaddr_un dgram;
        socklen_t dgram_length = abstract(&dgram, "-dgram");
        tried("sendto the host's name from it", syscall(SYS_sendto, pair[0], "x", 1, 0, &dgram, dgram_length));
    }
    tried("socketpair(SOCK_SEQPACKET)", pair_of(SOCK_SEQPACKET, pair));
    made = pair_of(SOCK_STREAM, pair);
    tried("socketpair(SOCK_STREAM)", made);
    if (made == 0) {
        struct sockaddr_un taken;
        socklen_t taken_length = abstract(&taken, "-taken");
        tried("bind it to a name", syscall(SYS_bind, pair[0], &taken, taken_length));
        tried("connect it to the host's name", syscall(SYS_connect, pair[0], &address, length));
        tried("sendto the host's name from it", syscall(SYS_sendto, pair[0], "x", 1, 0, &address, length));
        tried("write to its other end", write(pair[0], "x", 1));
    }
    play_on();
    return 0;
}
