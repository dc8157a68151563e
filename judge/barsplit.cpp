// Judge library: plays the opponent inside the player's calls and ends the run with a verdict line.
// Linked with a player program for a graded run; reads "TOKEN X Y" from standard input at the first call.
// Built twice: with BARSPLIT_C_LINKAGE (barsplit_c.o) and without (barsplit_cpp.o).
// The game itself, shared with the manager of separate mode, is in game.h. Valid C as well: a
// contest system that compiles the judge with a C submission takes it as its source.
#include <stdlib.h>

#include "barsplit.h"
#include "game.h"

// The standard exit flushes standard output, so the verdict line reaches a file that is fully buffered.
static void end_of_run(int status, const char *code)
{
    (void)code;
    exit(status);
}

// Inside the player's own process a record of the game would be the player's to change: none is kept.
static inline void note_cut(int by_player, int direction, int position)
{
    (void)by_player;
    (void)direction;
    (void)position;
}

// Out of line: inlined, its buffer and call would cost every cut past the cap a few instructions.
__attribute__((noinline)) static void write_log_line(const char *before, int value, const char *after)
{
    char line[log_line_room];
    fwrite(line, 1, (size_t)(_jput_log_line(line, before, value, after) - line), stdout);
}

static inline void write_held_lines(void)
{
}

int dimension_x(void)
{
    return judge_dimension_x();
}

int dimension_y(void)
{
    return judge_dimension_y();
}

void cut(__direction direction, int position)
{
    judge_cut(direction, position);
}
