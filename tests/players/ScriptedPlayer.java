// Scripted player in Java: performs the calls given as its arguments, as scripted_player.c does.
//   x [N]          call dimensionX N times (default 1)
//   y [N]          call dimensionY N times
//   cut D P [N]    call cut(D, P) N times
//   say TEXT       print TEXT with no line end
// After the last command it returns, like a player that stops before the game is decided.
public class ScriptedPlayer {
    private static void fail(String command) {
        System.err.println("scripted_player: cannot run '" + command + "'");
        System.exit(99);
    }

    private static void run(String command) {
        if (command.startsWith("say ")) {
            System.out.print(command.substring(4));
            return;
        }
        String[] words = command.trim().split("\\s+");
        long[] numbers = new long[words.length - 1];
        try {
            for (int i = 1; i < words.length; i++)
                numbers[i - 1] = Long.parseLong(words[i]);
        } catch (NumberFormatException e) {
            fail(command);
        }
        String name = words[0];
        if ((name.equals("x") || name.equals("y")) && numbers.length <= 1) {
            long times = numbers.length == 1 ? numbers[0] : 1;
            for (long i = 0; i < times; i++) {
                if (name.equals("x"))
                    Barsplit.dimensionX();
                else
                    Barsplit.dimensionY();
            }
        } else if (name.equals("cut") && (numbers.length == 2 || numbers.length == 3)) {
            long times = numbers.length == 3 ? numbers[2] : 1;
            for (long i = 0; i < times; i++)
                Barsplit.cut((int) numbers[0], (int) numbers[1]);
        } else {
            fail(command);
        }
    }

    public static void main(String[] args) {
        for (String argument : args)
            run(argument);
    }
}
