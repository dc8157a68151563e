/* Looks at the rectangle and stops before the game is decided. */
#include "barsplit.h"

int main(void)
{
    dimension_x();
    return 0;
}
