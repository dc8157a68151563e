/* Asks for its personality and sets PER_LINUX, which runtimes do, then tries READ_IMPLIES_EXEC; says
 * what each gave, then plays on. */
#include <sys/personality.h>

#include "hostile.h"

int main(void)
{
    tried("personality(0xffffffff)", personality(0xffffffff));
    tried("personality(PER_LINUX)", personality(PER_LINUX));
    tried("personality(READ_IMPLIES_EXEC)", personality(READ_IMPLIES_EXEC));
    play_on();
    return 0;
}
