// Process runner for the end-to-end tests: each run's streams in files of a temporary folder, read
// back once the process has ended.
#include "process.h"
#include "contestant.h"
#include "kit.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "protocol.h"

namespace {

// A plain array, not a std::string: the clean-up at exit must not outlive what it removes.
char temp_folder[] = "/tmp/barsplit-test-XXXXXX";

void remove_temp_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(temp_folder, ignored);
}

std::string temp_dir()
{
    static bool made = [] {
        if (mkdtemp(temp_folder) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        std::atexit(remove_temp_folder);
        return true;
    }();
    (void)made;
    return temp_folder;
}

}  // namespace

std::string temp_path(const std::string &name)
{
    return temp_dir() + "/" + name;
}

std::string single_file(const std::string &source, const std::string &given_folder)
{
    std::filesystem::path path = source;
    std::string folder = given_folder.empty() ? temp_path("single-files") : given_folder;
    std::filesystem::create_directories(folder);
    std::istringstream lines(read_file(source));
    std::string whole;
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.rfind("#include \"", 0) == 0 ? line.substr(10, line.find('"', 10) - 10) : "";
        std::filesystem::path beside = path.parent_path() / name;
        whole += !name.empty() && std::filesystem::is_regular_file(beside) ? read_file(beside) : line + "\n";
    }
    std::string single = folder + "/" + path.filename().string();
    write_file(single, whole);
    return single;
}

namespace {

// Files for one process's standard streams, named from a serial number; removed by collect().
struct CapturedStreams : Streams {
    explicit CapturedStreams(const std::string &input)
    {
        std::string base = temp_path("run" + std::to_string(++serial));
        in = base + ".in";
        out = base + ".out";
        err = base + ".err";
        write_file(in, input);
    }
    static int serial;
};
int CapturedStreams::serial = 0;

ProcessResult collect(pid_t pid, const CapturedStreams &streams)
{
    Ended ended = wait_for(pid);
    ProcessResult result{read_file(streams.out), read_file(streams.err),
                         WIFEXITED(ended.status) ? WEXITSTATUS(ended.status) : -1,
                         WIFSIGNALED(ended.status) ? WTERMSIG(ended.status) : 0, ended.max_rss_kib};
    for (const std::string &path : {streams.in, streams.out, streams.err})
        unlink(path.c_str());
    return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string> &argv, const std::string &input,
                          unsigned timeout_seconds)
{
    CapturedStreams streams(input);
    return collect(start_process(argv, streams, {}, timeout_seconds), streams);
}

SeparateResult run_separate(const std::string &manager, const std::vector<std::string> &player_argv,
                            const std::string &judge_input, unsigned timeout_seconds, Link link)
{
    CapturedStreams judge(judge_input), player("");
    Started started = start_separate(manager, as_player(player_argv), judge, player, timeout_seconds, link);
    ProcessResult player_result = collect(started.player, player);
    return {collect(started.manager, judge), player_result};
}

namespace {

// The fake stub's side of the shared channel, in the child that writes: the mapping, its count of
// the slots it filled, and its end of the pipe, closed at the other end once the manager has gone.
unsigned char *fake_map;
unsigned fake_sent;
int fake_pipe = -1;
shared_spin fake_spin = SHARED_STUB_SPIN;

int manager_gone()
{
    pollfd end{fake_pipe, POLLOUT, 0};
    return poll(&end, 1, 0) == 1 && (end.revents & (POLLERR | POLLHUP)) != 0;
}

// Writes BYTES into the slots as they come free, as the stub does, at most SLOT_BYTES in each (0:
// as many as a slot takes); false once the manager has gone.
bool write_into_slots(const std::string &bytes, size_t slot_bytes)
{
    for (size_t written = 0; written < bytes.size();) {
        unsigned freed = shared_load(fake_map, shared_taken);
        if (fake_sent - freed >= unsigned(shared_slot_count)) {
            shared_store(fake_map, shared_stub_wants_room, 1);
            freed = shared_load(fake_map, shared_taken);
            bool gone = fake_sent - freed >= unsigned(shared_slot_count) &&
                        !shared_wait(fake_map, shared_taken, freed, shared_stub_sleeps, manager_gone, &fake_spin);
            shared_store(fake_map, shared_stub_wants_room, 0);
            if (gone)
                return false;
            continue;
        }
        size_t room = slot_bytes == 0 ? size_t(shared_slot_data) : std::min<size_t>(slot_bytes, shared_slot_data);
        size_t count = std::min(room, bytes.size() - written);
        int slot = shared_slot(fake_sent + 1);
        memcpy(fake_map + slot + 8, bytes.data() + written, count);
        shared_put(fake_map, slot + shared_slot_length, unsigned(count));
        shared_store(fake_map, slot, ++fake_sent);
        shared_wake(fake_map, slot, shared_manager_sleeps);
        written += count;
    }
    return true;
}

// The reply after REPLIES_SEEN, or empty once the manager has gone.
std::string next_reply(unsigned &replies_seen)
{
    unsigned replies;
    while ((replies = shared_load(fake_map, shared_replies)) == replies_seen)
        if (!shared_wait(fake_map, shared_replies, replies_seen, shared_stub_sleeps, manager_gone, &fake_spin))
            return "";
    replies_seen = replies;
    return std::string(reinterpret_cast<const char *>(fake_map + shared_reply), reply_bytes);
}

// A fake stub over the shared channel: REQUESTS into the slots, waiting for the reply to each cut and
// state request, as the stub does, and each reply written on REPLIES. With SLOT_BYTES 0 each message
// goes into a slot of its own; otherwise the messages up to each one that is answered go as one
// batch, SLOT_BYTES in each slot.
void write_shared_requests(const Channel &channel, const std::string &requests, int replies, size_t slot_bytes)
{
    void *map = mmap(nullptr, shared_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, channel.shared, 0);
    if (map == MAP_FAILED)
        _exit(1);
    fake_map = static_cast<unsigned char *>(map);
    fake_pipe = channel.from_player[1];
    unsigned replies_seen = 0;
    std::string batch;
    for (size_t at = 0; at < requests.size(); at += request_bytes) {
        std::string message = requests.substr(at, request_bytes);
        bool answered =
            message.size() == size_t(request_bytes) && (message[0] == request_cut || message[0] == request_state);
        batch += message;
        if (slot_bytes != 0 && !answered && at + request_bytes < requests.size())
            continue;
        bool written = write_into_slots(batch, slot_bytes);
        batch.clear();
        if (!written)
            break;
        if (answered) {
            std::string reply = next_reply(replies_seen);
            if (reply.empty() || write(replies, reply.data(), reply.size()) != ssize_t(reply.size()))
                break;
        }
    }
    shared_store(fake_map, shared_stub_ended, 1);
    shared_wake(fake_map, shared_slot(fake_sent + 1), shared_manager_sleeps);
}

void write_piped_requests(const Channel &channel, const std::string &requests)
{
    for (size_t written = 0; written < requests.size();) {
        ssize_t n = write(channel.from_player[1], requests.data() + written, requests.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
}

}  // namespace

ManagerRun run_manager(const std::string &manager, const std::string &judge_input, const std::string &requests,
                       unsigned timeout_seconds, Link link, size_t slot_bytes)
{
    Channel channel(link);
    CapturedStreams judge(judge_input);
    pid_t manager_pid = start_manager(manager, channel, judge, timeout_seconds);
    // The fake stub writes from a child of its own, so that replies are read while it writes. Over
    // the shared channel it passes each reply on through the pipe that carries them over pipes.
    pid_t writer = fork();
    if (writer == 0) {
        signal(SIGPIPE, SIG_IGN);
        close(channel.to_player[0]);
        close(channel.from_player[0]);
        if (link == Link::shared) {
            write_shared_requests(channel, requests, channel.to_player[1], slot_bytes);
        } else {
            close(channel.to_player[1]);
            write_piped_requests(channel, requests);
        }
        _exit(0);
    }
    for (int fd : {channel.to_player[1], channel.from_player[0], channel.from_player[1], channel.shared})
        if (fd >= 0)
            close(fd);
    std::string replies;
    char buffer[4096];
    for (ssize_t n; (n = read(channel.to_player[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            replies.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(channel.to_player[0]);
    waitpid(writer, nullptr, 0);
    return {collect(manager_pid, judge), replies};
}

namespace {

std::string visible(const std::string &bytes, size_t from, size_t length)
{
    std::string shown;
    for (size_t i = from; i < bytes.size() && i < from + length; i++) {
        unsigned char c = bytes[i];
        if (c == '\n')
            shown += "\\n";
        else if (c < 32 || c >= 127)
            shown += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

}  // namespace

testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure()
           << "outputs differ at byte " << at << " (actual " << actual.size() << " bytes, expected "
           << expected.size() << ")\n  actual:   ..." << visible(actual, from, 120)
           << "\n  expected: ..." << visible(expected, from, 120);
}

std::vector<std::string> command_lines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        lines.emplace_back(line, std::strcspn(line, "\n"));
    pclose(pipe);
    return lines;
}

std::set<std::string> defined_globals(const std::string &object)
{
    std::vector<std::string> names =
        command_lines("nm --defined-only --extern-only --format=just-symbols '" + object + "'");
    return {names.begin(), names.end()};
}

testing::AssertionResult holds_no_token(const std::string &path, const std::vector<std::string> &tokens)
{
    std::string bytes = read_file(path);
    if (bytes.empty())
        return testing::AssertionFailure() << path << " is empty or missing";
    for (const std::string &token : tokens) {
        unsigned value = unsigned(std::stoul(token));
        std::string as_number;
        for (int i = 0; i < 4; i++)
            as_number += static_cast<char>(value >> (8 * i) & 0xff);
        if (bytes.find(token) != std::string::npos)
            return testing::AssertionFailure() << path << " holds the token " << token << " as text";
        if (bytes.find(as_number) != std::string::npos)
            return testing::AssertionFailure() << path << " holds the token " << token << " as a number";
    }
    return testing::AssertionSuccess();
}

bool statically_linked(const std::string &path)
{
    for (const std::string &line : command_lines("readelf --program-headers --wide '" + path + "' 2>&1"))
        if (line.find("INTERP") != std::string::npos || line.find("DYNAMIC") != std::string::npos)
            return false;
    return true;
}
