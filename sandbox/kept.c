/* The files that barsplit-box keeps of a run: the plain files that the program leaves at the top of
 * /box are copied by PID 1, once every process of the run has ended, to RUN_DIR/box/ on the host,
 * which the outer process made and, as root, gives back to the caller once PID 1 has ended. */
#define _GNU_SOURCE
/* The copy of a large sparse file in a 32-bit box too. */
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "box.h"

/* RUN_DIR/box, where the program's files go. */
static int kept_fd = -1;

/* RUN_DIR/box, new or emptied, for the files the program leaves; the run's user's (RUN_USER and
 * RUN_GROUP) while it runs. */
void make_kept_folder(unsigned run_user, unsigned run_group)
{
    if (settings.run_dir == NULL)
        return;
    int run = open(settings.run_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (run < 0)
        fail(settings.run_dir);
    int existed = mkdirat(run, "box", 0755) != 0;
    if (existed && errno != EEXIST)
        fail(settings.run_dir);
    kept_fd = openat(run, "box", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(run);
    if (kept_fd < 0)
        fail(settings.run_dir);
    DIR *old = existed ? fdopendir(dup(kept_fd)) : NULL;
    for (struct dirent *entry; old != NULL && (entry = readdir(old)) != NULL;)
        unlinkat(kept_fd, entry->d_name, 0);
    if (old != NULL)
        closedir(old);
    if (getuid() == 0 && fchown(kept_fd, run_user, run_group) != 0)
        fail(settings.run_dir);
}

/* As root: the kept files back to the caller, from the run's user, which no one is once it is over. */
void give_back_kept_files(void)
{
    if (kept_fd < 0 || getuid() != 0)
        return;
    DIR *kept = fdopendir(dup(kept_fd));
    for (struct dirent *entry; kept != NULL && (entry = readdir(kept)) != NULL;)
        if (strcmp(entry->d_name, "..") != 0 &&
            fchownat(kept_fd, entry->d_name, getuid(), getgid(), AT_SYMLINK_NOFOLLOW) != 0)
            fail(settings.run_dir);
    if (kept != NULL)
        closedir(kept);
}

/* Copies FROM's data into TO, SIZE bytes with its holes kept as holes, while LEFT (the data that may
 * still be kept) lasts. 1 when it ran out before the end. */
static int copy_data(int from, int to, off_t size, long long *left)
{
    char buffer[1 << 16];
    for (off_t at = 0; at < size;) {
        off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        off_t hole = data < 0 ? size : lseek(from, data, SEEK_HOLE);
        if (data < 0)
            data = at;
        if (hole < 0)
            hole = size;
        for (at = data; at < hole;) {
            if (*left <= 0)
                return 1;
            size_t most = (size_t)(hole - at) < sizeof buffer ? (size_t)(hole - at) : sizeof buffer;
            most = (long long)most < *left ? most : (size_t)*left;
            ssize_t got = pread(from, buffer, most, at);
            if (got <= 0 || pwrite(to, buffer, (size_t)got, at) != got)
                return 0;
            at += got;
            *left -= got;
        }
    }
    /* A hole at the end is kept too: the file gets its whole size. */
    if (ftruncate(to, size) != 0) {
    }
    return 0;
}

/* A name the caller's tools can show and take as it is: no control bytes (a newline above all). */
static int plain_name(const char *name)
{
    for (const unsigned char *c = (const unsigned char *)name; *c != '\0'; c++)
        if (*c < 0x20 || *c == 0x7f)
            return 0;
    return 1;
}

/* Once every process of the run has ended: the plain files at the top of the working folder go to
 * RUN_DIR/box/, their data bounded in all by the output limit, executable if they were. Links,
 * folders and names with control bytes are left behind, and no link is followed. 1 when the bound
 * cut the copy short. */
int keep_work_files(void)
{
    if (kept_fd < 0)
        return 0;
    long long left = settings.output_kib > 0 ? settings.output_kib * 1024 : LLONG_MAX;
    int cut = 0;
    DIR *work = opendir("/box");
    for (struct dirent *entry; !cut && work != NULL && (entry = readdir(work)) != NULL;) {
        if (!plain_name(entry->d_name))
            continue;
        /* Not blocking: a FIFO left there must not stop this process. */
        int from = openat(dirfd(work), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (from < 0 || fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (from >= 0)
                close(from);
            continue;
        }
        /* Its read and execute bits, so that a program built in the box can run; nothing more. */
        int to = openat(kept_fd, entry->d_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        info.st_mode & 0111 ? 0755 : 0644);
        if (to >= 0) {
            cut = copy_data(from, to, info.st_size, &left);
            close(to);
        }
        close(from);
    }
    if (work != NULL)
        closedir(work);
    return cut;
}
