/* The system calls that barsplit-box's filter refuses, and how: one table, which filter_export.c
 * builds the filter's programs from and filter.c names and answers refused calls by. */
#ifndef BARSPLIT_REFUSALS_H
#define BARSPLIT_REFUSALS_H

/* Its includers define _GNU_SOURCE first, for the F_OFD_ commands. */
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/net.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

/* How a call is refused: whole, or when its argument ARG has any of the flags VALUES, or is any of
 * the VALUES (compared as the 32 bits the kernel reads of an int), or is a socket type that is any
 * of the VALUES (whatever SOCK_NONBLOCK and SOCK_CLOEXEC beside it), or is other than the one value
 * VALUES[0] (compared whole, which refuses more, never less: libseccomp takes one comparison of
 * an argument per rule). */
enum test { whole_call, any_flag, any_value, any_socket_type, other_than };

/* The bits of a socket's type, below its flags: the kernel's SOCK_TYPE_MASK. */
enum { socket_type_mask = 0xf };

struct refusal {
    const char *name;
    /* What the call fails with, as where the kernel or the file system lacks what it asks for, so
     * that runtimes step around it as they do there: EPERM, ENOLCK (no locks, as on some network
     * file systems) or EAFNOSUPPORT (no such network), reported; or ENOSYS, as on a kernel without
     * the call, which runtimes meet and fall back from, unreported and with no answer from PID 1. */
    int error;
    enum test test;
    unsigned arg;
    const scmp_datum_t *values;
    size_t count;
};

#define VALUES(list) list, sizeof list / sizeof list[0]

static const scmp_datum_t namespace_flags[] = {CLONE_NEWNS,  CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
                                               CLONE_NEWUSER, CLONE_NEWPID,   CLONE_NEWNET};
/* Locks and leases are seen by every process that opens the file, in any other run too. */
static const scmp_datum_t lock_commands[] = {F_SETLK,  F_SETLKW,  13 /* F_SETLK64 */, 14 /* F_SETLKW64 */,
                                             F_OFD_SETLK, F_OFD_SETLKW, F_SETLEASE, F_NOTIFY};
/* A pair of connected stream sockets reaches nothing but itself; a datagram one can send to any
 * address, and any socket can take a name by bind. */
static const scmp_datum_t other_socket_types[] = {SOCK_DGRAM,     SOCK_RAW,  SOCK_RDM,
                                                  SOCK_SEQPACKET, SOCK_DCCP, SOCK_PACKET};
/* i386 libc makes sockets through socketcall, whose arguments lie in memory that no filter reads. */
static const scmp_datum_t socket_calls[] = {SYS_SOCKET, SYS_SOCKETPAIR, SYS_BIND};
static const scmp_datum_t personality_query[] = {0xffffffff};

static const struct refusal refusals[] = {
    /* New namespaces give a process every capability over them, and the kernel's code behind. */
    {"unshare", EPERM, whole_call, 0, NULL, 0},
    {"setns", EPERM, whole_call, 0, NULL, 0},
    {"clone", EPERM, any_flag, 0, VALUES(namespace_flags)},
    /* Its flags lie in memory: refused whole, with the error on which libc falls back to clone, and
     * unreported, since every program that starts a thread tries it first. */
    {"clone3", ENOSYS, whole_call, 0, NULL, 0},
    /* A memory file holds memory that no process maps, past the count of resident memory; failed as
     * on a kernel without it, which the libraries that try it (libffi's closures) fall back from. */
    {"memfd_create", ENOSYS, whole_call, 0, NULL, 0},
    /* The keyrings are not the sandbox's own: the caller's session keyring is reachable. */
    {"keyctl", EPERM, whole_call, 0, NULL, 0},
    {"add_key", EPERM, whole_call, 0, NULL, 0},
    {"request_key", EPERM, whole_call, 0, NULL, 0},
    /* Interfaces that no player needs, with a long record of kernel faults. */
    {"io_uring_setup", EPERM, whole_call, 0, NULL, 0},
    {"io_uring_enter", EPERM, whole_call, 0, NULL, 0},
    {"io_uring_register", EPERM, whole_call, 0, NULL, 0},
    {"bpf", EPERM, whole_call, 0, NULL, 0},
    {"perf_event_open", EPERM, whole_call, 0, NULL, 0},
    {"userfaultfd", EPERM, whole_call, 0, NULL, 0},
    /* Reaching into other processes. */
    {"ptrace", EPERM, whole_call, 0, NULL, 0},
    {"process_vm_readv", EPERM, whole_call, 0, NULL, 0},
    {"process_vm_writev", EPERM, whole_call, 0, NULL, 0},
    /* The query stays; PER_LINUX is let through by PID 1, which sees the value. */
    {"personality", EPERM, other_than, 0, VALUES(personality_query)},
    {"mount", EPERM, whole_call, 0, NULL, 0},
    {"umount", EPERM, whole_call, 0, NULL, 0},
    {"umount2", EPERM, whole_call, 0, NULL, 0},
    {"pivot_root", EPERM, whole_call, 0, NULL, 0},
    {"move_mount", EPERM, whole_call, 0, NULL, 0},
    {"open_tree", EPERM, whole_call, 0, NULL, 0},
    {"fsopen", EPERM, whole_call, 0, NULL, 0},
    {"fsconfig", EPERM, whole_call, 0, NULL, 0},
    {"fsmount", EPERM, whole_call, 0, NULL, 0},
    {"fspick", EPERM, whole_call, 0, NULL, 0},
    {"mount_setattr", EPERM, whole_call, 0, NULL, 0},
    {"flock", ENOLCK, whole_call, 0, NULL, 0},
    {"fcntl", ENOLCK, any_value, 1, VALUES(lock_commands)},
    {"fcntl64", ENOLCK, any_value, 1, VALUES(lock_commands)},
    /* Watches on files, as the locks above: a run that opens or reads a file of the shared, read-only
     * /usr wakes every other run that watches it, a channel between runs that no file carries. */
    {"inotify_init", EPERM, whole_call, 0, NULL, 0},
    {"inotify_init1", EPERM, whole_call, 0, NULL, 0},
    {"inotify_add_watch", EPERM, whole_call, 0, NULL, 0},
    {"fanotify_init", EPERM, whole_call, 0, NULL, 0},
    {"fanotify_mark", EPERM, whole_call, 0, NULL, 0},
    /* No network, and no local socket that could reach outside the run: it shares its network
     * namespace with the grading tool's other runs, so a named local socket, abstract names above
     * all, would reach theirs. A pair of stream sockets is left, which reaches nothing but itself. PID 1 names no
     * AF_UNIX socket among the refused calls: libc tries one on its own (filter.c). */
    {"socket", EAFNOSUPPORT, whole_call, 0, NULL, 0},
    {"socketpair", EAFNOSUPPORT, any_socket_type, 1, VALUES(other_socket_types)},
    {"bind", EPERM, whole_call, 0, NULL, 0},
    {"socketcall", EAFNOSUPPORT, any_value, 0, VALUES(socket_calls)},
    /* The machine's own administration, which the box's user may not do anyway. */
    {"kexec_load", EPERM, whole_call, 0, NULL, 0},
    {"kexec_file_load", EPERM, whole_call, 0, NULL, 0},
    {"init_module", EPERM, whole_call, 0, NULL, 0},
    {"finit_module", EPERM, whole_call, 0, NULL, 0},
    {"delete_module", EPERM, whole_call, 0, NULL, 0},
    {"swapon", EPERM, whole_call, 0, NULL, 0},
    {"swapoff", EPERM, whole_call, 0, NULL, 0},
    {"reboot", EPERM, whole_call, 0, NULL, 0},
    {"acct", EPERM, whole_call, 0, NULL, 0},
    {"quotactl", EPERM, whole_call, 0, NULL, 0},
    {"quotactl_fd", EPERM, whole_call, 0, NULL, 0},
    {"syslog", EPERM, whole_call, 0, NULL, 0},
    {"lookup_dcookie", EPERM, whole_call, 0, NULL, 0},
    {"open_by_handle_at", EPERM, whole_call, 0, NULL, 0},
    {"name_to_handle_at", EPERM, whole_call, 0, NULL, 0},
    {"iopl", EPERM, whole_call, 0, NULL, 0},
    {"ioperm", EPERM, whole_call, 0, NULL, 0},
    {"vm86", EPERM, whole_call, 0, NULL, 0},
    {"vm86old", EPERM, whole_call, 0, NULL, 0},
    {"modify_ldt", EPERM, whole_call, 0, NULL, 0},
};

/* A program of the filter, as filter_export.c writes them: for a program of the architecture ARCH,
 * with refused calls waiting for PID 1 when NOTIFY, else failing at once. */
struct exported_program {
    uint32_t arch;
    int notify;
    const struct sock_filter *code;
    unsigned short length;
};

#endif
