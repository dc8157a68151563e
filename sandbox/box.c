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
 * bound the CPU time and the memory of all of its processes together (cgroup.h), and a setting
 * wall-ms:N its wall time. Its environment is
 * PATH, HOME=/box and LANG=C, and the NAME=VALUE settings given. Every process of the
 * run is gone when this program ends. On REPORT_FD it writes one line:
 *   EXIT_STATUS SIGNAL CPU_US PEAK_KIB OVER_TIME OVER_MEMORY    (the program's end, and all it used)
 * and then the same as the named items of box_io.h, with wall-us:, limit: and measured:,
 * or "error MESSAGE" when the sandbox cannot be made. */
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
#include "cgroup.h"

/* The user and group outside the sandbox when this runs as root. */
static const unsigned nobody = 65534;
/* How often the run's use is looked at: a read of two cgroup files, or a walk of /proc, which costs
 * more. Eight processes spinning past the CPU limit spend at most eight times this beyond it. */
static const int cgroup_tick_ms = 5, sampler_tick_ms = 10;
/* PID 1's nice value, ahead of the run's processes (0), where the box may set it. */
static const int watcher_nice = -5;

static const char *run_dir;
static const char *program;
static long processes;
static long cpu_ms;
static long wall_ms;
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
    execve("/program", argv, envp);
    fail("starting the program");
}

/* What a run came to: the program's end, what all of the run's processes used, and the limit that
 * ended it, if one did. */
struct outcome {
    int status; /* the program's, as waitpid gives it */
    struct usage used;
    long long wall_us;     /* from the program's start to its end */
    const char *limit;     /* box_io.h's name of the limit, or a null pointer */
    enum measure_way way;
};

static long long monotonic_us(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

/* The limit the run has gone past, or a null pointer. */
static const char *limit_passed(const struct usage *used, long long wall_us)
{
    if (cpu_ms > 0 && used->cpu_us > cpu_ms * 1000LL)
        return "time";
    if (used->memory_hit)
        return "memory";
    if (wall_ms > 0 && wall_us > wall_ms * 1000LL)
        return "wall";
    return NULL;
}

/* The report: for now a first line of numbers, "EXIT_STATUS SIGNAL CPU_US PEAK_KIB OVER_TIME
 * OVER_MEMORY" (the wall limit counts as time there), then the same as named items. */
static void write_report(const struct outcome *run)
{
    char text[8 * box_line_max];
    const char *limit = run->limit;
    int length = snprintf(text, sizeof text, "%d %d %lld %lld %d %d\n",
                          WIFEXITED(run->status) ? WEXITSTATUS(run->status) : -1,
                          WIFSIGNALED(run->status) ? WTERMSIG(run->status) : 0, run->used.cpu_us,
                          run->used.peak_kib, limit != NULL && strcmp(limit, "memory") != 0,
                          limit != NULL && strcmp(limit, "memory") == 0);
    if (WIFEXITED(run->status)) {
        length += box_put(text + length, sizeof text - (size_t)length, box_status, "exited");
        length += box_put_number(text + length, sizeof text - (size_t)length, box_exit_code, WEXITSTATUS(run->status));
    } else {
        length += box_put(text + length, sizeof text - (size_t)length, box_status, "signaled");
        length += box_put_number(text + length, sizeof text - (size_t)length, box_signal, WTERMSIG(run->status));
    }
    length += box_put_number(text + length, sizeof text - (size_t)length, box_cpu_us, run->used.cpu_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_wall_us, run->wall_us);
    length += box_put_number(text + length, sizeof text - (size_t)length, box_peak_kib, run->used.peak_kib);
    length += box_put(text + length, sizeof text - (size_t)length, box_measured, measure_name(run->way));
    if (limit != NULL)
        length += box_put(text + length, sizeof text - (size_t)length, box_limit, limit);
    if (write(report_fd, text, (size_t)length) != length)
        _exit(2);
}

/* Waits for the program's process PLAYER, counting what the run uses while it goes on; once the
 * program has ended, or the run has gone past a limit, ends every process of the run and reaps it.
 * SIGCHLD is blocked: a child's end reaches the wait as a descriptor. */
static struct outcome watch_run(pid_t player, enum measure_way way)
{
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    int children = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    if (children < 0)
        fail("waiting for the program");
    /* Whatever else the box answers while the run goes on waits here too. */
    struct pollfd waits[] = {{children, POLLIN, 0}};
    int tick_ms = way == measured_by_sampler ? sampler_tick_ms : cgroup_tick_ms;
    struct outcome run = {0, {0, 0, 0}, 0, NULL, way};
    long long start = monotonic_us(), measured = start;
    for (int player_running = 1; player_running && run.limit == NULL;) {
        poll(waits, sizeof waits / sizeof waits[0], tick_ms);
        struct signalfd_siginfo ended[8];
        while (read(children, ended, sizeof ended) > 0) {
        }
        int status;
        for (pid_t done; (done = waitpid(-1, &status, WNOHANG)) > 0;)
            if (done == player) {
                run.status = status;
                player_running = 0;
            }
        long long now = monotonic_us();
        run.wall_us = now - start;
        /* Once a tick, however often children end: a player that forks without end must not make
         * this process measure without end. */
        if (player_running && now - measured >= tick_ms * 1000LL) {
            measured = now;
            run.used = measure_now();
            run.limit = limit_passed(&run.used, run.wall_us);
        }
    }
    kill(-1, SIGKILL);
    int status;
    for (pid_t done; (done = waitpid(-1, &status, 0)) > 0 || errno == EINTR;)
        if (done == player)
            run.status = status;
    close(children);
    /* With every process gone, the figures are whole: the CPU of all, and a memory kill that came
     * as the program ended. */
    run.used = measure_now();
    if (run.limit == NULL)
        run.limit = limit_passed(&run.used, run.wall_us);
    return run;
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
    /* The byte says how the run is measured: the outer process may have failed to put this one in
     * the cgroup. */
    enum measure_way way = (enum measure_way)(go - '0');
    measure_use(way);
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
    measure_start();
    pid_t player = fork();
    if (player < 0)
        fail("starting the program");
    if (player == 0) {
        if (setpriority(PRIO_PROCESS, 0, 0) != 0)
            fail("giving the program the usual priority");
        exec_program();
    }
    struct outcome run = watch_run(player, way);
    keep_work_files();
    if (report_fd < 0)
        _exit(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 ? 0 : 2);
    write_report(&run);
    _exit(0);
}

/* Makes the namespaces with PID 1 in them, maps its user, and waits for it. */
static int make_sandbox(void)
{
    /* Before PID 1 is made, which inherits the cgroup's descriptors. */
    enum measure_way way = measure_make(memory_kib, processes);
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
    /* On a loaded machine PID 1 must still wake on time to end a run past its limit: the run's
     * processes may not take its place on the CPU. Only root may give it a place ahead of them. */
    setpriority(PRIO_PROCESS, (id_t)init, watcher_nice);
    /* In the cgroup before it goes on, so that nothing of the run is ever outside it. */
    if (way != measured_by_sampler && measure_add(init) != 0) {
        measure_remove();
        way = measured_by_sampler;
    }
    char go = (char)('0' + way);
    if (write(go_pipe[1], &go, 1) != 1)
        fail("starting the sandbox");
    close(go_pipe[1]);
    long long start = monotonic_us();
    int status = 0;
    while (waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    if (WIFSIGNALED(status) && way != measured_by_sampler && report_fd >= 0) {
        /* Only the kernel ends PID 1 by a signal: a kill for memory took the whole run, PID 1 with
         * it, before it could report. The cgroup's figures are whole still. */
        struct outcome run = {status, measure_now(), monotonic_us() - start, NULL, way};
        run.limit = limit_passed(&run.used, run.wall_us);
        write_report(&run);
        exit_status = 0;
    }
    measure_remove();
    return exit_status;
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
    for (int i = 7; i < argc; i++) {
        const char *wall = box_value(argv[i], box_wall_ms);
        if (wall != NULL)
            wall_ms = number(wall, "wall-ms");
        else
            settings[setting_count++] = argv[i];
    }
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
