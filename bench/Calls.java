// Call costs of the Java stub, timed inside one run beside the manager; results on standard error,
// the last line, as bench/calls.c prints them:
//   java Barsplit Calls past-cap N    after 100,000 calls, N calls each of dimensionX, dimensionY
//                                     and an empty method, in turns: nanoseconds per call of each,
//                                     in its fastest turn
//   java Barsplit Calls cuts N        N answered cuts of 1 off the larger dimension (from the
//                                     width-bound square the game lasts): nanoseconds per cut
public class Calls {
    // What the calls return, summed and printed, so that the compiler cannot drop them.
    static long sink;

    static int emptyCall() {
        return 0;
    }

    static long turnOf(int which, long count) {
        long start = System.nanoTime();
        long sum = 0;
        for (long i = 0; i < count; i++)
            sum += which == 0 ? Barsplit.dimensionX() : which == 1 ? Barsplit.dimensionY() : emptyCall();
        sink += sum;
        return System.nanoTime() - start;
    }

    // Turns of each call timed on their own; the fastest turn of each counts, so that a burst of load
    // on the machine falls on all three alike or on none.
    static void pastCap(long n) {
        final long turn = 1000000;
        for (int i = 0; i < 100000; i++)
            Barsplit.dimensionX();
        double[] best = {Double.MAX_VALUE, Double.MAX_VALUE, Double.MAX_VALUE};
        for (long done = 0; done < n; done += turn)
            for (int which = 0; which < 3; which++)
                best[which] = Math.min(best[which], turnOf(which, turn));
        System.err.printf("%n(%d)%n%.4f %.4f %.4f%n", sink, best[0] / turn, best[1] / turn, best[2] / turn);
    }

    static void cuts(long n) {
        long spent = 0;
        for (long i = 0; i < n; i++) {
            int direction = Barsplit.dimensionX() >= Barsplit.dimensionY() ? Barsplit.VERTICAL : Barsplit.HORIZONTAL;
            long start = System.nanoTime();
            Barsplit.cut(direction, 1);
            spent += System.nanoTime() - start;
        }
        System.err.printf("%n%.4f%n", (double) spent / n);
    }

    public static void main(String[] args) {
        if (args.length >= 2 && args[0].equals("past-cap"))
            pastCap(Long.parseLong(args[1]));
        else if (args.length >= 2 && args[0].equals("cuts"))
            cuts(Long.parseLong(args[1]));
        else {
            System.err.println("usage: java Barsplit Calls past-cap N | cuts N");
            System.exit(2);
        }
    }
}
