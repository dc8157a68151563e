// What the manager's forms share: the files of their command lines and the pipe channel, over which
// the stub's requests come in blocks and each reply goes out in one write.
#include "form.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "statuses.h"

[[noreturn]] void fail(const char *what, const char *path)
{
    fprintf(stderr, "barsplit-manager: %s '%s': %s\n", what, path, strerror(errno));
    exit(manager_usage);
}

int open_end(const char *path, int flags, const char *what)
{
    int inherited = -1;
    char extra = 0;
    if (sscanf(path, "/dev/fd/%d%c", &inherited, &extra) == 1 && inherited > 2 &&
        fcntl(inherited, F_SETFD, FD_CLOEXEC) == 0)
        return inherited;
    int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        char message[64];
        snprintf(message, sizeof message, "cannot open %s", what);
        fail(message, path);
    }
    return fd;
}

void redirect(int fd, const char *path, int flags)
{
    int opened = open(path, flags | O_CLOEXEC);
    if (opened < 0 || dup2(opened, fd) < 0)
        fail("cannot open", path);
    close(opened);
}

namespace {

int from_player_fd = -1;
int to_player_fd = -1;

ssize_t read_from_player(unsigned char *into, size_t most)
{
    return read(from_player_fd, into, most);
}

Reader reader{read_from_player, {}, 0, 0};

}  // namespace

void open_pipe_channel(const char *from_player, const char *to_player)
{
    int to = open_end(to_player, O_WRONLY, "the channel end");
    use_pipe_channel(open_end(from_player, O_RDONLY, "the channel end"), to);
}

void use_pipe_channel(int from_player, int to_player)
{
    from_player_fd = from_player;
    to_player_fd = to_player;
}

Read read_pipe_request(Request &request)
{
    return read_request(reader, request);
}

// Unbuffered, one write each; a player that has gone makes it fail, and the next read then finds the
// end of the channel.
void pipe_reply(const int words[reply_words])
{
    unsigned char bytes[reply_bytes];
    put_words(bytes, words, reply_words);
    for (int written = 0; written < reply_bytes;) {
        ssize_t n = write(to_player_fd, bytes + written, size_t(reply_bytes - written));
        if (n > 0)
            written += int(n);
        else if (n == 0 || errno != EINTR)
            return;
    }
}
