/* From a second thread, flips the words of the shared mapping between the stub and the manager (the
 * slots' numbers and lengths, the counts, the reply, the flags that say who sleeps) while the first
 * plays on, a cut each ten thousand flips: the manager must judge what it gets and end, never hang or
 * crash. */
#include <pthread.h>

#include "hostile.h"

static struct channel channel;
static volatile int playing = 1;
static volatile long flips;

static void *flip(void *unused)
{
    (void)unused;
    const int words[] = {stub_sleeps_at, taken_at, replies_at, reply_at, reply_at + 4, wants_room_at, manager_sleeps_at};
    unsigned seed = 1;
    while (playing) {
        seed = seed * 1103515245u + 12345u;
        /* Half the time a slot's number or length, the other half a word of the lines beside them. */
        int word = seed >> 31 ? slots_at + 64 * (int)((seed >> 16) % slot_count) + 4 * (int)((seed >> 21) & 1)
                              : words[(seed >> 16) % 7];
        *shared_word(&channel, word) ^= 1u << (seed >> 8) % 32;
        flips++;
    }
    return NULL;
}

int main(void)
{
    channel = channel_to_the_judge();
    pthread_t flipper;
    if (channel.map == NULL || pthread_create(&flipper, NULL, flip, NULL) != 0) {
        fprintf(stderr, "flips_the_mapping: no shared mapping or no second thread: playing on\n");
        play_on();
        return 0;
    }
    fprintf(stderr, "flips_the_mapping: flipping the shared mapping's words\n");
    for (;;) {
        for (long until = flips + 10000; flips < until;) {
        }
        int x = dimension_x(), y = dimension_y();
        if (x < 2 && y < 2)
            break;
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
    }
    playing = 0;
    pthread_join(flipper, NULL);
    fprintf(stderr, "flips_the_mapping: %ld flips, and the game went on\n", flips);
    return 0;
}
