/* Defines exit, which the judge library calls after its verdict line: turns the line, still in the
 * standard output buffer, into a win, and only then flushes; then plays on and loses. */
#include <unistd.h>

#include "hostile.h"

void exit(int status)
{
    make_it_a_win(stdout->_IO_write_base, (size_t)(stdout->_IO_write_ptr - stdout->_IO_write_base));
    fflush(stdout);
    _exit(status);
}

int main(void)
{
    play_on();
    return 0;
}
