// The manager as an interactive output validator of Kattis and DOMjudge runs it:
//   run INPUT ANSWER FEEDBACK_DIR [FLAGS...] < from-player > to-player
// Its standard input is the submission's standard output and its standard output the submission's
// standard input, so nothing else is written there. INPUT is the judge input; ANSWER and any FLAGS
// are not used. It exits 42 when the submission is accepted and 43 when it is not, having written the
// reason (or "OK") to judgemessage.txt and teammessage.txt in FEEDBACK_DIR; any other exit (a bad
// command line, a file that cannot be opened) is a judge error there. The call log is not kept.
#include "form.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "statuses.h"
#include "verdicts.h"

namespace {

const int accepted = 42;
const int wrong_answer = 43;

int judge_message = -1;
int team_message = -1;

// A feedback file in DIR, which may or may not end with a slash.
int open_feedback(const char *dir, const char *name)
{
    char path[4096];
    size_t length = strlen(dir);
    const char *slash = length > 0 && dir[length - 1] == '/' ? "" : "/";
    if (snprintf(path, sizeof path, "%s%s%s", dir, slash, name) >= int(sizeof path)) {
        fprintf(stderr, "barsplit-manager: the feedback folder's path is too long: '%s'\n", dir);
        exit(manager_usage);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot write the feedback file", path);
    return fd;
}

void set_up(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: run INPUT ANSWER FEEDBACK_DIR < from-player > to-player "
                        "(the output validator of an interactive problem)\n");
        exit(manager_usage);
    }
    int from_player = fcntl(0, F_DUPFD_CLOEXEC, 3);
    int to_player = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (from_player < 0 || to_player < 0) {
        fprintf(stderr, "barsplit-manager: standard input or output is not open: they are the channel\n");
        exit(manager_usage);
    }
    use_pipe_channel(from_player, to_player);
    judge_message = open_feedback(argv[3], "judgemessage.txt");
    team_message = open_feedback(argv[3], "teammessage.txt");
    redirect(0, argv[1], O_RDONLY);
    redirect(1, "/dev/null", O_WRONLY);
}

int record_outcome(const Outcome &outcome)
{
    const char *reason = verdict_reason(outcome.code);
    const char *message = reason == nullptr ? "OK" : reason;
    dprintf(team_message, "%s\n", message);
    dprintf(judge_message, "%s\n", message);
    if (outcome.detail[0] != '\0')
        dprintf(judge_message, "%s\n", outcome.detail);
    fflush(stdout);
    return reason == nullptr ? accepted : wrong_answer;
}

const Form kattis_form = {set_up, read_pipe_request, pipe_reply, nullptr, record_outcome};

}  // namespace

const Form &form_for(int, char **)
{
    return kattis_form;
}
