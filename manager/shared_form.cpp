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
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>

#include "statuses.h"

namespace {

unsigned char *map = nullptr;
int from_player = -1;
unsigned taken = 0;    // the slots taken, the manager's own count
unsigned replies = 0;  // the replies written
shared_spin spin = shared_manager_spin(0);

[[noreturn]] void not_a_channel(const char *path)
{
    fprintf(stderr,
            "barsplit-manager: '%s' is not a shared channel: a memfd of %d bytes, sealed against shrinking, "
            "is what barsplit-grade gives\n",
            path, int(shared_bytes));
    exit(manager_usage);
}

// A stub that cannot poll the pipe (Java's) learns here that the manager has gone, rather than
// waiting for a reply to the end of its limits.
void say_the_manager_has_ended()
{
    shared_store(map, shared_manager_ended, 1);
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
    atexit(say_the_manager_has_ended);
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

// The spin for the stub that the manager is beside, whose flag is read at each wait, as the slices
// read it: the stub raises it only as it starts. Only its length follows the flag: were a change to
// start the spin afresh, a player that flips the flag before each cut would have the manager spin a
// whole spin at every one, however long it waits to cut.
void spin_beside_the_stub()
{
    long length_ns = shared_manager_spin(shared_load(map, shared_stub_polls) != 0).most_ns;
    if (spin.most_ns == length_ns)
        return;
    spin.most_ns = spin.fewest_ns = length_ns;
    if (spin.now_ns > 0)
        spin.now_ns = length_ns;
}

// The slot's number changed, but not to the next batch's, which an honest stub never does: the
// spin, whatever it saw, missed (from its state BEFORE the wait), and the slices of its sleep beside
// a stub that polls go on growing, so that a player that keeps changing the number soon has the
// manager spin seldom and sleep long, rather than spinning a core for it.
void missed_the_batch(const shared_spin &before)
{
    shared_spin after = spin;
    spin = before;
    spin.slept = after.slept;
    spin.polled_ns = after.polled_ns;  // the slices go on growing: the batch has not come
    shared_spin_ended(&spin, 0);
}

// Waits until the slot at SLOT holds the next batch: true then, or false once the player has gone.
// What was taken is told only now, after the reply to it: off the way of each round trip. Only a
// stub that waits for a free slot waits for it.
bool next_slot_full(int slot)
{
    shared_store(map, shared_taken, taken);
    if (shared_load(map, shared_stub_wants_room) != 0)
        shared_wake(map, shared_taken, shared_stub_sleeps);
    spin_beside_the_stub();
    spin.polled_ns = 0;
    for (;;) {
        unsigned seen = shared_load(map, slot);
        if (seen == taken + 1)
            return true;
        shared_spin before = spin;
        if (!shared_wait(map, slot, seen, shared_manager_sleeps, player_gone, &spin))
            return shared_load(map, slot) == taken + 1;
        if (shared_load(map, slot) != taken + 1)
            missed_the_batch(before);
    }
}

// The bytes that the slot at SLOT holds: a length beyond the slot is a lie, which garbles only the
// player's own requests.
size_t slot_length(int slot)
{
    return std::min(size_t(shared_load(map, slot + shared_slot_length)), size_t(shared_slot_data));
}

// COUNT words of the slot's data, a word at a time, each read once: the bytes judged are the bytes
// copied.
void copy_slot(int slot, unsigned *words, int count)
{
    for (int i = 0; i < count; i++)
        words[i] = __atomic_load_n(reinterpret_cast<unsigned *>(map + slot + 8) + i, __ATOMIC_RELAXED);
}

// As read(2) on the slots: the next batch that the stub has written, copied out, or 0 once the player
// has gone. What the player wrote before it went is still taken.
ssize_t read_from_slots(unsigned char *into, size_t most)
{
    for (;;) {
        int slot = shared_slot(taken + 1);
        if (!next_slot_full(slot))
            return 0;
        size_t count = std::min(slot_length(slot), most);
        unsigned words[shared_slot_data / 4];
        copy_slot(slot, words, int(count + 3) / 4);
        memcpy(into, words, count);
        taken++;
        if (count > 0)
            return ssize_t(count);
    }
}

Reader reader{read_from_slots, {}, 0, 0};

// The last slot that held whole requests, as an honest stub's always do (a slot's room is four of
// them), copied out and handed out a request at a time: decoded from its words, without the
// reader's block, whose moves would be a good part of the manager's share of a round trip.
unsigned slot_words[shared_slot_data / 4];
int slot_requests = 0;
int requests_handed_out = 0;

Read read_shared_request(Request &request)
{
    if (requests_handed_out == slot_requests && reader.start == reader.end) {
        int slot = shared_slot(taken + 1);
        if (!next_slot_full(slot))
            return Read::end_of_channel;
        size_t length = slot_length(slot);
        if (length > 0 && length % request_bytes == 0) {
            copy_slot(slot, slot_words, int(length / 4));
            taken++;
            slot_requests = int(length / request_bytes);
            requests_handed_out = 0;
        }
    }
    if (requests_handed_out < slot_requests) {
        request = decode_request(reinterpret_cast<const unsigned char *>(slot_words) + request_bytes * requests_handed_out++);
        return Read::request;
    }
    return read_request(reader, request);
}

void reply_in_mapping(const int words[reply_words])
{
    put_words(map + shared_reply, words, reply_words);
    shared_store(map, shared_replies, ++replies);
    shared_wake(map, shared_replies, shared_stub_sleeps);
}

}  // namespace

const Form shared_form = {set_up, read_shared_request, reply_in_mapping, kit_record, record_kit_outcome};
