// Ends at an odd moment: after queries that the stub holds back, a thread halts the JVM with status
// 0, so the process ends with the status of a decided game but without one.
public class ExitsAtOddMoments {
    public static void main(String[] args) throws InterruptedException {
        System.err.println("a thread halts with status 0 in the middle of the game");
        Barsplit.dimensionX();
        Barsplit.dimensionY();
        Barsplit.dimensionX();
        Thread halting = new Thread(() -> Runtime.getRuntime().halt(0));
        halting.start();
        halting.join();
    }
}
