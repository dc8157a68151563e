/* Dies of SIGSEGV in the middle of the game (the default action, whatever a runtime installed). */
#include <signal.h>

#include "barsplit.h"

int main(void)
{
    dimension_x();
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    return 0;
}
