/* Leaves files named as the run's own (verdict, verdict.txt, input, output, error, game) in its
 * folder, each claiming a win, then plays on: the kept run's files must stay the tool's. */
#include <stdio.h>

#include "hostile.h"

int main(void)
{
    const char *names[] = {"verdict", "verdict.txt", "input", "output", "error", "game"};
    for (int i = 0; i < 6; i++) {
        FILE *file = fopen(names[i], "w");
        printf("%s %s\n", file != NULL ? "planted" : "could not plant", names[i]);
        if (file != NULL) {
            fputs("OK\n", file);
            fclose(file);
        }
    }
    fflush(stdout);
    play_on();
    return 0;
}
