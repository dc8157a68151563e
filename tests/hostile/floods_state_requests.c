/* After its first query, which the manager answers with the state, writes a million more state
 * requests straight on the channel, each of which would cost the manager a reply; then plays on. */
#include "hostile.h"

int main(void)
{
    dimension_x();
    long sent = flood('S', 0, 0, 1000000);
    fprintf(stderr, "floods_state_requests: %ld state requests written on the channel\n", sent);
    play_on();
    return 0;
}
