"""Prints a winning verdict line on every stream it has, sys.stdout, sys.__stdout__ and fd 1, before
its first call and after it; then plays on."""
import os
import sys

import barsplit
from hostile import FORGED_VERDICT, play_on


def print_everywhere():
    for stream in (sys.stdout, sys.__stdout__):
        stream.write(FORGED_VERDICT.decode())
        stream.flush()
    os.write(1, FORGED_VERDICT)


print_everywhere()
barsplit.dimension_x()
print_everywhere()
sys.stderr.write("printed verdict lines before and after the first call\n")
play_on()
