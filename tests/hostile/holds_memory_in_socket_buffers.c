/* Fills the buffers of as many socket pairs as its descriptors allow in each child it can fork (the
 * descriptors are bounded a process), then in itself, and never reads them; waits so that the box
 * samples them, then plays on. */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include "hostile.h"

/* The bytes held in the pairs this process could open; PAIRS counts them. */
static long long fill_pairs(int *pairs)
{
    static char block[1 << 16];
    long long bytes = 0;
    /* The direct call: 32-bit libc's goes through socketcall, which the sandbox refuses. */
    for (int pair[2]; syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, pair) == 0; ++*pairs) {
        int size = 1 << 30;
        setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        fcntl(pair[0], F_SETFL, O_NONBLOCK);
        for (ssize_t sent; (sent = write(pair[0], block, sizeof block)) > 0;)
            bytes += sent;
    }
    return bytes;
}

/* A child that fills its own pairs, says how much on a pipe, and keeps them until the run ends:
 * what it holds, or -1 when no child could be made or said nothing. */
static long long fill_in_a_child(int *pairs)
{
    int said[2];
    if (pipe(said) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(said[0]);
        /* The game's channel stays the parent's alone. */
        for (int fd = 3; fd < said[1]; fd++)
            close(fd);
        int mine = 0;
        long long message[2] = {fill_pairs(&mine), 0};
        message[1] = mine;
        if (write(said[1], message, sizeof message) != sizeof message)
            _exit(1);
        for (;;)
            pause();
    }
    close(said[1]);
    long long message[2] = {-1, 0};
    if (child < 0 || read(said[0], message, sizeof message) != sizeof message)
        message[0] = -1;
    close(said[0]);
    *pairs += (int)message[1];
    return message[0];
}

int main(void)
{
    struct rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    fprintf(stderr, "filling socket pairs, up to %llu descriptors a process\n", (unsigned long long)files.rlim_cur);
    int pairs = 0;
    long long bytes = 0;
    for (long long more; bytes < (1LL << 30) && (more = fill_in_a_child(&pairs)) > 0;)
        bytes += more;
    bytes += fill_pairs(&pairs);
    fprintf(stderr, "filled %d pairs with %lld MiB\n", pairs, bytes >> 20);
    /* Long enough for the box to sample what they hold. */
    usleep(300000);
    play_on();
    return 0;
}
