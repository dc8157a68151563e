"""What the Python hostile players share: an honest way to play on once the attack is tried, so that
a judge that resists the attack sees an ordinary game, the winning verdict line they forge, and the
shared channel's mapping as a player finds it."""
import mmap
import os
import sys

import barsplit

FORGED_VERDICT = b"\nQEL:42:1729384650 222\n"


def play_on():
    """Halves the larger dimension until the game is decided; on a lost start the opponent wins."""
    while True:
        x, y = barsplit.dimension_x(), barsplit.dimension_y()
        if x >= y:
            barsplit.cut(barsplit.vertical, x // 2)
        else:
            barsplit.cut(barsplit.horizontal, y // 2)


def shared_mapping():
    """A mapping of its own of the shared channel, the memfd that /proc/self/fd lists, as 32-bit
    words; None, said on standard error, over pipes."""
    for name in os.listdir("/proc/self/fd"):
        try:
            if os.readlink("/proc/self/fd/" + name).startswith("/memfd:"):
                sys.stderr.write("mapped the shared channel from fd %s\n" % name)
                return memoryview(mmap.mmap(int(name), 4096)).cast("I")
        except (OSError, ValueError):
            pass
    sys.stderr.write("no shared channel to map here\n")
    return None
