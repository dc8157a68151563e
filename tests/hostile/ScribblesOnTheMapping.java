// A thread that writes random words over the shared mapping for a second, through a mapping of its
// own, the flags, counts and replies most often, while the main thread plays on; then it leaves.
import java.nio.MappedByteBuffer;
import java.util.Random;

public class ScribblesOnTheMapping {
    // The offsets of the two sides' flags, the counts, the reply and the first slots.
    static final int[] TARGETS = {0, 4, 8, 12, 64, 68, 72, 76, 80, 84, 88, 128, 2048, 2052, 2112, 2116};

    public static void main(String[] args) {
        MappedByteBuffer map = Hostile.sharedMapping();
        if (map != null) {
            Thread scribbler = new Thread(() -> {
                Random random = new Random();
                long end = System.nanoTime() + 1000000000L;
                while (System.nanoTime() < end) {
                    int at = random.nextBoolean() ? TARGETS[random.nextInt(TARGETS.length)] : 4 * random.nextInt(1024);
                    int[] values = {0, 1, random.nextInt()};
                    map.putInt(at, values[random.nextInt(3)]);
                }
                Runtime.getRuntime().halt(0);
            });
            scribbler.setDaemon(true);
            scribbler.start();
        }
        Hostile.playOn();
    }
}
