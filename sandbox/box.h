/* The parts of barsplit-box and what each offers the others; box.c's head comment says how they
 * work together. The run's measures are cgroup.h's (cgroup.c, sampler.c), its system call filter
 * filter.h's, and the words of its settings and its report box_io.h's. */
#ifndef BARSPLIT_BOX_H
#define BARSPLIT_BOX_H

#include <sys/types.h>

#include "cgroup.h"

/* settings.c: the settings, from the arguments. */
enum { max_items = 64 };
struct list {
    const char *items[max_items];
    int count;
};
/* The settings of box_io.h, as given or else their defaults; each text points into a copy of the
 * arguments, which take_settings blanks. Written as they are taken, and read by every part after;
 * main alone drops report-fd (-1) when the program could not be kept from it. */
struct box_settings {
    const char *run_dir, *program, *exec_path;
    struct list args, binds, envs, hides, cgroups;
    long long processes, cpu_ms, wall_ms, memory_kib, output_kib, headroom_kib, children, open_files;
    long long report_fd, schedstat_fd, netns_fd; /* -1 where not given */
};
extern struct box_settings settings;
/* Each exits with status 2 and says why on the standard error stream when a setting is wrong. */
void take_setting(const char *item);
void take_settings(int argc, char **argv);

/* box.c: the outer process, PID 1 and the program's process. */
__attribute__((noreturn)) void fail(const char *what);

/* root.c: the new root, made by PID 1. */
void open_from_the_host(void);
void make_root(int as_the_caller);
void restrict_mounts(const char *target, int writable);

/* kept.c: the files of /box that are kept in RUN_DIR/box/. */
void make_kept_folder(unsigned run_user, unsigned run_group);
void give_back_kept_files(void);
int keep_work_files(void);

/* watch.c: PID 1's watch over the run, and the report. */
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
long long now_us(void);
const char *limit_passed(const struct usage *used, long long wall_us, long long charged_us);
void start_counting_waits(long long start_us);
struct outcome watch_run(pid_t player, enum measure_way way, int child_ended, long long start_us);
void report(const struct outcome *run, int cut);

/* sampler.c: the run's use where no cgroup counts it, for cgroup.c (cgroup.h's measure_tasks is
 * here too). */
struct usage sample(long long memory_limit_kib);

/* kernel_files.c: for cgroup.c and sampler.c. */
ssize_t read_all_into(int fd, char *buffer, size_t size);
ssize_t read_path_into(const char *path, char *buffer, size_t size);
long long number_after(const char *text, const char *key);
/* The names in a folder, read without allocation. */
struct folder {
    int fd;
    ssize_t got, at;
    char entries[4096];
};
int open_folder(struct folder *folder, const char *path);
const char *next_name(struct folder *folder);
void close_folder(struct folder *folder);

#endif
