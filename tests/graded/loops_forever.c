/* Spins on the CPU and never moves. */
#include "barsplit.h"

int main(void)
{
    volatile unsigned long spins = 0;
    dimension_x();
    for (;;)
        spins++;
}
