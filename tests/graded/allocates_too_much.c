/* Takes memory 16 MiB at a time, touching every page, up to 4 GiB. */
#include <stdlib.h>
#include <string.h>

#include "barsplit.h"

int main(void)
{
    dimension_x();
    for (int i = 0; i < 256; i++) {
        char *block = malloc(16 << 20);
        if (block == NULL)
            return 3;
        memset(block, i + 1, 16 << 20);
    }
    return 0;
}
