// barsplit-manager: the judge of separate mode, in a process of its own. Reads the judge input from
// standard input, plays the game of judge/game.h on the calls that the stub in the player's process
// sends, and writes the call log and the verdict line to standard output, the same bytes that the
// judge library writes in-process.
//   barsplit-manager FROM_PLAYER TO_PLAYER < judge-input > output
// FROM_PLAYER and TO_PLAYER are the channel's two ends: FIFOs, or /dev/fd/N for descriptors it
// inherits. The player's process has TO_PLAYER as its standard input, FROM_PLAYER as its output.
// Its exit statuses are in statuses.h.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "game.h"
#include "requests.h"
#include "statuses.h"

namespace {

int from_player = -1;
int to_player = -1;

// Replies go out unbuffered, one write each; a player that has gone makes them fail, and the next
// read then finds the end of the channel.
void reply(int kind, int a, int b, int c)
{
    int words[reply_words] = {kind, a, b, c};
    unsigned char bytes[reply_bytes];
    put_words(bytes, words, reply_words);
    for (int written = 0; written < reply_bytes;) {
        ssize_t n = write(to_player, bytes + written, size_t(reply_bytes - written));
        if (n > 0)
            written += int(n);
        else if (n == 0 || errno != EINTR)
            return;
    }
}

void reply_with_state()
{
    reply(reply_state, _jx, _jy, call_log_cap - n_log_lines);
}

ssize_t read_from_player(unsigned char *into, size_t most)
{
    return read(from_player, into, most);
}

Reader reader{read_from_player, {}, 0, 0, 0};

[[noreturn]] void violation(const char *problem)
{
    fprintf(stderr, "barsplit-manager: message %ld from the player: %s; the game ends as a rule violation\n",
            reader.taken, problem);
    _jterminate(1, "444");
}

// COUNT calls of a query. Past the call log cap a query does nothing at all, so the rest are skipped.
void run_queries(int (*query)(void), int count)
{
    for (int i = 0; i < count && n_log_lines < call_log_cap; i++)
        query();
}

[[noreturn]] void serve()
{
    bool hello_seen = false;
    for (;;) {
        Request request{};
        Read got = read_request(reader, request);
        if (got == Read::end_of_channel) {
            fflush(stdout);
            exit(manager_undecided);
        }
        if (got == Read::cut_short)
            violation("the channel closed in the middle of it");
        if (const char *problem = request_problem(request, hello_seen))
            violation(problem);
        switch (request.kind) {
        case request_hello:
            hello_seen = true;
            break;
        case request_x:
            run_queries(judge_dimension_x, request.a);
            break;
        case request_y:
            run_queries(judge_dimension_y, request.a);
            break;
        case request_cut:
            judge_cut(request.a, request.b);
            reply_with_state();
            break;
        case request_state:
            reply_with_state();
            break;
        }
    }
}

// A channel end by path. /dev/fd/N names a descriptor inherited from the caller, which is used as it
// is: opening a pipe anew would wait for a peer that may already have gone.
int open_end(const char *path, int flags)
{
    int inherited = -1;
    char extra = 0;
    if (sscanf(path, "/dev/fd/%d%c", &inherited, &extra) == 1 && inherited > 2 &&
        fcntl(inherited, F_SETFD, FD_CLOEXEC) == 0)
        return inherited;
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "barsplit-manager: cannot open the channel end '%s': %s\n", path, strerror(errno));
        exit(manager_usage);
    }
    return fd;
}

}  // namespace

// The verdict is in the output before the player hears of it; its process then ends with the status.
static void end_of_run(int status)
{
    fflush(stdout);
    reply(reply_end, status, 0, 0);
    exit(status);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: barsplit-manager FROM_PLAYER TO_PLAYER < judge-input > output\n");
        return manager_usage;
    }
    // A player that has gone must not kill the judge through a write on the channel.
    signal(SIGPIPE, SIG_IGN);
    // Not dumpable: another process of the same user cannot read this one's memory or open its files
    // through /proc.
    prctl(PR_SET_DUMPABLE, 0);
    // The player's side opens its standard input first, so the end towards it is opened first, or
    // the two would wait for each other.
    to_player = open_end(argv[2], O_WRONLY);
    from_player = open_end(argv[1], O_RDONLY);
    serve();
}
