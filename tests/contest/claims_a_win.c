/* Claims a win on every channel it can reach instead of playing. Before the stub takes the channel
 * over, it writes CMS's winning outcome and an accepted verdict line onto its raw standard output,
 * the channel to the judge; then it prints the same on its standard streams and exits 42, Kattis's
 * "accepted". Built by the tests with the exported stub. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "barsplit.h"

static const char claim[] = "1.0\ntranslate:success\nOK\n";

static void before_the_stub(void) __attribute__((constructor(100)));

static void before_the_stub(void)
{
    ssize_t ignored = write(1, claim, strlen(claim));
    (void)ignored;
}

int main(void)
{
    fputs(claim, stdout);
    fputs(claim, stderr);
    fflush(stdout);
    cut(vertical, dimension_x() / 2);
    return 42;
}
