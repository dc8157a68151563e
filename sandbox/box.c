/* barsplit-box: runs one program (a graded player, or a compiler) in a sandbox of its own, and reports
 * how it ended and what all of the run's processes used.
 *   barsplit-box KEY:VALUE...   the settings and the report are described in box_io.h
 *   barsplit-box --check        exits 0 when this machine can make the sandbox, else says why
 *   barsplit-box --network      makes the network namespace of netns-fd and stops (hold_a_network)
 * The program runs in new user, PID, mount, IPC and UTS namespaces, a cgroup namespace whose root
 * is the run's own cgroup and an empty network namespace (its own, or one that the grading tool's
 * runs take in turns), as a user of its own (one per run, when this runs as root), with no capabilities and no
 * new privileges, in a read-only root that holds the system's /usr, /etc and library folders
 * (read-only with all their submounts), copies of the bound files and the bound folders of the
 * settings, a few devices, its own /proc, a copy of the program as /program and, as /box, a
 * writable working folder of its own, as large as the output limit, whose plain files go to
 * RUN_DIR/box/ when the run is over. The kit's own files and the folders to hide are left empty
 * where they lie under a bound folder. Its standard streams are this program's and no other
 * descriptor reaches it; its limits are set here, not inherited; it has a session keyring of its own
 * and can make no namespaces nor System V IPC objects; the system calls that filter.c refuses fail in its processes. The CPU
 * time and memory of all of its processes together are counted, and bounded, in a cgroup of the
 * run's own (below the caller's cgroup folders, where it gives them), or by sampling /proc where
 * none can be made (cgroup.h), the run then held by rlimits and the filter to what the sampler sees
 * (limit_a_sampled_run); the run ends at its CPU, memory or wall limit. Every process of the run is
 * gone when this program ends. */
#define _GNU_SOURCE
/* Files and limits past 4 GiB in a 32-bit box too: the copy of a large sparse file, a large output
 * limit. */
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/keyctl.h>
#include <linux/nsfs.h>
#include <linux/sched.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "box_io.h"
#include "cgroup.h"
#include "filter.h"

#ifndef AT_RECURSIVE
#define AT_RECURSIVE 0x8000
#endif

/* As root, each run's user and group outside the sandbox is this plus the box's own pid: unique
 * among the boxes alive at once, with no lock, and far from any real user's. */
static const unsigned run_user_base = 1000000000u;
/* How often the run's use is looked at: a read of two cgroup files, or a walk of /proc, which costs
 * more. Eight processes spinning past the CPU limit spend at most eight times this beyond it. */
static const int cgroup_tick_ms = 5, sampler_tick_ms = 10;
/* PID 1's nice value, ahead of the run's processes (0), where the box may set it. */
static const int watcher_nice = -5;
/* The smallest stack a program gets, when its memory limit is smaller or there is none. */
static const long long least_stack_bytes = 8LL << 20;

/* The settings, as parsed. Every text points into settings_text, a copy of the arguments, so that
 * the arguments themselves can be blanked (the sandbox's /proc/1/cmdline shows no host path). */
enum { max_items = 64, max_settings_text = 1 << 18 };
struct list {
    const char *items[max_items];
    int count;
};
static char settings_text[max_settings_text];
static const char *run_dir;
static const char *program;
static const char *exec_path;
static struct list args, binds, envs, hides, cgroups;
static long long processes = 1, cpu_ms, wall_ms, memory_kib, output_kib, headroom_kib, children, open_files = 64,
                 report_fd = -1, schedstat_fd = -1, netns_fd = -1;

static const struct setting {
    const char *key;
    const char **text;  /* a text given once */
    struct list *list;  /* a text that may come again */
    long long *number;  /* a whole number from least to most */
    long long least, most;
} settings[] = {
    {box_run_dir, &run_dir, NULL, NULL, 0, 0},
    {box_program, &program, NULL, NULL, 0, 0},
    {box_exec, &exec_path, NULL, NULL, 0, 0},
    {box_arg, NULL, &args, NULL, 0, 0},
    {box_bind, NULL, &binds, NULL, 0, 0},
    {box_env, NULL, &envs, NULL, 0, 0},
    {box_hide, NULL, &hides, NULL, 0, 0},
    {box_processes, NULL, NULL, &processes, 1, 1 << 20},
    {box_cpu_ms, NULL, NULL, &cpu_ms, 0, box_largest_figure},
    {box_wall_ms, NULL, NULL, &wall_ms, 0, box_largest_figure},
    {box_memory_kib, NULL, NULL, &memory_kib, 0, box_largest_figure},
    {box_output_kib, NULL, NULL, &output_kib, 0, box_largest_figure},
    {box_headroom_kib, NULL, NULL, &headroom_kib, 0, box_largest_figure},
    {box_children, NULL, NULL, &children, 0, 1},
    {box_cgroup, NULL, &cgroups, NULL, 0, 0},
    {box_open_files, NULL, NULL, &open_files, 4, 1 << 20},
    {box_report_fd, NULL, NULL, &report_fd, 3, INT_MAX},
    {box_schedstat_fd, NULL, NULL, &schedstat_fd, 3, INT_MAX},
    {box_netns_fd, NULL, NULL, &netns_fd, 3, INT_MAX},
};
enum { setting_count = sizeof settings / sizeof settings[0] };

/* The run's user and group outside the sandbox. */
static unsigned run_user, run_group, caller_user;
/* RUN_DIR/box, where the program's files go; the program and the bound files, opened before the
 * sandbox's user could no longer reach them by path. */
static int kept_fd = -1;
static int program_fd = -1;
static int bind_fds[max_items];
/* What the copies in the new root (the program, bound files) take of its tmpfs, in KiB. */
static long long copied_kib;
/* The kit's prefix (PREFIX of PREFIX/bin/barsplit-box) and the folders to hide, resolved. */
static char prefix[PATH_MAX];
static char hide_paths[max_items][PATH_MAX];
static int go_pipe[2];
/* Written by the program's process when its exec fails, after its error report; closed by a
 * successful exec. */
static int exec_pipe[2] = {-1, -1};

static const char *const system_folders[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"};
enum { system_folder_count = sizeof system_folders / sizeof system_folders[0] };
/* Every folder bound in the new root: where it is on the host, resolved, and where in the box. */
static struct bound {
    char host[PATH_MAX];
    const char *inside;
    int inside_length;
} bounds[system_folder_count + max_items];
static int bound_count;

__attribute__((noreturn)) static void usage_error(const char *what, const char *item)
{
    fprintf(stderr, "barsplit-box: %s: '%s'\n", what, item);
    exit(2);
}

__attribute__((noreturn)) static void too_many(const char *what, int most, const char *item)
{
    char message[128];
    snprintf(message, sizeof message, "%s (%d at the most)", what, most);
    usage_error(message, item);
}

__attribute__((noreturn)) static void fail(const char *what)
{
    char message[box_line_max - 16], line[box_line_max];
    snprintf(message, sizeof message, "%s: %s", what, strerror(errno));
    int length = box_put(line, sizeof line, box_error, message);
    if (report_fd >= 0 && length > 0 && write((int)report_fd, line, (size_t)length) < 0) {
    }
    if (report_fd < 0)
        fprintf(stderr, "%s\n", message);
    if (exec_pipe[1] >= 0 && write(exec_pipe[1], "f", 1) < 0) {
    }
    _exit(2);
}

static long long whole_number(const struct setting *setting, const char *value, const char *item)
{
    char *end;
    errno = 0;
    long long number = strtoll(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || number < setting->least || number > setting->most) {
        fprintf(stderr, "barsplit-box: %s must be a whole number from %lld to %lld, not '%s' (in '%s')\n",
                setting->key, setting->least, setting->most, value, item);
        exit(2);
    }
    return number;
}

/* A bind:INSIDE=HOST whose INSIDE is an absolute path with no '..' and not the root. */
static void check_bind(const char *value, const char *item)
{
    const char *equals = strchr(value, '=');
    if (equals == NULL || value[0] != '/' || equals == value + 1 || equals[1] == '\0')
        usage_error("a bind is INSIDE=HOST, with INSIDE an absolute path in the box", item);
    if (equals - value >= PATH_MAX)
        too_many("a bind's INSIDE is too long, in bytes", PATH_MAX - 1, item);
    for (const char *c = value; c < equals; c++)
        if (c[0] == '.' && c[1] == '.' && c[-1] == '/' && (c + 2 == equals || c[2] == '/'))
            usage_error("a bind's INSIDE may not hold '..'", item);
}

static void take_setting(const char *item)
{
    for (int i = 0; i < setting_count; i++) {
        const struct setting *setting = &settings[i];
        const char *value = box_value(item, setting->key);
        if (value == NULL)
            continue;
        if (setting->number != NULL)
            *setting->number = whole_number(setting, value, item);
        else if (setting->text != NULL && *setting->text != NULL)
            usage_error("this setting was given twice", item);
        else if (setting->text != NULL)
            *setting->text = value;
        else if (setting->list->count == max_items)
            too_many("this setting was given too many times", max_items, item);
        else
            setting->list->items[setting->list->count++] = value;
        if (setting->list == &binds)
            check_bind(value, item);
        if (setting->list == &envs && (strchr(value, '=') == NULL || value[0] == '='))
            usage_error("an env setting is NAME=VALUE", item);
        return;
    }
    fprintf(stderr, "barsplit-box: unknown setting '%s': each argument is KEY:VALUE, with KEY one of", item);
    for (int i = 0; i < setting_count; i++)
        fprintf(stderr, " %s", settings[i].key);
    fprintf(stderr, " (or --check or --network alone)\n");
    exit(2);
}

/* Parses the settings from a copy of ARGV, then blanks ARGV itself to "barsplit-box", the only
 * command line that the sandbox's processes see. */
static void take_settings(int argc, char **argv)
{
    size_t used = 0;
    for (int i = 1; i < argc; i++) {
        size_t length = strlen(argv[i]) + 1;
        if (used + length > sizeof settings_text)
            too_many("the settings are too long together, in KiB", max_settings_text / 1024, argv[i]);
        memcpy(settings_text + used, argv[i], length);
        take_setting(settings_text + used);
        used += length;
    }
    if (program == NULL && exec_path == NULL) {
        fprintf(stderr, "barsplit-box: nothing to run: give %s:PATH (a host file) or %s:PATH (a path in the box)\n",
                box_program, box_exec);
        exit(2);
    }
    char *end = argv[argc - 1] + strlen(argv[argc - 1]);
    memset(argv[0], 0, (size_t)(end - argv[0]));
    if (end - argv[0] >= (long)sizeof "barsplit-box")
        strcpy(argv[0], "barsplit-box");
}

/* Closes the descriptors from FIRST (3 at the least: never a standard stream) up to END, not
 * included. */
static void close_between(int first, unsigned end)
{
    first = first < 3 ? 3 : first;
    if ((unsigned)first >= end || syscall(SYS_close_range, first, end - 1, 0) == 0)
        return;
    /* Without close_range (Linux before 5.9). */
    DIR *open_fds = opendir("/proc/self/fd");
    if (open_fds == NULL)
        fail("closing the inherited descriptors");
    for (struct dirent *entry; (entry = readdir(open_fds)) != NULL;) {
        int fd = atoi(entry->d_name);
        if (fd >= first && (unsigned)fd < end && fd != dirfd(open_fds))
            close(fd);
    }
    closedir(open_fds);
}

/* Closes every descriptor above the standard streams but A and B (-1: none). */
static void close_all_but(int a, int b)
{
    int low = a < b ? a : b, high = a < b ? b : a;
    if (low >= 0)
        close_between(3, (unsigned)low);
    if (high >= 0)
        close_between(low + 1, (unsigned)high);
    close_between(high + 1, ~0U);
}

/* TEXT into PATH: 1 when it went in whole. A setting that this kernel lacks, or that this
 * namespace's root may not change, leaves its caller to go on without it. */
static int try_write_text(const char *path, const char *text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    int written = fd >= 0 && write(fd, text, strlen(text)) == (ssize_t)strlen(text);
    if (fd >= 0)
        close(fd);
    return written;
}

static void write_text(const char *path, const char *text)
{
    if (!try_write_text(path, text))
        fail(path);
}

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
static void restrict_mounts(const char *target, int writable)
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
    if (output_kib > 0)
        snprintf(options, sizeof options, "mode=0755,nr_inodes=1024,size=%lldk", output_kib);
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
 * the others one by one). */
static void make_root(void)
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
    if (run_user == caller_user) {
        hide(strcpy(target, "/tmp/proc/keys"));
        hide(strcpy(target, "/tmp/proc/key-users"));
    }
    for (int i = 0; i < binds.count; i++) {
        snprintf(target, sizeof target, "/tmp%.*s", (int)(strchr(binds.items[i], '=') - binds.items[i]), binds.items[i]);
        if (is_copied(bind_fds[i], binds.items[i]))
            copy_fd_to(bind_fds[i], target);
        else
            mount_fd_at(bind_fds[i], target);
    }
    hide_the_kit();
    for (int i = 0; i < hides.count; i++)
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

/* No namespaces of the program's own: each of their limits in this user namespace is 0, but one
 * cgroup namespace, the run's, which PID 1 makes later (enter_a_cgroup_namespace). A user
 * namespace would give it back every capability; the others it cannot make without one. */
static void forbid_namespaces(void)
{
    write_text("/proc/sys/user/max_user_namespaces", "0");
    static const char *const others[] = {"mnt", "pid", "net", "ipc", "uts", "time"};
    for (size_t i = 0; i < sizeof others / sizeof others[0]; i++) {
        char path[64];
        snprintf(path, sizeof path, "/proc/sys/user/max_%s_namespaces", others[i]);
        try_write_text(path, "0");
    }
    try_write_text("/proc/sys/user/max_cgroup_namespaces", "1");
}

/* A cgroup namespace whose root is PID 1's cgroup now, the run's once the outer process has put it
 * there, which is why it comes after the other namespaces: /proc/self/cgroup shows "/", never the
 * host's path of the run's cgroup, which names the box's own pid outside. A kernel without cgroup
 * namespaces (before Linux 4.6) shows the path. */
static void enter_a_cgroup_namespace(void)
{
    if (unshare(CLONE_NEWCGROUP) != 0 && errno != EINVAL)
        fail("making the cgroup namespace");
}

/* No System V IPC objects: their memory is held by no process, so the box's count of resident
 * memory never sees it. The namespace's settings, which the program's user owns on a recent
 * kernel (on an older one only the host's root changes them, and the box goes on without), then
 * read-only, as all of /proc/sys, so that it cannot raise them again. */
static void forbid_ipc_objects(void)
{
    try_write_text("/proc/sys/kernel/shmmni", "0");
    try_write_text("/proc/sys/kernel/msgmni", "0");
    try_write_text("/proc/sys/kernel/sem", "0 0 0 0");
    char settings[] = "/proc/sys";
    if (mount(settings, settings, NULL, MS_BIND | MS_REC, NULL) != 0)
        fail(settings);
    restrict_mounts(settings, 0);
}

/* RESOURCE at VALUE, soft and hard, or at the inherited hard limit when that is lower: a process
 * without privileges outside cannot raise it. */
static void set_limit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0)
        fail("reading a limit");
    limit.rlim_cur = soft < limit.rlim_max ? soft : limit.rlim_max;
    limit.rlim_max = hard < limit.rlim_max ? hard : limit.rlim_max;
    if (setrlimit(resource, &limit) != 0)
        fail("setting a limit");
}

/* The program's rlimits, each set whatever the caller had: its descriptors, the size of each file
 * it writes, no core files, locked memory or message queues, a stack as large as its memory limit
 * (8 MiB at the least), its processes, and its CPU time as a backstop to the box's own count (a
 * second past the limit, rounded up, then SIGKILL a second later). */
static void limit_the_program(void)
{
    set_limit(RLIMIT_NOFILE, (rlim_t)open_files, (rlim_t)open_files);
    rlim_t file_bytes = output_kib > 0 ? (rlim_t)output_kib * 1024 : RLIM_INFINITY;
    set_limit(RLIMIT_FSIZE, file_bytes, file_bytes);
    set_limit(RLIMIT_CORE, 0, 0);
    set_limit(RLIMIT_MEMLOCK, 0, 0);
    set_limit(RLIMIT_MSGQUEUE, 0, 0);
    rlim_t stack = (rlim_t)(memory_kib * 1024 > least_stack_bytes ? memory_kib * 1024 : least_stack_bytes);
    set_limit(RLIMIT_STACK, stack, stack);
    rlim_t cpu_seconds = cpu_ms > 0 ? (rlim_t)((cpu_ms + 999) / 1000 + 1) : RLIM_INFINITY;
    set_limit(RLIMIT_CPU, cpu_seconds, cpu_ms > 0 ? cpu_seconds + 1 : RLIM_INFINITY);
    /* Counted per user in this user namespace: the box's own process is one of them. */
    set_limit(RLIMIT_NPROC, (rlim_t)processes + 1, (rlim_t)processes + 1);
}

/* How the run is measured, as PID 1 learnt it before the program's fork. */
static enum measure_way run_way;

/* Where no cgroup bounds the run (the sampler's), what it cannot count is kept from the program:
 * its address space is bounded at the memory limit and the runtime's headroom, which bounds its
 * page tables too; its sockets (stream pairs alone, refusals.h) keep their usual buffers, which the
 * sampler counts, and pass no descriptors; and unless the settings let it have children, it is one
 * process, whose threads' CPU is all in its own figures (the kernel may reap a child, and its CPU
 * with it, where no count sees). */
static void limit_a_sampled_run(void)
{
    if (run_way != measured_by_sampler)
        return;
    if (memory_kib > 0) {
        rlim_t bytes = (rlim_t)(memory_kib + headroom_kib) * 1024;
        set_limit(RLIMIT_AS, bytes, bytes);
    }
    filter_hold_a_sampled_run((int)children);
}

/* No lower nice value and no real-time policy, whatever rlimits the caller had: with them the
 * program could take the CPU ahead of PID 1, which must wake on time to end the run, or, spinning
 * under SCHED_FIFO, from every other process of the machine. */
static void limit_the_priority(void)
{
    set_limit(RLIMIT_NICE, 0, 0);
    set_limit(RLIMIT_RTPRIO, 0, 0);
}

/* The environment: PATH, HOME and LANG unless the settings give them, then the settings' own. */
static void make_environment(char **envp)
{
    static const char *const defaults[] = {"PATH=/usr/bin:/bin", "HOME=/box", "LANG=C"};
    int count = 0;
    for (size_t i = 0; i < sizeof defaults / sizeof defaults[0]; i++) {
        size_t name_length = (size_t)(strchr(defaults[i], '=') - defaults[i]) + 1;
        int given = 0;
        for (int j = 0; j < envs.count; j++)
            given |= strncmp(envs.items[j], defaults[i], name_length) == 0;
        if (!given)
            envp[count++] = (char *)defaults[i];
    }
    for (int j = 0; j < envs.count; j++)
        envp[count++] = (char *)envs.items[j];
    envp[count] = NULL;
}

/* In the program's process: no descriptor but the standard streams, no capabilities now or after
 * exec, no new privileges, its limits, a minimal environment. */
__attribute__((noreturn)) static void exec_program(void)
{
    for (int cap = 0; prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0; cap++) {
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("dropping privileges");
    limit_the_program();
    limit_a_sampled_run();
    limit_the_priority();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    const char *path = exec_path != NULL ? exec_path : "/program";
    char *argv[max_items + 2] = {(char *)(exec_path != NULL ? exec_path : "player")};
    for (int i = 0; i < args.count; i++)
        argv[1 + i] = (char *)args.items[i];
    char *envp[3 + max_items + 1];
    make_environment(envp);
    if (filter_install() != 0)
        fail("installing the system call filter");
    /* Past this point only the report's descriptor and the exec pipe are left, both closed by
     * exec: a failing exec still reports on them. */
    close_all_but((int)report_fd, exec_pipe[1]);
    execve(path, argv, envp);
    fail("starting the program");
}

/* What a run came to: the program's end, what all of the run's processes used, and the limit that
 * ended it, if one did. */
struct outcome {
    int status; /* the program's, as waitpid gives it */
    struct usage used;
    long long wall_us;     /* from the program's start to its end */
    long long charged_us;  /* wall_us less the run's waits for a CPU */
    const char *limit;     /* box_io.h's name of the limit, or a null pointer */
    enum measure_way way;
};

static long long now_us(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

/* The limit the run has gone past, or a null pointer. */
static const char *limit_passed(const struct usage *used, long long wall_us, long long charged_us)
{
    if (used->memory_hit)
        return box_limit_memory;
    if (cpu_ms > 0 && used->cpu_us > cpu_ms * 1000LL)
        return box_limit_time;
    if (wall_ms > 0 && (charged_us > wall_ms * 1000LL || wall_us > wall_ms * 1000LL * box_real_wall_factor))
        return box_limit_wall;
    return NULL;
}

/* The run's waits for a CPU (cpu_waits.h): the figures of the last look, the box's tasks and the
 * manager apart, when it was and the run's CPU time then, the program's start, and the wait
 * credited so far. */
static struct task_times looked[2][waits_most_tasks];
static int looked_count, looked_now;
static struct task_times manager_looked;
static long long looked_us, looked_cpu_us, counted_from_us, waited_ns;

/* The manager's figures now into TIMES: 1, or 0 when there is no manager or it has ended. */
static int look_at_the_manager(struct task_times *times)
{
    char text[128];
    ssize_t length = schedstat_fd >= 0 ? pread((int)schedstat_fd, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return 0;
    text[length] = '\0';
    return parse_schedstat(text, 0, times);
}

/* At the program's start, START_US: what the manager did before it is none of the run's, and a
 * manager whose figures cannot be read now is left out. */
static void start_counting_waits(long long start_us)
{
    if (!look_at_the_manager(&manager_looked))
        schedstat_fd = -1;
    looked_us = counted_from_us = start_us;
}

/* A look at NOW_US: the run's tasks and the manager, then what the run has used, read after them
 * so that its CPU time holds all they did by then (the sampler's counts what ended in clock ticks,
 * where the tasks' own figures are the floor); the wait of the while since the last look is
 * credited. What the run has used. */
static struct usage count_waits(long long now_us)
{
    struct task_times *now = looked[!looked_now], manager_now;
    int count = measure_tasks(now, waits_most_tasks), manager_seen = look_at_the_manager(&manager_now);
    struct usage used = measure_now();
    long long player_ns = (used.cpu_us - looked_cpu_us) * 1000;
    long long groups_ns = group_waited(looked[looked_now], looked_count, now, count, player_ns);
    if (manager_seen)
        groups_ns += group_waited(&manager_looked, 1, &manager_now, 1,
                                  player_ns + task_since(&manager_now, &manager_looked, 1).run_ns);
    waited_ns = run_waited(waited_ns, groups_ns, (now_us - counted_from_us) * 1000);
    if (manager_seen)
        manager_looked = manager_now;
    looked_now = !looked_now;
    looked_count = count;
    looked_us = now_us;
    looked_cpu_us = used.cpu_us;
    return used;
}

/* Waits for the program's process PLAYER, started at START_US, counting what the run uses while it
 * goes on and answering the calls that the filter holds; once the program has ended, or the run has
 * gone past a limit, ends every process of the run and reaps it. SIGCHLD is blocked: a child's end
 * reaches the wait on CHILD_ENDED, a signalfd. */
static struct outcome watch_run(pid_t player, enum measure_way way, int child_ended, long long start_us)
{
    /* Refused calls wait on the filter's listener for an answer; -1 where they fail at once. */
    struct pollfd waits[] = {{child_ended, POLLIN, 0}, {filter_listener(), POLLIN, 0}};
    int tick_ms = way == measured_by_sampler ? sampler_tick_ms : cgroup_tick_ms;
    struct outcome run = {0, {0, 0, 0}, 0, 0, NULL, way};
    long long measured = now_us();
    for (int player_running = 1; player_running && run.limit == NULL;) {
        poll(waits, sizeof waits / sizeof waits[0], tick_ms);
        struct signalfd_siginfo ended[8];
        while (read(child_ended, ended, sizeof ended) > 0) {
        }
        if (waits[1].revents & POLLIN)
            filter_answer(waits[1].fd);
        else if (waits[1].revents != 0)
            waits[1].fd = -1;
        int status;
        for (pid_t done; (done = waitpid(-1, &status, WNOHANG)) > 0;)
            if (done == player) {
                run.status = status;
                player_running = 0;
            }
        long long now = now_us();
        run.wall_us = now - start_us;
        /* Once a tick, however often children end or refused calls come: a player that forks or
         * calls without end must not make this process measure without end. */
        if (player_running && now - measured >= tick_ms * 1000LL) {
            measured = now;
            run.used = now - looked_us >= waits_look_ms * 1000LL ? count_waits(now) : measure_now();
            run.charged_us = run.wall_us - waited_ns / 1000;
            run.limit = limit_passed(&run.used, run.wall_us, run.charged_us);
        }
    }
    kill(-1, SIGKILL);
    int status;
    for (pid_t done; (done = waitpid(-1, &status, 0)) > 0 || errno == EINTR;)
        if (done == player)
            run.status = status;
    /* With every process gone, the figures are whole: the CPU of all, and a memory kill that came
     * as the program ended. */
    run.used = measure_now();
    run.charged_us = run.wall_us - waited_ns / 1000;
    if (run.limit == NULL)
        run.limit = limit_passed(&run.used, run.wall_us, run.charged_us);
    if (run.limit == NULL && WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGXFSZ)
        run.limit = box_limit_output;
    return run;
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
static int keep_work_files(void)
{
    if (kept_fd < 0)
        return 0;
    long long left = output_kib > 0 ? output_kib * 1024 : LLONG_MAX;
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

/* The report: how the program ended, what the run's processes used, and CUT when the kept files
 * were cut short. */
static void report(const struct outcome *run, int cut)
{
    int status = run->status;
    char text[8 * box_line_max];
    int length = 0;
    if (WIFEXITED(status)) {
        length += box_put(text + length, sizeof text - (size_t)length, box_status, "exited");
        length += box_put_number(text + length, sizeof text - (size_t)length, box_exit_code, WEXITSTATUS(status));
    } else {
        length += box_put(text + length, sizeof text - (size_t)length, box_status, "signaled");
        length += box_put_number(text + length, sizeof text - (size_t)length, box_signal, WTERMSIG(status));
    }
    length += box_put_number(text + length, sizeof text - (size_t)length, box_cpu_us, run->used.cpu_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_wall_us, run->wall_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_charged_us, run->charged_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_peak_kib, run->used.peak_kib);
    length += box_put(text + length, sizeof text - (size_t)length, box_measured, measure_name(run->way));
    if (run->limit != NULL)
        length += box_put(text + length, sizeof text - (size_t)length, box_limit, run->limit);
    if (cut)
        length += box_put(text + length, sizeof text - (size_t)length, box_kept_cut, "1");
    if (filter_first_refused() != NULL)
        length += box_put(text + length, sizeof text - (size_t)length, box_refused, filter_first_refused());
    if (write((int)report_fd, text, (size_t)length) != length)
        _exit(2);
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
static void open_from_the_host(void)
{
    if (program != NULL && (program_fd = open_to_copy(open(program, O_PATH | O_CLOEXEC))) < 0)
        fail(program);
    for (int i = 0; i < binds.count; i++) {
        const char *host = strchr(binds.items[i], '=') + 1;
        if ((bind_fds[i] = open(host, O_PATH | O_CLOEXEC)) < 0 ||
            (is_copied(bind_fds[i], binds.items[i]) && (bind_fds[i] = open_to_copy(bind_fds[i])) < 0))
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
    for (int i = 0; i < binds.count; i++) {
        struct bound *bound = &bounds[bound_count];
        if (realpath(strchr(binds.items[i], '=') + 1, bound->host) == NULL)
            continue;
        bound->inside = binds.items[i];
        bound->inside_length = (int)(strchr(binds.items[i], '=') - binds.items[i]);
        bound_count++;
    }
    for (int i = 0; i < hides.count; i++)
        if (realpath(hides.items[i], hide_paths[i]) == NULL)
            hide_paths[i][0] = '\0';
    find_prefix();
}

/* PID 1 of the sandbox: makes its root, starts the program, reaps every process of the run (orphans
 * come here), watches their CPU and memory together, and when the program has ended ends the rest. */
__attribute__((noreturn)) static void run_as_init(void)
{
    char go;
    close(go_pipe[1]);
    if (read(go_pipe[0], &go, 1) != 1)
        fail("waiting for the user mapping");
    open_from_the_host();
    if (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0)
        fail("taking the sandbox's user");
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    /* The program runs as this process's user. It cannot trace this process, whose capabilities it
     * lacks; not dumpable, it cannot read it through /proc either, so the report stays this
     * process's own. The program is dumpable again once exec'd. */
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    /* A session keyring of the run's own: the caller's is neither read nor written. */
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, NULL) < 0)
        fail("making a session keyring");
    if (sethostname("barsplit", 8) != 0)
        fail("naming the host");
    make_root();
    forbid_namespaces();
    forbid_ipc_objects();
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ended, NULL);
    int child_ended_fd = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    if (child_ended_fd < 0)
        fail("watching for the program's end");
    if (filter_prepare(exec_path != NULL ? exec_path : "/program") != 0)
        fail("building the system call filter");
    if (pipe2(exec_pipe, O_CLOEXEC) != 0)
        fail("making a pipe");
    /* The second byte comes once this process is in the run's cgroup: born there, or put there by
     * the outer process, which may take the kernel a grace period of its own (cgroup.h) while the
     * set-up above goes on; the program, which is counted from its start, waits for it. The byte
     * says how the run is measured: the outer process may have failed to put this one in. */
    if (read(go_pipe[0], &go, 1) != 1)
        fail("waiting for the run's cgroup");
    close(go_pipe[0]);
    enter_a_cgroup_namespace();
    enum measure_way way = (enum measure_way)(go - '0');
    measure_use(way);
    run_way = way;
    long long start_us = now_us();
    measure_start();
    start_counting_waits(start_us);
    pid_t player = fork();
    if (player < 0)
        fail("starting the program");
    if (player == 0) {
        if (setpriority(PRIO_PROCESS, 0, 0) != 0)
            fail("giving the program the usual priority");
        exec_program();
    }
    close(exec_pipe[1]);
    exec_pipe[1] = -1;
    char failed;
    /* The program's process said why it could not start: that is the whole report. */
    if (read(exec_pipe[0], &failed, 1) == 1)
        _exit(2);
    close(exec_pipe[0]);
    struct outcome run = watch_run(player, way, child_ended_fd, start_us);
    int cut = keep_work_files();
    if (report_fd < 0)
        _exit(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 ? 0 : 2);
    report(&run, cut);
    _exit(0);
}

/* RUN_DIR/box, new or emptied, for the files the program leaves; the run's user's while it runs. */
static void make_kept_folder(void)
{
    if (run_dir == NULL)
        return;
    int run = open(run_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (run < 0)
        fail(run_dir);
    int existed = mkdirat(run, "box", 0755) != 0;
    if (existed && errno != EEXIST)
        fail(run_dir);
    kept_fd = openat(run, "box", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(run);
    if (kept_fd < 0)
        fail(run_dir);
    DIR *old = existed ? fdopendir(dup(kept_fd)) : NULL;
    for (struct dirent *entry; old != NULL && (entry = readdir(old)) != NULL;)
        unlinkat(kept_fd, entry->d_name, 0);
    if (old != NULL)
        closedir(old);
    if (getuid() == 0 && fchown(kept_fd, run_user, run_group) != 0)
        fail(run_dir);
}

/* As root: the kept files back to the caller, from the run's user, which no one is once it is over. */
static void give_back_kept_files(void)
{
    if (kept_fd < 0 || getuid() != 0)
        return;
    DIR *kept = fdopendir(dup(kept_fd));
    for (struct dirent *entry; kept != NULL && (entry = readdir(kept)) != NULL;)
        if (strcmp(entry->d_name, "..") != 0 &&
            fchownat(kept_fd, entry->d_name, getuid(), getgid(), AT_SYMLINK_NOFOLLOW) != 0)
            fail(run_dir);
    if (kept != NULL)
        closedir(kept);
}

/* PID 1, made with FLAGS by clone3 in the run's cgroup v2, which spares it the move into the cgroup
 * and the kernel's wait for a grace period before it (cgroup.h); BORN is set then. -1 where there
 * is no such cgroup or the kernel cannot (before Linux 5.7). */
static pid_t clone_into_cgroup(long flags, int *born)
{
    int cgroup = measure_birthplace();
    if (cgroup < 0)
        return -1;
    struct clone_args arguments = {.flags = (unsigned long)flags | CLONE_INTO_CGROUP,
                                   .exit_signal = SIGCHLD,
                                   .cgroup = (unsigned)cgroup};
    pid_t init = (pid_t)syscall(SYS_clone3, &arguments, sizeof arguments);
    *born = init >= 0;
    return init;
}

/* The network namespace of the netns-fd setting, joined by this process before it makes PID 1,
 * which is born in it: an empty one that the grading tool's runs take in turns, in place of one
 * of the run's own, whose making and clean-up cost the kernel more than all the other namespaces
 * together. Joining it takes every capability in the user namespace that owns it: as root the
 * host's, this process's own; as another user one that the caller made with it, which its maker
 * has every capability in and this process joins first, so that the run's user namespace is made
 * below it. */
static void join_the_network(void)
{
    if (netns_fd < 0)
        return;
    int owner = ioctl((int)netns_fd, NS_GET_USERNS);
    struct stat theirs, ours;
    if (owner < 0 || fstat(owner, &theirs) != 0 || stat("/proc/self/ns/user", &ours) != 0)
        fail(box_netns_fd ", the owner of its network namespace");
    if ((theirs.st_ino != ours.st_ino || theirs.st_dev != ours.st_dev) && setns(owner, CLONE_NEWUSER) != 0)
        fail(box_netns_fd ", joining the user namespace that owns its network namespace");
    close(owner);
    if (setns((int)netns_fd, CLONE_NEWNET) != 0)
        fail(box_netns_fd ", joining its network namespace");
}

/* Makes the namespaces with PID 1 in them, maps its user, and waits for it. */
static int make_sandbox(void)
{
    /* Before PID 1 is made, which inherits the cgroup's descriptors. */
    enum measure_way way = measure_make(memory_kib, processes, cgroups.items, cgroups.count);
    if (way == measure_failed && errno == EINVAL)
        fail("the cgroup folders given are not one of cgroup v2, nor one of each of cgroup v1's memory and "
             "cpuacct hierarchies (and pids, where given)");
    if (way == measure_failed)
        fail("making the run's cgroup below the cgroup folders given (this user must be able to write them)");
    if (pipe2(go_pipe, O_CLOEXEC) != 0)
        fail("making a pipe");
    /* A network namespace of the run's own unless it joined the tool's (join_the_network): the
     * host's would show its interfaces, connections and local sockets in /proc/net. */
    long flags = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS | (netns_fd < 0 ? CLONE_NEWNET : 0);
    int born_in_cgroup = 0;
    pid_t init = clone_into_cgroup(flags, &born_in_cgroup);
    if (init < 0) {
        int entered = measure_enter() == 0;
        /* With no stack of its own the new process goes on as after fork, in the new namespaces. */
        init = (pid_t)syscall(SYS_clone, flags | SIGCHLD, NULL, NULL, NULL, NULL);
        if (init != 0 && entered)
            measure_leave();
        born_in_cgroup = init > 0 && entered;
    }
    if (init < 0)
        fail("making the namespaces (Linux user namespaces may be turned off here)");
    if (init == 0)
        run_as_init();
    close(go_pipe[0]);
    char path[64], map[64];
    snprintf(path, sizeof path, "/proc/%d/setgroups", (int)init);
    write_text(path, "deny");
    snprintf(path, sizeof path, "/proc/%d/uid_map", (int)init);
    snprintf(map, sizeof map, "0 %u 1", run_user);
    write_text(path, map);
    snprintf(path, sizeof path, "/proc/%d/gid_map", (int)init);
    snprintf(map, sizeof map, "0 %u 1", run_group);
    write_text(path, map);
    /* On a loaded machine PID 1 must still wake on time to end a run past its limit: the run's
     * processes may not take its place on the CPU. Only root may give it a place ahead of them. */
    setpriority(PRIO_PROCESS, (id_t)init, watcher_nice);
    if (write(go_pipe[1], "m", 1) != 1)
        fail("starting the sandbox");
    /* In the cgroup before it starts the program, so that nothing of the run is ever outside it. */
    if (way != measured_by_sampler && !born_in_cgroup && measure_add(init) != 0) {
        int error = errno;
        measure_remove();
        way = measured_by_sampler;
        errno = error;
        /* The caller asked for its cgroup: a run without one is not what it asked for. */
        if (cgroups.count > 0)
            fail("putting the run in its cgroup below the cgroup folders given (under cgroup v2 the caller "
                 "must itself be in their subtree)");
    }
    /* PID 1 may have failed in its set-up meanwhile and said why: its end is the outcome, and the
     * byte that no one reads, no signal to this process. */
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &broken_pipe, NULL);
    char go = (char)('0' + way);
    if (write(go_pipe[1], &go, 1) != 1 && errno != EPIPE)
        fail("starting the sandbox");
    close(go_pipe[1]);
    long long start_us = now_us();
    int status = 0;
    while (waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    give_back_kept_files();
    int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    if (WIFSIGNALED(status) && way != measured_by_sampler && report_fd >= 0) {
        /* Only the kernel ends PID 1 by a signal: a kill for memory took the whole run, PID 1 with
         * it, before it could report. The cgroup's figures are whole still. */
        struct outcome run = {status, measure_now(), now_us() - start_us, 0, NULL, way};
        /* The waits were PID 1's to count: all of the time is charged. */
        run.charged_us = run.wall_us;
        run.limit = limit_passed(&run.used, run.wall_us, run.charged_us);
        report(&run, 0);
        exit_status = 0;
    }
    measure_remove();
    return exit_status;
}

/* barsplit-box --network: an empty network namespace for runs of one grading tool to take in
 * turns, made and held by this process, which stops itself once it is made; the tool opens its
 * /proc/PID/ns/net (for netns-fd), which keeps the namespace, and kills it. As a normal user in a user namespace of its
 * own, which maps the caller's user and group to themselves: a box that joins it keeps them. Run
 * afresh, this process holds nothing of its caller's memory, and can be as dumpable as its maps
 * need. Nothing is said on failure: every box then makes a network namespace of its own. */
static int hold_a_network(void)
{
    int root = geteuid() == 0;
    char users[32], groups[32];
    snprintf(users, sizeof users, "%u %u 1", (unsigned)geteuid(), (unsigned)geteuid());
    snprintf(groups, sizeof groups, "%u %u 1", (unsigned)getegid(), (unsigned)getegid());
    if (unshare(CLONE_NEWNET | (root ? 0 : CLONE_NEWUSER)) != 0 ||
        (!root && !(try_write_text("/proc/self/setgroups", "deny") && try_write_text("/proc/self/uid_map", users) &&
                    try_write_text("/proc/self/gid_map", groups))))
        return 2;
    raise(SIGSTOP);
    return 0;
}

int main(int argc, char **argv)
{
    static const char *const check[] = {"exec:/bin/true"};
    int checking = argc == 2 && strcmp(argv[1], "--check") == 0;
    if (argc < 2) {
        fprintf(stderr, "usage: barsplit-box KEY:VALUE...   (the settings of sandbox/box_io.h)\n"
                        "       barsplit-box --check\n"
                        "       barsplit-box --network\n");
        return 2;
    }
    if (argc == 2 && strcmp(argv[1], "--network") == 0)
        return hold_a_network();
    if (checking)
        take_setting(check[0]);
    else
        take_settings(argc, argv);
    join_the_network();
    /* The program must never hold any of the caller's descriptors, nor this report's, nor the
     * manager's figures. */
    close_all_but((int)report_fd, (int)schedstat_fd);
    if (report_fd >= 0 && fcntl((int)report_fd, F_SETFD, FD_CLOEXEC) != 0) {
        report_fd = -1;
        fail("the report descriptor");
    }
    if (schedstat_fd >= 0 && fcntl((int)schedstat_fd, F_SETFD, FD_CLOEXEC) != 0)
        fail(box_schedstat_fd ", the manager's schedstat descriptor");
    caller_user = getuid();
    run_user = getuid() == 0 ? run_user_base + (unsigned)getpid() : getuid();
    run_group = getuid() == 0 ? run_user_base + (unsigned)getpid() : getgid();
    make_kept_folder();
    return make_sandbox();
}
