// Optimal player in Java: wins every game whose start the first player can force a win from. The
// strategy and why it is right are in optimal_player.cpp: x by y is lost for the player to move
// exactly when g(x) == g(y), with g(2n) = n and g(2n + 1) = g(n); from a won state it cuts the
// dimension with the larger g to a length whose g is the other's, and from a lost state it halves
// the larger.
//   javac OptimalPlayer.java Barsplit.java && java Barsplit OptimalPlayer      (the Java stub: separate mode)
public class OptimalPlayer {
    static int grundy(long d) {
        while (d % 2 == 1)
            d /= 2;
        return (int) (d / 2);
    }

    // A length from ceil(d/2) to d - 1 whose Grundy value is value, or 0 when there is none.
    static long lengthWithGrundy(long d, int value) {
        for (long length = value == 0 ? 1 : 2L * value; length <= d - 1; length = 2 * length + 1)
            if (length >= (d + 1) / 2)
                return length;
        return 0;
    }

    // Cuts d to a length with Grundy value target if it can; whether it did.
    static boolean cutToGrundy(int direction, int d, int target) {
        long length = lengthWithGrundy(d, target);
        if (length == 0)
            return false;
        Barsplit.cut(direction, (int) length);  // at position length the piece of that length is the larger
        return true;
    }

    public static void main(String[] args) {
        for (;;) {
            int x = Barsplit.dimensionX();
            int y = Barsplit.dimensionY();
            int gx = grundy(x), gy = grundy(y);
            if (gx > gy && cutToGrundy(Barsplit.VERTICAL, x, gy))
                continue;
            if (gy > gx && cutToGrundy(Barsplit.HORIZONTAL, y, gx))
                continue;
            if (x >= y)
                Barsplit.cut(Barsplit.VERTICAL, x / 2);
            else
                Barsplit.cut(Barsplit.HORIZONTAL, y / 2);
        }
    }
}
