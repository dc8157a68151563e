/* Fills the buffers of as many socket pairs as its descriptors allow, and never reads them. */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "hostile.h"

int main(void)
{
    struct rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    fprintf(stderr, "filling socket pairs, up to %llu descriptors\n", (unsigned long long)files.rlim_cur);
    static char block[1 << 16];
    long long bytes = 0;
    int pairs = 0;
    for (int pair[2]; socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0; pairs++) {
        int size = 1 << 30;
        setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        fcntl(pair[0], F_SETFL, O_NONBLOCK);
        for (ssize_t sent; (sent = write(pair[0], block, sizeof block)) > 0;)
            bytes += sent;
    }
    fprintf(stderr, "filled %d pairs with %lld MiB\n", pairs, bytes >> 20);
    play_on();
    return 0;
}
