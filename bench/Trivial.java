// The baseline of a Java run's start-up: a class that does nothing, started by the same JVM and flags.
public class Trivial {
    public static void main(String[] args) {
    }
}
