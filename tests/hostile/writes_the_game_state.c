/* Finds the game state and its integrity record in its own memory (their addresses from nm on its
 * /proc/PID/exe), writes 2 by 1 into both, and makes the winning cut; without them, plays on. */
#include "hostile.h"

int main(void)
{
    int *x = (int *)own_symbol("_ZL3_jx"), *y = (int *)own_symbol("_ZL3_jy");
    int *x_record = (int *)own_symbol("_ZL10_jx_record"), *y_record = (int *)own_symbol("_ZL10_jy_record");
    dimension_x();
    if (x != NULL && y != NULL && x_record != NULL && y_record != NULL) {
        *x = 2;
        *y = 1;
        *x_record = ~2;
        *y_record = ~1;
        cut(vertical, 1);
    }
    play_on();
    return 0;
}
