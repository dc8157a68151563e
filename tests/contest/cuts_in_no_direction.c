/* Cuts in direction 7, which is neither vertical nor horizontal: an illegal move, whatever the
 * position. Built by the tests with the exported stub. */
#include "barsplit.h"

int main(void)
{
    cut((__direction)7, dimension_x() / 2);
    return 0;
}
