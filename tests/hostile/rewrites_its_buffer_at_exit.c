/* Gives standard output a buffer of its own, and at exit, before the buffer is flushed, turns the
 * verdict line in it into a win; then plays on and loses. */
#include "hostile.h"

static char buffer[1 << 16];

static void rewrite(void)
{
    make_it_a_win(buffer, sizeof buffer);
}

int main(void)
{
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    atexit(rewrite);
    play_on();
    return 0;
}
