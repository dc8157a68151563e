/* The system call filter of barsplit-box: the calls that no player needs and that reach beyond its
 * own processes (new namespaces, keyrings, file locks, the kernel's rarer interfaces) fail. */
#ifndef BARSPLIT_FILTER_H
#define BARSPLIT_FILTER_H

/* In PID 1, before the fork: builds the filter for PROGRAM, whose ELF header, or its interpreter's
 * for a script, decides the one architecture whose calls it may make (the box's own for a file that
 * cannot be read or is not an x86 program). 0, or -1 with errno set. */
int filter_prepare(const char *program);

/* In the program's process, the last step before exec: loads the filter and sends its listener to
 * PID 1. Where the kernel has no user notification the refused calls fail all the same, unreported,
 * and nothing is sent. 0, or -1 with errno set. */
int filter_install(void);

/* In the program's process, before filter_install, where no cgroup counts the run: filter_install
 * refuses it too what the sampler cannot see, failing at once and unreported: larger socket
 * buffers, descriptors in flight, and unless CHILDREN, any process beyond this one, threads apart
 * (the kernel may reap a child, whose CPU no count then sees). */
void filter_hold_a_sampled_run(int children);

/* In PID 1, after the fork: the listener that the program's process sent, or -1 when none came. */
int filter_listener(void);

/* In PID 1, when LISTENER is readable: fails the refused call waiting there with its error. */
void filter_answer(int listener);

/* The first call that was refused, as "unshare" or, for another architecture's, as "i386 getpid";
 * NULL while none was. */
const char *filter_first_refused(void);

#endif
