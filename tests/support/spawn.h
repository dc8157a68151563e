// Starting programs as real processes, with their standard streams on files or on pipes, and waiting
// for them: what the tests and the benchmarks share. Needs nothing but POSIX and the C++ library, so
// that a benchmark built from it measures no test framework.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// Where a started process's standard streams go: a file each, or for input and output a descriptor,
// such as a pipe's end, in place of the file.
struct Streams {
    std::string in = "/dev/null", out = "/dev/null", err = "/dev/null";
    int in_fd = -1, out_fd = -1;
};

// Starts ARGV (argv[0] a path, or a name looked up on PATH) with STREAMS, opened in the child in
// the order input, output, error (as a sandbox opens a FIFO pair), after which it closes every
// descriptor of CLOSE_IN_CHILD above 2. The process dies of SIGALRM after timeout_seconds of wall
// time, so that nothing waits for a hanging program forever.
pid_t start_process(const std::vector<std::string> &argv, const Streams &streams,
                    const std::vector<int> &close_in_child, unsigned timeout_seconds);

struct Ended {
    int status;        // as waitpid gives it
    long max_rss_kib;  // the peak resident memory of the process, and of any child it waited for
};

Ended wait_for(pid_t pid);

// How a manager and a player linked with the stub are joined, as the grading tool joins them: two
// pipes, or the shared mapping of the stub's protocol.h (the player's standard input) with the pipe
// from the player beside it, which only tells the manager that the player has gone.
enum class Link { pipes, shared };

// Both links' names, for tests that run over each.
inline const char *link_name(Link link)
{
    return link == Link::shared ? "shared" : "pipes";
}

struct Channel {
    int to_player[2];
    int from_player[2];
    int shared = -1;  // with Link::shared, the mapping: a sealed memfd
    explicit Channel(Link link = Link::pipes);
    std::vector<int> all() const;
    void close_all() const;
};

// Starts MANAGER on CHANNEL with its standard streams on JUDGE, keeping only its own ends.
pid_t start_manager(const std::string &manager, const Channel &channel, const Streams &judge,
                    unsigned timeout_seconds);

struct Started {
    pid_t manager, player;
};

// Starts MANAGER with JUDGE's streams and PLAYER_ARGV, a program linked with the stub, with PLAYER's
// standard error, joined by LINK.
Started start_separate(const std::string &manager, const std::vector<std::string> &player_argv,
                       const Streams &judge, const Streams &player, unsigned timeout_seconds,
                       Link link = Link::pipes);
