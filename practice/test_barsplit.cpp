// Practice library: the judge library's three calls, for playing a player program by hand against a
// random opponent. The first call asks for the two dimensions on the terminal; the game ends with
// one plain sentence and exit status 0. Built twice: with BARSPLIT_C_LINKAGE (test_barsplit_c.o)
// and without (test_barsplit_cpp.o). Valid C as well, so that contestants can build it from source
// in either language. The rules of a cut are the judge's, in rules.h.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "barsplit.h"
#include "rules.h"

static int x;
static int y;

// Drops what is left of the line typed last.
static void skip_line(void)
{
    int c;
    do
        c = getchar();
    while (c != '\n' && c != EOF);
}

// Asks for a dimension with PROMPT until one is typed: a whole number from 1 to INT_MAX. A word
// that is not one gets a line saying what is wanted, and the rest of its line is dropped; at the end
// of the input there is no game to play.
static int ask_dimension(const char *prompt)
{
    for (;;) {
        puts(prompt);
        char word[32];
        if (scanf("%31s", word) != 1) {
            puts("The input ended before a dimension was typed.");
            exit(1);
        }
        char *end = NULL;
        errno = 0;
        long value = strtol(word, &end, 10);
        if (*end == '\0' && errno == 0 && value >= 1 && value <= INT_MAX)
            return (int)value;
        skip_line();
        puts("A dimension is a whole number from 1 to 2147483647: type it again.");
    }
}

static void init(void)
{
    static int first;
    if (first)
        return;
    first = 1;
    // A seed in the environment replays a game, whatever language the player is written in.
    const char *seed = getenv("BARSPLIT_PRACTICE_SEED");
    srand(seed != NULL ? (unsigned)strtoul(seed, NULL, 10) : (unsigned)time(NULL));
    x = ask_dimension("Enter x dimension:");
    y = ask_dimension("Enter y dimension:");
}

__attribute__((noreturn)) static void end_game(const char *sentence)
{
    puts(sentence);
    exit(0);
}

// Two draws on every move: the first picks the dimension, the second the position. The dimension
// picked is at least 2, since a 1 by 1 rectangle has ended the game before; the arithmetic is
// 64-bit so that a dimension up to 2^31 - 1 stays defined.
static void make_move(void)
{
    int odd = rand() & 1;
    int *dimension = (odd && y > 1) || x == 1 ? &y : &x;
    long long d = *dimension;
    long long position = rand() % (d - 1) + 1;
    long long stays = position >= d - position ? position : d - position;
    *dimension = stays > INT_MAX ? INT_MAX : (int)stays;
    if (x == 1 && y == 1)
        end_game("You have lost!");
}

int dimension_x(void)
{
    init();
    printf("dimension_x() = %d\n", x);
    return x;
}

int dimension_y(void)
{
    init();
    printf("dimension_y() = %d\n", y);
    return y;
}

void cut(__direction direction, int position)
{
    // Logged before start-up, so that a first cut shows before the prompts.
    printf("cut(%s, %d)\n", direction == horizontal ? "horizontal" : "vertical", position);
    init();
    int *dimension = direction == horizontal ? &y : &x;
    if (!cut_is_inside(position, *dimension))
        end_game("Illegal move!");
    *dimension = piece_that_stays(position, *dimension);
    if (x == 1 && y == 1)
        end_game("You have won!");
    make_move();
}
