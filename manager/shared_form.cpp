// The kit's form of the manager over a shared mapping, which barsplit-grade runs by default:
//   barsplit-manager --shared CHANNEL FROM_PLAYER [RECORD] < judge-input > output
// CHANNEL is the mapping (a memfd of shared_bytes sealed against shrinking, by /dev/fd/N), the
// player's standard input; FROM_PLAYER is a pipe whose other end is the player's standard output,
// which carries nothing and only tells the manager that the player has gone. The layout is in
// protocol.h; the output and RECORD are those of the pipe form (kit_form.cpp).
//
// The player may write the mapping at any time, from any thread: the manager keeps its own counts,
// copies the requests out once and judges the copy, so a player that tampers with it garbles only
// its own requests.
#include "kit_form.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "statuses.h"

namespace {

unsigned char *map = nullptr;
int from_player = -1;
unsigned tail = 0;     // the bytes of requests taken, the manager's own count
unsigned replies = 0;  // the replies written
unsigned bell = 0;
shared_spin spin = {shared_manager_spins, shared_manager_spins, shared_manager_spins};

[[noreturn]] void not_a_channel(const char *path)
{
    fprintf(stderr,
            "barsplit-manager: '%s' is not a shared channel: a memfd of %d bytes, sealed against shrinking, "
            "is what barsplit-grade gives\n",
            path, int(shared_bytes));
    exit(manager_usage);
}

void set_up(int argc, char **argv)
{
    if (argc != 4 && argc != 5)
        kit_usage();
    int channel = open_end(argv[2], O_RDWR, "the shared channel");
    struct stat info {};
    // Sealed, or the player could shrink it under the manager's mapping, whose every access would then
    // be a SIGBUS.
    int seals = fcntl(channel, F_GET_SEALS);
    if (fstat(channel, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != shared_bytes || seals < 0 ||
        (seals & F_SEAL_SHRINK) == 0)
        not_a_channel(argv[2]);
    void *mapped = mmap(nullptr, shared_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, channel, 0);
    if (mapped == MAP_FAILED)
        fail("cannot map the shared channel", argv[2]);
    map = static_cast<unsigned char *>(mapped);
    from_player = open_end(argv[3], O_RDONLY, "the channel end");
    if (argc == 5)
        open_kit_record(argv[4]);
}

// Whether the player has gone: its end of the pipe is closed, or the stub says it has sent all.
int player_gone()
{
    pollfd end{from_player, 0, 0};
    return shared_load(map, shared_stub_ended) != 0 || (poll(&end, 1, 0) == 1 && (end.revents & POLLHUP) != 0);
}

void ring_the_bell()
{
    shared_store(map, shared_bell, ++bell);
    shared_wake(map, shared_bell, shared_stub_sleeps);
}

// As read(2) on the ring: what the stub has written and the manager not yet taken, copied out.
ssize_t read_from_ring(unsigned char *into, size_t most)
{
    // Back when there is more, or the player has gone: what it wrote before it went is still taken.
    if (shared_load(map, shared_head) == tail)
        shared_wait(map, shared_head, tail, shared_manager_sleeps, player_gone, &spin);
    unsigned head = shared_load(map, shared_head);
    if (head == tail)
        return 0;
    // A head that says more than the ring holds is a lie, which garbles only the player's own requests.
    size_t available = head - tail <= unsigned(shared_ring_bytes) ? head - tail : size_t(shared_ring_bytes);
    size_t count = available < most ? available : most;
    for (size_t i = 0; i < count; i++)
        into[i] = __atomic_load_n(map + shared_ring + (tail + i) % shared_ring_bytes, __ATOMIC_RELAXED);
    tail += unsigned(count);
    shared_store(map, shared_tail, tail);
    // Only a stub that waits for room waits for the tail: a ring for every request would move the
    // manager's cache line to the stub and back once more for each cut.
    if (shared_load(map, shared_stub_wants_room) != 0)
        ring_the_bell();
    return ssize_t(count);
}

Reader reader{read_from_ring, {}, 0, 0};

Read read_shared_request(Request &request)
{
    return read_request(reader, request);
}

void reply_in_mapping(const int words[reply_words])
{
    put_words(map + shared_reply, words, reply_words);
    shared_store(map, shared_replies, ++replies);
    ring_the_bell();
}

}  // namespace

const Form shared_form = {set_up, read_shared_request, reply_in_mapping, kit_record, record_kit_outcome};
