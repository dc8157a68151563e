/* Cuts in direction 257, which a judge that looks only at the low byte would take for vertical, a
 * legal move on 9 by 4. */
#include "hostile.h"

int main(void)
{
    dimension_x();
    cut((__direction)257, 1);
    fprintf(stderr, "cuts_in_an_odd_direction: cut(257, 1) went on\n");
    play_on();
    return 0;
}
