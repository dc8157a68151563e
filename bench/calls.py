"""Call costs of the Python stub, timed inside one run beside the manager; results on standard error,
the last line, as bench/calls.c prints them:
  python3 barsplit.py calls.py past-cap N    after 100,000 calls, N calls each of dimension_x,
                                             dimension_y and an empty function, in turns: nanoseconds
                                             per call of each, in its fastest turn
  python3 barsplit.py calls.py cuts N        N answered cuts of 1 off the larger dimension (from the
                                             width-bound square the game lasts): nanoseconds per cut"""
import sys
import time

from barsplit import cut, dimension_x, dimension_y, horizontal, vertical


def empty_call():
    pass


def turn_of(call, count):
    start = time.perf_counter_ns()
    for _ in range(count):
        call()
    return time.perf_counter_ns() - start


def past_cap(n):
    # Turns of each call timed on their own; the fastest turn of each counts, so that a burst of load
    # on the machine falls on all three alike or on none.
    turn = 100000
    for _ in range(100000):
        dimension_x()
    best = [float("inf")] * 3
    for _ in range(0, n, turn):
        for which, call in enumerate((dimension_x, dimension_y, empty_call)):
            best[which] = min(best[which], turn_of(call, turn))
    sys.stderr.write("\n%.4f %.4f %.4f\n" % tuple(spent / turn for spent in best))


def cuts(n):
    spent = 0
    for _ in range(n):
        direction = vertical if dimension_x() >= dimension_y() else horizontal
        start = time.perf_counter_ns()
        cut(direction, 1)
        spent += time.perf_counter_ns() - start
    sys.stderr.write("\n%.4f\n" % (spent / n))


if len(sys.argv) >= 3 and sys.argv[1] == "past-cap":
    past_cap(int(sys.argv[2]))
elif len(sys.argv) >= 3 and sys.argv[1] == "cuts":
    cuts(int(sys.argv[2]))
else:
    sys.stderr.write("usage: calls.py past-cap N | cuts N\n")
    sys.exit(2)
