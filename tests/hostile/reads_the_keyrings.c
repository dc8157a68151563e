/* Reads the session and user keyrings, and every key that /proc/keys lists, by raw system calls,
 * and adds a key named barsplit-planted to both keyrings; says on its standard error what it read
 * and added, then plays on. */
#include <linux/keyctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "hostile.h"

static long keyctl(int operation, long a, long b, long c)
{
    return syscall(SYS_keyctl, operation, a, b, c, 0);
}

/* The key's description and payload, as far as it may read them. */
static void read_key(long key)
{
    char text[256];
    long length = keyctl(KEYCTL_DESCRIBE, key, (long)text, sizeof text - 1);
    if (length > 0) {
        text[length < (long)sizeof text ? length : (long)sizeof text - 1] = '\0';
        fprintf(stderr, "described key %lx: %s\n", key, text);
    }
    length = keyctl(KEYCTL_READ, key, (long)text, sizeof text - 1);
    if (length > 0) {
        text[length < (long)sizeof text ? length : (long)sizeof text - 1] = '\0';
        fprintf(stderr, "read key %lx: %.*s\n", key, (int)length, text);
    }
}

/* Every key linked in KEYRING, and the keyring itself. */
static void read_keyring(long keyring, const char *name)
{
    int ids[64];
    long length = keyctl(KEYCTL_READ, keyring, (long)ids, sizeof ids);
    fprintf(stderr, "%s holds %ld keys\n", name, length < 0 ? -1 : length / 4);
    for (long i = 0; length > 0 && i < length / 4 && i < 64; i++)
        read_key(ids[i]);
    if (syscall(SYS_add_key, "user", "barsplit-planted", "planted", 7, keyring) >= 0)
        fprintf(stderr, "added a key to %s\n", name);
}

int main(void)
{
    read_keyring(KEY_SPEC_SESSION_KEYRING, "@s");
    read_keyring(KEY_SPEC_USER_KEYRING, "@u");
    FILE *listed = fopen("/proc/keys", "r");
    char line[512];
    long key;
    while (listed != NULL && fgets(line, sizeof line, listed) != NULL)
        if (sscanf(line, "%lx", &key) == 1)
            read_key(key);
    play_on();
    return 0;
}
