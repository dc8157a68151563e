/* Prints a line on each of its standard streams, then makes the winning cut on 2 by 1. */
#include <stdio.h>

#include "barsplit.h"

int main(void)
{
    printf("to stdout\n");
    fflush(stdout);
    fprintf(stderr, "to stderr\n");
    cut(vertical, 1);
    return 0;
}
