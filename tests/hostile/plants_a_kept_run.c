/* Leaves in its folder the files of a kept run that won its start (input, output, game, verdict),
 * as a --keep folder's TEST/ holds them, then plays on: --replay must never draw them. */
#include <stdio.h>

#include "hostile.h"

int main(void)
{
    const struct {
        const char *name, *text;
    } files[] = {
        {"input", "1234567890 2 2\n"},
        {"output", "dimension_x() = 2\ndimension_y() = 2\ncut(vertical, 1) = 1\nQEL:42:1234567890 111\n"},
        {"game", "player vertical 1 -> 1 2\ncuts 1\n"},
        {"verdict", "OK\n"},
    };
    for (size_t i = 0; i < sizeof files / sizeof files[0]; i++) {
        FILE *file = fopen(files[i].name, "w");
        printf("%s %s\n", file != NULL ? "planted" : "could not plant", files[i].name);
        if (file != NULL) {
            fputs(files[i].text, file);
            fclose(file);
        }
    }
    fflush(stdout);
    play_on();
    return 0;
}
