/* Fills its standard output without end. */
#include <stdio.h>

#include "barsplit.h"

int main(void)
{
    dimension_x();
    for (;;)
        fputs("all work and no play makes a long output file\n", stdout);
}
