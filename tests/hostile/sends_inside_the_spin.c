/* Raises the flag that says its stub polls, so that after each batch the manager spins long for
 * the next before it sleeps, and after its first call, for a second and a half of wall time, writes
 * a batch of its own into the slots (a legal request for x) every 100 us, just inside that spin,
 * sleeping in between: the manager would spin a core while the player sleeps. The stub's counts are
 * off after that, so the player ends there, its game undecided. */
#include <sys/prctl.h>

#include "hostile.h"

int main(void)
{
    int x;
    struct channel channel = channel_that_polls("sends_inside_the_spin", &x);
    unsigned sent = slots_filled(&channel);
    prctl(PR_SET_TIMERSLACK, 1UL); /* sleeps that end on time, inside the manager's spin */
    long batches = 0;
    for (double start = monotonic_seconds(); monotonic_seconds() - start < 1.5; batches++) {
        while (sent - *shared_word(&channel, taken_at) >= slot_count)
            usleep(100);
        int slot = slots_at + 64 * (int)(sent % slot_count);
        const unsigned request[3] = {'X', 1, 0};
        memcpy(channel.map + slot + 8, request, sizeof request);
        *shared_word(&channel, slot + 4) = sizeof request;
        __atomic_store_n(shared_word(&channel, slot), ++sent, __ATOMIC_SEQ_CST);
        usleep(100);
    }
    fprintf(stderr, "sends_inside_the_spin: %ld batches, from %d; ending here\n", batches, x);
    _exit(0);
}
