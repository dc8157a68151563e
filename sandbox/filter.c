/* The system call filter of barsplit-box: a denylist over the one architecture of the program being
 * run, loaded as filter_export.c wrote it at build time, whose refused calls PID 1 answers and
 * reports. */
#define _GNU_SOURCE
#include "filter.h"

#include "refusals.h"
/* After refusals.h, whose types it uses. */
#include "filter_programs.h"

#include <elf.h>
#include <linux/personality.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

/* The architecture the program's calls must be of, and the box's own. */
static uint32_t program_arch;
static uint32_t box_arch;
/* The filter's programs for it: refused calls waiting for PID 1, and failing at once. */
static const struct exported_program *notifying, *failing;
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

int filter_prepare(const char *program)
{
    box_arch = seccomp_arch_native();
    /* As deep as Linux follows interpreters. */
    program_arch = arch_of(program, 5);
    for (size_t i = 0; i < sizeof exported_programs / sizeof exported_programs[0]; i++)
        if (exported_programs[i].arch == program_arch)
            *(exported_programs[i].notify ? &notifying : &failing) = &exported_programs[i];
    if (notifying == NULL || failing == NULL) {
        errno = ENOEXEC;
        return -1;
    }
    return socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, listener_pair);
}

/* A filter of this process's own, after the others: 0, or -1 with errno. */
static int add_filter(const struct sock_filter *code, unsigned short length)
{
    struct sock_fprog program = {length, (struct sock_filter *)code};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0);
}

/* With the program's architecture not the box's: the box's calls fail from here on, but the few
 * this process needs to close what the program must not hold, exec it, or say why it could not. */
static int fence_box_arch(void)
{
    if (program_arch == box_arch)
        return 0;
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, box_arch, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return add_filter(code, sizeof code / sizeof code[0]);
}

/* i386's direct socket calls (Linux 4.3 on), which libseccomp filters only as socketcall's: for an
 * i386 program, the same refusals of them as refusals.h makes (failing at once: only one filter
 * may have a listener). */
enum { i386_socket = 359, i386_socketpair = 360, i386_bind = 361 };

static int fence_direct_socket_calls(void)
{
    if (program_arch != SCMP_ARCH_X86)
        return 0;
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SCMP_ARCH_X86, 0, 9),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, i386_socket, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, i386_bind, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, i386_socketpair, 0, 5),
        /* The low half of the type, which is all the kernel reads of an int. */
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, socket_type_mask),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_STREAM, 2, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return add_filter(code, sizeof code / sizeof code[0]);
}

/* What a run that no cgroup counts may not do (filter_hold_a_sampled_run): make its sockets larger
 * or pass descriptors in flight, where neither their buffers nor the descriptors are in any process
 * (a JVM makes one pair of stream sockets as it starts, which the sampler counts at its largest),
 * and make a new process, which fails as at a limit of processes (clone only without
 * CLONE_THREAD). */
static const struct {
    const char *name;
    int error;
    int new_process;
} sampled_refusals[] = {
    {"setsockopt", EPERM, 0}, {"sendmsg", EPERM, 0}, {"sendmmsg", EPERM, 0}, {"socketcall", EAFNOSUPPORT, 0},
    {"fork", EAGAIN, 1},      {"vfork", EAGAIN, 1},  {"clone", EAGAIN, 1},
};
enum { sampled_refusal_count = sizeof sampled_refusals / sizeof sampled_refusals[0] };
/* i386's direct calls of these, which libseccomp may know only as socketcall's. */
enum { i386_setsockopt = 366, i386_sendmsg = 370, i386_sendmmsg = 345 };

static int holding_a_sampled_run, sampled_children;

void filter_hold_a_sampled_run(int children)
{
    holding_a_sampled_run = 1;
    sampled_children = children;
}

/* One call of the program's architecture refused: its number, error, and whether it is clone. */
struct sampled_call {
    unsigned number;
    int error, is_clone;
};

/* The calls to refuse, into CALLS: how many. */
static int sampled_calls(struct sampled_call *calls)
{
    int count = 0;
    if (program_arch == SCMP_ARCH_X86) {
        calls[count++] = (struct sampled_call){i386_setsockopt, EPERM, 0};
        calls[count++] = (struct sampled_call){i386_sendmsg, EPERM, 0};
        calls[count++] = (struct sampled_call){i386_sendmmsg, EPERM, 0};
    }
    for (int i = 0; i < sampled_refusal_count; i++) {
        int call = seccomp_syscall_resolve_name_arch(program_arch, sampled_refusals[i].name);
        if (call >= 0 && !(sampled_children && sampled_refusals[i].new_process))
            calls[count++] = (struct sampled_call){(unsigned)call, sampled_refusals[i].error,
                                                   strcmp(sampled_refusals[i].name, "clone") == 0};
    }
    return count;
}

/* The refusals of filter_hold_a_sampled_run, failing at once, when it was asked for. */
static int fence_a_sampled_run(void)
{
    if (!holding_a_sampled_run)
        return 0;
    struct sampled_call calls[sampled_refusal_count + 3];
    int count = sampled_calls(calls);
    /* The architecture, the number, then for each call its comparison and error (clone's flags
     * tested between them), and ALLOW at the end. */
    struct sock_filter code[3 + 5 * (sampled_refusal_count + 3) + 1];
    unsigned length = 3;
    code[0] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
    code[2] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
    for (int i = 0; i < count; i++) {
        /* Another call: past this one's test and error. */
        code[length++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i].number, 0, calls[i].is_clone ? 4 : 1);
        if (calls[i].is_clone) {
            /* A thread goes on; clone is the last call, so the number need not be loaded again. */
            code[length++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0]));
            code[length++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1);
            code[length++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        }
        code[length++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned)calls[i].error);
    }
    /* Another architecture's calls are the other filters' to fail. */
    code[1] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, program_arch, 0, (unsigned char)(length - 2));
    code[length++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    return add_filter(code, (unsigned short)length);
}

/* A message of one byte that carries one descriptor, the way the listener goes to PID 1. The
 * message points into the struct: it is filled in place. */
struct fd_message {
    char byte;
    struct iovec data;
    union {
        char buffer[CMSG_SPACE(sizeof(int))];
        struct cmsghdr align;
    } control;
    struct msghdr message;
};

static void prepare_fd_message(struct fd_message *m)
{
    memset(m, 0, sizeof *m);
    m->byte = 'l';
    m->data = (struct iovec){&m->byte, 1};
    m->message = (struct msghdr){.msg_iov = &m->data, .msg_iovlen = 1, .msg_control = m->control.buffer,
                                 .msg_controllen = sizeof m->control.buffer};
}

static int send_fd(int socket, int fd)
{
    struct fd_message m;
    prepare_fd_message(&m);
    struct cmsghdr *header = CMSG_FIRSTHDR(&m.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(socket, &m.message, MSG_NOSIGNAL) == 1 ? 0 : -1;
}

int filter_install(void)
{
    close(listener_pair[0]);
    struct sock_fprog program = {notifying->length, (struct sock_filter *)notifying->code};
    int listener = (int)syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    int failed = listener >= 0 ? send_fd(listener_pair[1], listener) : 0;
    if (listener >= 0)
        close(listener);
    /* No user notification here (before Linux 5.0, or a listener on a filter above this one): the
     * same refusals, each failing with its error at once. */
    if (listener < 0)
        failed = add_filter(failing->code, failing->length);
    int error = errno;
    close(listener_pair[1]);
    errno = error;
    if (failed == 0)
        failed = fence_direct_socket_calls();
    if (failed == 0)
        failed = fence_a_sampled_run();
    if (failed == 0)
        failed = fence_box_arch();
    if (failed == 0)
        errno = 0;
    return failed;
}

int filter_listener(void)
{
    close(listener_pair[1]);
    struct fd_message m;
    prepare_fd_message(&m);
    ssize_t got;
    while ((got = recvmsg(listener_pair[0], &m.message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    close(listener_pair[0]);
    struct cmsghdr *header = got == 1 ? CMSG_FIRSTHDR(&m.message) : NULL;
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

/* Whether the refused CALL is one that libc makes on its own and goes on without, answered but not
 * named: its lookup of a user tries the local socket of the name service cache first (the JVM
 * looks up its user as it starts). */
static int made_by_libc(uint32_t arch, int call)
{
    return arch == program_arch && call == seccomp_syscall_resolve_name_arch(arch, "socket") &&
           (int)request->data.args[0] == AF_UNIX;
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
    if (first_refused[0] == '\0' && !made_by_libc(arch, call))
        remember(arch, call);
    seccomp_notify_respond(listener, response);
}

const char *filter_first_refused(void)
{
    return first_refused[0] != '\0' ? first_refused : NULL;
}
