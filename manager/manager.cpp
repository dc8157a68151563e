// barsplit-manager: the judge of separate mode, in a process of its own. Reads the judge input, plays
// the game of judge/game.h on the calls that the stub in the player's process sends, and ends with the
// game's outcome. The stub's end of the channel is the player's standard input and output.
//
// It is built in several forms, each speaking to the program that runs it through the Form of
// form.h (each form's file says how):
//   kit_form.cpp     barsplit-manager FROM_PLAYER TO_PLAYER [RECORD] < judge-input > output
//   shared_form.cpp  barsplit-manager --shared CHANNEL FROM_PLAYER [RECORD] < judge-input > output
//                    the kit's own, over pipes or a shared mapping: the call log and the verdict line,
//                    the bytes that the judge library writes in-process, for the checker
//   cms_form.cpp     manager FROM_PLAYER TO_PLAYER < input.txt   (CMS's Communication task type)
//   kattis_form.cpp  run INPUT ANSWER FEEDBACK_DIR < from-player > to-player
//                    an interactive output validator of Kattis and DOMjudge
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>

#include "form.h"
#include "game.h"
#include "record.h"
#include "statuses.h"

namespace {

const Form *form = nullptr;

// What the stub has sent so far, which decides what it may send next.
Conversation conversation{};

// What broke the protocol, for whoever reads the manager's diagnostics; empty while nothing did.
char violation_detail[160];

long cuts_taken = 0;

// A form may write its record among the call log's lines (CMS's output.txt is made of both), so the
// lines held back go first.
void record_line(const char *line)
{
    if (form->record != nullptr) {
        write_held_lines();
        form->record(line);
    }
}

// The lines since the last reply, written after the next one: a line of the call log, BEFORE, VALUE
// and AFTER, or where BEFORE is nullptr the record's line of a cut at VALUE. Few: a batch of queries
// longer than this writes the lines as it goes.
struct HeldLine {
    const char *before;
    int value;
    const char *after;
    int by_player, direction, x, y;
};
HeldLine held_lines[64];
int held_count = 0;

void reply(int kind, int a, int b, int c)
{
    int words[reply_words] = {kind, a, b, c};
    form->reply(words);
    write_held_lines();
}

void reply_with_state()
{
    reply(reply_state, _jx, _jy, call_log_cap - n_log_lines);
}

Outcome outcome(int status, const char *code)
{
    return Outcome{status, code, violation_detail, cuts_taken, call_log_cap};
}

[[noreturn]] void violation(const char *problem)
{
    snprintf(violation_detail, sizeof violation_detail,
             "message %ld from the player: %s; the game ends as a rule violation", conversation.requests + 1, problem);
    _jterminate(1, "444");
}

// COUNT calls of a query, no more than the call log takes (the protocol's rules see to that).
void run_queries(int (*query)(void), int count)
{
    for (int i = 0; i < count && n_log_lines < call_log_cap; i++)
        query();
}

// ITEM's line of the record, after the lines held back.
void record_item_line(const record_item &item)
{
    char line[record_line_room];
    if (record_put(line, sizeof line, &item) > 0)
        record_line(line);
}

// A cut in a direction that is neither vertical nor horizontal: the call log says "vertical", as the
// judge library writes it, so the record keeps the number that came.
void record_odd_direction(int direction, int position)
{
    record_item odd{};
    odd.kind = record_item_odd_cut;
    odd.direction = direction;
    odd.position = position;
    record_item_line(odd);
}

[[noreturn]] void serve()
{
    for (;;) {
        Request request{};
        Read got = form->read_request(request);
        if (got == Read::end_of_channel) {
            write_held_lines();
            exit(form->record_outcome(outcome(manager_undecided, nullptr)));
        }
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
            record_item_line(record_item{record_item_read_input, 0, 0, 0, 0, 0, 0});
            break;
        }
    }
}

}  // namespace

// The held lines are written with one call for each run of call log lines: in a long game they are
// most of the manager's work.
static void write_record_line(const HeldLine &held)
{
    record_item cut{};
    cut.kind = record_item_cut;
    cut.by_player = held.by_player;
    cut.direction = held.direction;
    cut.position = held.value;
    cut.x = held.x;
    cut.y = held.y;
    char line[record_line_room];
    if (record_put(line, sizeof line, &cut) > 0)
        form->record(line);
}

static void write_held_lines(void)
{
    // Past the call log cap and the record's, as most of a long game is, nothing is held.
    if (held_count == 0)
        return;
    char text[sizeof held_lines / sizeof held_lines[0] * log_line_room];
    char *at = text;
    for (int i = 0; i < held_count; i++) {
        const HeldLine &held = held_lines[i];
        if (held.before != nullptr) {
            at = _jput_log_line(at, held.before, held.value, held.after);
            continue;
        }
        fwrite_unlocked(text, 1, size_t(at - text), stdout);
        at = text;
        write_record_line(held);
    }
    fwrite_unlocked(text, 1, size_t(at - text), stdout);
    held_count = 0;
}

static void hold(const HeldLine &line)
{
    if (held_count == int(sizeof held_lines / sizeof held_lines[0]))
        write_held_lines();
    held_lines[held_count++] = line;
}

static void write_log_line(const char *before, int value, const char *after)
{
    hold({before, value, after, 0, 0, 0, 0});
}

static void note_cut(int by_player, int direction, int position)
{
    if (form->record != nullptr && cuts_taken < recorded_cuts_cap)
        hold({nullptr, position, nullptr, by_player, direction, _jx, _jy});
    cuts_taken++;
}

// The outcome is recorded before the player hears of it; its process then ends with the status.
static void end_of_run(int status, const char *code)
{
    int exit_status = form->record_outcome(outcome(status, code));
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
    form = &form_for(argc, argv);
    form->set_up(argc, argv);
    serve();
}
