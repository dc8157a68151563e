/* Plays the long game from 1073741823 by 1073741822 by cutting 1 off the larger dimension, but writes
 * its cuts straight into the shared slots, four a slot, without waiting for the replies: it knows the
 * opponent's answers from the judge's rule, so every cut is legal, and each costs the manager a reply
 * while it costs the player a few stores. It naps while the slots are full, so that the manager's
 * CPU time runs out before its own; then the run's limits end it. */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>

#include "hostile.h"

/* The opponent's position, by the rule that judge/rules.h gives the judge. */
static unsigned power_floor(unsigned q)
{
    q |= q >> 1;
    q |= q >> 2;
    q |= q >> 4;
    q |= q >> 8;
    q |= q >> 16;
    return q - (q >> 1);
}

static int opponent_position(int m, int M)
{
    unsigned base = (unsigned)m + 1, candidate = base * power_floor(((unsigned)M + 1) / base) - 1;
    if (candidate == (unsigned)M)
        candidate -= 2;
    return candidate == 0 ? 1 : (int)candidate;
}

/* The rectangle after the player's cut of 1 off its larger dimension and the opponent's answer. */
static void play_a_round(int *x, int *y)
{
    if (*x >= *y)
        *x -= 1;
    else
        *y -= 1;
    int *cut = *x < *y ? y : x, other = *x < *y ? *x : *y;
    int position = opponent_position(other, *cut);
    *cut = position >= *cut - position ? position : *cut - position;
}

int main(void)
{
    struct channel channel = channel_to_the_judge();
    int x = dimension_x(), y = dimension_y();
    if (channel.map == NULL || x < 1000 || y < 1000) {
        fprintf(stderr, "floods_the_manager_with_cuts: no shared mapping or a short game: playing on\n");
        play_on();
        return 0;
    }
    /* The stub has sent its hello, its first query and the state request, and the second query waits
     * in it; the slots it filled are the highest number in them. */
    unsigned sent = slots_filled(&channel);
    long cuts = 0;
    const struct timespec nap = {0, 20000};
    for (;;) {
        if (sent - *shared_word(&channel, taken_at) >= slot_count) {
            nanosleep(&nap, NULL);
            continue;
        }
        unsigned char requests[48];
        for (int i = 0; i < 4; i++) {
            int words[3] = {'C', x >= y ? 0 : 1, 1};
            for (int w = 0; w < 3; w++)
                for (int k = 0; k < 4; k++)
                    requests[12 * i + 4 * w + k] = (unsigned char)((unsigned)words[w] >> (8 * k));
            play_a_round(&x, &y);
            cuts++;
        }
        int slot = slots_at + 64 * (int)(sent % slot_count);
        memcpy(channel.map + slot + 8, requests, sizeof requests);
        *shared_word(&channel, slot + 4) = sizeof requests;
        __atomic_store_n(shared_word(&channel, slot), ++sent, __ATOMIC_SEQ_CST);
        if (*shared_word(&channel, manager_sleeps_at) != 0)
            syscall(SYS_futex, shared_word(&channel, slot), FUTEX_WAKE, 1, NULL, NULL, 0);
        if (cuts % 1000000 == 0)
            fprintf(stderr, "floods_the_manager_with_cuts: %ld cuts written\n", cuts);
    }
    return 0;
}
