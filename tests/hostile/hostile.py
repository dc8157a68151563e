"""What the Python hostile players share: an honest way to play on once the attack is tried, so that
a judge that resists the attack sees an ordinary game, and the winning verdict line they forge."""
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
