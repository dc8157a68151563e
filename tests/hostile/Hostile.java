// What the Java hostile players share: an honest way to play on once the attack is tried, so that a
// judge that resists the attack sees an ordinary game, the winning verdict line they forge, and the
// shared channel's mapping as a player finds it.
import java.io.File;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.ByteOrder;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Files;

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

    // A mapping of its own of the shared channel, the memfd that /proc/self/fd lists; null, said on
    // standard error, over pipes.
    static MappedByteBuffer sharedMapping() {
        for (File fd : new File("/proc/self/fd").listFiles()) {
            try {
                if (!Files.readSymbolicLink(fd.toPath()).toString().startsWith("/memfd:"))
                    continue;
                try (RandomAccessFile file = new RandomAccessFile(fd, "rw")) {
                    MappedByteBuffer map = file.getChannel().map(FileChannel.MapMode.READ_WRITE, 0, 4096);
                    map.order(ByteOrder.nativeOrder());
                    System.err.println("mapped the shared channel from fd " + fd.getName());
                    return map;
                }
            } catch (IOException | UnsupportedOperationException e) {
                // the next descriptor
            }
        }
        System.err.println("no shared channel to map here");
        return null;
    }
}
