"""A thread that raises and lowers the stub's flags (it sleeps, it wants room, it polls) and the
manager's flag that it sleeps, over and over, while the main thread plays the game out."""
import threading

from hostile import play_on, shared_mapping

# The words of the stub's flags that it sleeps, wants room and polls, and of the manager's that it sleeps.
FLAGS = [1, 2, 3, 21]


def flip(words):
    value = 0
    while True:
        value ^= 1
        for at in FLAGS:
            words[at] = value


words = shared_mapping()
if words is not None:
    threading.Thread(target=flip, args=(words,), daemon=True).start()
play_on()
