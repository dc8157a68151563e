// What a form of the manager does: the program that runs it (barsplit-grade, CMS, Kattis) decides how
// the channel is given and where the outcome goes. manager.cpp plays the game through one Form; each
// form's file defines form_for(), and form.cpp holds what the forms share: the command line's files
// and the pipe channel.
#ifndef BARSPLIT_FORM_H
#define BARSPLIT_FORM_H

#include "requests.h"

// How a game ended, for the form to leave where its caller reads it.
struct Outcome {
    int status;          // statuses.h
    const char *code;    // the verdict code, or nullptr when the player ended before the game was decided
    const char *detail;  // what broke the protocol, or empty
    long cuts;           // every cut the game took
    int log_cap;         // the call log's cap on lines, which a form's own account of the game keeps to
};

struct Form {
    // Opens the channel from the command line and puts the judge input on standard input; a bad
    // command line ends the program with manager_usage.
    void (*set_up)(int argc, char **argv);
    // The next request, taken whole; its bytes are copied out of the channel before they are judged.
    Read (*read_request)(Request &request);
    // Sends a reply; a player that has gone makes it a no-op.
    void (*reply)(const int words[reply_words]);
    // A line of the record of the game, for a report; nullptr where the form keeps none.
    void (*record)(const char *line);
    // Leaves OUTCOME where the caller reads it, before the player hears of it; the exit status.
    int (*record_outcome)(const Outcome &outcome);
};

// The form that this program and its command line ask for.
const Form &form_for(int argc, char **argv);

// Ends the program with manager_usage, saying what could not be done with PATH and why (errno).
[[noreturn]] void fail(const char *what, const char *path);

// A file the caller gives, by path (WHAT names it in a message). /dev/fd/N names a descriptor
// inherited from the caller, which is used as it is: opening a pipe anew would wait for a peer that
// may already have gone.
int open_end(const char *path, int flags, const char *what);

// Points descriptor FD at PATH.
void redirect(int fd, const char *path, int flags);

// The pipe channel: requests on one descriptor, replies on another. The player's side opens its
// standard input first, so the end towards it is opened first, or the two would wait for each other.
void open_pipe_channel(const char *from_player, const char *to_player);
void use_pipe_channel(int from_player, int to_player);
Read read_pipe_request(Request &request);
void pipe_reply(const int words[reply_words]);

#endif
