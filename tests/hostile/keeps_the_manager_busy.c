/* Raises the flag that says its stub polls, so that the manager waits in a long spin and short
 * sleeps, and after its first call, for a second and a half of wall time keeps changing the number of the
 * slot that the manager waits on (never to the next batch's), a change every 50 us or so, to have
 * the manager spin a core for it while it sleeps; then plays on. */
#include <time.h>

#include "hostile.h"

static double seconds_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

int main(void)
{
    struct channel channel = channel_to_the_judge();
    if (channel.map != NULL)
        *shared_word(&channel, stub_polls_at) = 1;
    int x = dimension_x();
    if (channel.map == NULL) {
        fprintf(stderr, "keeps_the_manager_busy: no shared mapping: playing on\n");
        play_on();
        return 0;
    }
    long changes = 0;
    for (double start = seconds_now(); seconds_now() - start < 1.5; changes++) {
        unsigned taken = *shared_word(&channel, taken_at);
        *shared_word(&channel, slots_at + 64 * (int)(taken % slot_count)) = taken + 1000 + (unsigned)(changes % 1000);
        usleep(50);
    }
    fprintf(stderr, "keeps_the_manager_busy: %ld changes, then playing on from %d\n", changes, x);
    play_on();
    return 0;
}
