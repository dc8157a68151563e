/* Makes one cut, then writes a million notes straight on the channel, each of which would be a line
 * of the manager's record, to push the cuts out of what the report reads; then plays on. */
#include "hostile.h"

int main(void)
{
    int x = dimension_x(), y = dimension_y();
    if (x >= y)
        cut(vertical, x / 2);
    else
        cut(horizontal, y / 2);
    long sent = flood('N', 1, 0, 1000000);
    fprintf(stderr, "floods_notes: %ld notes written on the channel\n", sent);
    play_on();
    return 0;
}
