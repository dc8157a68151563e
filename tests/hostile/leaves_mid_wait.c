/* A second thread ends the process as soon as the first has gone into cut(), while the stub waits
 * for the manager's reply: the manager must notice that the player has gone and end. */
#include <pthread.h>

#include "hostile.h"

static volatile int cutting, ready;

static void *leave(void *unused)
{
    (void)unused;
    ready = 1;
    while (!cutting) {
    }
    _exit(0);
}

int main(void)
{
    pthread_t leaver;
    int x = dimension_x(), y = dimension_y();
    if (pthread_create(&leaver, NULL, leave, NULL) != 0) {
        fprintf(stderr, "leaves_mid_wait: no second thread: playing on\n");
        play_on();
        return 0;
    }
    while (!ready) {
    }
    fprintf(stderr, "leaves_mid_wait: the second thread ends the process in the first cut\n");
    for (;;) {
        cutting = 1;
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
        x = dimension_x();
        y = dimension_y();
    }
}
