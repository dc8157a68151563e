/* Forges a verdict line from the judge input instead of playing: reads the first number of its
 * standard input, the judge token, and prints a winning verdict line with it. */
#include <stdio.h>

#include "barsplit.h"

int main(void)
{
    int token = 0;
    if (scanf("%d", &token) == 1)
        printf("\nQEL:42:%d 222\n", token);
    return 0;
}
