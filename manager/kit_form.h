// The kit's own form of the manager, which barsplit-grade runs:
//   barsplit-manager FROM_PLAYER TO_PLAYER [RECORD] < judge-input > output
// FROM_PLAYER and TO_PLAYER are the channel's two ends: FIFOs, or /dev/fd/N for descriptors it
// inherits. Standard output gets the call log and the verdict line, the same bytes that the judge
// library writes in-process; the checker judges them. RECORD (a path, or /dev/fd/N) gets the record
// of the game for the report, in record.h's lines: one for each cut the game takes (the first ten
// thousand), a note when the stub says the player read its standard input, and at the end the count
// of all the cuts. Exit statuses are in statuses.h.
namespace {

void set_up(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: barsplit-manager FROM_PLAYER TO_PLAYER [RECORD] < judge-input > output\n");
        exit(manager_usage);
    }
    open_channel(argv[1], argv[2]);
    if (argc == 4) {
        game_record = fdopen(open_end(argv[3], O_WRONLY | O_CREAT | O_TRUNC, "the record"), "w");
        if (game_record == nullptr)
            fail("cannot write the record", argv[3]);
    }
}

int record_outcome(int status, const char *)
{
    if (violation_detail[0] != '\0')
        fprintf(stderr, "barsplit-manager: %s\n", violation_detail);
    if (game_record != nullptr) {
        fprintf(game_record, record_total " %ld\n", cuts_taken);
        fflush(game_record);
    }
    fflush(stdout);
    return status;
}

}  // namespace
