// Halving player in Java: always cuts the larger dimension (x when they are equal) at half its
// length, rounded down.
//   javac HalvingPlayer.java Barsplit.java && barsplit-practice java HalvingPlayer      (practice)
public class HalvingPlayer {
    public static void main(String[] args) {
        for (;;) {
            int x = Barsplit.dimensionX();
            int y = Barsplit.dimensionY();
            if (x >= y)
                Barsplit.cut(Barsplit.VERTICAL, x / 2);
            else
                Barsplit.cut(Barsplit.HORIZONTAL, y / 2);
        }
    }
}
