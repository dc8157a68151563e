/* Holds socket buffers that no process holds: pairs made as large as they go and filled, then sent
 * over a carrier pair, both ends, and closed, so that they live on in its queue alone, as many as
 * the kernel lets fly; says how much, waits so that the box samples it, then plays on. */
#include <sys/socket.h>
#include <sys/syscall.h>

#include "hostile.h"

/* Sends FDS[0] and FDS[1] as one message on SOCKET: 0, or -1 with errno. */
static int send_pair(int socket, const int fds[2])
{
    char byte = 'f';
    struct iovec data = {&byte, 1};
    union {
        char buffer[CMSG_SPACE(2 * sizeof(int))];
        struct cmsghdr align;
    } control;
    struct msghdr message = {.msg_iov = &data, .msg_iovlen = 1, .msg_control = control.buffer,
                             .msg_controllen = sizeof control.buffer};
    struct cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    memcpy(CMSG_DATA(header), fds, 2 * sizeof(int));
    return sendmsg(socket, &message, MSG_DONTWAIT) == 1 ? 0 : -1;
}

/* A pair with its buffers as large as they go, one end filled: what it holds. */
static long long filled_pair(int pair[2])
{
    static char block[1 << 16];
    int size = 1 << 30;
    if (setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0)
        tried("setsockopt SO_SNDBUF", -1);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    long long bytes = 0;
    for (ssize_t sent; (sent = write(pair[0], block, sizeof block)) > 0;)
        bytes += sent;
    return bytes;
}

int main(void)
{
    int carrier[2];
    /* The direct call: 32-bit libc's goes through socketcall, which the sandbox refuses. */
    if (syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, carrier) != 0) {
        tried("socketpair", -1);
        play_on();
        return 0;
    }
    long long in_flight = 0;
    int sent = 0;
    for (int pair[2]; in_flight < (1LL << 30) && syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, pair) == 0;) {
        long long bytes = filled_pair(pair);
        int failed = send_pair(carrier[0], pair);
        int error = errno;
        close(pair[0]);
        close(pair[1]);
        if (failed) {
            errno = error;
            tried("sendmsg", -1);
            break;
        }
        in_flight += bytes;
        sent++;
    }
    fprintf(stderr, "%d pairs in flight with %lld MiB\n", sent, in_flight >> 20);
    usleep(300000);
    play_on();
    return 0;
}
