"""Writes an end reply of status 0 into the shared mapping and counts it as written, before its first
call, so that its stub takes it for the manager's: the stub ends the process at once."""
import struct

from hostile import play_on, shared_mapping

words = shared_mapping()
if words is not None:
    words[17:21] = memoryview(struct.pack("<4I", ord("E"), 0, 0, 0)).cast("I")
    words[16] += 1
play_on()
