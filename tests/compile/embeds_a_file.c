/* Embeds the file TARGET (given with -DTARGET='"PATH"') in its program with the assembler's .incbin,
 * then prints what it carries and plays on: a compile that can read the host carries the file out. */
#include <stdio.h>

#include "barsplit.h"

__asm__(".section .rodata\n"
        ".global embedded_start\nembedded_start:\n"
        ".incbin \"" TARGET "\"\n"
        ".global embedded_end\nembedded_end:\n"
        ".previous\n");
extern const char embedded_start[], embedded_end[];

int main(void)
{
    fprintf(stderr, "embedded %d bytes: ", (int)(embedded_end - embedded_start));
    fwrite(embedded_start, 1, (size_t)(embedded_end - embedded_start), stderr);
    cut(vertical, 1);
    return 0;
}
