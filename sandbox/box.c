/* barsplit-box: runs one program (a graded player, or a compiler) in a sandbox of its own, and reports
 * how it ended and what all of the run's processes used.
 *   barsplit-box KEY:VALUE...   the settings and the report are described in box_io.h
 *   barsplit-box --check        exits 0 when this machine can make the sandbox, else says why
 *   barsplit-box --network      makes the network namespace of netns-fd and stops (hold_a_network)
 *
 * What the program sees. It runs in new user, PID, mount, IPC and UTS namespaces, a cgroup namespace
 * whose root is the run's own cgroup and an empty network namespace (its own, or one that the
 * grading tool's runs take in turns), as a user of its own (one per run, when this runs as root),
 * with no capabilities and no new privileges, in a read-only root that holds the system's /usr,
 * /etc and library folders (read-only with all their submounts), copies of the bound files and the
 * bound folders of the settings, a few devices, its own /proc, a copy of the program as /program
 * and, as /box, a writable working folder of its own, as large as the output limit, whose plain
 * files go to RUN_DIR/box/ when the run is over. The kit's own files and the folders to hide are
 * left empty where they lie under a bound folder. Its standard streams are this program's and no
 * other descriptor reaches it; its limits are set here, not inherited; it has a session keyring of
 * its own and can make no namespaces nor System V IPC objects; the system calls that filter.c
 * refuses fail in its processes. Every process of the run is gone when this program ends.
 *
 * Theory of operation. Three processes take part in a run, each waiting for the one it made.
 *   The outer process, this program as it was started, takes the settings (settings.c), joins the
 *   network namespace of netns-fd where one is given, closes every descriptor but report-fd and
 *   schedstat-fd, makes RUN_DIR/box for the kept files (kept.c) and the run's cgroup (cgroup.h:
 *   below the cgroup folders given, else below its own cgroup, or none, and then the sampler counts),
 *   and makes PID 1 in the new namespaces (make_sandbox): born in the run's cgroup where clone3
 *   can, or in cgroup v1's with the outer process gone in around the clone, or else put there
 *   afterwards. It writes PID 1's user and group maps, then waits for PID 1 to end, gives the kept
 *   files back to the caller and removes the cgroup. Its exit status is PID 1's.
 *   PID 1 of the new PID namespace (run_as_init) opens what it needs of the host while it still
 *   has the caller's user, takes the sandbox's, makes the new root and enters it (root.c), forbids
 *   new namespaces and IPC objects, builds the filter, and forks the program's process. Then it
 *   watches the run (watch.c): it reaps every process of the run (orphans come to it), looks at
 *   what they use once a tick, answers the calls that the filter holds, and once the program has
 *   ended or the run has passed a limit, kills every process left, keeps the files of /box and
 *   writes the report.
 *   The program's process (exec_program) drops its capabilities, takes its limits and its
 *   environment, loads the filter, closes every descriptor but report-fd and the exec pipe, and
 *   execs the program.
 *
 * Pipes. The outer process and PID 1 share go_pipe, on which the outer process writes two bytes: "m"
 * once PID 1's user is mapped, so that PID 1 may take it, then the way the run is measured, '0'
 * plus its enum measure_way, once PID 1 is in the run's cgroup or could not be put there. PID 1
 * forks the program only after the second, so that nothing of the run is ever outside its
 * cgroup. The program's process and PID 1 share exec_pipe, closed by a successful exec; its one
 * byte, "f", says that the process failed and has written why.
 *
 * Report. On report-fd go the key:value lines of box_io.h, written in one place each: an error:
 * line alone, from whichever process failed (fail); or, at the run's end, how it ended and what it
 * used, from PID 1 (report), or from the outer process when the kernel killed PID 1 with the rest
 * of the run for its memory. Without report-fd an error goes to the standard error stream.
 * Exit statuses: 2 for a setting that is wrong (said on the standard error stream) or a sandbox
 * that could not be made; else 0 with report-fd, and without it 0 when the program exited with 0,
 * 2 otherwise.
 *
 * Limits, and what enforces each (box_io.h names the settings):
 *   cpu-ms        the run's cgroup counts the CPU time of all its processes, or the sampler their
 *                 figures in /proc and what PID 1 reaped; PID 1 ends the run once a tick finds it
 *                 past the limit, and RLIMIT_CPU ends a process that PID 1 could not.
 *   memory-kib    the cgroup's memory limit, swap included, whose kill takes the whole run; where
 *                 the sampler counts, PID 1 ends the run once its processes, the pipes and
 *                 sockets they hold and the files of /box are past it together, and RLIMIT_AS
 *                 (at the limit and headroom-kib) bounds the one process (limit_a_sampled_run).
 *                 The stack's rlimit is as large.
 *   wall-ms       PID 1's clock: the time charged to the run, its real time less its waits for a
 *                 CPU (cpu_waits.h), or box_real_wall_factor times the limit in real time.
 *   output-kib    RLIMIT_FSIZE on each file (its SIGXFSZ is limit:output), the size of /box's
 *                 tmpfs, and what is kept of it in all (kept-cut).
 *   processes     the cgroup's pids.max, and RLIMIT_NPROC, which counts in the run's user
 *                 namespace; where the sampler counts, the filter allows threads alone unless
 *                 children:1 is given.
 *   open-files    RLIMIT_NOFILE.
 *   the rest      the namespaces, whose own limits are 0, the run's user with no capabilities and
 *                 no new privileges, the read-only root, and the filter (filter.h), whose first
 *                 refused call the report names; no lower nice value nor real-time policy
 *                 (RLIMIT_NICE, RLIMIT_RTPRIO), so that PID 1 wakes on time, ahead of the run.
 * The parts and what each offers the others are listed in box.h. */
#define _GNU_SOURCE
/* Limits past 4 GiB in a 32-bit box too: a large output limit. */
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/keyctl.h>
#include <linux/nsfs.h>
#include <linux/sched.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "box.h"
#include "box_io.h"
#include "filter.h"

/* As root, each run's user and group outside the sandbox is this plus the box's own pid: unique
 * among the boxes alive at once, with no lock, and far from any real user's. */
static const unsigned run_user_base = 1000000000u;
/* PID 1's nice value, ahead of the run's processes (0), where the box may set it. */
static const int watcher_nice = -5;
/* The smallest stack a program gets, when its memory limit is smaller or there is none. */
static const long long least_stack_bytes = 8LL << 20;

/* The run's user and group outside the sandbox. */
static unsigned run_user, run_group, caller_user;
/* From the outer process to PID 1: two bytes, as the theory of operation above says. */
static int go_pipe[2];
/* Written by the program's process when its exec fails, after its error report; closed by a
 * successful exec. */
static int exec_pipe[2] = {-1, -1};

/* Ends this process, any of the box's three, at WHAT that failed, with errno's reason: an error:
 * line on report-fd (without one, on the standard error stream), and where the program's process
 * failed, the byte on the exec pipe that tells PID 1 so. */
__attribute__((noreturn)) void fail(const char *what)
{
    char message[box_line_max - 16], line[box_line_max];
    snprintf(message, sizeof message, "%s: %s", what, strerror(errno));
    int length = box_put(line, sizeof line, box_error, message);
    if (settings.report_fd >= 0 && length > 0 && write((int)settings.report_fd, line, (size_t)length) < 0) {
    }
    if (settings.report_fd < 0)
        fprintf(stderr, "%s\n", message);
    if (exec_pipe[1] >= 0 && write(exec_pipe[1], "f", 1) < 0) {
    }
    _exit(2);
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
    set_limit(RLIMIT_NOFILE, (rlim_t)settings.open_files, (rlim_t)settings.open_files);
    rlim_t file_bytes = settings.output_kib > 0 ? (rlim_t)settings.output_kib * 1024 : RLIM_INFINITY;
    set_limit(RLIMIT_FSIZE, file_bytes, file_bytes);
    set_limit(RLIMIT_CORE, 0, 0);
    set_limit(RLIMIT_MEMLOCK, 0, 0);
    set_limit(RLIMIT_MSGQUEUE, 0, 0);
    long long memory_bytes = settings.memory_kib * 1024;
    rlim_t stack = (rlim_t)(memory_bytes > least_stack_bytes ? memory_bytes : least_stack_bytes);
    set_limit(RLIMIT_STACK, stack, stack);
    rlim_t cpu_seconds = settings.cpu_ms > 0 ? (rlim_t)((settings.cpu_ms + 999) / 1000 + 1) : RLIM_INFINITY;
    set_limit(RLIMIT_CPU, cpu_seconds, settings.cpu_ms > 0 ? cpu_seconds + 1 : RLIM_INFINITY);
    /* Counted per user in this user namespace: the box's own process is one of them. */
    set_limit(RLIMIT_NPROC, (rlim_t)settings.processes + 1, (rlim_t)settings.processes + 1);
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
    if (settings.memory_kib > 0) {
        rlim_t bytes = (rlim_t)(settings.memory_kib + settings.headroom_kib) * 1024;
        set_limit(RLIMIT_AS, bytes, bytes);
    }
    filter_hold_a_sampled_run((int)settings.children);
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
        for (int j = 0; j < settings.envs.count; j++)
            given |= strncmp(settings.envs.items[j], defaults[i], name_length) == 0;
        if (!given)
            envp[count++] = (char *)defaults[i];
    }
    for (int j = 0; j < settings.envs.count; j++)
        envp[count++] = (char *)settings.envs.items[j];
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
    const char *path = settings.exec_path != NULL ? settings.exec_path : "/program";
    char *argv[max_items + 2] = {(char *)(settings.exec_path != NULL ? settings.exec_path : "player")};
    for (int i = 0; i < settings.args.count; i++)
        argv[1 + i] = (char *)settings.args.items[i];
    char *envp[3 + max_items + 1];
    make_environment(envp);
    if (filter_install() != 0)
        fail("installing the system call filter");
    /* Past this point only the report's descriptor and the exec pipe are left, both closed by
     * exec: a failing exec still reports on them. */
    close_all_but((int)settings.report_fd, exec_pipe[1]);
    execve(path, argv, envp);
    fail("starting the program");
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
    make_root(run_user == caller_user);
    forbid_namespaces();
    forbid_ipc_objects();
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ended, NULL);
    int child_ended_fd = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    if (child_ended_fd < 0)
        fail("watching for the program's end");
    if (filter_prepare(settings.exec_path != NULL ? settings.exec_path : "/program") != 0)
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
    if (settings.report_fd < 0)
        _exit(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 ? 0 : 2);
    report(&run, cut);
    _exit(0);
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
    if (settings.netns_fd < 0)
        return;
    int owner = ioctl((int)settings.netns_fd, NS_GET_USERNS);
    struct stat theirs, ours;
    if (owner < 0 || fstat(owner, &theirs) != 0 || stat("/proc/self/ns/user", &ours) != 0)
        fail(box_netns_fd ", the owner of its network namespace");
    if ((theirs.st_ino != ours.st_ino || theirs.st_dev != ours.st_dev) && setns(owner, CLONE_NEWUSER) != 0)
        fail(box_netns_fd ", joining the user namespace that owns its network namespace");
    close(owner);
    if (setns((int)settings.netns_fd, CLONE_NEWNET) != 0)
        fail(box_netns_fd ", joining its network namespace");
}

/* Makes the namespaces with PID 1 in them, maps its user, and waits for it. */
static int make_sandbox(void)
{
    /* Before PID 1 is made, which inherits the cgroup's descriptors. */
    const struct list *cgroups = &settings.cgroups;
    enum measure_way way = measure_make(settings.memory_kib, settings.processes, cgroups->items, cgroups->count);
    if (way == measure_failed && errno == EINVAL)
        fail("the cgroup folders given are not one of cgroup v2, nor one of each of cgroup v1's memory and "
             "cpuacct hierarchies (and pids, where given)");
    if (way == measure_failed)
        fail("making the run's cgroup below the cgroup folders given (this user must be able to write them)");
    if (pipe2(go_pipe, O_CLOEXEC) != 0)
        fail("making a pipe");
    /* A network namespace of the run's own unless it joined the tool's (join_the_network): the
     * host's would show its interfaces, connections and local sockets in /proc/net. */
    long flags = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS |
                 (settings.netns_fd < 0 ? CLONE_NEWNET : 0);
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
        if (cgroups->count > 0)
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
    if (WIFSIGNALED(status) && way != measured_by_sampler && settings.report_fd >= 0) {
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
    close_all_but((int)settings.report_fd, (int)settings.schedstat_fd);
    if (settings.report_fd >= 0 && fcntl((int)settings.report_fd, F_SETFD, FD_CLOEXEC) != 0) {
        settings.report_fd = -1;
        fail("the report descriptor");
    }
    if (settings.schedstat_fd >= 0 && fcntl((int)settings.schedstat_fd, F_SETFD, FD_CLOEXEC) != 0)
        fail(box_schedstat_fd ", the manager's schedstat descriptor");
    caller_user = getuid();
    run_user = getuid() == 0 ? run_user_base + (unsigned)getpid() : getuid();
    run_group = getuid() == 0 ? run_user_base + (unsigned)getpid() : getgid();
    make_kept_folder(run_user, run_group);
    return make_sandbox();
}
