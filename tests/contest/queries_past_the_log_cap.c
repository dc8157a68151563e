/* Asks for x one time more than the call log has lines, then ends without a cut. Built by the tests
 * with the exported stub. */
#include "barsplit.h"

int main(void)
{
    long sum = 0;
    for (long i = 0; i <= 100000; i++)
        sum += dimension_x();
    return sum > 0 ? 0 : 1;
}
