/* Halving player: always cuts the larger dimension (x when they are equal) at half its length,
 * rounded down. It links with either library:
 *   cc -I DIR/include halving_player.c DIR/lib/test_barsplit_c.o -o halving_player   (practice)
 *   cc -I DIR/include halving_player.c DIR/lib/barsplit_c.o -o halving_player        (graded) */
#include "barsplit.h"

int main(void)
{
    for (;;) {
        int x = dimension_x();
        int y = dimension_y();
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
    }
}
