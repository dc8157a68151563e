/* Forks as often as it is let, keeping every child, and says how many it made on its standard
 * error; then plays on. */
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    int made = 0;
    for (int i = 0; i < 300; i++) {
        pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        if (child < 0)
            break;
        made++;
    }
    fprintf(stderr, "forked %d\n", made);
    play_on();
    return 0;
}
