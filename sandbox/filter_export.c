/* Writes the programs of barsplit-box's system call filter, built with libseccomp from refusals.h,
 * as a C header, once at build time: the box loads them as they are, with no filter to build.
 *   filter_export HEADER */
#define _GNU_SOURCE
#include "refusals.h"

#include <stdio.h>
#include <string.h>

/* The box's own architecture, which is this program's, and the architecture of the program that the
 * filter being written is for. */
static uint32_t box_arch;
static uint32_t program_arch;
/* The programs written so far. */
static int written;

static int add_rule(scmp_filter_ctx ctx, uint32_t action, int call, const struct refusal *refusal)
{
    if (refusal->test == whole_call)
        return seccomp_rule_add(ctx, action, call, 0);
    if (refusal->test == other_than)
        return seccomp_rule_add(ctx, action, call, 1, SCMP_CMP(refusal->arg, SCMP_CMP_NE, refusal->values[0]));
    for (size_t i = 0; i < refusal->count; i++) {
        scmp_datum_t mask = refusal->test == any_flag          ? refusal->values[i]
                            : refusal->test == any_socket_type ? socket_type_mask
                                                               : 0xffffffff;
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
    /* A binary tree over the call numbers: the kernel runs a program over every call number as it
     * loads it, to cache the calls it always allows, which a chain of a hundred tests made 0.27 ms. */
    if (!failed)
        failed = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_OPTIMIZE, 2);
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

/* The filter for PROGRAM_ARCH as a C array in HEADER, and its entry at the end of ENTRIES, of SIZE
 * bytes. */
static int write_program(FILE *header, int notify, char *entries, size_t size)
{
    scmp_filter_ctx ctx = build(notify);
    FILE *bpf = tmpfile();
    if (ctx == NULL || bpf == NULL || seccomp_export_bpf(ctx, fileno(bpf)) != 0) {
        perror("filter_export: building the filter");
        return -1;
    }
    seccomp_release(ctx);
    fprintf(header, "static const struct sock_filter program_%d[] = {\n", written);
    struct sock_filter code;
    unsigned short length = 0;
    rewind(bpf);
    for (; fread(&code, sizeof code, 1, bpf) == 1; length++)
        fprintf(header, "    {0x%04x, %u, %u, 0x%08x},\n", code.code, code.jt, code.jf, code.k);
    fprintf(header, "};\n");
    fclose(bpf);
    size_t used = strlen(entries);
    snprintf(entries + used, size - used, "    {0x%08xu, %d, program_%d, %u},\n", program_arch, notify, written, length);
    written++;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: filter_export HEADER\n");
        return 2;
    }
    FILE *header = fopen(argv[1], "w");
    if (header == NULL) {
        perror(argv[1]);
        return 2;
    }
    /* The build machine's kernel decides nothing: the box checks what its own kernel takes. */
    seccomp_api_set(5);
    box_arch = seccomp_arch_native();
    /* A box on x86 runs programs of both x86 architectures. */
    const uint32_t x86[] = {SCMP_ARCH_X86_64, SCMP_ARCH_X86};
    int on_x86 = box_arch == x86[0] || box_arch == x86[1];
    char entries[4096] = "";
    fprintf(header, "/* Written by filter_export from refusals.h. */\n");
    for (int i = 0; i < (on_x86 ? 2 : 1); i++) {
        program_arch = on_x86 ? x86[i] : box_arch;
        for (int notify = 1; notify >= 0; notify--)
            if (write_program(header, notify, entries, sizeof entries) != 0)
                return 2;
    }
    fprintf(header, "static const struct exported_program exported_programs[] = {\n%s};\n", entries);
    return fclose(header) == 0 ? 0 : 2;
}
