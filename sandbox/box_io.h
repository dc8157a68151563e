/* What crosses between barsplit-box and the program that runs it: the box's settings, given as its
 * arguments, and its report, written on a descriptor. Both are named key:value items, one per
 * argument or per line, so that a reader takes the keys it knows and a new key breaks no reader.
 * One writer and one reader for both, here, in C and C++.
 *
 * Settings (each an argument of barsplit-box; those marked * may come more than once):
 *   run-dir:PATH        host folder; the files the program leaves in /box go to PATH/box/ (none:
 *                       nothing is kept)
 *   program:PATH        host file, copied read-only to /program and run (the default of exec)
 *   exec:PATH           the program to run, as a path inside the box (a compiler under /usr)
 *   arg:TEXT *          an argument after argv[0]
 *   bind:INSIDE=HOST *  HOST (file or folder) read-only at INSIDE; INSIDE holds no '='. A file is
 *                       copied (but in /box, where it is bound); a folder is bound, and its host
 *                       path shows in the box's /proc/self/mountinfo, as a bind mount's root
 *   env:NAME=VALUE *    a variable of the program's environment, beyond PATH=/usr/bin:/bin,
 *                       HOME=/box and LANG=C (whose NAME it gives, it replaces)
 *   hide:PATH *         a host folder left empty in the box where it lies under a bound folder
 *   processes:N         processes and threads at once (1 unless given)
 *   cpu-ms:N            CPU time of all the run's processes together (0: none)
 *   wall-ms:N           wall time charged to the run (0: none): its real time less its waits for
 *                       a CPU (cpu_waits.h), so that a loaded machine does not end it; in real
 *                       time it ends at box_real_wall_factor times this all the same
 *   memory-kib:N        memory of all the run's processes together (0: none)
 *   output-kib:N        size of each file the program writes, and of /box in all (0: none)
 *   headroom-kib:N      address space that a runtime reserves beyond the memory it uses (a
 *                       JVM's): where no cgroup bounds the run, its one process's address space is
 *                       bounded at memory-kib plus this (0 unless given)
 *   children:1          where no cgroup counts the run, its program may start processes all the
 *                       same, as a compiler's driver does: their CPU counts once their parent
 *                       reaps them, and the memory limit bounds each process alone. Without it
 *                       such a run is one process and its threads (processes:N of them at once)
 *   cgroup:DIR *        a cgroup folder that the caller may write, the run's cgroup made below
 *                       it: of cgroup v2, or of one v1 hierarchy (memory, cpuacct, pids: one
 *                       DIR for each, memory and cpuacct needed); without it, the box's own
 *                       cgroup, where it may write there
 *   open-files:N        descriptors a process may have open (64 unless given)
 *   report-fd:N         the descriptor the report goes to
 *   schedstat-fd:N      an open /proc/PID/schedstat of a process outside the box that takes part
 *                       in the run (the manager of separate mode): its waits for a CPU are the
 *                       run's too
 *   netns-fd:N          an open /proc/PID/ns/net of an empty network namespace, owned by the
 *                       caller's own user namespace or by one that the caller made (and so has
 *                       every capability in): the run joins it, as the runs of one grading tool
 *                       join those it holds, one at a time each; without it the run has a network namespace of its own, which costs
 *                       more to make
 *
 * Report (one item per line):
 *   error:MESSAGE       the box could not be made or the program not started; nothing else follows
 *   status:exited|signaled
 *   exit-code:N         with status:exited
 *   signal:N            with status:signaled
 *   cpu-us:N            CPU time of all the run's processes
 *   wall-us:N           wall time from the program's start to its end
 *   charged-us:N        the wall time charged: wall-us less the run's waits for a CPU
 *   peak-kib:N          peak memory of all the run's processes together
 *   limit:time|wall|memory|output   the limit that ended the run, when one did
 *   measured:cgroup-v2|cgroup-v1|sampler   how CPU and memory were counted and bounded: the
 *                       sampler adds the pipes the run holds and the files of /box to its
 *                       processes' memory, and bounds memory by the address space (headroom-kib)
 *   refused:NAME        the first system call the box's filter refused, when one was
 *   kept-cut:1          the files left in /box were more than the output limit: the copy in
 *                       run-dir/box/ stops where the limit was reached */
#ifndef BARSPLIT_BOX_IO_H
#define BARSPLIT_BOX_IO_H

#include <stdio.h>
#include <string.h>

#define box_run_dir "run-dir"
#define box_program "program"
#define box_exec "exec"
#define box_arg "arg"
#define box_bind "bind"
#define box_env "env"
#define box_hide "hide"
#define box_processes "processes"
#define box_cpu_ms "cpu-ms"
#define box_wall_ms "wall-ms"
#define box_memory_kib "memory-kib"
#define box_output_kib "output-kib"
#define box_headroom_kib "headroom-kib"
#define box_children "children"
#define box_cgroup "cgroup"
#define box_open_files "open-files"
#define box_report_fd "report-fd"
#define box_schedstat_fd "schedstat-fd"
#define box_netns_fd "netns-fd"

#define box_error "error"
#define box_status "status"
#define box_exit_code "exit-code"
#define box_signal "signal"
#define box_cpu_us "cpu-us"
#define box_wall_us "wall-us"
#define box_charged_us "charged-us"
#define box_peak_kib "peak-kib"
#define box_limit "limit"
#define box_measured "measured"
#define box_refused "refused"
#define box_kept_cut "kept-cut"

/* The values of limit: in the report. */
#define box_limit_time "time"
#define box_limit_wall "wall"
#define box_limit_memory "memory"
#define box_limit_output "output"

/* The largest figure of a setting of time or size (cpu-ms, wall-ms, memory-kib, output-kib,
 * headroom-kib): beyond any machine's, so that it bounds nothing. */
#define box_largest_figure (1LL << 40)

/* The longest report line that a reader takes whole. */
enum { box_line_max = 512 };

/* However long a run has waited for a CPU, it ends past this many times its wall limit in real
 * time: a saturated machine must not keep it going for ever. The grading tool's own clocks allow
 * for it. */
enum { box_real_wall_factor = 3 };

/* "KEY:VALUE\n" into LINE, of SIZE bytes; a newline in VALUE becomes a blank, so that every item
 * stays one line. The length written, or -1 when it does not fit. */
static inline int box_put(char *line, size_t size, const char *key, const char *value)
{
    int length = snprintf(line, size, "%s:%s\n", key, value);
    if (length < 0 || (size_t)length >= size)
        return -1;
    for (char *c = line + strlen(key) + 1; c < line + length - 1; c++)
        if (*c == '\n')
            *c = ' ';
    return length;
}

static inline int box_put_number(char *line, size_t size, const char *key, long long value)
{
    char text[32];
    snprintf(text, sizeof text, "%lld", value);
    return box_put(line, size, key, text);
}

/* The value of ITEM ("KEY:VALUE", with or without its newline) when its key is KEY, else a null
 * pointer. The value runs to the end of ITEM or to its newline, which the caller may cut. */
static inline const char *box_value(const char *item, const char *key)
{
    size_t length = strlen(key);
    return strncmp(item, key, length) == 0 && item[length] == ':' ? item + length + 1 : NULL;
}

#endif
