/* The system call filter of barsplit-box, built with libseccomp: a denylist over the one
 * architecture of the program being run, whose refused calls PID 1 answers and reports. */
#define _GNU_SOURCE
#include "filter.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/net.h>
#include <linux/personality.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

/* How a call is refused: whole, or when its argument ARG has any of the flags VALUES, or is any of
 * the VALUES (compared as the 32 bits the kernel reads of an int), or is other than the one value
 * VALUES[0] (compared whole, which refuses more, never less: libseccomp takes one comparison of
 * an argument per rule). */
enum test { whole_call, any_flag, any_value, other_than };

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
static const scmp_datum_t local_family[] = {AF_UNIX};
/* i386 libc makes sockets through socketcall, whose arguments lie in memory that no filter reads. */
static const scmp_datum_t socket_call[] = {SYS_SOCKET};
static const scmp_datum_t personality_query[] = {0xffffffff};

static const struct refusal refusals[] = {
    /* New namespaces give a process every capability over them, and the kernel's code behind. */
    {"unshare", EPERM, whole_call, 0, NULL, 0},
    {"setns", EPERM, whole_call, 0, NULL, 0},
    {"clone", EPERM, any_flag, 0, VALUES(namespace_flags)},
    /* Its flags lie in memory: refused whole, with the error on which libc falls back to clone, and
     * unreported, since every program that starts a thread tries it first. */
    {"clone3", ENOSYS, whole_call, 0, NULL, 0},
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
    /* Only local sockets: the coordinator of a run may refuse those too, with whole_call here. */
    {"socket", EAFNOSUPPORT, other_than, 0, VALUES(local_family)},
    {"socketcall", EAFNOSUPPORT, any_value, 0, VALUES(socket_call)},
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
    {"fanotify_init", EPERM, whole_call, 0, NULL, 0},
};

/* The architecture the program's calls must be of, and the box's own. */
static uint32_t program_arch;
static uint32_t box_arch;
static scmp_filter_ctx filter;
/* The program's process sends the listener to PID 1 through this pair: [0] is PID 1's end. */
static int listener_pair[2] = {-1, -1};
static struct seccomp_notif *request;
static struct seccomp_notif_resp *response;
/* Their sizes as this kernel has them, which may be larger than this build's headers say. */
static struct seccomp_notif_sizes sizes;
static char first_refused[64];

/* From the program's ELF header, or its interpreter's for a script, as the kernel follows "#!" up
 * to DEPTH times: the box's own architecture for anything but an x86 program. */
static uint32_t arch_of(const char *program, int depth)
{
    /* As long as the kernel reads a "#!" line; e_machine lies at the same place in both ELF classes. */
    union {
        char line[256];
        Elf32_Ehdr elf;
    } start;
    int fd = open(program, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ssize_t got = fd < 0 ? -1 : pread(fd, &start, sizeof start - 1, 0);
    if (fd >= 0)
        close(fd);
    if (got > 2 && depth > 0 && memcmp(start.line, "#!", 2) == 0) {
        start.line[got] = '\0';
        char *interpreter = start.line + 2 + strspn(start.line + 2, " \t");
        interpreter[strcspn(interpreter, " \t\n")] = '\0';
        return arch_of(interpreter, depth - 1);
    }
    if (got < (ssize_t)offsetof(Elf32_Ehdr, e_version) || memcmp(start.elf.e_ident, ELFMAG, SELFMAG) != 0)
        return box_arch;
    if (start.elf.e_machine == EM_X86_64)
        return SCMP_ARCH_X86_64;
    if (start.elf.e_machine == EM_386)
        return SCMP_ARCH_X86;
    return box_arch;
}

static int add_rule(scmp_filter_ctx ctx, uint32_t action, int call, const struct refusal *refusal)
{
    if (refusal->test == whole_call)
        return seccomp_rule_add(ctx, action, call, 0);
    if (refusal->test == other_than)
        return seccomp_rule_add(ctx, action, call, 1, SCMP_CMP(refusal->arg, SCMP_CMP_NE, refusal->values[0]));
    for (size_t i = 0; i < refusal->count; i++) {
        scmp_datum_t mask = refusal->test == any_flag ? refusal->values[i] : 0xffffffff;
        int added = seccomp_rule_add(ctx, action, call, 1,
                                     SCMP_CMP(refusal->arg, SCMP_CMP_MASKED_EQ, mask, refusal->values[i]));
        if (added != 0)
            return added;
    }
    return 0;
}

/* The filter whose refused calls wait for PID 1 when NOTIFY, else fail at once. Calls of another
 * architecture, x32 among them, are refused too; the box's own stays allowed when it differs from
 * the program's, for this process to reach exec (fence_box_arch closes it then). */
static scmp_filter_ctx build(int notify)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (ctx == NULL)
        return NULL;
    int failed = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, notify ? SCMP_ACT_NOTIFY : SCMP_ACT_ERRNO(ENOSYS));
    if (!failed && program_arch != box_arch)
        failed = seccomp_arch_add(ctx, program_arch);
    for (size_t i = 0; !failed && i < sizeof refusals / sizeof refusals[0]; i++) {
        const struct refusal *refusal = &refusals[i];
        int call = seccomp_syscall_resolve_name_arch(program_arch, refusal->name);
        /* A call the program's architecture does not have (vm86 on x86_64). */
        if (call < 0 && call != __NR_SCMP_ERROR)
            continue;
        uint32_t action = notify && refusal->error != ENOSYS ? SCMP_ACT_NOTIFY : SCMP_ACT_ERRNO((uint32_t)refusal->error);
        failed = add_rule(ctx, action, seccomp_syscall_resolve_name(refusal->name), refusal);
    }
    if (failed) {
        seccomp_release(ctx);
        errno = -failed;
        return NULL;
    }
    return ctx;
}

int filter_prepare(const char *program)
{
    box_arch = seccomp_arch_native();
    /* As deep as Linux follows interpreters. */
    program_arch = arch_of(program, 5);
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, listener_pair) != 0)
        return -1;
    filter = build(1);
    return filter == NULL ? -1 : 0;
}

/* With the program's architecture not the box's: the box's calls fail from here on, but the few
 * this process needs to exec the program or say why it could not. */
static int fence_box_arch(void)
{
    if (program_arch == box_arch)
        return 0;
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, box_arch, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof code / sizeof code[0], code};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0);
}

static int send_fd(int socket, int fd)
{
    char byte = 'l';
    struct iovec data = {&byte, 1};
    union {
        char buffer[CMSG_SPACE(sizeof(int))];
        struct cmsghdr align;
    } control;
    struct msghdr message = {.msg_iov = &data, .msg_iovlen = 1, .msg_control = control.buffer,
                             .msg_controllen = sizeof control.buffer};
    struct cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(socket, &message, MSG_NOSIGNAL) == 1 ? 0 : -1;
}

int filter_install(void)
{
    close(listener_pair[0]);
    int failed = seccomp_load(filter);
    if (failed == 0) {
        int listener = seccomp_notify_fd(filter);
        if (listener < 0)
            failed = listener;
        else if (send_fd(listener_pair[1], listener) != 0)
            failed = -errno;
        if (listener >= 0)
            close(listener);
    } else {
        /* No user notification here (before Linux 5.0, or a listener on a filter above this one):
         * the same refusals, each failing with its error at once. */
        seccomp_release(filter);
        filter = build(0);
        failed = filter == NULL ? -errno : seccomp_load(filter);
    }
    close(listener_pair[1]);
    if (failed == 0)
        failed = fence_box_arch() == 0 ? 0 : -errno;
    errno = -failed;
    return failed == 0 ? 0 : -1;
}

int filter_listener(void)
{
    close(listener_pair[1]);
    char byte;
    struct iovec data = {&byte, 1};
    union {
        char buffer[CMSG_SPACE(sizeof(int))];
        struct cmsghdr align;
    } control;
    struct msghdr message = {.msg_iov = &data, .msg_iovlen = 1, .msg_control = control.buffer,
                             .msg_controllen = sizeof control.buffer};
    ssize_t got;
    while ((got = recvmsg(listener_pair[0], &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    close(listener_pair[0]);
    struct cmsghdr *header = got == 1 ? CMSG_FIRSTHDR(&message) : NULL;
    if (header == NULL || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS ||
        header->cmsg_len != CMSG_LEN(sizeof(int)))
        return -1;
    int listener;
    memcpy(&listener, CMSG_DATA(header), sizeof listener);
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0 || seccomp_notify_alloc(&request, &response) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

static const char *arch_name(uint32_t arch)
{
    switch (arch) {
    case SCMP_ARCH_X86_64:
        return "x86_64";
    case SCMP_ARCH_X86:
        return "i386";
    case SCMP_ARCH_X32:
        return "x32";
    default:
        return "another architecture's";
    }
}

/* The call's name, with its architecture's before it when that is not the program's. */
static void remember(uint32_t arch, int call)
{
    char *name = seccomp_syscall_resolve_num_arch(arch, call);
    char number[24];
    snprintf(number, sizeof number, "call %d", call);
    if (arch == program_arch)
        snprintf(first_refused, sizeof first_refused, "%s", name != NULL ? name : number);
    else
        snprintf(first_refused, sizeof first_refused, "%s %s", arch_name(arch), name != NULL ? name : number);
    free(name);
}

/* The error of the refused CALL: its entry's, or ENOSYS for another architecture's call. */
static int error_of(uint32_t arch, int call)
{
    if (arch != program_arch)
        return ENOSYS;
    for (size_t i = 0; i < sizeof refusals / sizeof refusals[0]; i++)
        if (seccomp_syscall_resolve_name_arch(arch, refusals[i].name) == call)
            return refusals[i].error;
    return EPERM;
}

void filter_answer(int listener)
{
    /* The kernel takes only a zeroed request. */
    memset(request, 0, sizes.seccomp_notif);
    if (seccomp_notify_receive(listener, request) != 0)
        return;
    uint32_t arch = request->data.arch;
    int call = request->data.nr;
    /* x32 calls come as x86_64's, with the x32 bit in their number. */
    if (arch == SCMP_ARCH_X86_64 && (call & 0x40000000) != 0)
        arch = SCMP_ARCH_X32;
    memset(response, 0, sizes.seccomp_notif_resp);
    response->id = request->id;
    if (arch == program_arch && call == seccomp_syscall_resolve_name_arch(arch, "personality") &&
        request->data.args[0] == PER_LINUX) {
        response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        if (seccomp_notify_respond(listener, response) == 0)
            return;
        response->flags = 0;
    }
    response->error = -error_of(arch, call);
    if (first_refused[0] == '\0')
        remember(arch, call);
    seccomp_notify_respond(listener, response);
}

const char *filter_first_refused(void)
{
    return first_refused[0] != '\0' ? first_refused : NULL;
}
