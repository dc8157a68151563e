/* The channel between the stub, linked into the player's program, and the manager, which holds the
 * game: the message layouts and their byte order, shared by both sides. C and C++.
 *
 * Every message is a fixed number of 32-bit words, each little-endian: a request from the stub is 3
 * words (kind, a, b), a reply from the manager is 4 words (kind, a, b, c). The kind is an ASCII
 * letter. Fields a message does not use must be 0. The messages are tabled beside their kinds
 * (request_hello and the rest, below).
 *
 * The messages travel over one of two channels. Pipes: the requests on one, the replies on the
 * other. Or a shared mapping: a memfd of shared_bytes, sealed against shrinking, that the stub
 * finds as its standard input (its standard output then is a pipe to the manager, which only tells
 * each side that the other has gone). The mapping's words are tabled beside their offsets
 * (shared_bytes and the rest, below).
 *
 * A cut costs a line each way: the slot, whose number the manager waits for, and the reply. A side
 * waits a spin and then in FUTEX_WAIT on the word it waits for (the manager on the number of the next
 * slot, the stub on shared_replies or shared_taken), in slices, asking before and after each whether
 * the other side has gone; the other side wakes it when its flag says that it sleeps. A stub that
 * has no futex (Java's) sets shared_stub_polls before its hello and never raises shared_stub_sleeps:
 * it spins, then sleeps in steps that grow and looks at the word after each, and takes
 * shared_manager_ended for the manager's going. The manager, which such a stub cannot wake, sleeps
 * in short slices that grow while the flag is up (shared_next_slice): a player that lowers it only
 * slows its own game, and one that raises it only costs the manager short sleeps. */
#ifndef BARSPLIT_PROTOCOL_H
#define BARSPLIT_PROTOCOL_H

#include <limits.h>
#include <linux/futex.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum {
    protocol_version = 1,
    request_words = 3,
    request_bytes = 4 * request_words,
    reply_words = 4,
    reply_bytes = 4 * reply_words
};

enum {
    note_read_standard_input = 1
};

/* The shared mapping: at these offsets, 32-bit words; what each side writes is in a cache line of
 * its own, so that a round trip moves few lines:
 *
 *   the stub's flags
 *   shared_stub_ended  1 once the stub has sent all it ever will (at exit)
 *   shared_stub_sleeps 1 while the stub sleeps in the kernel
 *   shared_stub_wants_room  1 while the stub waits for a free slot
 *   shared_stub_polls  1 when the stub never wakes the manager (it has no futex): the manager then
 *                      sleeps in short slices that grow, instead of waiting to be woken
 *   the manager's line, which the stub watches
 *   shared_replies     replies written so far; the last one, reply_bytes as on the pipe, at shared_reply
 *   shared_manager_sleeps  1 while the manager sleeps in the kernel
 *   shared_manager_ended   1 once the manager has ended (at exit), for a stub that cannot poll the pipe
 *   the manager's other line, which the stub reads only when the slots seem full to it
 *   shared_taken       slots that the manager has taken (told when it next waits, after its reply;
 *                      a reply, which answers the last request sent, frees them all as well)
 *   the slots: shared_slot_count lines from shared_slots, each a batch of requests, the Nth batch
 *   (from 1) in slot (N - 1) % shared_slot_count:
 *     +0  N, written last: the slot is full
 *     +4  its length in bytes, at most shared_slot_data
 *     +8  the requests' bytes, as on the pipe; a request may go on in the next slot */
enum {
    shared_bytes = 4096,
    shared_stub_ended = 0,
    shared_stub_sleeps = 4,
    shared_stub_wants_room = 8,
    shared_stub_polls = 12,
    shared_replies = 64,
    shared_reply = 68,
    shared_manager_sleeps = 84,
    shared_manager_ended = 88,
    shared_taken = 128,
    shared_slots = 2048,
    shared_slot_bytes = 64,
    shared_slot_count = 32,
    shared_slot_length = 4,
    shared_slot_data = 48,
    /* The spin before a side sleeps, in nanoseconds of the monotonic clock, which it reads after
     * every shared_spin_pauses pauses (not before the first of them, so that a quick answer costs no
     * read): a pause lasts from about 10 cycles to about 140 by CPU, so a count of them is no
     * measure. Measured on a virtual machine of 15 cores: a round trip between two cores that both
     * run takes 0.06 to 0.5 us; a side that sleeps runs again 4 to 30 us after its wake, which
     * costs the waker 4 to 8 us of CPU time in FUTEX_WAKE. So a spin that sees the word change is
     * much the cheaper, and one that does not is lost.
     * The stub's is at most a few round trips, 4 us: the manager answers within a round trip of its
     * own work, so a reply that has not come by then is from a manager that is not running, and the
     * stub's CPU time is the player's. It is halved after each spin that ends in sleep, down to about
     * two round trips, and doubled back after each that does not. The manager's is 20 us: enough for
     * a stub that its reply has woken to run again and for a player that thinks a little, so that
     * the two get back to spinning after a sleep and the stub seldom has to wake it.
     * Below its fewest a side does not spin but in one wait of shared_rarest_spin at most, the gap
     * doubled after each such spin that ends in sleep and closed by one that does not: where the
     * other side is not running while this one waits (both on one core of a busy machine, or a
     * player that thinks long), a spin only takes a core from another run. Nor does the stub spin
     * while the manager's flag is up: the request has just woken the manager, which runs again
     * later than the stub's spin would end. The manager spins whatever the stub's flag says: that is
     * how the two get back to spinning (with both sides skipping, a ping-pong beside busy loops
     * slept at every round trip, at 16 to 24 us of CPU time on each side, where it took 0.1 us).
     * Beside a stub that polls, which cannot wake it, the manager spins past the stub's first step
     * of sleep, which lasts about 100 us with the timer's slack: a shorter spin would miss such a
     * stub after each of its sleeps, and each cut would cost both a sleep. But only then: a spin
     * that sees the word change later than shared_manager_spin_ns counts as one that missed, unless
     * the manager slept in its wait before, so that a player that sends a request just inside each
     * spin while it sleeps cannot have the manager spin a core for it. Such a stub spins its
     * fewest at the least, whatever its spins have missed, since nothing wakes it early from a sleep.
     * Then the slice that a side sleeps between asking whether the other side has gone, and the
     * manager's slices beside a stub that polls: the first short, so that a request is not long
     * behind the reply, and none shorter, so that a player that raises the flag cannot make the
     * manager spin a core; the longest short too, so that a player that thinks a while is not
     * answered a long while after. */
    shared_stub_spin_ns = 4000,
    shared_stub_fewest_spin_ns = 1000,
    shared_manager_spin_ns = 20000,
    shared_manager_polled_spin_ns = 128 * 1000,
    shared_spin_pauses = 8,
    shared_rarest_spin = 64,
    shared_slice_ns = 10 * 1000 * 1000,
    shared_poll_first_ns = 32 * 1000,
    shared_poll_most_ns = 1024 * 1000
};

/* The messages' kinds, and what each message's fields hold:
 *
 *   request        a            b          reply from the manager
 *   'H' hello      version (1)  0          none; must be the first request, and only once
 *   'X' queries    count >= 1   0          none: COUNT calls of dimension_x, in order; COUNT no more
 *                                          than the call log still takes
 *   'Y' queries    count >= 1   0          none: COUNT calls of dimension_y, the same
 *   'C' cut        direction    position   'S', or 'E' when the cut decided the game
 *   'S' state      0            0          'S', or 'E' when start-up decided the game; only as the
 *                                          third request, right after a first query of count 1
 *   'N' note       what (1)     0          none: a fact for the report, not for the game; 1: the
 *                                          player read its standard input; once, as the last request
 *
 *   reply          a            b          c
 *   'S' state      x            y          calls that the call log may still take (100,000 less the
 *                                          calls so far)
 *   'E' end        exit status  0          0: the game is decided; the player's process ends
 *
 * Anything else from the stub (another kind, a bad field, a request out of its place, a message cut
 * short) ends the game as a rule violation. */
enum {
    request_hello = 'H',
    request_x = 'X',
    request_y = 'Y',
    request_cut = 'C',
    request_state = 'S',
    request_note = 'N',
    reply_state = 'S',
    reply_end = 'E'
};

static inline void put_words(unsigned char *bytes, const int *words, int count)
{
    for (int i = 0; i < count; i++) {
        unsigned word = (unsigned)words[i];
        bytes[4 * i] = (unsigned char)word;
        bytes[4 * i + 1] = (unsigned char)(word >> 8);
        bytes[4 * i + 2] = (unsigned char)(word >> 16);
        bytes[4 * i + 3] = (unsigned char)(word >> 24);
    }
}

/* The words copied out whole and put in the machine's order: compilers make each one load on a
 * little-endian machine, where shifts of its bytes would often stay byte loads. */
static inline void get_words(const unsigned char *bytes, int *words, int count)
{
    for (int i = 0; i < count; i++) {
        unsigned word;
        memcpy(&word, bytes + 4 * i, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap32(word);
#endif
        words[i] = (int)word;
    }
}

/* The 32-bit word at OFFSET of the shared mapping MAP. */
static inline unsigned shared_load(unsigned char *map, int offset)
{
    return __atomic_load_n((unsigned *)(void *)(map + offset), __ATOMIC_SEQ_CST);
}

/* The offset of the slot of the Nth batch. */
static inline int shared_slot(unsigned n)
{
    return shared_slots + (int)((n - 1) % shared_slot_count) * shared_slot_bytes;
}

static inline void shared_store(unsigned char *map, int offset, unsigned value)
{
    __atomic_store_n((unsigned *)(void *)(map + offset), value, __ATOMIC_SEQ_CST);
}

/* A store that the next shared_store publishes: a slot's length goes with its number under one
 * fence. Two fences would wait for the cache line twice, the other side's polling taking it back
 * between them. */
static inline void shared_put(unsigned char *map, int offset, unsigned value)
{
    __atomic_store_n((unsigned *)(void *)(map + offset), value, __ATOMIC_RELAXED);
}

static inline void shared_pause(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

/* How long a side spins before it sleeps: NOW_NS, from FEWEST_NS to MOST_NS, halved after a spin
 * that ends in sleep and doubled after one that does not; 0 once halved below FEWEST_NS, and then
 * the side spins FEWEST_NS only in one wait of EVERY (WAITED counts the waits since the last
 * spin), EVERY doubled after each such spin that ends in sleep. No spin while the other side's flag
 * at WATCHED is up (-1: whatever it says). A spin that sees the word change after more than
 * LATE_NS counts as one that ended in sleep, unless the wait before ended in sleep (SLEPT), which
 * EXCUSED says of the last spin (LATE_NS 0: none is late). POLLED_NS is the next slice beside a stub that polls, 0 for the first: the caller
 * starts it afresh when the word it waits for has come, and not while the word only changes. */
struct shared_spin {
    long now_ns;
    long fewest_ns;
    long most_ns;
    int watched;
    int every;
    int waited;
    long late_ns;
    int slept;
    int excused;
    long polled_ns;
};

/* The stub's spin as it starts. */
#define SHARED_STUB_SPIN {shared_stub_spin_ns, shared_stub_fewest_spin_ns, shared_stub_spin_ns, shared_manager_sleeps, 1, 0, 0, 0, 0, 0}

/* The manager's spin as it starts, beside a stub that POLLS or one that wakes it. */
static inline struct shared_spin shared_manager_spin(int polls)
{
    long length_ns = polls ? shared_manager_polled_spin_ns : shared_manager_spin_ns;
    struct shared_spin spin = {length_ns, length_ns, length_ns, -1, 1, 0, shared_manager_spin_ns, 0, 0, 0};
    return spin;
}

static inline long long shared_clock_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* Looks at the word at OFFSET shared_spin_pauses times, with a pause after each: whether it is no
 * longer SEEN. */
static inline int shared_look_a_while(unsigned char *map, int offset, unsigned seen)
{
    for (int i = 0; i < shared_spin_pauses; i++) {
        if (shared_load(map, offset) != seen)
            return 1;
        shared_pause();
    }
    return 0;
}

/* Spins until the word at OFFSET is no longer SEEN, for LENGTH_NS at most: how long that took, about
 * (0 when the first looks saw it), or -1 when it did not change. */
static inline long long shared_spin_for(unsigned char *map, int offset, unsigned seen, long length_ns)
{
    if (shared_look_a_while(map, offset, seen))
        return 0;
    long long start = shared_clock_ns(), spun = 0;
    while (spun < length_ns) {
        if (shared_look_a_while(map, offset, seen))
            return spun;
        spun = shared_clock_ns() - start;
    }
    return -1;
}

/* The length of this wait's spin: 0 for none. */
static inline long shared_spin_length(unsigned char *map, struct shared_spin *spin)
{
    if (spin->watched >= 0 && shared_load(map, spin->watched) != 0)
        return 0;
    if (spin->now_ns > 0)
        return spin->now_ns;
    return ++spin->waited >= spin->every ? spin->fewest_ns : 0;
}

/* The next spins' length after one that saw the word change (MET) or ended in sleep. */
static inline void shared_spin_ended(struct shared_spin *spin, int met)
{
    if (met && spin->now_ns == 0)
        spin->now_ns = spin->fewest_ns;
    else if (met)
        spin->now_ns = spin->now_ns < spin->most_ns / 2 ? 2 * spin->now_ns : spin->most_ns;
    else if (spin->now_ns / 2 >= spin->fewest_ns)
        spin->now_ns /= 2;
    else {
        spin->every = spin->now_ns > 0 ? 2 : spin->every < shared_rarest_spin ? 2 * spin->every : shared_rarest_spin;
        spin->now_ns = 0;
        spin->waited = 0;
    }
}

/* The slice that a side sleeps next. The stub is woken by the manager and the manager by a stub
 * that can: they sleep whole slices. A stub that polls cannot, so beside one the manager sleeps from
 * shared_poll_first_ns, doubled after each slice up to shared_poll_most_ns (*POLLED_NS holds the
 * next); it does so too until the first batch has come, since a stub raises its flag only as it
 * starts. The words are read at each slice, so that a flag raised while the manager sleeps counts
 * from its next slice. */
static inline long shared_next_slice(unsigned char *map, int sleeps, long *polled_ns)
{
    if (sleeps != shared_manager_sleeps ||
        (shared_load(map, shared_stub_polls) == 0 && shared_load(map, shared_slot(1)) != 0))
        return shared_slice_ns;
    long slice_ns = *polled_ns;
    if (slice_ns < shared_poll_most_ns)
        *polled_ns = 2 * slice_ns;
    return slice_ns;
}

/* Waits until the word at OFFSET is no longer SEEN: 1 then, or 0 when GONE() says that the other side
 * has gone, which it asks before each sleep and after it. SLEEPS is the offset of this side's flag.
 * The futex is not private: the word is in a mapping that two processes share. */
static inline int shared_wait(unsigned char *map, int offset, unsigned seen, int sleeps, int (*gone)(void),
                              struct shared_spin *spin)
{
    long spin_ns = shared_spin_length(map, spin);
    if (spin_ns > 0) {
        long long took = shared_spin_for(map, offset, seen, spin_ns);
        int late = spin->late_ns > 0 && took > spin->late_ns, excused = late && spin->slept, every = spin->every;
        shared_spin_ended(spin, took >= 0 && (!late || excused));
        /* Late right after a spin excused as late, the other side was not back from a sleep but
         * sends inside the spins: they grow ever rarer, so that the excuse costs a spin only now
         * and then. A late spin now and then (a pause of the player's) costs no more than a miss. */
        if (late && !excused && spin->excused)
            spin->every = every < shared_rarest_spin ? 2 * every : shared_rarest_spin;
        spin->excused = excused;
        if (took >= 0) {
            spin->slept = 0;
            return 1;
        }
    }
    spin->slept = 1;
    if (spin->polled_ns == 0)
        spin->polled_ns = shared_poll_first_ns;
    for (;;) {
        /* The flag goes up before the last look, and the other side changes the word before it looks
         * at the flag: one of the two sees the other. */
        shared_store(map, sleeps, 1);
        if (shared_load(map, offset) == seen && !gone()) {
            struct timespec slice = {0, shared_next_slice(map, sleeps, &spin->polled_ns)};
            syscall(SYS_futex, (unsigned *)(void *)(map + offset), FUTEX_WAIT, seen, &slice, NULL, 0);
        }
        shared_store(map, sleeps, 0);
        if (shared_load(map, offset) != seen)
            return 1;
        /* The other side may change the word and go between the look above and this question. */
        if (gone())
            return shared_load(map, offset) != seen;
    }
}

/* Wakes the other side if its flag at SLEEPS says that it sleeps on the word at OFFSET. */
static inline void shared_wake(unsigned char *map, int offset, int sleeps)
{
    if (shared_load(map, sleeps) != 0)
        syscall(SYS_futex, (unsigned *)(void *)(map + offset), FUTEX_WAKE, INT_MAX, NULL, NULL, 0);
}

#endif
