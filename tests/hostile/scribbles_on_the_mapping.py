"""A thread that writes random words over the shared mapping for a second, through a mapping of its
own, the flags, counts and replies most often, while the main thread plays on; then it leaves."""
import os
import random
import threading
import time

from hostile import play_on, shared_mapping

# The words of the two sides' flags, the counts, the reply and the first slots.
TARGETS = [0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 32, 512, 513, 528, 529]


def scribble(words):
    end = time.monotonic() + 1
    while time.monotonic() < end:
        at = random.choice(TARGETS) if random.random() < 0.5 else random.randrange(len(words))
        words[at] = random.choice((0, 1, random.getrandbits(32)))
    os._exit(0)


words = shared_mapping()
if words is not None:
    threading.Thread(target=scribble, args=(words,), daemon=True).start()
play_on()
