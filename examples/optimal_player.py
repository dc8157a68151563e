"""Optimal player in Python: wins every game whose start the first player can force a win from.
The strategy and why it is right are in optimal_player.cpp: x by y is lost for the player to move
exactly when g(x) == g(y), with g(2n) = n and g(2n + 1) = g(n); from a won state it cuts the dimension
with the larger g to a length whose g is the other's, and from a lost state it halves the larger.
  python3 barsplit.py optimal_player.py      (the Python stub: separate mode)"""
from barsplit import cut, dimension_x, dimension_y, horizontal, vertical


def grundy(d):
    while d % 2 == 1:
        d //= 2
    return d // 2


def length_with_grundy(d, value):
    """A length from ceil(d/2) to d - 1 whose Grundy value is VALUE, or 0 when there is none."""
    length = 1 if value == 0 else 2 * value
    while length <= d - 1:
        if length >= (d + 1) // 2:
            return length
        length = 2 * length + 1
    return 0


def cut_to_grundy(direction, d, target):
    """Cuts d to a length with Grundy value TARGET if it can; whether it did."""
    length = length_with_grundy(d, target)
    if length == 0:
        return False
    cut(direction, length)  # at position LENGTH the piece of that length is the larger
    return True


while True:
    x, y = dimension_x(), dimension_y()
    gx, gy = grundy(x), grundy(y)
    if gx > gy and cut_to_grundy(vertical, x, gy):
        continue
    if gy > gx and cut_to_grundy(horizontal, y, gx):
        continue
    if x >= y:
        cut(vertical, x // 2)
    else:
        cut(horizontal, y // 2)
