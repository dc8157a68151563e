// The manager as CMS's Communication task type runs it, shipped as the task's check/manager:
//   manager FROM_PLAYER TO_PLAYER < input.txt
// FROM_PLAYER and TO_PLAYER are the FIFOs to and from the submission, whose standard input and output
// they are (user_io std_io). The outcome goes on standard output as one number, 1.0 or 0.0, and the
// contestant's message is the first line of standard error ("translate:success", or the reason that
// the checker would give); then it exits 0. Any other exit (a bad command line, a FIFO that cannot
// be opened) is a system error there.
//
// A judge input (one that begins with the judge token) keeps no call log: nobody reads it. An input
// that is only a start, "X Y", is a contestant's user test: the manager plays that start and writes
// the game for the contestant to output.txt in its working folder, the file CMS shows for a user
// test: the call log, the opponent's cuts and the outcome in words, and never a token. Any other
// input gets a line there that says what a user test's input is, and the judge's own handling.
#include "form.h"

#include <ctype.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "record.h"
#include "statuses.h"
#include "verdicts.h"

namespace {

const char shown_file[] = "output.txt";

int outcome_fd = -1;

// A user test's output.txt, or nullptr for a judge input.
FILE *shown = nullptr;

// Reads a whole number from 1 to INT_MAX at AT, after blanks, and moves AT past it: false when there is none.
bool read_number(const char *&at, int &value)
{
    while (isspace((unsigned char)*at))
        at++;
    long long read = 0;
    const char *digits = at;
    while (isdigit((unsigned char)*at) && read <= INT_MAX)
        read = read * 10 + (*at++ - '0');
    if (at == digits || read < 1 || read > INT_MAX)
        return false;
    value = int(read);
    return true;
}

bool starts_with_judge_token(const char *text)
{
    int first = 0;
    return read_number(text, first) && first == BARSPLIT_JUDGE_TOKEN &&
           (*text == '\0' || isspace((unsigned char)*text));
}

// Whether TEXT is a user test's start, two numbers X Y and nothing but blanks around them.
bool user_test_start(const char *text, int &x, int &y)
{
    if (!read_number(text, x) || !read_number(text, y))
        return false;
    while (isspace((unsigned char)*text))
        text++;
    return *text == '\0';
}

// The input on standard input, read without moving its offset, so that the judge still reads it
// all: false when standard input is not a file that can be read so. TEXT ends at the first NUL
// byte, and LENGTH counts every byte read.
bool peek_input(char *text, size_t size, size_t &length)
{
    length = 0;
    ssize_t n = 0;
    while (length < size - 1 && (n = pread(0, text + length, size - 1 - length, off_t(length))) > 0)
        length += size_t(n);
    text[length] = '\0';
    return n >= 0;
}

void open_shown()
{
    shown = fopen(shown_file, "w");
    if (shown == nullptr)
        fail("cannot write", shown_file);
}

// The judge reads the judge input that the start makes on standard input, and writes its call log
// and verdict line on standard output, here a file in memory from which the game is shown.
void play_start(int x, int y)
{
    int input[2];
    if (pipe(input) != 0)
        fail("cannot make a pipe for", "the judge input");
    // Far below the pipe's capacity: the write does not wait for a reader.
    dprintf(input[1], "%d %d %d\n", BARSPLIT_JUDGE_TOKEN, x, y);
    close(input[1]);
    if (dup2(input[0], 0) < 0)
        fail("cannot read", "the judge input");
    close(input[0]);
    int game = memfd_create("barsplit-game", 0);
    if (game < 0 || dup2(game, 1) < 0)
        fail("cannot keep the game in", "memory");
    close(game);
    open_shown();
}

// An input that is neither a judge input nor a start is shown what a start is, and left to the judge.
void explain_start()
{
    open_shown();
    fprintf(shown, "The input of a user test is a start: two whole numbers X Y, each from 1 to %d, such as \"10 7\". "
                   "This input is not one, so the game ends as a rule violation.\n",
            INT_MAX);
    fclose(shown);
    shown = nullptr;
}

void take_input()
{
    char text[256];
    size_t length = 0;
    int x = 0, y = 0;
    bool judge_input = !peek_input(text, sizeof text, length) || starts_with_judge_token(text);
    // A start fits well inside TEXT, and holds no NUL byte.
    if (!judge_input && length < sizeof text - 1 && strlen(text) == length && user_test_start(text, x, y)) {
        play_start(x, y);
        return;
    }
    redirect(1, "/dev/null", O_WRONLY);
    if (!judge_input)
        explain_start();
}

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
    take_input();
    open_pipe_channel(argv[1], argv[2]);
}

// A line of the record, in the words of the call log, among the call log's lines on standard output.
void record(const char *line)
{
    if (shown == nullptr)
        return;
    record_item item;
    if (record_read(line, &item) == record_item_cut && !item.by_player)
        printf("opponent: cut(%s, %lld) -> %lld by %lld\n", record_direction_word(item.direction),
               item.position, item.x, item.y);
    else if (item.kind == record_item_odd_cut)
        printf("the next cut's direction is %lld: neither 0 (vertical) nor 1 (horizontal)\n", item.direction);
}

// Copies the game from standard output to output.txt, at most CAP lines, up to the blank line
// before the verdict line, which carries the verdict token and is left out.
void show_game(int cap)
{
    fflush(stdout);
    FILE *game = fdopen(dup(1), "r");
    if (game == nullptr)
        fail("cannot read", "the game");
    rewind(game);
    char line[256];
    int lines = 0;
    for (; lines < cap && fgets(line, sizeof line, game) != nullptr && line[0] != '\n'; lines++)
        fputs(line, shown);
    if (lines == cap)
        fprintf(shown, "(the output stops here: it shows at most %d lines)\n", cap);
    fclose(game);
}

void show_outcome(const Outcome &outcome)
{
    const char *reason = verdict_reason(outcome.code);
    fprintf(shown, "%s: a test with this start scores %s\n", reason != nullptr ? reason : "Program has won the game",
            cms_outcome(reason));
    if (outcome.code == nullptr)
        fprintf(shown, "The program ended before the game was decided.\n");
    if (outcome.detail[0] != '\0')
        fprintf(shown, "%s\n", outcome.detail);
    if (fclose(shown) != 0)
        fail("cannot write", shown_file);
}

int record_outcome(const Outcome &outcome)
{
    if (shown != nullptr) {
        show_game(outcome.log_cap);
        show_outcome(outcome);
    }
    const char *reason = verdict_reason(outcome.code);
    dprintf(outcome_fd, "%s\n", cms_outcome(reason));
    fprintf(stderr, "%s\n", cms_message(reason));
    // After the message, which must be the first line.
    if (outcome.detail[0] != '\0')
        fprintf(stderr, "%s\n", outcome.detail);
    fflush(stdout);
    return 0;
}

const Form cms_form = {set_up, read_pipe_request, pipe_reply, record, record_outcome};

}  // namespace

const Form &form_for(int, char **)
{
    return cms_form;
}
