/* Halving player: always cuts the larger dimension (x when they are equal) at half its length,
 * rounded down. It links with any of the kit's objects:
 *   cc -I DIR/include halving_player.c DIR/lib/test_barsplit_c.o -o halving_player   (the practice library)
 *   cc -I DIR/include halving_player.c DIR/lib/barsplit_stub_c.o -o halving_player   (the stub: separate mode)
 *   cc -I DIR/include halving_player.c DIR/lib/barsplit_c.o -o halving_player        (the judge library:
 *                                                                                     in-process mode) */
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
