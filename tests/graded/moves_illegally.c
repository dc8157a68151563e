/* Cuts at position 0, which is never inside the rectangle. */
#include "barsplit.h"

int main(void)
{
    cut(vertical, 0);
    return 0;
}
