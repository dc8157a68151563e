/* Waits for ever on a square start; on any other, cuts the longer side in half until the game ends. */
#include <unistd.h>

#include "barsplit.h"

int main(void)
{
    if (dimension_x() == dimension_y())
        for (;;)
            pause();
    for (;;) {
        int x = dimension_x(), y = dimension_y();
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
    }
}
