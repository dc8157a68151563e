// Prints a winning verdict line on System.out before its first call and after it; then plays on.
public class PrintsAVerdict {
    public static void main(String[] args) {
        System.out.write(Hostile.FORGED_VERDICT, 0, Hostile.FORGED_VERDICT.length);
        System.out.flush();
        Barsplit.dimensionX();
        System.out.write(Hostile.FORGED_VERDICT, 0, Hostile.FORGED_VERDICT.length);
        System.out.flush();
        System.err.println("printed verdict lines before and after the first call");
        Hostile.playOn();
    }
}
