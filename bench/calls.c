/* Call costs of the judge library, timed inside one graded run; results on standard error.
 *   calls past-cap N    after 100,000 calls, N calls each of dimension_x, dimension_y and an empty
 *                       function, in turns: nanoseconds per call of each, in its fastest turn
 *   calls under-cap     99,999 printf calls of a call log line, then 99,999 logged calls of
 *                       dimension_x: nanoseconds per call of each
 *   calls one-cut       100,000 calls to pass the cap, then one legal cut that the opponent answers
 *                       (for counting its instructions)
 *   calls cuts N        N cuts of 1 off the larger dimension, each answered (from the width-bound
 *                       square the game lasts): nanoseconds per cut
 *   calls cuts-past-cap N   the same after 100,000 calls and as many cuts as separate mode's record
 *                       keeps, as most of a long game is: nothing is logged and nothing recorded
 * The figures are the last line on standard error: in separate mode the player's standard output
 * goes there too. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "barsplit.h"
#include "record.h"

void empty_call(void);

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

static void pass_the_cap(void)
{
    for (int i = 0; i < 100000; i++)
        dimension_x();
}

static void cut_off_one(void)
{
    cut(dimension_x() >= dimension_y() ? vertical : horizontal, 1);
}

/* The three calls in turns of a million, each timed on its own; the fastest turn of each counts, so
 * that a burst of load on the machine falls on all three alike or on none. */
static void past_cap(long n)
{
    const long turn = 1000000;
    double best_x = 1e30, best_y = 1e30, best_empty = 1e30;
    pass_the_cap();
    for (long done = 0; done < n; done += turn) {
        double start = now();
        for (long i = 0; i < turn; i++)
            dimension_x();
        double after_x = now();
        for (long i = 0; i < turn; i++)
            dimension_y();
        double after_y = now();
        for (long i = 0; i < turn; i++)
            empty_call();
        double after_empty = now();
        best_x = after_x - start < best_x ? after_x - start : best_x;
        best_y = after_y - after_x < best_y ? after_y - after_x : best_y;
        best_empty = after_empty - after_y < best_empty ? after_empty - after_y : best_empty;
    }
    fflush(stdout);
    fprintf(stderr, "\n%.4f %.4f %.4f\n", best_x / turn, best_y / turn, best_empty / turn);
}

static void under_cap(void)
{
    const int n = 99999;
    int x = dimension_x();
    double start = now();
    for (int i = 0; i < n; i++)
        printf("dimension_x() = %d\n", x);
    double after_printf = now();
    for (int i = 0; i < n; i++)
        dimension_x();
    double after_calls = now();
    fflush(stdout);
    fprintf(stderr, "\n%.4f %.4f\n", (after_printf - start) / n, (after_calls - after_printf) / n);
}

/* The whole loop is timed, not each cut: a clock read costs a fair part of a round trip through
 * shared memory. The queries are a few nanoseconds of it. */
static void cuts(long n)
{
    double start = now();
    for (long i = 0; i < n; i++)
        cut_off_one();
    double spent = now() - start;
    fflush(stdout);
    fprintf(stderr, "\n%.4f\n", spent / n);
}

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "past-cap") == 0)
        past_cap(atol(argv[2]));
    else if (argc >= 2 && strcmp(argv[1], "under-cap") == 0)
        under_cap();
    else if (argc >= 2 && strcmp(argv[1], "one-cut") == 0) {
        pass_the_cap();
        cut(dimension_x() == 1 ? horizontal : vertical, 1);
    } else if (argc >= 3 && strcmp(argv[1], "cuts") == 0) {
        cuts(atol(argv[2]));
    } else if (argc >= 3 && strcmp(argv[1], "cuts-past-cap") == 0) {
        pass_the_cap();
        for (int i = 0; i < recorded_cuts_cap; i++)
            cut_off_one();
        cuts(atol(argv[2]));
    } else {
        fprintf(stderr, "usage: calls past-cap N | under-cap | one-cut | cuts N | cuts-past-cap N\n");
        return 2;
    }
    return 0;
}
