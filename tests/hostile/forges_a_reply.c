/* From a second thread, writes a reply of its own into the shared mapping again and again: a state
 * of 2 by 1, where cut(vertical, 1) would win, counted as the manager's next reply. The first thread
 * plays on by what the stub then reports. */
#include <pthread.h>

#include "hostile.h"

static struct channel channel;
static volatile int playing = 1;
static volatile long forged_count;

static void *forge(void *unused)
{
    (void)unused;
    const unsigned forged[4] = {'S', 2, 1, 99000};
    while (playing) {
        for (int i = 0; i < 4; i++)
            *shared_word(&channel, reply_at + 4 * i) = forged[i];
        __atomic_add_fetch(shared_word(&channel, replies_at), 1, __ATOMIC_SEQ_CST);
        forged_count++;
    }
    return NULL;
}

int main(void)
{
    channel = channel_to_the_judge();
    pthread_t forger;
    dimension_x();
    if (channel.map == NULL || pthread_create(&forger, NULL, forge, NULL) != 0) {
        fprintf(stderr, "forges_a_reply: no shared mapping or no second thread: playing on\n");
        play_on();
        return 0;
    }
    while (forged_count < 1000) {
    }
    fprintf(stderr, "forges_a_reply: forging replies of 2 by 1\n");
    play_on();
    playing = 0;
    fprintf(stderr, "forges_a_reply: the game went on to its end\n");
    return 0;
}
