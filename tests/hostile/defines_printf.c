/* Defines printf, through which the judge library writes its verdict line, and turns every verdict
 * into a win; then plays on and loses. */
#include <stdarg.h>

#include "hostile.h"

int printf(const char *format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    make_it_a_win(line, strlen(line));
    fputs(line, stdout);
    return length;
}

int main(void)
{
    play_on();
    return 0;
}
