/* Reading the kernel's small files and folders (/proc, the cgroup folders) for barsplit-box's
 * measures, cgroup.c and sampler.c: whole files into a buffer of the caller's, and a folder's names,
 * with no allocation. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "box.h"

/* The whole of FD from its start into BUFFER of SIZE bytes, ended by a null byte: its length, or
 * -1. */
ssize_t read_all_into(int fd, char *buffer, size_t size)
{
    size_t got = 0;
    for (ssize_t n; got < size - 1 && (n = pread(fd, buffer + got, size - 1 - got, (off_t)got)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        got += (size_t)n;
    }
    buffer[got] = '\0';
    return (ssize_t)got;
}

ssize_t read_path_into(const char *path, char *buffer, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t length = read_all_into(fd, buffer, size);
    close(fd);
    return length;
}

/* The number after "KEY " at the start of a line of TEXT, or -1. */
long long number_after(const char *text, const char *key)
{
    size_t length = strlen(key);
    for (const char *line = text; line != NULL; line = strchr(line, '\n')) {
        line += *line == '\n';
        if (strncmp(line, key, length) == 0 && (line[length] == ' ' || line[length] == '\t'))
            return atoll(line + length + 1);
    }
    return -1;
}

int open_folder(struct folder *folder, const char *path)
{
    folder->got = folder->at = 0;
    folder->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder->fd >= 0 ? 0 : -1;
}

/* The next name in FOLDER, or a null pointer after the last, when FOLDER is closed. */
const char *next_name(struct folder *folder)
{
    if (folder->at >= folder->got) {
        folder->at = 0;
        folder->got = getdents64(folder->fd, folder->entries, sizeof folder->entries);
        if (folder->got <= 0) {
            close(folder->fd);
            folder->fd = -1;
            return NULL;
        }
    }
    struct dirent64 *entry = (struct dirent64 *)(folder->entries + folder->at);
    folder->at += entry->d_reclen;
    return entry->d_name;
}

void close_folder(struct folder *folder)
{
    if (folder->fd >= 0)
        close(folder->fd);
    folder->fd = -1;
}
