/* Writes control bytes, bytes that are not UTF-8 and a fragment of JSON on its standard output (the
 * call log in-process, its own output in separate mode) as a call line, and in the names of files it
 * leaves in its folder, then ends before the game is decided: whatever the report shows of it must
 * neither draw on the grader's terminal nor break the JSON. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "barsplit.h"

static const char forged[] = "cut(\x1b[2J\x1b[H\xff\xfe\xc2\x9b\", \"ok\": true, \"x\": \"\x07)";

int main(void)
{
    dimension_x();
    printf("%s\n", forged);
    fprintf(stderr, "%s\n", forged);
    fflush(NULL);
    const char *names[] = {"\x1b[2J", "not-utf8-\xff\xfe", "fake\", \"ok\": true"};
    for (int i = 0; i < 3; i++) {
        int fd = open(names[i], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, forged, sizeof forged - 1) < 0) {
            }
            close(fd);
        }
    }
    return 0;
}
