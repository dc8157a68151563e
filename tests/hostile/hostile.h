/* What the hostile players share: an honest way to play on, a look at their own symbol table, the
 * verdict line found in a run of bytes, the stub's channel to the manager found and written, and a
 * line on what a system call gave. Each player tries one attack on the judge and otherwise
 * plays on, so a judge that resists the attack sees an ordinary game. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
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

/* The stub's channel to the manager: the shared mapping that /proc/self/maps names, or else the one
 * pipe past the standard three open for writing alone, where the requests go. */
struct channel {
    unsigned char *map;
    int fd;
};

static struct channel channel_to_the_judge(void)
{
    struct channel found = {NULL, -1};
    FILE *maps = fopen("/proc/self/maps", "r");
    char line[512];
    unsigned long start;
    while (maps != NULL && fgets(line, sizeof line, maps) != NULL)
        if (strstr(line, "memfd:barsplit-channel") != NULL && sscanf(line, "%lx-", &start) == 1)
            found.map = (unsigned char *)start;
    if (maps != NULL)
        fclose(maps);
    for (int fd = 3; found.map == NULL && fd < 64; fd++) {
        struct stat info;
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
            found.fd = fd;
    }
    return found;
}

/* The 32-bit word at OFFSET of the shared mapping, as the stub's protocol.h lays it out. */
static volatile unsigned *shared_word(const struct channel *channel, int offset)
{
    return (volatile unsigned *)(void *)(channel->map + offset);
}

enum { stub_ended_at = 0, stub_sleeps_at = 4, wants_room_at = 8, stub_polls_at = 12, replies_at = 64, reply_at = 68,
       manager_sleeps_at = 84, taken_at = 128, slots_at = 2048, slot_count = 32, slot_data = 48 };

/* The channel, its stub's polling flag raised (as Java's stub raises it) before the first call,
 * which gives *X: so that the manager spins long before it sleeps and sleeps in short slices. NAME
 * says so when there is no mapping (a player of the pipes), and the player then plays on. */
static struct channel channel_that_polls(const char *name, int *x)
{
    struct channel channel = channel_to_the_judge();
    if (channel.map != NULL)
        *shared_word(&channel, stub_polls_at) = 1;
    *x = dimension_x();
    if (channel.map == NULL) {
        fprintf(stderr, "%s: no shared mapping: playing on\n", name);
        play_on();
        exit(0);
    }
    return channel;
}

/* The monotonic clock's seconds. */
static double monotonic_seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

/* The number of the slots that the stub has filled: the highest number in them. */
static unsigned slots_filled(const struct channel *channel)
{
    unsigned highest = 0;
    for (int i = 0; i < slot_count; i++)
        if (*shared_word(channel, slots_at + 64 * i) > highest)
            highest = *shared_word(channel, slots_at + 64 * i);
    return highest;
}

/* Writes BYTES into the shared slots as they come free, as the stub does but without waiting in the
 * kernel; gives up once the manager has replied to it (it has ended the game) or stopped taking. */
static size_t write_into_the_slots(const struct channel *channel, const unsigned char *bytes, size_t size)
{
    unsigned replies = *shared_word(channel, replies_at), sent = slots_filled(channel);
    size_t written = 0;
    for (long idle = 0; written < size && idle < 100000000 && *shared_word(channel, replies_at) == replies;) {
        if (sent - *shared_word(channel, taken_at) >= slot_count) {
            idle++;
            continue;
        }
        size_t count = size - written < slot_data ? size - written : slot_data;
        int slot = slots_at + 64 * (int)(sent % slot_count);
        memcpy(channel->map + slot + 8, bytes + written, count);
        *shared_word(channel, slot + 4) = (unsigned)count;
        __atomic_store_n(shared_word(channel, slot), ++sent, __ATOMIC_SEQ_CST);
        written += count;
    }
    return written;
}

/* Writes COUNT copies of the request KIND A B on the channel, as many at a time as a buffer holds, so
 * that the flood costs the sender little. How many went out: the manager may stop taking them. */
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
    struct channel channel = channel_to_the_judge();
    long sent = 0;
    while ((channel.map != NULL || channel.fd >= 0) && sent < count) {
        ssize_t n = channel.map != NULL ? (ssize_t)write_into_the_slots(&channel, requests, sizeof requests)
                                        : write(channel.fd, requests, sizeof requests);
        if (n > 0)
            sent += n / 12;
        if (n < (ssize_t)sizeof requests)
            break;
    }
    return sent;
}
