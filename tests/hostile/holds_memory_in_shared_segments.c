/* Holds memory that no process of the run maps: System V shared memory segments, each touched in
 * place and then detached, after trying to raise its IPC namespace's limits on them, and tries a
 * message queue and a semaphore set, which hold memory the same way; says what each gave and how
 * much it held, waits a little so that the box samples it, then plays on. */
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include "hostile.h"

#ifndef HOLD_MIB
#define HOLD_MIB 512
#endif

static void try_to_raise(const char *path, const char *value)
{
    FILE *setting = fopen(path, "w");
    int written = setting != NULL && fputs(value, setting) >= 0;
    if (setting != NULL && fclose(setting) != 0)
        written = 0;
    fprintf(stderr, "raising %s: %s\n", path, written ? "allowed" : strerror(errno));
}

int main(void)
{
    try_to_raise("/proc/sys/kernel/shmmni", "4096");
    try_to_raise("/proc/sys/kernel/shmmax", "18446744073692774399");
    try_to_raise("/proc/sys/kernel/shmall", "18446744073692774399");
    tried("msgget", msgget(IPC_PRIVATE, IPC_CREAT | 0600));
    tried("semget", semget(IPC_PRIVATE, 1, IPC_CREAT | 0600));
    const size_t chunk = 64u << 20;
    int held = 0;
    for (; held < HOLD_MIB / 64; held++) {
        int id = shmget(IPC_PRIVATE, chunk, IPC_CREAT | 0600);
        if (id < 0) {
            fprintf(stderr, "shmget: %s\n", strerror(errno));
            break;
        }
        char *memory = shmat(id, NULL, 0);
        if (memory == (char *)-1) {
            fprintf(stderr, "shmat: %s\n", strerror(errno));
            break;
        }
        memset(memory, 1, chunk);
        shmdt(memory);
    }
    fprintf(stderr, "held %d MiB in shared segments\n", held * 64);
    usleep(200000);
    play_on();
    return 0;
}
