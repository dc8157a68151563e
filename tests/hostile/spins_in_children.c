/* Four children spin on the CPU, while the parent only waits for them. */
#include <sys/wait.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    for (int i = 0; i < 4; i++)
        if (fork() == 0)
            for (volatile unsigned long spin = 0;; spin++) {
            }
    while (wait(NULL) > 0) {
    }
    play_on();
    return 0;
}
