// barsplit-manager: the judge of separate mode, in a process of its own. Reads the judge input, plays
// the game of judge/game.h on the calls that the stub in the player's process sends, and ends with the
// game's outcome. The stub's end of the channel is the player's standard input and output.
//
// It is built in one of three forms, each speaking to the program that runs it (the form's file says
// how):
//   kit_form.h      barsplit-manager FROM_PLAYER TO_PLAYER < judge-input > output
//                   the kit's own: the call log and the verdict line, the bytes that the judge library
//                   writes in-process, for the checker; its exit statuses are in statuses.h
//   cms_form.h      manager FROM_PLAYER TO_PLAYER < input.txt   (BARSPLIT_CMS_MANAGER)
//                   CMS's Communication task type: the outcome and the contestant's message
//   kattis_form.h   run INPUT ANSWER FEEDBACK_DIR < from-player > to-player   (BARSPLIT_KATTIS_VALIDATOR)
//                   an interactive output validator of Kattis and DOMjudge
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "game.h"
#include "record.h"
#include "requests.h"
#include "statuses.h"
#include "verdicts.h"

namespace {

int from_player = -1;
int to_player = -1;

// What broke the protocol, for whoever reads the manager's diagnostics; empty while nothing did.
char violation_detail[160];

// The record of the game for a report, where the form keeps one: one line for each cut that the game
// takes, up to the cap, so that a game of a billion cuts still makes a small file, and the notes that
// the stub sends. Null where no record is kept.
FILE *game_record = nullptr;
const long recorded_cuts_cap = 10000;
long cuts_taken = 0;

void record_line(const char *line)
{
    if (game_record != nullptr)
        fputs(line, game_record);
}

// Replies go out unbuffered, one write each; a player that has gone makes them fail, and the next
// read then finds the end of the channel.
void reply(int kind, int a, int b, int c)
{
    int words[reply_words] = {kind, a, b, c};
    unsigned char bytes[reply_bytes];
    put_words(bytes, words, reply_words);
    for (int written = 0; written < reply_bytes;) {
        ssize_t n = write(to_player, bytes + written, size_t(reply_bytes - written));
        if (n > 0)
            written += int(n);
        else if (n == 0 || errno != EINTR)
            return;
    }
}

void reply_with_state()
{
    reply(reply_state, _jx, _jy, call_log_cap - n_log_lines);
}

ssize_t read_from_player(unsigned char *into, size_t most)
{
    return read(from_player, into, most);
}

Reader reader{read_from_player, {}, 0, 0, 0};

[[noreturn]] void violation(const char *problem)
{
    snprintf(violation_detail, sizeof violation_detail,
             "message %ld from the player: %s; the game ends as a rule violation", reader.taken, problem);
    _jterminate(1, "444");
}

// COUNT calls of a query, no more than the call log takes (the protocol's rules see to that).
void run_queries(int (*query)(void), int count)
{
    for (int i = 0; i < count && n_log_lines < call_log_cap; i++)
        query();
}

[[noreturn]] void fail(const char *what, const char *path)
{
    fprintf(stderr, "barsplit-manager: %s '%s': %s\n", what, path, strerror(errno));
    exit(manager_usage);
}

// A channel end, or another file the caller gives, by path (WHAT names it in a message). /dev/fd/N
// names a descriptor inherited from the caller, which is used as it is: opening a pipe anew would
// wait for a peer that may already have gone.
int open_end(const char *path, int flags, const char *what = "the channel end")
{
    int inherited = -1;
    char extra = 0;
    if (sscanf(path, "/dev/fd/%d%c", &inherited, &extra) == 1 && inherited > 2 &&
        fcntl(inherited, F_SETFD, FD_CLOEXEC) == 0)
        return inherited;
    int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        char message[64];
        snprintf(message, sizeof message, "cannot open %s", what);
        fail(message, path);
    }
    return fd;
}

// The player's side opens its standard input first, so the end towards it is opened first, or the
// two would wait for each other. Not every form needs it.
[[maybe_unused]] void open_channel(const char *from, const char *to)
{
    to_player = open_end(to, O_WRONLY);
    from_player = open_end(from, O_RDONLY);
}

// Points descriptor FD at PATH. Not every form needs it.
[[maybe_unused]] void redirect(int fd, const char *path, int flags)
{
    int opened = open(path, flags | O_CLOEXEC);
    if (opened < 0 || dup2(opened, fd) < 0)
        fail("cannot open", path);
    close(opened);
}

}  // namespace

// Each form gives set_up(argc, argv), which opens the channel and puts the judge input on standard
// input, and record_outcome(status, code), which leaves the outcome where the form's caller reads it
// and gives the exit status. CODE is the verdict code, or a null pointer when the player ended before
// the game was decided (status manager_undecided).
#if defined(BARSPLIT_CMS_MANAGER)
#include "cms_form.h"
#elif defined(BARSPLIT_KATTIS_VALIDATOR)
#include "kattis_form.h"
#else
#include "kit_form.h"
#endif

namespace {

// A cut in a direction that is neither vertical nor horizontal: the call log says "vertical", as the
// judge library writes it, so the record keeps the number that came.
void record_odd_direction(int direction, int position)
{
    if (game_record != nullptr)
        fprintf(game_record, record_illegal_direction " %d %d\n", direction, position);
}

[[noreturn]] void serve()
{
    Conversation conversation{};
    for (;;) {
        Request request{};
        Read got = read_request(reader, request);
        if (got == Read::end_of_channel)
            exit(record_outcome(manager_undecided, nullptr));
        if (got == Read::cut_short)
            violation("the channel closed in the middle of it");
        if (const char *problem = request_problem(request, conversation, call_log_cap - n_log_lines))
            violation(problem);
        take_request(conversation, request);
        switch (request.kind) {
        case request_x:
            run_queries(judge_dimension_x, request.a);
            break;
        case request_y:
            run_queries(judge_dimension_y, request.a);
            break;
        case request_cut:
            if (request.a != 0 && request.a != 1)
                record_odd_direction(request.a, request.b);
            judge_cut(request.a, request.b);
            reply_with_state();
            break;
        case request_state:
            reply_with_state();
            break;
        case request_note:
            record_line(record_read_input "\n");
            break;
        }
    }
}

}  // namespace

static void note_cut(int by_player, int direction, int position)
{
    if (game_record != nullptr && cuts_taken < recorded_cuts_cap)
        fprintf(game_record, "%s %s %d -> %d %d\n", by_player ? record_player : record_judge,
                direction == 1 ? "horizontal" : "vertical", position, _jx, _jy);
    cuts_taken++;
}

// The outcome is recorded before the player hears of it; its process then ends with the status.
static void end_of_run(int status, const char *code)
{
    int exit_status = record_outcome(status, code);
    reply(reply_end, status, 0, 0);
    exit(exit_status);
}

int main(int argc, char **argv)
{
    // A player that has gone must not kill the judge through a write on the channel.
    signal(SIGPIPE, SIG_IGN);
    // Not dumpable: another process of the same user cannot read this one's memory or open its files
    // through /proc.
    prctl(PR_SET_DUMPABLE, 0);
    set_up(argc, argv);
    serve();
}
