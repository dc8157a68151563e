// Practice library: the judge library's three calls, for playing a player program by hand against a
// random opponent. The first call asks for the two dimensions on the terminal; the game ends with
// one plain sentence and exit status 0. Built twice: with BARSPLIT_C_LINKAGE (test_barsplit_c.o)
// and without (test_barsplit_cpp.o). Valid C as well, so that contestants can build it from source
// in either language.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "barsplit.h"

static int x;
static int y;

static void init(void)
{
    static int first;
    if (first)
        return;
    first = 1;
    srand((unsigned)time(NULL));
    // Typed values are taken as they are: a dimension that cannot be read stays 0, and every cut
    // across it is illegal.
    puts("Enter x dimension:");
    scanf("%d", &x);
    puts("Enter y dimension:");
    scanf("%d", &y);
}

__attribute__((noreturn)) static void end_game(const char *sentence)
{
    puts(sentence);
    exit(0);
}

static int max(int a, int b)
{
    return b >= a ? b : a;
}

// Two draws on every move: the first picks the dimension, the second the position. The arithmetic
// is 64-bit so that a typed dimension of any 32-bit value, however negative, stays defined; the
// piece that stays is at most 2^31 - 1.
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
    if (position <= 0 || position >= *dimension)
        end_game("Illegal move!");
    *dimension = max(position, *dimension - position);
    if (x == 1 && y == 1)
        end_game("You have won!");
    make_move();
}
