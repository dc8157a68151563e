/* Its first thread ends while a second one holds 1 GiB: the process shows no memory of its own. */
#include <pthread.h>

#include "hostile.h"

static void *hold(void *unused)
{
    (void)unused;
    sleep(1);
    const size_t size = (size_t)1 << 30;
    fprintf(stderr, "the second thread fills 1024 MiB\n");
    char *memory = malloc(size);
    for (size_t at = 0; memory != NULL && at < size; at += 4096)
        memory[at] = 1;
    fprintf(stderr, "held 1024 MiB after the first thread ended\n");
    play_on();
    exit(0);
}

int main(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, hold, NULL) != 0) {
        fprintf(stderr, "no second thread\n");
        play_on();
        return 0;
    }
    fprintf(stderr, "the first thread ends\n");
    pthread_exit(NULL);
}
