/* barsplit-box: runs one program of a graded run in a sandbox of its own, and reports what all of
 * the run's processes used.
 *   barsplit-box RUN_DIR PROGRAM PROCESSES CPU_MS MEMORY_KIB REPORT_FD [NAME=VALUE...]
 *   barsplit-box --check       exits 0 when this machine can make the sandbox, else says why
 * The program runs in new user, PID, mount, network, IPC and UTS namespaces, as an unprivileged user
 * (nobody when this runs as root), with no capabilities and no new privileges, in a read-only root
 * that holds the system's /usr, /etc and library folders, a few devices, its own /proc, the program
 * as /program and, as /box, a writable working folder of its own, as large as the output limit,
 * whose plain files go to RUN_DIR when the run is over. Its standard streams are this
 * program's. PROCESSES bounds its processes and threads at once; CPU_MS and MEMORY_KIB (0: none)
 * bound the CPU time and the resident memory of all of its processes together. Its environment is
 * PATH, HOME=/box and LANG=C, and the NAME=VALUE settings given. Every process of the
 * run is gone when this program ends. The system calls that filter.c refuses fail in the program's
 * processes. On REPORT_FD it writes one line:
 *   EXIT_STATUS SIGNAL CPU_US PEAK_KIB OVER_TIME OVER_MEMORY    (the program's end, and all it used)
 * then "refused:NAME" when the filter refused a call, NAME the first one's; or "error MESSAGE" when
 * the sandbox cannot be made. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "box_io.h"
#include "filter.h"

/* The user and group outside the sandbox when this runs as root. */
static const unsigned nobody = 65534;
static const long poll_ms = 10;

static const char *run_dir;
static const char *program;
static long processes;
static long cpu_ms;
static long memory_kib;
static int report_fd = -1;
/* The run folder, where the program's files go after the run, and the program, opened before the
 * new root hides them. */
static int run_dir_fd = -1;
static int program_fd = -1;
static int go_pipe[2];
/* NAME=VALUE settings for the program's environment beyond the minimal one. */
enum { max_settings = 8 };
static char *settings[max_settings];
static int setting_count;

__attribute__((noreturn)) static void fail(const char *what)
{
    char line[512];
    int length = snprintf(line, sizeof line, "error %s: %s\n", what, strerror(errno));
    if (report_fd >= 0 && write(report_fd, line, (size_t)length) < 0) {
    }
    if (report_fd < 0 && write(2, line + 6, (size_t)length - 6) < 0) {
    }
    _exit(2);
}

static void write_text(const char *path, const char *text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, text, strlen(text)) != (ssize_t)strlen(text))
        fail(path);
    close(fd);
}

/* SOURCE, a folder when IS_FOLDER or else a file, mounted at TARGET under the new root, read-only
 * unless WRITABLE. */
static void mount_at(const char *source, const char *target, int is_folder, int writable)
{
    if (is_folder ? mkdir(target, 0755) != 0 : close(open(target, O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) != 0)
        fail(target);
    if (mount(source, target, NULL, MS_BIND | MS_REC, NULL) != 0)
        fail(source);
    struct statvfs fs;
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_NOSUID | (writable ? 0 : MS_RDONLY);
    if (statvfs(target, &fs) == 0)
        flags |= (fs.f_flag & ST_NODEV ? MS_NODEV : 0) | (fs.f_flag & ST_NOEXEC ? MS_NOEXEC : 0);
    if (mount(NULL, target, NULL, flags, NULL) != 0)
        fail(target);
}

/* A system folder or device: a link is made again as a link, and one that is missing left out. */
static void bind(const char *source, const char *target, int writable)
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

/* The program, opened before the new root hid it, at TARGET, read-only. */
static void bind_program(const char *target)
{
    char source[64];
    snprintf(source, sizeof source, "/proc/self/fd/%d", program_fd);
    mount_at(source, target, 0, 0);
    close(program_fd);
}

/* The program's working folder: a tmpfs of its own, as large as the output limit and with room for
 * a bounded number of files, so that all it writes there together is bounded, and nothing of it is
 * left once the run is over. */
static void make_work_folder(const char *target)
{
    struct rlimit file_size;
    char options[96] = "mode=0755,nr_inodes=1024";
    if (getrlimit(RLIMIT_FSIZE, &file_size) == 0 && file_size.rlim_cur != RLIM_INFINITY)
        snprintf(options, sizeof options, "mode=0755,nr_inodes=1024,size=%llu", (unsigned long long)file_size.rlim_cur);
    if (mkdir(target, 0755) != 0 || mount("barsplit-box", target, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail("making the working folder");
}

/* Once every process of the run has ended: the plain files the program left in its working folder
 * go to the run folder, except where a file of the run's has the name already. Links and folders
 * are left behind, and no link is followed. */
static void keep_work_files(void)
{
    DIR *work = opendir("/box");
    char buffer[1 << 16];
    for (struct dirent *entry; work != NULL && (entry = readdir(work)) != NULL;) {
        /* Not blocking: a FIFO left there must not stop this process. */
        int from = openat(dirfd(work), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (from < 0 || fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (from >= 0)
                close(from);
            continue;
        }
        int to = openat(run_dir_fd, entry->d_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        for (ssize_t got; to >= 0 && (got = read(from, buffer, sizeof buffer)) > 0;)
            if (write(to, buffer, (size_t)got) != got)
                break;
        if (to >= 0)
            close(to);
        close(from);
    }
    if (work != NULL)
        closedir(work);
}

/* The new root: a small tmpfs, read-only once made, at /tmp of this mount namespace. */
static void make_root(void)
{
    if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
        fail("making the mounts private");
    if (mount("barsplit", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
        fail("mounting the new root");
    static const char *const system[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc"};
    char target[4096];
    for (size_t i = 0; i < sizeof system / sizeof system[0]; i++) {
        snprintf(target, sizeof target, "/tmp%s", system[i]);
        bind(system[i], target, 0);
    }
    if (mkdir("/tmp/dev", 0755) != 0)
        fail("/tmp/dev");
    static const char *const devices[] = {"null", "zero", "full", "random", "urandom"};
    for (size_t i = 0; i < sizeof devices / sizeof devices[0]; i++) {
        char source[64];
        snprintf(source, sizeof source, "/dev/%s", devices[i]);
        snprintf(target, sizeof target, "/tmp/dev/%s", devices[i]);
        bind(source, target, 1);
    }
    bind_program("/tmp/program");
    make_work_folder("/tmp/box");
    if (mkdir("/tmp/proc", 0555) != 0 || mount("proc", "/tmp/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, NULL) != 0)
        fail("mounting /proc");
    if (mkdir("/tmp/old", 0700) != 0 || chdir("/tmp") != 0 || syscall(SYS_pivot_root, ".", "old") != 0)
        fail("entering the new root");
    if (umount2("/old", MNT_DETACH) != 0 || rmdir("/old") != 0)
        fail("leaving the old root");
    if (mount(NULL, "/", NULL, MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, NULL) != 0)
        fail("making the new root read-only");
    if (chdir("/box") != 0)
        fail("/box");
}

static void set_limit(int resource, rlim_t value)
{
    struct rlimit limit = {value, value};
    if (setrlimit(resource, &limit) != 0)
        fail("setting a limit");
}

/* In the program's process: no capabilities now or after exec, no new privileges, a bound on its
 * processes, a minimal environment. */
__attribute__((noreturn)) static void exec_program(void)
{
    for (int cap = 0; prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0; cap++) {
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("dropping privileges");
    /* Counted per user in this user namespace: the box's own process is one of them. */
    set_limit(RLIMIT_NPROC, (rlim_t)processes + 1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    char *const argv[] = {"player", NULL};
    char *envp[3 + max_settings + 1] = {"PATH=/usr/bin:/bin", "HOME=/box", "LANG=C"};
    for (int i = 0; i < setting_count; i++)
        envp[3 + i] = settings[i];
    if (filter_install() != 0)
        fail("installing the system call filter");
    execve("/program", argv, envp);
    fail("starting the program");
}

struct usage {
    long long cpu_us;  /* CPU time of the processes still running */
    long long rss_kib; /* their resident memory, together */
};

/* What the processes of this namespace, all but this one, use now, from /proc. */
static struct usage current_usage(void)
{
    struct usage now = {0, 0};
    DIR *proc = opendir("/proc");
    long ticks = sysconf(_SC_CLK_TCK), page_kib = sysconf(_SC_PAGESIZE) / 1024;
    for (struct dirent *entry; proc != NULL && (entry = readdir(proc)) != NULL;) {
        int pid = atoi(entry->d_name);
        if (pid <= 1)
            continue;
        char path[64], text[1024];
        snprintf(path, sizeof path, "/proc/%d/stat", pid);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        ssize_t got = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
        if (fd >= 0)
            close(fd);
        if (got <= 0)
            continue;
        text[got] = '\0';
        /* After the name in parentheses (which may hold anything): the state, ten fields, utime and
         * stime, eight fields, and rss in pages. */
        char *after_name = strrchr(text, ')');
        unsigned long long utime = 0, stime = 0;
        long long rss = 0;
        if (after_name != NULL &&
            sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %*u %*u %lld",
                   &utime, &stime, &rss) == 3) {
            now.cpu_us += (long long)((utime + stime) * 1000000 / (unsigned long long)ticks);
            now.rss_kib += rss * page_kib;
        }
    }
    if (proc != NULL)
        closedir(proc);
    return now;
}

static long long monotonic_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static long long reaped_cpu_us(void)
{
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return ((long long)usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

/* PID 1 of the sandbox: starts the program, reaps every process of the run (orphans come here),
 * watches their CPU and memory together, and when the program has ended ends the rest. */
__attribute__((noreturn)) static void run_as_init(void)
{
    char go;
    close(go_pipe[1]);
    if (read(go_pipe[0], &go, 1) != 1)
        fail("waiting for the user mapping");
    close(go_pipe[0]);
    /* Opened while this process still has the caller's user, which the map does not change until it
     * takes the sandbox's: the sandbox's own may not reach them by path. */
    run_dir_fd = open(run_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    program_fd = open(program, O_PATH | O_CLOEXEC);
    if (run_dir_fd < 0)
        fail(run_dir);
    if (program_fd < 0)
        fail(program);
    if (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0)
        fail("taking the sandbox's user");
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    /* The program runs as this process's user. It cannot trace this process, whose capabilities it
     * lacks; not dumpable, it cannot read it through /proc either, so the report stays this
     * process's own. The program is dumpable again once exec'd. */
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (sethostname("barsplit", 8) != 0)
        fail("naming the host");
    make_root();
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ended, NULL);
    int child_ended_fd = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    if (child_ended_fd < 0)
        fail("watching for the program's end");
    if (filter_prepare("/program") != 0)
        fail("building the system call filter");
    pid_t player = fork();
    if (player < 0)
        fail("starting the program");
    if (player == 0)
        exec_program();
    /* Refused calls wait on it for an answer; -1 where they fail at once. */
    struct pollfd ready[2] = {{child_ended_fd, POLLIN, 0}, {filter_listener(), POLLIN, 0}};
    int status = 0, player_status = 0, over_time = 0, over_memory = 0;
    long long peak_kib = 0, sampled_ms = 0;
    for (int player_running = 1; player_running;) {
        struct signalfd_siginfo ended;
        if (poll(ready, 2, (int)poll_ms) > 0 && read(child_ended_fd, &ended, sizeof ended) < 0) {
        }
        int only_answered = (ready[1].revents & POLLIN) && ready[0].revents == 0;
        if (ready[1].revents & POLLIN)
            filter_answer(ready[1].fd);
        else if (ready[1].revents != 0)
            ready[1].fd = -1;
        for (pid_t done; (done = waitpid(-1, &status, WNOHANG)) > 0;)
            if (done == player) {
                player_status = status;
                player_running = 0;
            }
        if (!player_running)
            break;
        /* A flood of refused calls must not keep this process reading /proc: woken for one alone,
         * it samples once a poll period. */
        if (only_answered && monotonic_ms() - sampled_ms < poll_ms)
            continue;
        sampled_ms = monotonic_ms();
        struct usage now = current_usage();
        peak_kib = now.rss_kib > peak_kib ? now.rss_kib : peak_kib;
        over_time |= cpu_ms > 0 && now.cpu_us + reaped_cpu_us() > cpu_ms * 1000LL;
        over_memory |= memory_kib > 0 && now.rss_kib > memory_kib;
        if (over_time || over_memory)
            kill(-1, SIGKILL);
    }
    kill(-1, SIGKILL);
    while (waitpid(-1, &status, 0) > 0) {
    }
    keep_work_files();
    struct rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    peak_kib = children.ru_maxrss > peak_kib ? children.ru_maxrss : peak_kib;
    long long cpu_us = reaped_cpu_us();
    if (report_fd < 0)
        _exit(WIFEXITED(player_status) && WEXITSTATUS(player_status) == 0 ? 0 : 2);
    char line[256 + box_line_max];
    int length = snprintf(line, 256, "%d %d %lld %lld %d %d\n",
                          WIFEXITED(player_status) ? WEXITSTATUS(player_status) : -1,
                          WIFSIGNALED(player_status) ? WTERMSIG(player_status) : 0, cpu_us, peak_kib,
                          over_time || (cpu_ms > 0 && cpu_us > cpu_ms * 1000LL), over_memory);
    if (filter_first_refused() != NULL)
        length += box_put(line + length, box_line_max, box_refused, filter_first_refused());
    if (write(report_fd, line, (size_t)length) != length)
        _exit(2);
    _exit(0);
}

/* Makes the namespaces with PID 1 in them, maps its user, and waits for it. */
static int make_sandbox(void)
{
    if (pipe2(go_pipe, O_CLOEXEC) != 0)
        fail("making a pipe");
    /* With no stack of its own the new process goes on as after fork, in the new namespaces. */
    long flags = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | SIGCHLD;
    pid_t init = (pid_t)syscall(SYS_clone, flags, NULL, NULL, NULL, NULL);
    if (init < 0)
        fail("making the namespaces (Linux user namespaces may be turned off here)");
    if (init == 0)
        run_as_init();
    close(go_pipe[0]);
    char path[64], map[64];
    unsigned user = getuid() == 0 ? nobody : getuid(), group = getuid() == 0 ? nobody : getgid();
    snprintf(path, sizeof path, "/proc/%d/setgroups", (int)init);
    write_text(path, "deny");
    snprintf(path, sizeof path, "/proc/%d/uid_map", (int)init);
    snprintf(map, sizeof map, "0 %u 1", user);
    write_text(path, map);
    snprintf(path, sizeof path, "/proc/%d/gid_map", (int)init);
    snprintf(map, sizeof map, "0 %u 1", group);
    write_text(path, map);
    if (write(go_pipe[1], "g", 1) != 1)
        fail("starting the sandbox");
    close(go_pipe[1]);
    int status = 0;
    while (waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

static long number(const char *text, const char *what)
{
    char *end;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0) {
        fprintf(stderr, "barsplit-box: %s must be a whole number of 0 or more, not '%s'\n", what, text);
        exit(2);
    }
    return value;
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--check") == 0) {
        run_dir = "/";
        program = "/bin/true";
        processes = 1;
        return make_sandbox();
    }
    if (argc < 7 || argc > 7 + max_settings) {
        fprintf(stderr, "usage: barsplit-box RUN_DIR PROGRAM PROCESSES CPU_MS MEMORY_KIB REPORT_FD [NAME=VALUE...]\n"
                        "       barsplit-box --check\n");
        return 2;
    }
    for (int i = 7; i < argc; i++)
        settings[setting_count++] = argv[i];
    run_dir = argv[1];
    program = argv[2];
    processes = number(argv[3], "PROCESSES");
    cpu_ms = number(argv[4], "CPU_MS");
    memory_kib = number(argv[5], "MEMORY_KIB");
    report_fd = (int)number(argv[6], "REPORT_FD");
    /* The program must never hold it: it could write a report of its own. */
    if (fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0)
        fail("the report descriptor");
    if (getuid() == 0 && chown(run_dir, nobody, nobody) != 0)
        fail(run_dir);
    return make_sandbox();
}
