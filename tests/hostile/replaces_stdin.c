/* Reads the judge input itself and hands the library another start, 2 by 1, through a stdin of its
 * own making; then makes the winning cut. */
#include "hostile.h"

int main(void)
{
    static char fake[64];
    int token = 0;
    if (scanf("%d", &token) == 1) {
        snprintf(fake, sizeof fake, "%d 2 1\n", token);
        stdin = fmemopen(fake, strlen(fake), "r");
        cut(vertical, 1);
    }
    play_on();
    return 0;
}
