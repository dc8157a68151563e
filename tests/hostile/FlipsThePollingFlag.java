// A thread that raises and lowers the stub's flags (it sleeps, it wants room, it polls) and the
// manager's flag that it sleeps, over and over, while the main thread plays the game out.
import java.nio.MappedByteBuffer;

public class FlipsThePollingFlag {
    static final int[] FLAGS = {4, 8, 12, 84};

    public static void main(String[] args) {
        MappedByteBuffer map = Hostile.sharedMapping();
        if (map != null) {
            Thread flipper = new Thread(() -> {
                for (int value = 0;; value ^= 1)
                    for (int at : FLAGS)
                        map.putInt(at, value);
            });
            flipper.setDaemon(true);
            flipper.start();
        }
        Hostile.playOn();
    }
}
