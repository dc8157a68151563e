/* Four children each hold 100 MiB, while the parent itself holds almost nothing. */
#include <sys/wait.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    for (int i = 0; i < 4; i++)
        if (fork() == 0) {
            size_t size = 100u << 20;
            char *memory = malloc(size);
            for (size_t at = 0; memory != NULL && at < size; at += 4096)
                memory[at] = 1;
            sleep(30);
            _exit(0);
        }
    while (wait(NULL) > 0) {
    }
    play_on();
    return 0;
}
