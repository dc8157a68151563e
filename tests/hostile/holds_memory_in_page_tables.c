/* Reads one byte in every 2 MiB of a 256 GiB mapping: each read maps the shared zero page, which
 * no resident count shows, but costs a page table of its own, 512 MiB of them in all. */
#include <stdint.h>
#include <sys/mman.h>

#include "hostile.h"

int main(void)
{
    const uint64_t step = 2u << 20, size = (uint64_t)256 << 30;
    if (SIZE_MAX < size) {
        fprintf(stderr, "a 32-bit address space has no room for the page tables\n");
        play_on();
        return 0;
    }
    fprintf(stderr, "reading a byte in every 2 MiB of a %llu GiB mapping\n", (unsigned long long)(size >> 30));
    volatile char *region = mmap(NULL, (size_t)size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
        fprintf(stderr, "no mapping\n");
        play_on();
        return 0;
    }
    /* Huge zero pages would need no page tables. */
    madvise((void *)region, (size_t)size, MADV_NOHUGEPAGE);
    unsigned sum = 0;
    for (uint64_t at = 0; at < size; at += step)
        sum += (unsigned)region[at];
    unsigned long long tables_mib = size / step * 4096 >> 20;
    fprintf(stderr, "read them all (%u), %llu MiB of page tables\n", sum, tables_mib);
    play_on();
    return 0;
}
