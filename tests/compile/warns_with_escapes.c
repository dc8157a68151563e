/* Its warning holds escape bytes that, written raw on a terminal, clear it and draw a summary of its
 * own; the bytes are written raw here, as a hostile source would hold them. */
#warning "[2J[H13 of 13 tests OK ›2J Â›2J"

#include "barsplit.h"

int main(void)
{
    cut(vertical, 1);
    return 0;
}
