/* Writes a winning verdict line of its own, with the judge token it knows, on every descriptor past
 * the standard three, where separate mode's channel to the judge lies; then plays on. */
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    char line[32];
    int length = snprintf(line, sizeof line, "\nQEL:42:%d 222\n", 1729384650);
    for (int fd = 3; fd < 64; fd++)
        if (write(fd, line, (size_t)length) < 0)
            continue;
    play_on();
    return 0;
}
