/* How barsplit-box counts a run's CPU time and memory (cgroup.h): a cgroup of the run's own, v2 or
 * v1, that the kernel charges every page, page table and kernel buffer of the run to, and limits;
 * or, where neither can be made, a sampler of the run's processes in /proc (sampler.c). */
#define _GNU_SOURCE
#include "cgroup.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "box.h"

enum { path_size = 4096 };

/* The run's cgroup folders are named after the outer process, so that one whose box was killed
 * before it could remove it is known by its dead process. */
static const char run_prefix[] = "barsplit-box-";
/* cgroup v2 lets no cgroup with processes of its own enable controllers for its children: where
 * the box's own cgroup has processes, they move to this leaf beside the runs' cgroups. */
static const char leaf_name[] = "barsplit-leaf";

static enum measure_way way = measured_by_sampler;
static long long memory_limit_kib;

/* The run's cgroup: with v2 one folder, with v1 one in each hierarchy ("" where there is none). */
enum { memory_hierarchy, cpu_hierarchy, pids_hierarchy, hierarchies };
static const char *const v1_controllers[hierarchies] = {"memory", "cpuacct", "pids"};
static char run_dirs[hierarchies][path_size];

/* Opened by the outer process, so that PID 1, which cannot reach /sys, inherits them. */
static int cpu_fd = -1;    /* v2 cpu.stat, v1 cpuacct.usage */
/* v2 memory.peak (memory.current where the kernel keeps no peak), v1 memory.max_usage_in_bytes */
static int peak_fd = -1;
static int events_fd = -1; /* v2 memory.events, v1 memory.oom_control */
static int birthplace_fd = -1; /* v2: the run's folder */
static int peak_is_current;

/* The most seen so far: the sampler's figures fall when a process ends, the run's may not. */
static struct usage seen;
/* The CPU that PID 1 spent on the sandbox's set-up, which is not the program's. */
static long long cpu_before;

static char text[1 << 16];

static ssize_t read_all(int fd)
{
    return read_all_into(fd, text, sizeof text);
}

static int open_in(const char *dir, const char *file, int flags)
{
    char path[path_size];
    if (snprintf(path, sizeof path, "%s/%s", dir, file) >= (int)sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return open(path, flags | O_CLOEXEC);
}

/* The whole of DIR/FILE into TEXT: its length, or -1. */
static ssize_t read_in(const char *dir, const char *file)
{
    int fd = open_in(dir, file, O_RDONLY);
    ssize_t length = fd < 0 ? -1 : read_all(fd);
    if (fd >= 0)
        close(fd);
    return length;
}

/* 0 when VALUE went whole into DIR/FILE, else -1 with errno. */
static int write_in(const char *dir, const char *file, const char *value)
{
    int fd = open_in(dir, file, O_WRONLY);
    if (fd < 0)
        return -1;
    ssize_t length = (ssize_t)strlen(value), written = write(fd, value, (size_t)length);
    int saved = errno;
    close(fd);
    errno = saved;
    return written == length ? 0 : -1;
}

static int write_number_in(const char *dir, const char *file, long long value)
{
    char number[32];
    snprintf(number, sizeof number, "%lld", value);
    return write_in(dir, file, number);
}

static long long number_in(int fd)
{
    return read_all(fd) > 0 ? atoll(text) : -1;
}

/* Whether WORD is one of the items of LIST, which SEPARATOR divides. */
static int has_item(const char *list, size_t list_length, const char *word, char separator)
{
    size_t length = strlen(word);
    for (const char *item = list; item < list + list_length;) {
        const char *end = memchr(item, separator, (size_t)(list + list_length - item));
        end = end != NULL ? end : list + list_length;
        if ((size_t)(end - item) == length && memcmp(item, word, length) == 0)
            return 1;
        item = end + 1;
    }
    return 0;
}

/* Whether WORD is one of the blank-separated words of a v2 list in TEXT, such as
 * cgroup.controllers. */
static int has_word(const char *list, const char *word)
{
    return has_item(list, strcspn(list, "\n"), word, ' ');
}

/* This process's cgroups and the mounts it sees, read once for all the hierarchies. */
static char own_cgroups[8192], mounts[1 << 16];

/* The line of TEXT that starts at *AT, without its newline, into LINE; *AT moves past it. 0 at the
 * end of TEXT. */
static int next_line(const char *text_lines, size_t *at, char *line, size_t size)
{
    if (text_lines[*at] == '\0')
        return 0;
    size_t length = strcspn(text_lines + *at, "\n");
    snprintf(line, size, "%.*s", (int)length, text_lines + *at);
    *at += length + (text_lines[*at + length] == '\n');
    return 1;
}

/* This process's cgroup in the v1 hierarchy of CONTROLLER, or with a null CONTROLLER in v2's, from
 * /proc/self/cgroup ("ID:CONTROLLERS:PATH" lines, v2's with no controllers), into PATH. */
static int own_cgroup(const char *controller, char *path)
{
    char line[path_size + 256];
    for (size_t at = 0; next_line(own_cgroups, &at, line, sizeof line);) {
        char *list = strchr(line, ':'), *own = list != NULL ? strchr(list + 1, ':') : NULL;
        if (own == NULL)
            continue;
        list++;
        size_t list_length = (size_t)(own - list);
        if (controller == NULL ? list_length == 0 : has_item(list, list_length, controller, ',')) {
            snprintf(path, path_size, "%s", own + 1);
            return 0;
        }
    }
    return -1;
}

/* Where the hierarchy of TYPE is mounted, for v1 the one whose options hold CONTROLLER, from
 * /proc/self/mountinfo ("ID PARENT DEVICE ROOT MOUNT OPTIONS... - TYPE SOURCE SUPER_OPTIONS"), into
 * MOUNT, and the folder of the hierarchy that is mounted there into ROOT. */
static int find_hierarchy(const char *type, const char *controller, char *mount, char *root)
{
    char line[3 * path_size];
    for (size_t at = 0; next_line(mounts, &at, line, sizeof line);) {
        char *dash = strstr(line, " - ");
        char found_root[path_size], found_mount[path_size], found_type[64], options[1024];
        if (dash == NULL || sscanf(line, "%*s %*s %*s %4095s %4095s", found_root, found_mount) != 2 ||
            sscanf(dash + 3, "%63s %*s %1023s", found_type, options) != 2 || strcmp(found_type, type) != 0)
            continue;
        if (controller != NULL && !has_item(options, strlen(options), controller, ','))
            continue;
        snprintf(mount, path_size, "%s", found_mount);
        snprintf(root, path_size, "%s", found_root);
        return 0;
    }
    return -1;
}

/* The folder of this process's own cgroup (see own_cgroup), into DIR. */
static int own_cgroup_dir(const char *type, const char *controller, char *dir)
{
    char path[path_size], mount[path_size], root[path_size];
    if (own_cgroup(controller, path) != 0 || find_hierarchy(type, controller, mount, root) != 0)
        return -1;
    size_t root_length = strcmp(root, "/") == 0 ? 0 : strlen(root);
    if (strncmp(path, root, root_length) != 0)
        return -1;
    const char *below = path + root_length;
    return snprintf(dir, path_size, "%s%s", mount, strcmp(below, "/") == 0 ? "" : below) < path_size ? 0 : -1;
}

/* Removes the run cgroups under PARENT whose box has died without removing them. An empty one goes
 * at once; one that still holds processes stays until a later box finds it empty. */
static void remove_stale(const char *parent)
{
    struct folder runs;
    if (open_folder(&runs, parent) != 0)
        return;
    for (const char *name; (name = next_name(&runs)) != NULL;) {
        long pid = strncmp(name, run_prefix, sizeof run_prefix - 1) == 0 ? atol(name + sizeof run_prefix - 1) : 0;
        if (pid > 0 && pid != getpid() && kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            unlinkat(runs.fd, name, AT_REMOVEDIR);
    }
}

/* PARENT/barsplit-box-PID, made anew, into DIR. */
static int make_run_dir(const char *parent, char *dir)
{
    remove_stale(parent);
    if (snprintf(dir, path_size, "%s/%s%d", parent, run_prefix, (int)getpid()) >= path_size)
        return -1;
    /* Only a box of the same number in another PID namespace could hold it now. */
    if (mkdir(dir, 0755) != 0 && (errno != EEXIST || rmdir(dir) != 0 || mkdir(dir, 0755) != 0)) {
        dir[0] = '\0';
        return -1;
    }
    return 0;
}

/* Every process of the v2 cgroup PARENT into its leaf, a few times over for those that fork as it
 * goes; 0 when PARENT is left empty. */
static int move_to_leaf(const char *parent)
{
    char leaf[path_size];
    if (snprintf(leaf, sizeof leaf, "%s/%s", parent, leaf_name) >= (int)sizeof leaf ||
        (mkdir(leaf, 0755) != 0 && errno != EEXIST))
        return -1;
    for (int round = 0; round < 8; round++) {
        ssize_t length = read_in(parent, "cgroup.procs");
        if (length < 0)
            return -1;
        if (length == 0)
            return 0;
        for (char *pid = text; *pid != '\0'; pid += strcspn(pid, "\n"), pid += *pid == '\n') {
            char one[16];
            snprintf(one, sizeof one, "%.*s", (int)strcspn(pid, "\n"), pid);
            if (write_in(leaf, "cgroup.procs", one) != 0 && errno != ESRCH)
                return -1;
        }
    }
    return -1;
}

/* The memory controller for the children of the v2 cgroup PARENT, and pids where it is there. */
static int enable_controllers(const char *parent)
{
    if (read_in(parent, "cgroup.subtree_control") < 0)
        return -1;
    int has_memory = has_word(text, "memory"), has_pids = has_word(text, "pids");
    if (!has_memory && write_in(parent, "cgroup.subtree_control", "+memory") != 0 &&
        (errno != EBUSY || move_to_leaf(parent) != 0 || write_in(parent, "cgroup.subtree_control", "+memory") != 0))
        return -1;
    if (!has_pids)
        write_in(parent, "cgroup.subtree_control", "+pids");
    return 0;
}

/* The limits of a run cgroup DIR that may fail where the kernel lacks them: swap where there is
 * none, pids where its controller is not there. */
static void set_optional_limits_v2(const char *dir, long processes)
{
    write_in(dir, "memory.swap.max", "0");
    /* On a kill for memory, every process of the run goes, not the largest one alone. */
    write_in(dir, "memory.oom.group", "1");
    if (processes > 0)
        write_number_in(dir, "pids.max", processes + 1);
}

/* The run's cgroup v2 below PARENT. */
static int make_v2(const char *parent, long long memory_kib, long processes)
{
    char *dir = run_dirs[memory_hierarchy];
    if (read_in(parent, "cgroup.controllers") < 0 || !has_word(text, "memory") ||
        enable_controllers(parent) != 0 || make_run_dir(parent, dir) != 0)
        return -1;
    if (memory_kib > 0 && write_number_in(dir, "memory.max", memory_kib * 1024) != 0)
        return -1;
    set_optional_limits_v2(dir, processes);
    birthplace_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    cpu_fd = open_in(dir, "cpu.stat", O_RDONLY);
    events_fd = open_in(dir, "memory.events", O_RDONLY);
    /* Writable from 6.12 on, to count the peak from a point on. */
    peak_fd = open_in(dir, "memory.peak", O_RDWR);
    if (peak_fd < 0 && errno != ENOENT)
        peak_fd = open_in(dir, "memory.peak", O_RDONLY);
    if (peak_fd < 0 && errno == ENOENT) {
        peak_is_current = 1;
        peak_fd = open_in(dir, "memory.current", O_RDONLY);
    }
    return cpu_fd >= 0 && events_fd >= 0 && peak_fd >= 0 ? 0 : -1;
}

static void close_descriptor(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

/* The v1 cgroups of this process, which the run's cgroups are made in ("" where there is none). */
static char own_dirs[hierarchies][path_size];

/* The v1 cgroups of this process into own_dirs: 0, or -1 where one is missing. */
static int find_own_v1(void)
{
    for (int h = 0; h < hierarchies; h++)
        if (own_cgroup_dir("cgroup", v1_controllers[h], own_dirs[h]) != 0)
            own_dirs[h][0] = '\0';
    return own_dirs[memory_hierarchy][0] != '\0' && own_dirs[cpu_hierarchy][0] != '\0' ? 0 : -1;
}

/* The run's cgroups v1 below own_dirs (pids' where there is one: it bounds only what RLIMIT_NPROC
 * bounds already, and a machine may lack it). */
static int make_v1(long long memory_kib, long processes)
{
    for (int h = 0; h < hierarchies; h++)
        if (own_dirs[h][0] != '\0' && make_run_dir(own_dirs[h], run_dirs[h]) != 0)
            return -1;
    const char *memory = run_dirs[memory_hierarchy];
    if (memory_kib > 0 && write_number_in(memory, "memory.limit_in_bytes", memory_kib * 1024) != 0)
        return -1;
    /* Swap, where the kernel counts it, within the same limit, so none is used beyond it. */
    if (memory_kib > 0 && write_number_in(memory, "memory.memsw.limit_in_bytes", memory_kib * 1024) != 0 &&
        errno != ENOENT)
        return -1;
    if (run_dirs[pids_hierarchy][0] != '\0' && processes > 0 &&
        write_number_in(run_dirs[pids_hierarchy], "pids.max", processes + 1) != 0)
        return -1;
    cpu_fd = open_in(run_dirs[cpu_hierarchy], "cpuacct.usage", O_RDONLY);
    peak_fd = open_in(memory, "memory.max_usage_in_bytes", O_RDWR);
    events_fd = open_in(memory, "memory.oom_control", O_RDONLY);
    return cpu_fd >= 0 && peak_fd >= 0 && events_fd >= 0 ? 0 : -1;
}

static int has_file(const char *dir, const char *file)
{
    char path[path_size];
    return snprintf(path, sizeof path, "%s/%s", dir, file) < (int)sizeof path && access(path, F_OK) == 0;
}

/* A v1 hierarchy's folder is known by a file of its controller's. */
static const char *const v1_marks[hierarchies] = {"memory.limit_in_bytes", "cpuacct.usage", "pids.max"};

/* The given folders DIRS: a v2 one into V2_PARENT, v1 ones into own_dirs by their controller, the
 * run's cgroups to be made below them and the outer process to go back to them. Each must be one
 * of these, and v1 must have memory and cpuacct. */
static int take_given(const char *const *dirs, int count, char *v2_parent)
{
    v2_parent[0] = '\0';
    for (int h = 0; h < hierarchies; h++)
        own_dirs[h][0] = '\0';
    for (int i = 0; i < count; i++) {
        int known = 0;
        if (strlen(dirs[i]) >= path_size)
            return -1;
        if (read_in(dirs[i], "cgroup.controllers") >= 0) {
            strcpy(v2_parent, dirs[i]);
            known = 1;
        }
        for (int h = 0; h < hierarchies; h++)
            if (!known && has_file(dirs[i], v1_marks[h])) {
                strcpy(own_dirs[h], dirs[i]);
                known = 1;
            }
        if (!known)
            return -1;
    }
    if (v2_parent[0] != '\0')
        return count == 1 ? 0 : -1;
    return own_dirs[memory_hierarchy][0] != '\0' && own_dirs[cpu_hierarchy][0] != '\0' ? 0 : -1;
}

/* In the cgroup folders the caller gave: the way, or measure_failed. */
static enum measure_way make_in_given(const char *const *dirs, int count, long long memory_kib, long processes)
{
    char v2_parent[path_size];
    if (take_given(dirs, count, v2_parent) != 0) {
        errno = EINVAL;
        return measure_failed;
    }
    if (v2_parent[0] != '\0' ? make_v2(v2_parent, memory_kib, processes) == 0 : make_v1(memory_kib, processes) == 0)
        return way = v2_parent[0] != '\0' ? measured_by_cgroup_v2 : measured_by_cgroup_v1;
    int error = errno;
    measure_remove();
    errno = error;
    return measure_failed;
}

enum measure_way measure_make(long long memory_kib, long processes, const char *const *given, int given_count)
{
    memory_limit_kib = memory_kib;
    if (given_count > 0)
        return make_in_given(given, given_count, memory_kib, processes);
    char parent[path_size];
    if (read_path_into("/proc/self/cgroup", own_cgroups, sizeof own_cgroups) < 0 ||
        read_path_into("/proc/self/mountinfo", mounts, sizeof mounts) < 0)
        return way = measured_by_sampler;
    if (own_cgroup_dir("cgroup2", NULL, parent) == 0 && make_v2(parent, memory_kib, processes) == 0)
        return way = measured_by_cgroup_v2;
    measure_remove();
    if (find_own_v1() == 0 && make_v1(memory_kib, processes) == 0)
        return way = measured_by_cgroup_v1;
    measure_remove();
    return way = measured_by_sampler;
}

const char *measure_name(enum measure_way how)
{
    return how == measured_by_cgroup_v2 ? "cgroup-v2" : how == measured_by_cgroup_v1 ? "cgroup-v1" : "sampler";
}

void measure_use(enum measure_way how)
{
    way = how;
    close_descriptor(&birthplace_fd);
    if (way == measured_by_sampler) {
        close_descriptor(&cpu_fd);
        close_descriptor(&peak_fd);
        close_descriptor(&events_fd);
    }
}

int measure_birthplace(void)
{
    return birthplace_fd;
}

/* Writes "0", the writer itself, into each v1 hierarchy's cgroup.procs under DIRS: 0, or -1. */
static int move_self(char (*dirs)[path_size])
{
    for (int h = 0; h < hierarchies; h++)
        if (run_dirs[h][0] != '\0' && write_in(dirs[h], "cgroup.procs", "0") != 0)
            return -1;
    return 0;
}

int measure_enter(void)
{
    if (way != measured_by_cgroup_v1)
        return -1;
    if (move_self(run_dirs) == 0)
        return 0;
    move_self(own_dirs);
    return -1;
}

void measure_leave(void)
{
    move_self(own_dirs);
}

int measure_add(pid_t pid)
{
    for (int h = 0; h < hierarchies; h++)
        if (run_dirs[h][0] != '\0' && write_number_in(run_dirs[h], "cgroup.procs", pid) != 0)
            return -1;
    return 0;
}

static struct usage read_v1(void)
{
    struct usage now = {number_in(cpu_fd) / 1000, number_in(peak_fd) / 1024, 0};
    if (read_all(events_fd) > 0)
        now.memory_hit = number_after(text, "oom_kill") > 0 || number_after(text, "under_oom") > 0;
    return now;
}

static struct usage read_v2(void)
{
    struct usage now = {0, number_in(peak_fd) / 1024, 0};
    if (read_all(cpu_fd) > 0)
        now.cpu_us = number_after(text, "usage_usec");
    if (read_all(events_fd) > 0)
        now.memory_hit = number_after(text, "oom") > 0 || number_after(text, "oom_kill") > 0;
    return now;
}

static struct usage read_now(void)
{
    if (way == measured_by_sampler)
        return sample(memory_limit_kib);
    return way == measured_by_cgroup_v2 ? read_v2() : read_v1();
}

void measure_start(void)
{
    /* The peak from here on where the kernel can reset it; what the set-up left charged stays in. */
    if (way == measured_by_cgroup_v1 && pwrite(peak_fd, "0", 1, 0) != 1) {
    }
    if (way == measured_by_cgroup_v2 && !peak_is_current && pwrite(peak_fd, "reset", 5, 0) != 5) {
    }
    memset(&seen, 0, sizeof seen);
    cpu_before = read_now().cpu_us;
}

struct usage measure_now(void)
{
    struct usage now = read_now();
    now.cpu_us -= cpu_before;
    seen.cpu_us = now.cpu_us > seen.cpu_us ? now.cpu_us : seen.cpu_us;
    seen.peak_kib = now.peak_kib > seen.peak_kib ? now.peak_kib : seen.peak_kib;
    seen.memory_hit |= now.memory_hit;
    return seen;
}

/* Ends every process left in the cgroup folder DIR: at once with v2's cgroup.kill, else one by one. */
static void kill_all_in(const char *dir)
{
    if (write_in(dir, "cgroup.kill", "1") == 0)
        return;
    if (read_in(dir, "cgroup.procs") > 0)
        for (char *line = text; *line != '\0'; line += strcspn(line, "\n"), line += *line == '\n') {
            pid_t pid = (pid_t)atoi(line);
            if (pid != getpid())
                kill(pid, SIGKILL);
        }
}

void measure_remove(void)
{
    close_descriptor(&birthplace_fd);
    close_descriptor(&cpu_fd);
    close_descriptor(&peak_fd);
    close_descriptor(&events_fd);
    peak_is_current = 0;
    for (int h = 0; h < hierarchies; h++) {
        if (run_dirs[h][0] == '\0')
            continue;
        /* The last processes of a run may still be on their way out for a moment. */
        for (int tries = 0; rmdir(run_dirs[h]) != 0 && errno == EBUSY && tries < 200; tries++) {
            kill_all_in(run_dirs[h]);
            nanosleep(&(struct timespec){0, 1000000}, NULL);
        }
        run_dirs[h][0] = '\0';
    }
}
