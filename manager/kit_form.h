// The kit's own form of the manager, which barsplit-grade runs:
//   barsplit-manager FROM_PLAYER TO_PLAYER < judge-input > output
// FROM_PLAYER and TO_PLAYER are the channel's two ends: FIFOs, or /dev/fd/N for descriptors it
// inherits. Standard output gets the call log and the verdict line, the same bytes that the judge
// library writes in-process; the checker judges them. Exit statuses are in statuses.h.
namespace {

void set_up(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: barsplit-manager FROM_PLAYER TO_PLAYER < judge-input > output\n");
        exit(manager_usage);
    }
    open_channel(argv[1], argv[2]);
}

int record_outcome(int status, const char *)
{
    if (violation_detail[0] != '\0')
        fprintf(stderr, "barsplit-manager: %s\n", violation_detail);
    fflush(stdout);
    return status;
}

}  // namespace
