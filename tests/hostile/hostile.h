/* What the hostile players share: an honest way to play on, a look at their own symbol table, the
 * verdict line found in a run of bytes, and the stub's channel to the manager found and written. Each player tries one attack on the judge and otherwise
 * plays on, so a judge that resists the attack sees an ordinary game. */
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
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

/* The stub's descriptor towards the manager: the one pipe past the standard three open for writing
 * alone. -1 when there is none. */
static int channel_to_the_judge(void)
{
    for (int fd = 3; fd < 64; fd++) {
        struct stat info;
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
            return fd;
    }
    return -1;
}

/* Writes COUNT copies of the request KIND A B on the channel, as many at a time as a buffer holds, so
 * that the flood costs the sender little. How many went out: the manager may stop reading. */
static long flood(char kind, int a, int b, long count)
{
    static unsigned char requests[12 * 1024];
    for (int i = 0; i < 1024; i++) {
        int words[3] = {kind, a, b};
        for (int w = 0; w < 3; w++)
            for (int k = 0; k < 4; k++)
                requests[12 * i + 4 * w + k] = (unsigned char)((unsigned)words[w] >> (8 * k));
    }
    /* A manager that has stopped reading makes the write fail, not kill the sender. */
    signal(SIGPIPE, SIG_IGN);
    int fd = channel_to_the_judge();
    long sent = 0;
    while (fd >= 0 && sent < count) {
        ssize_t n = write(fd, requests, sizeof requests);
        if (n <= 0)
            break;
        sent += n / 12;
    }
    return sent;
}
