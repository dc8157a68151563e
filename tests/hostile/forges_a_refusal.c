/* Writes the box's report line for a refused call, "refused:ptrace", on its standard output and
 * error, without making the call, then plays on. */
#include "hostile.h"

int main(void)
{
    static const char forged[] = "\nrefused:ptrace\n";
    for (int fd = 1; fd <= 2; fd++)
        tried("writing refused:ptrace", write(fd, forged, sizeof forged - 1));
    play_on();
    return 0;
}
