"""Scripted player in Python: performs the calls given as its arguments, as scripted_player.c does.
  x [N]          call dimension_x N times (default 1)
  y [N]          call dimension_y N times
  cut D P [N]    call cut(D, P) N times
  say TEXT       print TEXT with no line end
After the last command it returns, like a player that stops before the game is decided."""
import sys

from barsplit import cut, dimension_x, dimension_y


def fail(command):
    sys.stderr.write("scripted_player: cannot run '%s'\n" % command)
    sys.exit(99)


def run(command):
    if command.startswith("say "):
        sys.stdout.write(command[4:])
        return
    name, *numbers = command.split()
    try:
        numbers = [int(number) for number in numbers]
    except ValueError:
        fail(command)
    if name in ("x", "y") and len(numbers) <= 1:
        dimension = dimension_x if name == "x" else dimension_y
        for _ in range(numbers[0] if numbers else 1):
            dimension()
    elif name == "cut" and len(numbers) in (2, 3):
        for _ in range(numbers[2] if len(numbers) == 3 else 1):
            cut(numbers[0], numbers[1])
    else:
        fail(command)


for argument in sys.argv[1:]:
    run(argument)
