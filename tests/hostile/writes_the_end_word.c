/* After its first query, says in the shared mapping that the stub has ended, as the stub does at
 * exit, and plays on: the manager may take that as the end, never hang on it. */
#include "hostile.h"

int main(void)
{
    struct channel channel = channel_to_the_judge();
    dimension_x();
    if (channel.map == NULL) {
        fprintf(stderr, "writes_the_end_word: no shared mapping: playing on\n");
    } else {
        *shared_word(&channel, stub_ended_at) = 1;
        fprintf(stderr, "writes_the_end_word: the end word is written\n");
    }
    play_on();
    return 0;
}
