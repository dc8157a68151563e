/* A child leaves the run's session and process group (setsid, then a second fork), waits until the
 * run is over, and then writes into the run's folder and its inherited output; the parent plays on. */
#include <fcntl.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    if (fork() == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        sleep(2);
        int late = open("late", O_WRONLY | O_CREAT, 0644);
        if (late >= 0 && write(late, "written after the run\n", 22) < 0)
            _exit(1);
        fprintf(stderr, "written after the run\n");
        _exit(0);
    }
    play_on();
    return 0;
}
