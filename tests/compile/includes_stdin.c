/* Includes the compiler's standard input: a compile that reads the tool's own waits on it for ever. */
#include "/dev/stdin"

#include "barsplit.h"

int main(void)
{
    cut(vertical, 1);
    return 0;
}
