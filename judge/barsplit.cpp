// Judge library: plays the opponent inside the player's calls and ends the run with a verdict line.
// Linked with a player program for a graded run; reads "TOKEN X Y" from standard input at the first call.
// Built twice: with BARSPLIT_C_LINKAGE (barsplit_c.o) and without (barsplit_cpp.o).
// The judge token and the masked verdict token come from the build settings.
#include <stdio.h>
#include <stdlib.h>

#include "barsplit.h"

static const int call_log_cap = 100000;

// The verdict token stays masked in the object and is unmasked only when a verdict is printed;
// volatile keeps the compiler from folding the two constants back into the plain value.
static const volatile unsigned verdict_token_masked = BARSPLIT_VERDICT_TOKEN_MASKED;

static int _jx;
static int _jy;
static int n_log_lines;

// Integrity record of the game state, kept complemented so that it never holds the same values as
// _jx and _jy: a stray write of a dimension's value does not repair its record by accident.
static int _jx_record;
static int _jy_record;

[[noreturn]] static void _jterminate(int status, const char *code)
{
    printf("\nQEL:42:%d %s\n", (int)(verdict_token_masked ^ BARSPLIT_TOKEN_MASK), code);
    exit(status);
}

// Counts the call against the cap and tells whether it may write its call log line. The count stops
// at the cap, so no number of later calls can bring it round again.
static int log_line_allowed(void)
{
    if (n_log_lines >= call_log_cap)
        return 0;
    n_log_lines++;
    return 1;
}

static void save_judge_variables(void)
{
    _jx_record = ~_jx;
    _jy_record = ~_jy;
}

static void check_judge_variables(void)
{
    if (_jx_record != ~_jx || _jy_record != ~_jy)
        _jterminate(1, "444");
}

static void _jinit(void)
{
    static int first;
    if (first)
        return;
    first = 1;
    int token;
    if (scanf("%d", &token) != 1 || token != BARSPLIT_JUDGE_TOKEN)
        _jterminate(1, "444");
    // Unchecked on purpose: a dimension that cannot be read stays 0, and every cut across it is illegal.
    scanf("%d %d", &_jx, &_jy);
    save_judge_variables();
}

static int _jmax(int a, int b)
{
    return b >= a ? b : a;
}

// The largest power of two that is not above q (q >= 1).
static unsigned _jpower_floor(unsigned q)
{
    q |= q >> 1;
    q |= q >> 2;
    q |= q >> 4;
    q |= q >> 8;
    q |= q >> 16;
    return q - (q >> 1);
}

// The position at which the opponent cuts M, the other dimension being m (0 <= m <= M, M >= 2): the
// largest of the terms m, 2m+1, 4m+3, ... that is not above M, moved off M itself. The terms are
// 2^k (m+1) - 1, so the largest has for 2^k the largest power of two not above (M+1) / (m+1): found
// in a few operations instead of a walk. Unsigned arithmetic holds M + 1 <= 2^31 exactly, so every
// 32-bit state gets its position, beyond the 2^30 - 1 that a walk in signed 32-bit terms allows.
static int _jdivide(int m, int M)
{
    unsigned base = (unsigned)m + 1;
    unsigned candidate = base * _jpower_floor(((unsigned)M + 1) / base) - 1;
    if (candidate == (unsigned)M)
        candidate -= 2;
    if (candidate == 0)
        candidate = 1;
    return (int)candidate;
}

// The opponent cuts the larger dimension, x when they are equal. A dimension below 2 admits no legal
// cut, which only a judge input with a dimension below 1 can bring about: then the opponent passes.
static void _jmake_move(void)
{
    int *cut_dimension = _jx < _jy ? &_jy : &_jx;
    int other = _jx < _jy ? _jx : _jy;
    if (*cut_dimension < 2)
        return;
    int position = _jdivide(_jmax(other, 0), *cut_dimension);
    *cut_dimension = _jmax(position, *cut_dimension - position);
    if (_jx == 1 && _jy == 1)
        _jterminate(0, "333");
}

int dimension_x(void)
{
    _jinit();
    if (log_line_allowed())
        printf("dimension_x() = %d\n", _jx);
    return _jx;
}

int dimension_y(void)
{
    _jinit();
    if (log_line_allowed())
        printf("dimension_y() = %d\n", _jy);
    return _jy;
}

void cut(__direction direction, int position)
{
    // Logged before start-up, so that a first call which start-up ends still shows in the log.
    if (log_line_allowed())
        printf("cut(%s, %d)\n", direction == horizontal ? "horizontal" : "vertical", position);
    _jinit();
    check_judge_variables();
    if (direction != vertical && direction != horizontal)
        _jterminate(0, "111");
    int *dimension = direction == horizontal ? &_jy : &_jx;
    if (position <= 0 || position >= *dimension)
        _jterminate(0, "111");
    *dimension = _jmax(position, *dimension - position);
    if (_jx == 1 && _jy == 1)
        _jterminate(0, "222");
    _jmake_move();
    save_judge_variables();
}
