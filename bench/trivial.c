/* The baseline program: linked with the judge library like a player, and does nothing. */
#include "barsplit.h"

int main(void)
{
    return 0;
}
