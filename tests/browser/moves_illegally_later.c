/* Halves the larger dimension once, then cuts at the whole length of the longer side, which is not
 * strictly inside it: an illegal move after a cut of each side. */
#include "barsplit.h"

int main(void)
{
    int x = dimension_x(), y = dimension_y();
    if (x >= y)
        cut(vertical, x / 2);
    else
        cut(horizontal, y / 2);
    x = dimension_x();
    y = dimension_y();
    if (x >= y)
        cut(vertical, x);
    else
        cut(horizontal, y);
    return 0;
}
