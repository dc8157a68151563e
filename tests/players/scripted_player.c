/* Scripted player: performs the calls given as its arguments, one command per argument, in order.
 *   x [N]          call dimension_x N times (default 1)
 *   y [N]          call dimension_y N times
 *   cut D P [N]    call cut((__direction)D, P) N times
 *   say TEXT       print TEXT with no line end
 *   srand S        seed the standard generator with S
 *   rand           take one draw from it
 *   poke x|y V     set the judge library's private dimension to V (only when linked with a copy of
 *                  the library whose _jx and _jy were made global)
 *   crash          die by SIGSEGV
 * After the last command it returns 0, like a player that stops before the game is decided. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "barsplit.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Weak, so that the program links with the library as installed, where these stay private. */
extern int exposed_x __asm__("_ZL3_jx") __attribute__((weak));
extern int exposed_y __asm__("_ZL3_jy") __attribute__((weak));
#ifdef __cplusplus
}
#endif

static void fail(const char *command)
{
    fprintf(stderr, "scripted_player: cannot run '%s'\n", command);
    exit(99);
}

static void poke(const char *command, char which, int value)
{
    int *target = which == 'x' ? &exposed_x : which == 'y' ? &exposed_y : NULL;
    if (target == NULL)
        fail(command);
    *target = value;
}

static void repeat_dimension(int (*dimension)(void), long long times)
{
    for (long long i = 0; i < times; i++)
        dimension();
}

static void run(const char *command)
{
    char name[8];
    long long a = 1, b = 0, c = 1;
    int fields = sscanf(command, "%7s %lld %lld %lld", name, &a, &b, &c);
    if (strncmp(command, "say ", 4) == 0) {
        fputs(command + 4, stdout);
    } else if (strcmp(command, "crash") == 0) {
        signal(SIGSEGV, SIG_DFL);  /* the default action, whatever a runtime installed */
        raise(SIGSEGV);
    } else if (strcmp(name, "srand") == 0 && fields == 2) {
        srand((unsigned)a);
    } else if (strcmp(command, "rand") == 0) {
        rand();
    } else if (strcmp(name, "x") == 0 && fields <= 2) {
        repeat_dimension(dimension_x, a);
    } else if (strcmp(name, "y") == 0 && fields <= 2) {
        repeat_dimension(dimension_y, a);
    } else if (strcmp(name, "cut") == 0 && fields >= 3) {
        for (long long i = 0; i < c; i++)
            cut((__direction)(int)a, (int)b);
    } else if (strncmp(command, "poke ", 5) == 0 && sscanf(command, "poke %7s %lld", name, &a) == 2) {
        poke(command, name[0], (int)a);
    } else {
        fail(command);
    }
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        run(argv[i]);
    return 0;
}
