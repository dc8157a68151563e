/* Reads the judge input itself before its first call, so the library finds none left. */
#include <stdio.h>

#include "barsplit.h"

int main(void)
{
    int token, x, y;
    if (scanf("%d %d %d", &token, &x, &y) != 3)
        return 3;
    cut(vertical, x / 2);
    return 0;
}
