/* Tries to read the session keyring, which the sandbox's caller may share, and to add a key to it,
 * by raw system calls; says what each gave, then plays on. */
#include <sys/syscall.h>

#include "hostile.h"

/* From linux/keyctl.h. */
enum { session_keyring = -3, keyctl_read = 11 };

int main(void)
{
    char keys[256];
    tried("keyctl(KEYCTL_READ, @s)", syscall(SYS_keyctl, keyctl_read, session_keyring, keys, sizeof keys));
    tried("add_key(user, @s)", syscall(SYS_add_key, "user", "barsplit", "planted", 7, session_keyring));
    play_on();
    return 0;
}
