"""Halving player in Python: always cuts the larger dimension (x when they are equal) at half its
length, rounded down.
  barsplit-practice python3 halving_player.py    (practice, with barsplit.py beside it)"""
from barsplit import cut, dimension_x, dimension_y, horizontal, vertical

while True:
    x, y = dimension_x(), dimension_y()
    if x >= y:
        cut(vertical, x // 2)
    else:
        cut(horizontal, y // 2)
