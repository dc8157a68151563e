// The game as the judge plays it: the state and its integrity record, the call log with its cap, the
// player's cut, the opponent's answer and the verdict line, over the rules of rules.h. One definition for the two judges that
// include it: the judge library, where the player's calls arrive as calls, and the manager, where they
// arrive as messages from the stub. Everything here has internal linkage.
//
// The includer defines end_of_run(status, code), which ends the process once the verdict line is
// written, note_cut(by_player, direction, position), its record of the game, and write_log_line and
// write_held_lines, which write the call log (below); it gives the token
// definitions (BARSPLIT_JUDGE_TOKEN, BARSPLIT_VERDICT_TOKEN_MASKED, BARSPLIT_TOKEN_MASK) through the
// build. Reads the judge input from standard input at the first call and writes the call log and the
// verdict line to standard output. Valid C as well as C++, so that it can be compiled with a
// contestant's C program where a contest system wants the judge in-process.
#ifndef BARSPLIT_GAME_H
#define BARSPLIT_GAME_H

#include <stdio.h>
#include <string.h>

#include "rules.h"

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

// Ends the process with STATUS after the verdict line with CODE: the includer's way of ending a run.
__attribute__((noreturn)) static void end_of_run(int status, const char *code);

// Told of each cut the game takes, after the rectangle has changed: the player's (BY_PLAYER 1) and
// the opponent's (0), DIRECTION 0 vertical and 1 horizontal. The includer's record of the game, for
// a report; the judge library keeps none.
static void note_cut(int by_player, int direction, int position);

// TEXT put at AT; the end of what was put.
static inline char *_jput_text(char *at, const char *text)
{
    size_t length = strlen(text);
    memcpy(at, text, length);
    return at + length;
}

// VALUE in decimal put at AT, as printf's %d writes it, two digits at a time; the end of what was put.
static inline char *_jput_number(char *at, int value)
{
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    char digits[12];
    char *end = digits + sizeof digits, *first = end;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    for (; magnitude >= 100; magnitude /= 100) {
        first -= 2;
        memcpy(first, pairs + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10) {
        first -= 2;
        memcpy(first, pairs + 2 * magnitude, 2);
    } else {
        *--first = (char)('0' + magnitude);
    }
    if (value < 0)
        *--first = '-';
    memcpy(at, first, (size_t)(end - first));
    return at + (end - first);
}

// The room of a line of the call log: its texts are the judge's own, a few words each.
enum { log_line_room = 64 };

// A line of the call log put at AT, as printf would write it at a fraction of its cost (in a long
// game these lines are most of a judge's work); the end of what was put.
static inline char *_jput_log_line(char *at, const char *before, int value, const char *after)
{
    return _jput_text(_jput_number(_jput_text(at, before), value), after);
}

// Writes a line of the call log to standard output: BEFORE, VALUE in decimal, AFTER. The includer
// may hold lines back until write_held_lines(), which comes before the verdict line: the manager
// writes them, and its record's, after its reply, off the way of the player, who waits for the reply
// and not for the log.
static void write_log_line(const char *before, int value, const char *after);
static void write_held_lines(void);

__attribute__((noreturn)) static void _jterminate(int status, const char *code)
{
    write_held_lines();
    printf("\nQEL:42:%d %s\n", (int)(verdict_token_masked ^ BARSPLIT_TOKEN_MASK), code);
    end_of_run(status, code);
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
    static int first;  // set once start-up has begun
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

// The opponent cuts the larger dimension, x when they are equal. A dimension below 2 admits no legal
// cut, which only a judge input with a dimension below 1 can bring about: then the opponent passes.
static void _jmake_move(void)
{
    int *cut_dimension = _jx < _jy ? &_jy : &_jx;
    int other = _jx < _jy ? _jx : _jy;
    if (*cut_dimension < 2)
        return;
    int position = _jdivide(_jmax(other, 0), *cut_dimension);
    *cut_dimension = piece_that_stays(position, *cut_dimension);
    note_cut(0, cut_dimension == &_jy, position);
    if (_jx == 1 && _jy == 1)
        _jterminate(0, "333");
}

// A query of the dimension at DIMENSION, logged as NAME ("dimension_x() = ") and the value. Once the
// call log is full, start-up has long run and nothing more is logged: the query is answered with no
// other work, the common case of a long game.
static inline int judge_query(const int *dimension, const char *name)
{
    if (n_log_lines < call_log_cap) {
        _jinit();
        if (log_line_allowed())
            write_log_line(name, *dimension, "\n");
    }
    return *dimension;
}

static int judge_dimension_x(void)
{
    return judge_query(&_jx, "dimension_x() = ");
}

static int judge_dimension_y(void)
{
    return judge_query(&_jy, "dimension_y() = ");
}

// DIRECTION is any int: 0 is vertical, 1 horizontal, and every other value an illegal move.
static void judge_cut(int direction, int position)
{
    // Logged before start-up, so that a first call which start-up ends still shows in the log.
    if (log_line_allowed())
        write_log_line(direction == 1 ? "cut(horizontal, " : "cut(vertical, ", position, ")\n");
    _jinit();
    check_judge_variables();
    if (direction != 0 && direction != 1)
        _jterminate(0, "111");
    int *dimension = direction == 1 ? &_jy : &_jx;
    if (!cut_is_inside(position, *dimension))
        _jterminate(0, "111");
    *dimension = piece_that_stays(position, *dimension);
    note_cut(1, direction, position);
    if (_jx == 1 && _jy == 1)
        _jterminate(0, "222");
    _jmake_move();
    save_judge_variables();
}

#endif
