/* Spins for 0.3 s of CPU time, then waits for ever: the wall clock ends it, after it has used enough
 * of its CPU that it cannot have been kept from a CPU for long. */
#include <time.h>
#include <unistd.h>

#include "barsplit.h"

int main(void)
{
    dimension_x();
    while (clock() < CLOCKS_PER_SEC * 3 / 10)
        ;
    for (;;)
        pause();
}
