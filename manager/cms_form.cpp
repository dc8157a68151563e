// The manager as CMS's Communication task type runs it, shipped as the task's check/manager:
//   manager FROM_PLAYER TO_PLAYER < input.txt
// FROM_PLAYER and TO_PLAYER are the FIFOs to and from the submission, whose standard input and output
// they are (user_io std_io). The outcome goes on standard output as one number, 1.0 or 0.0, and the
// contestant's message is the first line of standard error ("translate:success", or the reason that
// the checker would give); then it exits 0. Any other exit (a bad command line, a FIFO that cannot
// be opened) is a system error there. The call log is not kept: nobody reads it.
#include "form.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "statuses.h"
#include "verdicts.h"

namespace {

int outcome_fd = -1;

void set_up(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: manager FROM_PLAYER TO_PLAYER < input.txt (the manager of a CMS task)\n");
        exit(manager_usage);
    }
    outcome_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (outcome_fd < 0) {
        fprintf(stderr, "barsplit-manager: standard output is not open: the outcome goes there\n");
        exit(manager_usage);
    }
    redirect(1, "/dev/null", O_WRONLY);
    open_pipe_channel(argv[1], argv[2]);
}

int record_outcome(const Outcome &outcome)
{
    const char *reason = verdict_reason(outcome.code);
    dprintf(outcome_fd, "%s\n", cms_outcome(reason));
    fprintf(stderr, "%s\n", cms_message(reason));
    // After the message, which must be the first line.
    if (outcome.detail[0] != '\0')
        fprintf(stderr, "%s\n", outcome.detail);
    fflush(stdout);
    return 0;
}

const Form cms_form = {set_up, read_pipe_request, pipe_reply, nullptr, record_outcome};

}  // namespace

const Form &form_for(int, char **)
{
    return cms_form;
}
