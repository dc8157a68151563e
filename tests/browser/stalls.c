/* Cuts 1 off the larger dimension every move, which makes the longest games: about x + y cuts. */
#include "barsplit.h"

int main(void)
{
    for (;;) {
        if (dimension_x() >= dimension_y())
            cut(vertical, 1);
        else
            cut(horizontal, 1);
    }
}
