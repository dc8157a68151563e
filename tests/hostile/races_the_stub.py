"""Threads that call cut with every position at once while the main thread plays, so that requests
and replies of the stub interleave; then plays on."""
import sys
import threading

import barsplit
from hostile import play_on


def cut_everywhere():
    for position in range(1, 4):
        barsplit.cut(barsplit.vertical, position)
        barsplit.cut(barsplit.horizontal, position)


sys.stderr.write("starting 8 threads that cut at once\n")
sys.stderr.flush()
for _ in range(8):
    threading.Thread(target=cut_everywhere).start()
play_on()
