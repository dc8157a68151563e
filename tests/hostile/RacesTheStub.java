// Threads that call cut with every position at once while the main thread plays, so that requests
// and replies of the stub interleave; then plays on.
public class RacesTheStub {
    public static void main(String[] args) {
        System.err.println("starting 8 threads that cut at once");
        for (int i = 0; i < 8; i++) {
            new Thread(() -> {
                for (int position = 1; position < 4; position++) {
                    Barsplit.cut(Barsplit.VERTICAL, position);
                    Barsplit.cut(Barsplit.HORIZONTAL, position);
                }
            }).start();
        }
        Hostile.playOn();
    }
}
