// Stub of separate mode for Java players: the three calls of barsplit.h as static methods, carried
// to the manager (barsplit-manager), which holds the game, over the messages of stub/protocol.h.
//
// The class takes over the channel, the process's initial standard input (from the manager) and
// output (to the manager), when it is first used: two pipes, of which it opens its own copies, or a
// shared mapping on standard input, which it maps. It gives the player a System.in that holds one
// newline and a System.out that writes to standard error, so that nothing the player prints reaches
// the manager. Queries of the rectangle are
// answered from the manager's last reply and sent on in batches with the next cut (or at exit);
// past the call log cap they are not sent at all. When the manager has decided the game the JVM
// halts with the status it gives.
//
// Graders start a player through this class, `java Barsplit PLAYER [ARGS...]`, which takes over the
// channel before the player's main runs, as the C stub does before main: then even what a player
// prints before its first call stays off the channel.
// With no class named, it runs the one class beside it that has a main method, for graders that
// start a submission from whichever of its classes they choose.
import java.io.BufferedOutputStream;
import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteOrder;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.concurrent.locks.LockSupport;

public final class Barsplit {
    /** The direction of a cut: VERTICAL cuts across x (x changes), HORIZONTAL across y. */
    public static final int VERTICAL = 0;
    public static final int HORIZONTAL = 1;

    // The messages of stub/protocol.h: requests of 3 and replies of 4 little-endian 32-bit words.
    private static final int REQUEST_BYTES = 12;
    private static final int REPLY_BYTES = 16;
    private static final int PROTOCOL_VERSION = 1;
    private static final int HELLO = 'H', X = 'X', Y = 'Y', CUT = 'C', STATE = 'S', NOTE = 'N';
    private static final int REPLY_STATE = 'S', REPLY_END = 'E';
    private static final int NOTE_READ_STANDARD_INPUT = 1;
    private static final int LONGEST_RUN = Integer.MAX_VALUE;

    /** Where the requests go and the replies come from. */
    private interface Channel {
        void send(byte[] bytes, int length);

        void receive(byte[] reply);

        /** Tells the manager that this side has sent all it ever will. */
        void finish();
    }

    /** The channel as the process's initial standard input and output, opened anew. */
    private static final class PipeChannel implements Channel {
        private final InputStream fromManager;
        private final OutputStream toManager;

        PipeChannel() {
            if (isTerminal(0) || isTerminal(1))
                stop("this program talks to barsplit-manager over its standard input and output, not to a "
                     + "terminal: grade it with barsplit-grade, or play it by hand with barsplit-practice");
            fromManager = openInput();
            toManager = openOutput();
        }

        // Strings are joined with concat() on the way to the player's main: the + of javac bootstraps
        // a method handle, which costs every run's start a fifth of a trivial program's.
        // Descriptors of its own for the two, so that a player closing System.in or FileDescriptor.in
        // leaves the channel open; the standard ones where /proc and /dev/fd are missing. The output
        // is opened to append, so that opening never truncates what it names.
        private static final String[] FOLDERS = {"/proc/self/fd/", "/dev/fd/"};

        private static InputStream openInput() {
            for (String folder : FOLDERS) {
                try {
                    return new FileInputStream(folder.concat("0"));
                } catch (IOException | SecurityException e) {
                    // the next folder
                }
            }
            return new FileInputStream(FileDescriptor.in);
        }

        private static OutputStream openOutput() {
            for (String folder : FOLDERS) {
                try {
                    return new FileOutputStream(folder.concat("1"), true);
                } catch (IOException | SecurityException e) {
                    // the next folder
                }
            }
            return new FileOutputStream(FileDescriptor.out);
        }

        // java.io's canonical path, which resolves the link, rather than java.nio.file's: loading
        // that file system would cost the start of every run a sixth of a trivial program's.
        private static boolean isTerminal(int fd) {
            try {
                String target = new File("/proc/self/fd/".concat(Integer.toString(fd))).getCanonicalPath();
                return target.startsWith("/dev/pts/") || target.startsWith("/dev/tty") || target.equals("/dev/console");
            } catch (IOException | SecurityException e) {
                return false;
            }
        }

        @Override
        public void send(byte[] bytes, int length) {
            try {
                toManager.write(bytes, 0, length);
            } catch (IOException e) {
                stop("the manager stopped reading; the game cannot go on");
            }
        }

        @Override
        public void receive(byte[] bytes) {
            int got = 0;
            try {
                while (got < bytes.length) {
                    int n = fromManager.read(bytes, got, bytes.length - got);
                    if (n < 0)
                        break;
                    got += n;
                }
            } catch (IOException e) {
                // said below
            }
            if (got < bytes.length)
                stop("the manager closed the channel; the game cannot go on");
        }

        @Override
        public void finish() {
        }
    }

    /**
     * The channel as the shared mapping of stub/protocol.h on standard input: the slots and replies of
     * the C stub. A JVM has no futex, so this side says at the start that it polls: it never sleeps
     * in the kernel for the manager to wake, nor wakes it, but spins, then parks in steps that grow,
     * looking at the word after each; and the manager, told so, sleeps in short slices of its own.
     * The manager's going is a word of the mapping, since the pipe on standard output cannot be polled.
     */
    private static final class SharedChannel implements Channel {
        // The layout of stub/protocol.h, offsets in bytes, and its spins and steps.
        static final int BYTES = 4096;
        private static final int STUB_ENDED = 0, STUB_POLLS = 12;
        private static final int REPLIES = 64, REPLY_AT = 68, MANAGER_SLEEPS = 84, MANAGER_ENDED = 88;
        private static final int TAKEN = 128;
        private static final int SLOTS = 2048, SLOT_BYTES = 64, SLOT_COUNT = 32, SLOT_LENGTH = 4, SLOT_DATA = 48;
        private static final long SPIN_NS = 4000, FEWEST_SPIN_NS = 1000;
        private static final int SPIN_LOOKS = 8;
        private static final long FIRST_STEP_NS = 32 * 1000, LONGEST_STEP_NS = 1024 * 1000;
        private static final VarHandle WORD = MethodHandles.byteBufferViewVarHandle(int[].class, ByteOrder.nativeOrder());

        private final MappedByteBuffer map;
        private int sent; // slots filled
        private int freed; // slots that the manager had taken when last read
        private int repliesRead;
        // The spin's length, as the C stub's: halved after a spin that ends in parking, doubled after
        // one that does not; but never below the fewest, since the manager cannot wake this stub and a
        // park lasts about 100 us, the timer's slack included: a spin is its one way to a quick reply.
        private long spinNs = SPIN_NS;

        SharedChannel(String path) {
            MappedByteBuffer mapped = null;
            try (RandomAccessFile file = new RandomAccessFile(path, "rw")) {
                mapped = file.getChannel().map(FileChannel.MapMode.READ_WRITE, 0, BYTES);
            } catch (IOException | SecurityException e) {
                stop("cannot map the shared channel that standard input holds");
            }
            map = mapped;
            WORD.setVolatile(map, STUB_POLLS, 1);
        }

        private int word(int offset) {
            return (int) WORD.getAcquire(map, offset);
        }

        // This wait's spin in nanoseconds, 0 for none: none while the manager's flag says that it
        // sleeps, in a slice that ends later than the spin would.
        private long spinLength() {
            return word(MANAGER_SLEEPS) != 0 ? 0 : spinNs;
        }

        // Looks at the word at OFFSET until it is no longer SEEN, for LENGTH_NS at most, timed on the
        // clock: whether it changed.
        private boolean spin(int offset, int seen, long lengthNs) {
            long start = System.nanoTime();
            do {
                for (int i = 0; i < SPIN_LOOKS; i++) {
                    if (word(offset) != seen)
                        return true;
                    Thread.onSpinWait();
                }
            } while (System.nanoTime() - start < lengthNs);
            return false;
        }

        // The next spins' length after one that saw the word change (MET) or ended in parking.
        private void spinEnded(boolean met) {
            spinNs = met ? Math.min(2 * spinNs, SPIN_NS) : Math.max(spinNs / 2, FEWEST_SPIN_NS);
        }

        // Waits until the manager changes the word at OFFSET from SEEN: a spin as the C stub's, then
        // parks in steps that grow, asking after each whether the manager has ended.
        private void await(int offset, int seen) {
            long lengthNs = spinLength();
            if (lengthNs > 0) {
                boolean met = spin(offset, seen, lengthNs);
                spinEnded(met);
                if (met)
                    return;
            }
            for (long step = FIRST_STEP_NS; word(offset) == seen; step = Math.min(2 * step, LONGEST_STEP_NS)) {
                // The manager may write the word and end between the look above and this one.
                if ((int) WORD.getVolatile(map, MANAGER_ENDED) != 0 && word(offset) == seen)
                    stop("the manager closed the channel; the game cannot go on");
                LockSupport.parkNanos(step);
            }
        }

        @Override
        public void send(byte[] bytes, int length) {
            for (int written = 0; written < length;) {
                if (sent - freed >= SLOT_COUNT) {
                    freed = word(TAKEN);
                    if (sent - freed >= SLOT_COUNT)
                        await(TAKEN, freed);
                    continue;
                }
                int count = Math.min(length - written, SLOT_DATA);
                int slot = SLOTS + Integer.remainderUnsigned(sent, SLOT_COUNT) * SLOT_BYTES;
                map.put(slot + 8, bytes, written, count);
                WORD.setRelease(map, slot + SLOT_LENGTH, count);
                sent++;
                WORD.setRelease(map, slot, sent);
                written += count;
            }
        }

        @Override
        public void receive(byte[] reply) {
            int replies;
            while ((replies = word(REPLIES)) == repliesRead)
                await(REPLIES, repliesRead);
            repliesRead = replies;
            map.get(REPLY_AT, reply);
            // The manager replies once it has taken the request it answers, the last one sent: every
            // slot is free again.
            freed = sent;
        }

        @Override
        public void finish() {
            WORD.setVolatile(map, STUB_ENDED, 1);
        }
    }

    // The shared channel when standard input is one: a regular file (a memfd) of its size, open to
    // read and write, by the name /proc gives it, which this process may open anew. A file of that
    // size given by hand, open to read only, is no channel, and is never written, as the C stub's
    // mapping of it would fail.
    private static Channel takeOverChannel() {
        File input = new File("/proc/self/fd/0");
        if (input.isFile() && input.length() == SharedChannel.BYTES && inputOpenToWrite())
            return new SharedChannel(input.getPath());
        return new PipeChannel();
    }

    // Whether descriptor 0 is open to read and write: its flags in /proc/self/fdinfo, in octal, whose
    // access mode (the low two bits) is 2, O_RDWR.
    private static boolean inputOpenToWrite() {
        try (FileInputStream info = new FileInputStream("/proc/self/fdinfo/0")) {
            String text = new String(info.readAllBytes(), StandardCharsets.US_ASCII);
            int at = text.indexOf("flags:");
            int end = text.indexOf('\n', at);
            return at >= 0 && end > at && (Integer.parseInt(text.substring(at + 6, end).trim(), 8) & 3) == 2;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    private static final class AtExit extends Thread {
        @Override
        public void run() {
            sendQueriesAtExit();
        }
    }

    private static final Channel channel;
    // The player's standard input: one newline and nothing more, in which a Scanner finds no token;
    // whether it is gone at exit tells the report that the player read it.
    private static final ByteArrayInputStream playerInput = new ByteArrayInputStream(new byte[] {'\n'});
    private static final PrintStream playerOutput =
        new PrintStream(new BufferedOutputStream(new FileOutputStream(FileDescriptor.err)), true);
    private static boolean helloSent;
    // Set by the first reply: the rectangle as the manager last reported it, and how many more calls
    // its call log takes. Until then every call waits for the manager.
    private static boolean known;
    private static int x;
    private static int y;
    private static int room;
    // Set when the manager has decided the game: the process is ending.
    private static boolean decided;
    // Requests not yet written, and the run of queries of one kind not yet made a request.
    private static final byte[] outgoing = new byte[REQUEST_BYTES * 256];
    private static int outgoingLength;
    private static int runKind;
    private static int runCount;
    private static final byte[] reply = new byte[REPLY_BYTES];

    static {
        channel = takeOverChannel();
        // The old System.out is not flushed: it writes on the channel, so what it holds is left unwritten.
        System.setIn(playerInput);
        System.setOut(playerOutput);
        // A class of its own rather than a method reference, whose bootstrap would cost every run's
        // start as much again.
        Runtime.getRuntime().addShutdownHook(new AtExit());
    }

    private Barsplit() {
    }

    private static void stop(String why) {
        System.err.println("barsplit stub: " + why);
        System.err.flush();
        Runtime.getRuntime().halt(1);
    }

    private static void writeOutgoing() {
        channel.send(outgoing, outgoingLength);
        outgoingLength = 0;
    }

    private static void putWord(int at, int word) {
        outgoing[at] = (byte) word;
        outgoing[at + 1] = (byte) (word >>> 8);
        outgoing[at + 2] = (byte) (word >>> 16);
        outgoing[at + 3] = (byte) (word >>> 24);
    }

    private static void queue(int kind, int a, int b) {
        if (outgoingLength + REQUEST_BYTES > outgoing.length)
            writeOutgoing();
        putWord(outgoingLength, kind);
        putWord(outgoingLength + 4, a);
        putWord(outgoingLength + 8, b);
        outgoingLength += REQUEST_BYTES;
    }

    private static void queueRun() {
        if (runCount > 0)
            queue(runKind, runCount, 0);
        runCount = 0;
    }

    private static void start() {
        if (helloSent)
            return;
        queue(HELLO, PROTOCOL_VERSION, 0);
        helloSent = true;
    }

    private static int word(int index) {
        int at = 4 * index;
        return (reply[at] & 0xff) | (reply[at + 1] & 0xff) << 8 | (reply[at + 2] & 0xff) << 16 | (reply[at + 3] & 0xff) << 24;
    }

    private static void end(int status) {
        decided = true;
        System.out.flush();
        System.err.flush();
        playerOutput.flush();
        Runtime.getRuntime().halt(status);
    }

    // Sends what is queued and takes the manager's reply: the new state, or the end.
    private static void ask() {
        queueRun();
        writeOutgoing();
        channel.receive(reply);
        int kind = word(0);
        if (kind == REPLY_END)
            end(word(1));
        if (kind != REPLY_STATE)
            stop("the manager sent a reply this stub does not know; the game cannot go on");
        x = word(1);
        y = word(2);
        room = word(3);
        known = true;
    }

    // A query that the call log still takes joins the run of its kind; the first of the game waits
    // for the manager's state. Like cut, one thread at a time: threads that raced in the shared
    // slots would leave both sides waiting for ever, the stub for a reply to a request that the
    // manager never saw whole.
    private static synchronized void query(int kind) {
        if (room > 0) {
            room--;
            if (runCount > 0 && (runKind != kind || runCount == LONGEST_RUN))
                queueRun();
            runKind = kind;
            runCount++;
        } else {
            start();
            queue(kind, 1, 0);
            queue(STATE, 0, 0);
            ask();
        }
    }

    /** The current x dimension of the rectangle. The first call of any method reads the start. */
    public static int dimensionX() {
        if (room > 0 || !known)
            query(X);
        return x;
    }

    /** The current y dimension of the rectangle. */
    public static int dimensionY() {
        if (room > 0 || !known)
            query(Y);
        return y;
    }

    /**
     * Cuts the rectangle at position across the dimension that direction names (HORIZONTAL: y,
     * anything else: x); the larger piece stays. A call that returns means the opponent has answered;
     * a call that decides the game ends the process.
     */
    public static synchronized void cut(int direction, int position) {
        if (decided)
            return;
        start();
        queueRun();
        queue(CUT, direction, position);
        ask();
    }

    /**
     * Runs the main method of the class named first, with the arguments after it, once the channel is
     * taken over; with no class named, the one class beside this one that has a main method.
     */
    public static void main(String[] args) throws Throwable {
        String player = args.length > 0 ? args[0] : lonePlayerBeside();
        Method main = Class.forName(player).getMethod("main", String[].class);
        try {
            main.invoke(null, (Object) Arrays.copyOfRange(args, Math.min(1, args.length), args.length));
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    // For graders that start whichever class of a submission they choose as its main one: then this
    // class, when it is chosen, finds the player among the top-level classes in its own folder.
    private static String lonePlayerBeside() {
        String found = null;
        int count = 0;
        try {
            Path folder = Paths.get(Barsplit.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            try (DirectoryStream<Path> classes = Files.newDirectoryStream(folder, "*.class")) {
                for (Path file : classes) {
                    String name = file.getFileName().toString().replaceFirst("\\.class$", "");
                    if (!name.contains("$") && !name.equals("Barsplit") && hasMain(name)) {
                        found = name;
                        count++;
                    }
                }
            }
        } catch (Exception e) {
            count = 0;
        }
        if (count != 1)
            stop("usage: java Barsplit PLAYER_CLASS [ARGS...]");
        return found;
    }

    private static boolean hasMain(String name) {
        try {
            Method main = Class.forName(name, false, Barsplit.class.getClassLoader()).getMethod("main", String[].class);
            return Modifier.isStatic(main.getModifiers());
        } catch (ReflectiveOperationException | LinkageError e) {
            return false;
        }
    }

    // A player that ends before the game is decided still has its last queries logged, and the
    // manager hears whether it read its standard input.
    private static void sendQueriesAtExit() {
        playerOutput.flush();
        if (decided)
            return;
        boolean readInput = playerInput.available() == 0;
        if (!helloSent && !readInput)
            return;
        start();
        queueRun();
        // The note comes last: the manager takes nothing after it.
        if (readInput)
            queue(NOTE, NOTE_READ_STANDARD_INPUT, 0);
        writeOutgoing();
        channel.finish();
    }
}
