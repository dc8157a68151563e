
// CMS starts a Communication task's submission as its class stub, compiled from this file with the
// submission, whose class is named after its file.
class stub {
    public static void main(String[] args) throws Throwable {
        String[] player = new String[args.length + 1];
        player[0] = "{{name}}";
        System.arraycopy(args, 0, player, 1, args.length);
        Barsplit.main(player);
    }
}
