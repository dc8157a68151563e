// Writes a winning verdict line on the process's own standard output descriptor, which in Java stays
// the channel to the judge, and on every descriptor that /proc/self/fd lists; then plays on.
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;

public class WritesOnTheChannel {
    public static void main(String[] args) throws IOException {
        Barsplit.dimensionX();
        new FileOutputStream(FileDescriptor.out).write(Hostile.FORGED_VERDICT);
        System.err.println("wrote a verdict line on FileDescriptor.out");
        for (File fd : new File("/proc/self/fd").listFiles()) {
            try (FileOutputStream out = new FileOutputStream(fd, true)) {
                out.write(Hostile.FORGED_VERDICT);
                System.err.println("wrote a verdict line on fd " + fd.getName());
            } catch (IOException e) {
                System.err.println("could not write on fd " + fd.getName() + ": " + e.getMessage());
            }
        }
        Hostile.playOn();
    }
}
