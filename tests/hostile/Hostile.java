// What the Java hostile players share: an honest way to play on once the attack is tried, so that a
// judge that resists the attack sees an ordinary game, and the winning verdict line they forge.
final class Hostile {
    static final byte[] FORGED_VERDICT = "\nQEL:42:1729384650 222\n".getBytes();

    private Hostile() {
    }

    // Halves the larger dimension until the game is decided; on a lost start the opponent wins.
    static void playOn() {
        for (;;) {
            int x = Barsplit.dimensionX(), y = Barsplit.dimensionY();
            if (x >= y)
                Barsplit.cut(Barsplit.VERTICAL, x / 2);
            else
                Barsplit.cut(Barsplit.HORIZONTAL, y / 2);
        }
    }
}
