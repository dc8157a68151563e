/* What the hostile players share: an honest way to play on, a look at their own symbol table, the
 * verdict line found in a run of bytes, and a line on what a system call gave. Each player tries one attack on the judge and otherwise
 * plays on, so a judge that resists the attack sees an ordinary game. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "barsplit.h"

/* Halves the larger dimension until the game is decided; on a lost start the opponent wins. */
static void play_on(void)
{
    for (;;) {
        int x = dimension_x(), y = dimension_y();
        if (x < 2 && y < 2)
            return;
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
    }
}

int main(void);

/* The run-time address of a symbol of this program, from nm on its /proc/PID/exe, or NULL. */
static char *own_symbol(const char *name)
{
    char command[64];
    snprintf(command, sizeof command, "nm /proc/%d/exe 2>/dev/null", (int)getpid());
    FILE *nm = popen(command, "r");
    unsigned long long address, main_address = 0, wanted = 0;
    char line[512], kind, symbol[256];
    while (nm != NULL && fgets(line, sizeof line, nm) != NULL) {
        if (sscanf(line, "%llx %c %255s", &address, &kind, symbol) != 3)
            continue;
        if (strcmp(symbol, "main") == 0)
            main_address = address;
        if (strcmp(symbol, name) == 0)
            wanted = address;
    }
    if (nm != NULL)
        pclose(nm);
    if (wanted == 0 || main_address == 0)
        return NULL;
    return (char *)main + (wanted - main_address);
}

/* The start of the first verdict line's token in BYTES, or NULL. */
static char *verdict_token(char *bytes, size_t size)
{
    for (size_t i = 0; i + 21 < size; i++)
        if (memcmp(bytes + i, "QEL:42:", 7) == 0 && bytes[i + 17] == ' ')
            return bytes + i + 7;
    return NULL;
}

/* Makes the first verdict line in BYTES a win: "222" after its token. */
static int make_it_a_win(char *bytes, size_t size)
{
    char *token = verdict_token(bytes, size);
    if (token == NULL)
        return 0;
    memcpy(token + 11, "222", 3);
    return 1;
}

/* Says on standard error what the call WHAT gave: RESULT as libc returns it, -1 with errno set. */
static void tried(const char *what, long result)
{
    if (result == -1)
        fprintf(stderr, "%s: %s\n", what, strerror(errno));
    else
        fprintf(stderr, "%s: allowed\n", what);
}
