/* Leaves a FIFO and thousands of empty files in its working folder, for whatever copies the folder
 * after the run to trip on; says on its standard error how many files it made, then plays on. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostile.h"

int main(void)
{
    if (mkfifo("a-fifo", 0644) != 0)
        fprintf(stderr, "no FIFO\n");
    int made = 0;
    for (int i = 0; i < 5000; i++) {
        char name[32];
        snprintf(name, sizeof name, "empty%04d", i);
        int fd = open(name, O_WRONLY | O_CREAT, 0644);
        if (fd < 0)
            break;
        close(fd);
        made++;
    }
    fprintf(stderr, "made %d files\n", made);
    play_on();
    return 0;
}
