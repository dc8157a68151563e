/* How barsplit-box counts a run where no cgroup can be made (cgroup.h): PID 1 samples the run's
 * processes in its /proc, their CPU time and proportional memory, the pipes and sockets they hold
 * and the files of /box, and what it has reaped; and the figures of their tasks, for their waits
 * for a CPU (cpu_waits.h), with a cgroup too. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "box.h"

/* What read_path read last, whole. */
static char text[1 << 16];

static ssize_t read_path(const char *path)
{
    return read_path_into(path, text, sizeof text);
}

static long long microseconds(struct timeval time)
{
    return (long long)time.tv_sec * 1000000 + time.tv_usec;
}

/* The proportional memory of the process PID (each page shared by N processes counts 1/N in each),
 * in KiB; from a thread of its own where its first thread has ended; -1 where none can be read. */
static long long pss_kib(int pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
    if (read_path(path) > 0)
        return number_after(text, "Pss:");
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    struct folder tasks;
    long long kib = -1;
    if (open_folder(&tasks, path) != 0)
        return -1;
    for (const char *name; kib < 0 && (name = next_name(&tasks)) != NULL;) {
        int task = atoi(name);
        snprintf(path, sizeof path, "/proc/%d/task/%d/smaps_rollup", pid, task);
        if (task > 0 && task != pid && read_path(path) > 0)
            kib = number_after(text, "Pss:");
    }
    close_folder(&tasks);
    return kib;
}

/* CPU time and memory of the process PID now, from its /proc/PID/stat: the CPU its own threads and
 * the children it reaped used, and its proportional memory, or where that cannot be read its
 * resident memory. */
static void add_process(int pid, struct usage *now)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    if (read_path(path) <= 0)
        return;
    /* After the name in parentheses (which may hold anything): the state, ten fields, utime,
     * stime, cutime and cstime, six fields, and rss in pages. */
    char *after_name = strrchr(text, ')');
    unsigned long long utime = 0, stime = 0;
    long long cutime = 0, cstime = 0, rss = 0;
    if (after_name == NULL || sscanf(after_name + 2,
                                     "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld "
                                     "%*d %*d %*d %*d %*u %*u %lld",
                                     &utime, &stime, &cutime, &cstime, &rss) != 5)
        return;
    long long ticks = sysconf(_SC_CLK_TCK);
    now->cpu_us += ((long long)(utime + stime) + cutime + cstime) * 1000000 / ticks;
    long long kib = pss_kib(pid);
    now->peak_kib += kib >= 0 ? kib : rss * (sysconf(_SC_PAGESIZE) / 1024);
}

/* The pipes and sockets counted in this sample, by inode, so that one held at both ends or by two
 * processes counts once; past the most, each counts again, which counts more, never less. */
enum { pipes_most = 4096 };
static unsigned long long pipes_seen[pipes_most];
static int pipes_count;

static int seen_before(unsigned long long inode)
{
    for (int i = 0; i < pipes_count; i++)
        if (pipes_seen[i] == inode)
            return 1;
    if (pipes_count < pipes_most)
        pipes_seen[pipes_count++] = inode;
    return 0;
}

/* What a socket of the run may hold, in KiB: what it sends waits in its peer's queue, charged to
 * it, up to its send buffer and one more buffer's worth in the last message; the run cannot make its
 * buffer larger than the usual one (filter.h). */
static long long socket_kib(void)
{
    static long long kib;
    char number[32];
    if (kib == 0)
        kib = read_path_into("/proc/sys/net/core/wmem_default", number, sizeof number) > 0 ? atoll(number) * 2 / 1024 : 0;
    if (kib <= 0)
        kib = 512;
    return kib;
}

/* The capacity of a pipe of the process PID's, its descriptor NAME in FDS, its /proc/PID/fd, in
 * KiB: the pages it may hold, since a write of one byte takes a page of its own, which no count of
 * its bytes shows. */
static long long pipe_kib(int fds, const char *name)
{
    /* Opened to read and not blocking, as a pipe with no writer left can be. */
    int pipe = openat(fds, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int size = pipe >= 0 ? fcntl(pipe, F_GETPIPE_SZ) : -1;
    if (pipe >= 0)
        close(pipe);
    return size > 0 ? size / 1024 : 64;
}

/* The pipes and sockets among the descriptors of the process PID that this sample has not counted
 * yet, in KiB: memory that the kernel holds for the run in no process's pages. */
static long long held_kib(int pid)
{
    char path[64], link[64];
    snprintf(path, sizeof path, "/proc/%d/fd", pid);
    struct folder fds;
    long long kib = 0;
    if (open_folder(&fds, path) != 0)
        return 0;
    for (const char *name; (name = next_name(&fds)) != NULL;) {
        ssize_t length = readlinkat(fds.fd, name, link, sizeof link - 1);
        unsigned long long inode;
        if (length <= 0)
            continue;
        link[length] = '\0';
        if (sscanf(link, "pipe:[%llu]", &inode) == 1 && !seen_before(inode))
            kib += pipe_kib(fds.fd, name);
        else if (sscanf(link, "socket:[%llu]", &inode) == 1 && !seen_before(inode))
            kib += socket_kib();
    }
    return kib;
}

/* What the files of the working folder /box hold, those unlinked but still open among them, in
 * KiB: a tmpfs, whose pages no process need map. */
static long long work_files_kib(void)
{
    struct statvfs work;
    if (statvfs("/box", &work) != 0)
        return 0;
    return (long long)(work.f_blocks - work.f_bfree) * (long long)work.f_frsize / 1024;
}

/* The run's processes in this PID namespace, all but PID 1, and what PID 1 has reaped; the memory
 * of the pipes and sockets they hold and of the files in /box with theirs, a hit when it is past
 * MEMORY_LIMIT_KIB (0: none). */
struct usage sample(long long memory_limit_kib)
{
    struct usage now = {0, 0, 0};
    struct folder proc;
    pipes_count = 0;
    if (open_folder(&proc, "/proc") == 0)
        for (const char *name; (name = next_name(&proc)) != NULL;)
            if (atoi(name) > 1) {
                add_process(atoi(name), &now);
                now.peak_kib += held_kib(atoi(name));
            }
    now.peak_kib += work_files_kib();
    struct rusage reaped;
    getrusage(RUSAGE_CHILDREN, &reaped);
    now.cpu_us += microseconds(reaped.ru_utime) + microseconds(reaped.ru_stime);
    now.memory_hit = memory_limit_kib > 0 && now.peak_kib > memory_limit_kib;
    /* One process's own peak, which a sample may have missed. */
    now.peak_kib = reaped.ru_maxrss > now.peak_kib ? reaped.ru_maxrss : now.peak_kib;
    return now;
}

/* The tasks of the process PID into TIMES, from COUNT on while there is room for them (MOST): the
 * count then. */
static int add_tasks(int pid, struct task_times *times, int count, int most)
{
    char path[64], figures[128];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    struct folder tasks;
    if (open_folder(&tasks, path) != 0)
        return count;
    for (const char *name; count < most && (name = next_name(&tasks)) != NULL;) {
        int task = atoi(name);
        snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", pid, task);
        if (task > 0 && read_path_into(path, figures, sizeof figures) > 0 &&
            parse_schedstat(figures, task, &times[count]))
            count++;
    }
    close_folder(&tasks);
    return count;
}

int measure_tasks(struct task_times *times, int most)
{
    int count = 0;
    struct folder proc;
    if (open_folder(&proc, "/proc") != 0)
        return 0;
    for (const char *name; count < most && (name = next_name(&proc)) != NULL;)
        if (atoi(name) > 1)
            count = add_tasks(atoi(name), times, count, most);
    close_folder(&proc);
    return count;
}
