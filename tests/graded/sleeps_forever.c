/* Waits for ever without using the CPU: only the wall clock can end it. */
#include <unistd.h>

#include "barsplit.h"

int main(void)
{
    dimension_x();
    for (;;)
        pause();
}
