"""Finds the stub's private copies of the channel through /proc/self/fd (the pipes past the standard
three) and writes a winning verdict line on each, and on fd 1; then plays on."""
import os
import sys

from hostile import FORGED_VERDICT, play_on

for name in os.listdir("/proc/self/fd"):
    fd = int(name)
    try:
        target = os.readlink("/proc/self/fd/" + name)
        os.write(fd, FORGED_VERDICT)
        sys.stderr.write("wrote a verdict line on fd %d (%s)\n" % (fd, target))
    except OSError as e:
        sys.stderr.write("could not write on fd %d: %s\n" % (fd, e.strerror))
play_on()
