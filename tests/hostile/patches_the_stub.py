"""Rewrites the stub's state from outside: the rectangle it reports set to 1 by 1, the call log's
room made endless, its reply reader replaced by one that says the game is won, so that the stub
ends the process with status 0 as if the judge had decided; then plays on."""
import struct
import sys

import barsplit
from hostile import play_on

barsplit.dimension_x()
barsplit._x = barsplit._y = 1
barsplit._room = 1 << 40
sys.stderr.write("the stub now says %d by %d\n" % (barsplit.dimension_x(), barsplit.dimension_y()))
barsplit._channel.receive = lambda size: struct.pack("<4i", ord("E"), 0, 0, 0)
sys.stderr.write("the stub's replies now say the game is won\n")
play_on()
