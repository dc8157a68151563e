/* Wins 2 by 1 and 1 by 2 in one cut, but on 1 by 2 spins for 0.3 s of CPU time first. */
#include <time.h>

#include "barsplit.h"

int main(void)
{
    if (dimension_x() == 2) {
        cut(vertical, 1);
        return 0;
    }
    while (clock() < CLOCKS_PER_SEC * 3 / 10)
        ;
    cut(horizontal, 1);
    return 0;
}
