// barsplit-practice PROGRAM [ARGS...]: plays a program linked with a stub of separate mode (a Python
// or Java player, or a C or C++ one linked with barsplit_stub) by hand, at the terminal, against the
// practice library's random opponent. PROGRAM runs with the stub's channel on its standard input and
// output; each call it makes is made here on the practice library itself, so that the prompts, the
// call log lines, the draws, the closing sentence and the exit status are the library's own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "protocol.h"
#include "test_barsplit.cpp"

namespace {

pid_t player = -1;
int to_player = -1;
int from_player = -1;

void say(const char *text)
{
    fputs(text, stderr);
}

// Starts PROGRAM with its standard input from to_player and its standard output to from_player.
// Each step of the child is checked, and one that fails, the exec too, sends its errno on a pipe
// that the exec closes: a program that cannot run is this program's error, said as such, never an
// exit status of the program's.
void start_player(char **argv)
{
    int requests[2], replies[2], failure[2];
    if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0 || pipe2(failure, O_CLOEXEC) != 0) {
        perror("barsplit-practice: cannot make the channel to the program");
        exit(2);
    }
    player = fork();
    if (player < 0) {
        perror("barsplit-practice: cannot start the program");
        exit(2);
    }
    if (player == 0) {
        if (dup2(replies[0], 0) == 0 && dup2(requests[1], 1) == 1)
            execvp(argv[0], argv);
        int error = errno;
        ssize_t sent = write(failure[1], &error, sizeof error);
        (void)sent;  // nothing more to do about it in the child
        _exit(127);
    }
    close(failure[1]);
    int error = 0;
    ssize_t got;
    while ((got = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(failure[0]);
    if (got == (ssize_t)sizeof error) {
        waitpid(player, nullptr, 0);
        fprintf(stderr, "barsplit-practice: cannot run '%s': %s\n", argv[0], strerror(error));
        exit(2);
    }
    close(requests[1]);
    close(replies[0]);
    from_player = requests[0];
    to_player = replies[1];
    // A program that has ended shows as the end of its requests, not as a signal here.
    signal(SIGPIPE, SIG_IGN);
}

void reply(int kind, int a, int b, int c)
{
    int words[reply_words] = {kind, a, b, c};
    unsigned char bytes[reply_bytes];
    put_words(bytes, words, reply_words);
    ssize_t ignored = write(to_player, bytes, sizeof bytes);  // a program gone shows as the end of its requests
    (void)ignored;
}

// The rectangle after the calls so far; the practice library has no call log cap.
void send_state()
{
    init();
    reply(reply_state, x, y, INT_MAX);
}

// The next request, or false at the end of the program's output.
bool next_request(int *words)
{
    unsigned char bytes[request_bytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = read(from_player, bytes + got, sizeof bytes - got);
        if (n == 0 || (n < 0 && errno != EINTR))
            return false;
        if (n > 0)
            got += (size_t)n;
    }
    get_words(bytes, words, request_words);
    return true;
}

// The practice library ended the game, or the input ended: the program ends with the same status.
void end_player(int status, void *)
{
    fflush(stdout);
    reply(reply_end, status, 0, 0);
    close(to_player);
    int ignored;
    waitpid(player, &ignored, 0);
}

// The program ended before the game was decided: this ends as it did.
__attribute__((noreturn)) void end_as_the_player_did()
{
    fflush(stdout);
    int status = 0;
    while (waitpid(player, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

__attribute__((noreturn)) void refuse(const char *why)
{
    fflush(stdout);
    say("barsplit-practice: ");
    say(why);
    say("\n");
    kill(player, SIGKILL);
    waitpid(player, nullptr, 0);
    _exit(2);
}

void play(int *request)
{
    switch (request[0]) {
    case request_hello:
        if (request[1] != protocol_version)
            refuse("the program's stub speaks another version of the protocol: use the stub of this kit");
        break;
    case request_x:
    case request_y:
        for (int i = 0; i < request[1]; i++)
            request[0] == request_x ? dimension_x() : dimension_y();
        break;
    case request_cut:
        cut(static_cast<__direction>(request[1]), request[2]);
        send_state();
        break;
    case request_state:
        send_state();
        break;
    case request_note:
        break;
    default:
        refuse("the program wrote something other than a stub's messages on its standard output: give "
               "barsplit-practice a program that imports or links a barsplit stub (one linked with "
               "test_barsplit plays at the terminal by itself)");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        say("usage: barsplit-practice PROGRAM [ARGS...]\n"
            "Plays PROGRAM, a player that uses a barsplit stub (Python, Java, or C and C++ linked with\n"
            "barsplit_stub), against the practice library's random opponent at this terminal.\n");
        return 2;
    }
    start_player(argv + 1);
    on_exit(end_player, nullptr);
    int request[request_words];
    while (next_request(request))
        play(request);
    end_as_the_player_did();
}
