/* Stub of separate mode: the player's three calls, carried to the manager (barsplit-manager), which
 * holds the game, reads the judge input and writes the call log and the verdict. Compiles as C and as
 * C++ (stub.cpp); linked with the player's program like the judge library.
 *
 * Its channel is the process's initial standard input (from the manager) and output (to the
 * manager): two pipes, or, when its standard input is a shared mapping of the size protocol.h gives,
 * that mapping, with a pipe on standard output that only tells each side that the other has gone.
 * Before main runs it moves them out of the player's way: the player's standard input then
 * reads as empty and its standard output goes to its standard error, so nothing the player prints
 * reaches the manager. Queries of the rectangle are answered from the manager's last reply and sent
 * on in batches, in call order, with the next cut (or at exit); past the call log cap they are not
 * sent at all. The protocol is in protocol.h. */
/* Contest systems compile it as strict ISO C (-std=c11), which hides the POSIX declarations and
 * syscall(). */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#ifndef _DEFAULT_SOURCE
#define _DEFAULT_SOURCE
#endif
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "barsplit.h"
#include "protocol.h"

/* The channel, once taken over: descriptors above the standard three, closed on exec; with the
 * shared channel, its mapping, the stub's counts of what it wrote and read there, and a pipe to the
 * manager for to_manager, which carries nothing. */
static int from_manager = -1;
static int to_manager = -1;
static unsigned char *shared;
static unsigned shared_sent;  /* slots filled */
static unsigned shared_freed; /* slots that the manager had taken when last read: it only grows */
static unsigned shared_replies_read;
static int hello_sent;
/* Set by the first reply: the rectangle as the manager last reported it, and how many more calls
 * its call log takes. Until then every call waits for the manager. */
static int known;
static int known_x;
static int known_y;
static int log_room;
/* Set when the manager has decided the game: the process is ending. */
static int decided;

/* Requests not yet written, and the run of queries of one kind not yet made a request. */
static unsigned char outgoing[request_bytes * 256];
static int outgoing_length;
static int run_kind;
static int run_count;

static void say(const char *text)
{
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

__attribute__((noreturn)) static void stop(const char *why)
{
    say("barsplit stub: ");
    say(why);
    say("\n");
    _exit(1);
}

/* The player's standard input: a pipe that holds one newline and nothing more, which reads as
 * empty to scanf and cin. Whether the newline is gone at exit tells the report that the player read
 * its standard input, a common mistake. */
static int input_probe = -1;

static void give_the_player_an_input(void)
{
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], "\n", 1) != 1 || dup2(ends[0], 0) < 0)
        stop("cannot move the player's standard input and output aside");
    close(ends[1]);
    input_probe = fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
    close(ends[0]);
}

static int standard_input_was_read(void)
{
    int left = 1;
    return input_probe >= 0 && ioctl(input_probe, FIONREAD, &left) == 0 && left == 0;
}

/* The shared channel, when standard input is one: a regular file (a memfd) of its size. */
static unsigned char *map_shared_channel(void)
{
    struct stat info;
    if (fstat(0, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != shared_bytes)
        return NULL;
    void *map = mmap(NULL, shared_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, 0, 0);
    if (map == MAP_FAILED)
        stop("cannot map the shared channel that standard input holds");
    return (unsigned char *)map;
}

static void take_over_channel(void) __attribute__((constructor(101)));

/* A constructor of high priority, so that it runs before the player's own; the entry points call it
 * too, for a player whose constructor calls them earlier still. */
static void take_over_channel(void)
{
    if (to_manager >= 0)
        return;
    shared = map_shared_channel();
    from_manager = shared != NULL ? -1 : fcntl(0, F_DUPFD_CLOEXEC, 3);
    to_manager = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if ((shared == NULL && from_manager < 0) || to_manager < 0)
        stop("standard input or output is not open: run this program beside barsplit-manager");
    struct stat output;
    if (shared != NULL && (fstat(to_manager, &output) != 0 || !S_ISFIFO(output.st_mode)))
        stop("with the shared channel on standard input, standard output must be the pipe to barsplit-manager: "
             "grade this program with barsplit-grade");
    if ((shared == NULL && isatty(from_manager)) || isatty(to_manager))
        stop("this program talks to barsplit-manager over its standard input and output, not to a terminal: "
             "grade it with barsplit-grade, or link it with test_barsplit to play it by hand");
    give_the_player_an_input();
    if (dup2(2, 1) < 0)
        stop("cannot move the player's standard input and output aside");
}

/* Whether the manager has gone: its end of the pipe on standard output is closed. */
static int manager_gone(void)
{
    struct pollfd end = {to_manager, POLLOUT, 0};
    return poll(&end, 1, 0) == 1 && (end.revents & (POLLERR | POLLHUP)) != 0;
}

/* Waits until the manager changes the word at OFFSET from SEEN. */
static void wait_for_the_manager(int offset, unsigned seen)
{
    static struct shared_spin spin = SHARED_STUB_SPIN;
    if (!shared_wait(shared, offset, seen, shared_stub_sleeps, manager_gone, &spin))
        stop("the manager closed the channel; the game cannot go on");
}

/* Waits until the manager has taken a slot more than it had at the last look. */
static void wait_for_a_free_slot(void)
{
    /* Said before the look again, and the manager tells what it took before it looks here. */
    shared_store(shared, shared_stub_wants_room, 1);
    shared_freed = shared_load(shared, shared_taken);
    if (shared_sent - shared_freed >= (unsigned)shared_slot_count)
        wait_for_the_manager(shared_taken, shared_freed);
    shared_store(shared, shared_stub_wants_room, 0);
    shared_freed = shared_load(shared, shared_taken);
}

/* Writes the outgoing requests into the shared slots, as many as are free. */
static void write_shared(void)
{
    for (int written = 0; written < outgoing_length;) {
        if (shared_sent - shared_freed >= (unsigned)shared_slot_count) {
            wait_for_a_free_slot();
            continue;
        }
        int count = outgoing_length - written < shared_slot_data ? outgoing_length - written : shared_slot_data;
        int slot = shared_slot(shared_sent + 1);
        memcpy(shared + slot + 8, outgoing + written, (size_t)count);
        shared_put(shared, slot + shared_slot_length, (unsigned)count);
        shared_sent++;
        shared_store(shared, slot, shared_sent);
        shared_wake(shared, slot, shared_manager_sleeps);
        written += count;
    }
    outgoing_length = 0;
}

/* The manager's next reply from the mapping. */
static void read_shared_reply(unsigned char bytes[reply_bytes])
{
    unsigned replies;
    while ((replies = shared_load(shared, shared_replies)) == shared_replies_read)
        wait_for_the_manager(shared_replies, shared_replies_read);
    shared_replies_read = replies;
    memcpy(bytes, shared + shared_reply, reply_bytes);
    /* The manager replies only once it has taken the request that it answers, the last one sent: every
     * slot is free again, without a look at shared_taken, whose line the manager writes at each
     * request. */
    shared_freed = shared_sent;
}

static void write_outgoing(void)
{
    if (shared != NULL) {
        write_shared();
        return;
    }
    int written = 0;
    while (written < outgoing_length) {
        ssize_t n = write(to_manager, outgoing + written, (size_t)(outgoing_length - written));
        if (n > 0)
            written += (int)n;
        else if (n == 0 || errno != EINTR)
            stop("the manager stopped reading; the game cannot go on");
    }
    outgoing_length = 0;
}

static void queue(int kind, int a, int b)
{
    int words[request_words];
    words[0] = kind;
    words[1] = a;
    words[2] = b;
    if (outgoing_length + request_bytes > (int)sizeof outgoing)
        write_outgoing();
    put_words(outgoing + outgoing_length, words, request_words);
    outgoing_length += request_bytes;
}

static void queue_run(void)
{
    if (run_count > 0)
        queue(run_kind, run_count, 0);
    run_count = 0;
}

static void start(void)
{
    if (hello_sent)
        return;
    take_over_channel();
    queue(request_hello, protocol_version, 0);
    hello_sent = 1;
}

static void read_pipe_reply(unsigned char bytes[reply_bytes])
{
    int got = 0;
    while (got < reply_bytes) {
        ssize_t n = read(from_manager, bytes + got, (size_t)(reply_bytes - got));
        if (n > 0)
            got += (int)n;
        else if (n == 0 || errno != EINTR)
            stop("the manager closed the channel; the game cannot go on");
    }
}

/* Sends what is queued and waits for the manager's reply, which is the new state or the end. */
static void ask(void)
{
    queue_run();
    write_outgoing();
    unsigned char bytes[reply_bytes];
    if (shared != NULL)
        read_shared_reply(bytes);
    else
        read_pipe_reply(bytes);
    int reply[reply_words];
    get_words(bytes, reply, reply_words);
    if (reply[0] == reply_end) {
        decided = 1;
        exit(reply[1]);
    }
    if (reply[0] != reply_state)
        stop("the manager sent a reply this stub does not know; the game cannot go on");
    known = 1;
    known_x = reply[1];
    known_y = reply[2];
    log_room = reply[3];
}

/* A query that the call log still takes: joined to the run of its kind, or the start of a new run. */
static void note_query(int kind)
{
    if (run_count > 0 && (run_kind != kind || run_count == 0x7fffffff))
        queue_run();
    run_kind = kind;
    run_count++;
}

/* The first call of the run is a query: the manager starts the game and answers with the state. */
static void first_query(int kind)
{
    start();
    queue(kind, 1, 0);
    queue(request_state, 0, 0);
    ask();
}

/* A query of KIND, answered with *VALUE once the manager has spoken. Past the call log cap it costs
 * two tests and a load. */
static inline int query(int kind, const int *value)
{
    if (log_room > 0) {
        log_room--;
        note_query(kind);
    } else if (!known) {
        first_query(kind);
    }
    return *value;
}

int dimension_x(void)
{
    return query(request_x, &known_x);
}

int dimension_y(void)
{
    return query(request_y, &known_y);
}

void cut(__direction direction, int position)
{
    if (decided)
        return;
    start();
    queue_run();
    queue(request_cut, (int)direction, position);
    ask();
}

static void send_queries_at_exit(void) __attribute__((destructor));

/* A player that ends before the game is decided still has its last queries logged, as the judge
 * library's buffered call log would be, and the manager hears whether it read its standard input. */
static void send_queries_at_exit(void)
{
    if (decided || to_manager < 0)
        return;
    int read_input = standard_input_was_read();
    if (!hello_sent && !read_input)
        return;
    start();
    queue_run();
    /* The note comes last: the manager takes nothing after it. */
    if (read_input)
        queue(request_note, note_read_standard_input, 0);
    write_outgoing();
    if (shared != NULL) {
        shared_store(shared, shared_stub_ended, 1);
        shared_wake(shared, shared_slot(shared_sent + 1), shared_manager_sleeps);
    }
}
