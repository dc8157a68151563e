/* The new root of barsplit-box, made by PID 1 in its own mount namespace: the system's folders and
 * the bound folders bound read-only, with their submounts; a few devices; copies of the program
 * and of the bound files in the root's own tmpfs; /box, the program's working folder; its own
 * /proc; the kit's files and the folders to hide left empty; then pivot_root into it, the old root
 * detached, and the new one made read-only. What must be reached on the host is opened first,
 * while PID 1 still has the caller's user (open_from_the_host). */
#define _GNU_SOURCE
/* The copy of a large sparse file in a 32-bit box too. */
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "box.h"

#ifndef AT_RECURSIVE
#define AT_RECURSIVE 0x8000
#endif

/* The program and the bound files, opened before the sandbox's user could no longer reach them by
 * path. */
static int program_fd = -1;
static int bind_fds[max_items];
/* What the copies in the new root (the program, bound files) take of its tmpfs, in KiB. */
static long long copied_kib;
/* The kit's prefix (PREFIX of PREFIX/bin/barsplit-box) and the folders to hide, resolved. */
static char prefix[PATH_MAX];
static char hide_paths[max_items][PATH_MAX];

static const char *const system_folders[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"};
enum { system_folder_count = sizeof system_folders / sizeof system_folders[0] };
/* Every folder bound in the new root: where it is on the host, resolved, and where in the box. */
static struct bound {
    char host[PATH_MAX];
    const char *inside;
    int inside_length;
} bounds[system_folder_count + max_items];
static int bound_count;

/* The flags of the mount at PATH that a remount must keep (a namespace's locked ones among them). */
static unsigned long kept_flags(const char *path)
{
    struct statvfs fs;
    if (statvfs(path, &fs) != 0)
        return 0;
    static const struct {
        unsigned long seen, kept;
    } flags[] = {{ST_NODEV, MS_NODEV},     {ST_NOEXEC, MS_NOEXEC},         {ST_NOSUID, MS_NOSUID},
                 {ST_RDONLY, MS_RDONLY},   {ST_NOATIME, MS_NOATIME},       {ST_NODIRATIME, MS_NODIRATIME},
                 {ST_RELATIME, MS_RELATIME}};
    unsigned long kept = 0;
    for (size_t i = 0; i < sizeof flags / sizeof flags[0]; i++)
        kept |= fs.f_flag & flags[i].seen ? flags[i].kept : 0;
    return kept;
}

static void remount(const char *target, unsigned long flags)
{
    if (mount(NULL, target, NULL, MS_BIND | MS_REMOUNT | kept_flags(target) | flags, NULL) != 0)
        fail(target);
}

/* A mount point of /proc/self/mountinfo, its octal escapes ("\040" for a blank) undone, in place. */
static char *unescaped(char *field)
{
    char *to = field;
    for (char *from = field; *from != '\0'; to++) {
        if (from[0] == '\\' && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' && from[2] <= '7' &&
            from[3] >= '0' && from[3] <= '7') {
            *to = (char)((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
            from += 4;
        } else {
            *to = *from++;
        }
    }
    *to = '\0';
    return field;
}

/* Where mount_setattr is missing (Linux before 5.12): each mount below TARGET remounted one by one. */
static void remount_submounts(const char *target, unsigned long flags)
{
    FILE *mounts = fopen("/proc/self/mountinfo", "re");
    if (mounts == NULL)
        fail("/proc/self/mountinfo");
    size_t length = strlen(target);
    char line[8192], point[4096];
    while (fgets(line, sizeof line, mounts) != NULL)
        if (sscanf(line, "%*s %*s %*s %*s %4095s", point) == 1 && strncmp(unescaped(point), target, length) == 0 &&
            point[length] == '/')
            remount(point, flags);
    fclose(mounts);
}

/* The mount at TARGET and every mount below it: read-only unless WRITABLE, never set-user-ID, and no
 * devices unless WRITABLE (the devices of /dev are the writable binds). */
void restrict_mounts(const char *target, int writable)
{
    struct mount_attr attributes = {.attr_set = MOUNT_ATTR_NOSUID | (writable ? 0 : MOUNT_ATTR_RDONLY | MOUNT_ATTR_NODEV)};
    if (syscall(SYS_mount_setattr, AT_FDCWD, target, AT_RECURSIVE, &attributes, sizeof attributes) == 0)
        return;
    if (errno != ENOSYS)
        fail(target);
    unsigned long flags = MS_NOSUID | (writable ? 0 : MS_RDONLY | MS_NODEV);
    remount(target, flags);
    remount_submounts(target, flags);
}

/* Makes PATH's missing parent folders in the new root. */
static void make_parents(char *path)
{
    for (char *slash = strchr(path + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        int made = mkdir(path, 0755) == 0 || errno == EEXIST;
        *slash = '/';
        if (!made)
            fail(path);
    }
}

/* SOURCE, a folder when IS_FOLDER or else a file, mounted at TARGET (made, with its parents, unless
 * it is there) with every mount below it, restricted as restrict_mounts says. */
static void mount_at(const char *source, char *target, int is_folder, int writable)
{
    make_parents(target);
    int file = is_folder ? -1 : open(target, O_CREAT | O_RDONLY | O_CLOEXEC, 0644);
    if (is_folder ? mkdir(target, 0755) != 0 && errno != EEXIST : file < 0)
        fail(target);
    if (file >= 0)
        close(file);
    if (mount(source, target, NULL, MS_BIND | MS_REC, NULL) != 0)
        fail(source);
    restrict_mounts(target, writable);
}

/* A descriptor opened before the sandbox's user took over, mounted at TARGET. */
static void mount_fd_at(int fd, char *target)
{
    char source[64];
    struct stat info;
    snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    if (fstat(fd, &info) != 0)
        fail(target);
    mount_at(source, target, S_ISDIR(info.st_mode), 0);
    close(fd);
}

/* Whether the bind ITEM (INSIDE=HOST), open as FD, is copied into the new root rather than bound: a
 * plain file, but in /box, whose tmpfs is the program's to fill and bounded by the output limit. */
static int is_copied(int fd, const char *item)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && strncmp(item, "/box/", 5) != 0;
}

/* The file FD, opened by open_to_copy, copied at TARGET (made, with its parents), executable if it
 * was, in the new root's tmpfs, which is read-only once made. A bind mount's root in the box's
 * /proc/self/mountinfo is the file's host path (the tool's work folder, for the program), where a
 * copy has no mount of its own. */
static void copy_fd_to(int fd, char *target)
{
    struct stat info;
    make_parents(target);
    int to = fstat(fd, &info) == 0 ? open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0111 ? 0555 : 0444) : -1;
    if (to < 0)
        fail(target);
    for (off_t at = 0; at < info.st_size;)
        if (sendfile(to, fd, &at, (size_t)(info.st_size - at)) <= 0)
            fail(target);
    close(to);
    close(fd);
}

/* A system folder or device: a link is made again as a link, and one that is missing left out. */
static void bind_system(const char *source, char *target, int writable)
{
    struct stat info;
    if (lstat(source, &info) != 0)
        return;
    if (!S_ISLNK(info.st_mode))
        return mount_at(source, target, S_ISDIR(info.st_mode), writable);
    char link[4096];
    ssize_t length = readlink(source, link, sizeof link - 1);
    if (length < 0)
        fail(source);
    link[length] = '\0';
    if (symlink(link, target) != 0)
        fail(target);
}

/* The program's working folder: a tmpfs of its own, as large as the output limit and with room for
 * a bounded number of files, so that all it writes there together is bounded, and nothing of it is
 * left once the run is over. */
static void make_work_folder(const char *target)
{
    char options[96] = "mode=0755,nr_inodes=1024";
    if (settings.output_kib > 0)
        snprintf(options, sizeof options, "mode=0755,nr_inodes=1024,size=%lldk", settings.output_kib);
    if (mkdir(target, 0755) != 0 || mount("barsplit-box", target, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail("making the working folder");
}

/* An empty, read-only file and folder to mount over what is hidden; made once, on first use, in a
 * tmpfs that is detached again before the root is entered. */
static const char empties[] = "/tmp/empties", empty_folder[] = "/tmp/empties/folder", empty_file[] = "/tmp/empties/file";
static int have_empties;

static void hide(char *target)
{
    struct stat info;
    if (lstat(target, &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
        return;
    if (!have_empties) {
        if (mkdir(empties, 0700) != 0 || mount("barsplit-empty", empties, "tmpfs", MS_NOSUID | MS_NODEV, "size=4k,mode=0555") != 0 ||
            mkdir(empty_folder, 0555) != 0 || close(open(empty_file, O_CREAT | O_WRONLY | O_CLOEXEC, 0444)) != 0)
            fail("making an empty folder to hide with");
        have_empties = 1;
    }
    if (mount(S_ISDIR(info.st_mode) ? empty_folder : empty_file, target, NULL, MS_BIND, NULL) != 0)
        fail(target);
    restrict_mounts(target, 0);
}

/* The rest of HOST, a resolved host path, after BOUND's host folder, or a null pointer when HOST is
 * not in it. */
static const char *below(const char *host, const struct bound *bound)
{
    size_t length = strlen(bound->host);
    return strncmp(host, bound->host, length) == 0 && (host[length] == '/' || host[length] == '\0') ? host + length : NULL;
}

static int under_a_bound_folder(const char *host)
{
    for (int i = 0; i < bound_count; i++)
        if (below(host, &bounds[i]) != NULL)
            return 1;
    return 0;
}

/* HOST left empty wherever a bound folder shows it in the new root. */
static void hide_everywhere(const char *host)
{
    char target[2 * PATH_MAX];
    for (int i = 0; i < bound_count; i++) {
        const char *rest = below(host, &bounds[i]);
        if (rest != NULL) {
            snprintf(target, sizeof target, "/tmp%.*s%s", bounds[i].inside_length, bounds[i].inside, rest);
            hide(target);
        }
    }
}

/* The kit's own files, where its prefix lies under a bound folder (a kit installed in /usr/local):
 * its folders of tests, sources and programs, and its programs, objects and header among the
 * others of bin, lib and include. */
static void hide_the_kit(void)
{
    if (prefix[0] == '\0' || !under_a_bound_folder(prefix))
        return;
    static const char *const folders[] = {"share/barsplit", "libexec/barsplit", "lib/cmake/barsplit"};
    char path[PATH_MAX + 320];
    for (size_t i = 0; i < sizeof folders / sizeof folders[0]; i++) {
        snprintf(path, sizeof path, "%s/%s", prefix, folders[i]);
        hide_everywhere(path);
    }
    static const char *const mixed[] = {"bin", "lib", "include"};
    for (size_t i = 0; i < sizeof mixed / sizeof mixed[0]; i++) {
        snprintf(path, sizeof path, "%s/%s", prefix, mixed[i]);
        DIR *folder = opendir(path);
        for (struct dirent *entry; folder != NULL && (entry = readdir(folder)) != NULL;) {
            const char *name = entry->d_name;
            if (strncmp(name, "barsplit", 8) != 0 && strncmp(name, "test_barsplit", 13) != 0 && strcmp(name, "checker") != 0)
                continue;
            snprintf(path, sizeof path, "%s/%s/%s", prefix, mixed[i], name);
            hide_everywhere(path);
        }
        if (folder != NULL)
            closedir(folder);
    }
}

/* The kit's prefix, from this program's own path, PREFIX/bin/barsplit-box; empty when it is not
 * there. */
static void find_prefix(void)
{
    ssize_t length = readlink("/proc/self/exe", prefix, sizeof prefix - 1);
    prefix[length > 0 ? length : 0] = '\0';
    char *name = strrchr(prefix, '/');
    if (name != NULL)
        *name = '\0';
    char *bin = strrchr(prefix, '/');
    if (name == NULL || bin == NULL || strcmp(bin, "/bin") != 0)
        bin = prefix;
    *bin = '\0';
}

/* The new root: a small tmpfs, read-only once made, at /tmp of this mount namespace, with room for
 * the copies it holds. What /proc/self/mountinfo shows of each mount's root names no host path: the
 * system folders' and their submounts' are where the box shows them, the devices' and the hidden
 * files' are in file systems of their own, the program and bound files are copies, and a bound
 * folder's is its host path (the grading tool binds none but at its own path, giving the files of
 * the others one by one). AS_THE_CALLER: the run's user is the caller's own. */
void make_root(int as_the_caller)
{
    if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
        fail("making the mounts private");
    char options[64];
    snprintf(options, sizeof options, "size=%lldk,mode=0755", 1024 + copied_kib);
    if (mount("barsplit", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail("mounting the new root");
    char target[PATH_MAX + 8];
    for (int i = 0; i < system_folder_count; i++) {
        snprintf(target, sizeof target, "/tmp%s", system_folders[i]);
        bind_system(system_folders[i], target, 0);
    }
    if (mkdir("/tmp/dev", 0755) != 0)
        fail("/tmp/dev");
    static const char *const devices[] = {"null", "zero", "full", "random", "urandom"};
    for (size_t i = 0; i < sizeof devices / sizeof devices[0]; i++) {
        char source[64];
        snprintf(source, sizeof source, "/dev/%s", devices[i]);
        snprintf(target, sizeof target, "/tmp/dev/%s", devices[i]);
        bind_system(source, target, 1);
    }
    if (program_fd >= 0)
        copy_fd_to(program_fd, strcpy(target, "/tmp/program"));
    make_work_folder("/tmp/box");
    if (mkdir("/tmp/proc", 0555) != 0 || mount("proc", "/tmp/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, NULL) != 0)
        fail("mounting /proc");
    /* Run as the caller's own user, the program could find the caller's keys there by their ids,
     * and read those whose permissions let their user read them. */
    if (as_the_caller) {
        hide(strcpy(target, "/tmp/proc/keys"));
        hide(strcpy(target, "/tmp/proc/key-users"));
    }
    for (int i = 0; i < settings.binds.count; i++) {
        const char *bind = settings.binds.items[i];
        snprintf(target, sizeof target, "/tmp%.*s", (int)(strchr(bind, '=') - bind), bind);
        if (is_copied(bind_fds[i], settings.binds.items[i]))
            copy_fd_to(bind_fds[i], target);
        else
            mount_fd_at(bind_fds[i], target);
    }
    hide_the_kit();
    for (int i = 0; i < settings.hides.count; i++)
        if (hide_paths[i][0] != '\0')
            hide_everywhere(hide_paths[i]);
    if (have_empties && (umount2(empties, MNT_DETACH) != 0 || rmdir(empties) != 0))
        fail("making an empty folder to hide with");
    if (mkdir("/tmp/old", 0700) != 0 || chdir("/tmp") != 0 || syscall(SYS_pivot_root, ".", "old") != 0)
        fail("entering the new root");
    if (umount2("/old", MNT_DETACH) != 0 || rmdir("/old") != 0)
        fail("leaving the old root");
    if (mount(NULL, "/", NULL, MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, NULL) != 0)
        fail("making the new root read-only");
    if (chdir("/box") != 0)
        fail("/box");
}

/* The file that PATH_FD, a descriptor of O_PATH, names, opened again to be read and copied, its
 * pages counted in what the new root's tmpfs must hold; PATH_FD closed. -1 with errno. */
static int open_to_copy(int path_fd)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", path_fd);
    int fd = path_fd >= 0 ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    int error = errno;
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0)
        copied_kib += (info.st_size + 4095) / 4096 * 4;
    if (path_fd >= 0)
        close(path_fd);
    errno = error;
    return fd;
}

/* Everything init needs from the host, opened while this process still has the caller's user (the
 * map does not change it until it takes the sandbox's), which may reach folders that the
 * sandbox's may not: the program, the bound files, and the folders to hide. */
void open_from_the_host(void)
{
    if (settings.program != NULL && (program_fd = open_to_copy(open(settings.program, O_PATH | O_CLOEXEC))) < 0)
        fail(settings.program);
    for (int i = 0; i < settings.binds.count; i++) {
        const char *host = strchr(settings.binds.items[i], '=') + 1;
        if ((bind_fds[i] = open(host, O_PATH | O_CLOEXEC)) < 0 ||
            (is_copied(bind_fds[i], settings.binds.items[i]) && (bind_fds[i] = open_to_copy(bind_fds[i])) < 0))
            fail(host);
    }
    for (int i = 0; i < system_folder_count; i++) {
        struct stat info;
        /* A system folder that is a link is made again as one, and shows nothing of its own. */
        if (lstat(system_folders[i], &info) == 0 && S_ISDIR(info.st_mode)) {
            struct bound *bound = &bounds[bound_count++];
            strcpy(bound->host, system_folders[i]);
            bound->inside = system_folders[i];
            bound->inside_length = (int)strlen(system_folders[i]);
        }
    }
    for (int i = 0; i < settings.binds.count; i++) {
        struct bound *bound = &bounds[bound_count];
        if (realpath(strchr(settings.binds.items[i], '=') + 1, bound->host) == NULL)
            continue;
        bound->inside = settings.binds.items[i];
        bound->inside_length = (int)(strchr(settings.binds.items[i], '=') - settings.binds.items[i]);
        bound_count++;
    }
    for (int i = 0; i < settings.hides.count; i++)
        if (realpath(settings.hides.items[i], hide_paths[i]) == NULL)
            hide_paths[i][0] = '\0';
    find_prefix();
}
