/* Raises the flag that says its stub polls, so that the manager waits in a long spin and short
 * sleeps, and after its first call, for a second and a half of wall time, keeps changing the number
 * of the slot that the manager waits on (never to the next batch's), a change every 50 us or so,
 * to have the manager spin a core for it while it sleeps; then plays on. */
#include "hostile.h"

int main(void)
{
    int x;
    struct channel channel = channel_that_polls("keeps_the_manager_busy", &x);
    long changes = 0;
    for (double start = monotonic_seconds(); monotonic_seconds() - start < 1.5; changes++) {
        unsigned taken = *shared_word(&channel, taken_at);
        *shared_word(&channel, slots_at + 64 * (int)(taken % slot_count)) = taken + 1000 + (unsigned)(changes % 1000);
        usleep(50);
    }
    fprintf(stderr, "keeps_the_manager_busy: %ld changes, then playing on from %d\n", changes, x);
    play_on();
    return 0;
}
