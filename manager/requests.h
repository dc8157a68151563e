// The manager's reading of the stub's requests: taking them whole from the channel, what one request
// says, and whether the protocol (stub/protocol.h) allows it at that point. Kept apart from the game
// so that it can be fuzzed on its own.
#ifndef BARSPLIT_REQUESTS_H
#define BARSPLIT_REQUESTS_H

#include <errno.h>
#include <string.h>
#include <sys/types.h>

#include "protocol.h"

struct Request {
    int kind;
    int a;
    int b;
};

static inline Request decode_request(const unsigned char bytes[request_bytes])
{
    int words[request_words];
    get_words(bytes, words, request_words);
    return Request{words[0], words[1], words[2]};
}

// What the conversation has held so far, which decides what the stub may send next: an honest stub
// sends a hello first; a state request only as its third message, right after its first query of
// one call, and only then (every later state comes with a cut's reply); queries no more than the
// call log still takes, since it stops sending them at the cap; a note once, as its last message.
struct Conversation {
    bool hello_seen;
    bool noted;
    long requests;     // taken before this one
    int last_kind;     // of the one before, 0 at first
    int last_count;
};

// Why REQUEST breaks the protocol after CONVERSATION, or nullptr when it is allowed; LOG_ROOM is how
// many more calls the call log takes.
static inline const char *request_problem(const Request &request, const Conversation &conversation, int log_room)
{
    if (!conversation.hello_seen && request.kind != request_hello)
        return "the first message is not a hello";
    if (conversation.noted)
        return request.kind == request_note ? "a second note" : "a message after the note, which comes last";
    switch (request.kind) {
    case request_hello:
        if (conversation.hello_seen)
            return "a second hello";
        if (request.a != protocol_version || request.b != 0)
            return "a hello of another protocol version";
        return nullptr;
    case request_x:
    case request_y:
        if (request.a < 1)
            return "a count of queries below 1";
        if (request.b != 0)
            return "a query whose second field is not 0";
        return request.a <= log_room ? nullptr : "more queries than the call log still takes";
    case request_cut:
        return nullptr;
    case request_state:
        if (request.a != 0 || request.b != 0)
            return "a state request with fields that must be 0";
        if (conversation.requests != 2 || (conversation.last_kind != request_x && conversation.last_kind != request_y) ||
            conversation.last_count != 1)
            return "a state request other than the one that follows the first query";
        return nullptr;
    case request_note:
        return request.a == note_read_standard_input && request.b == 0 ? nullptr : "a note of an unknown kind";
    default:
        return "a message of an unknown kind";
    }
}

// CONVERSATION after an allowed REQUEST.
static inline void take_request(Conversation &conversation, const Request &request)
{
    conversation.hello_seen = true;
    conversation.noted |= request.kind == request_note;
    conversation.requests++;
    conversation.last_kind = request.kind;
    conversation.last_count = request.a;
}

// Requests read from a source in blocks: bytes [start, end) of the block are read and not yet
// taken, and a request is taken only whole, so a block never holds more than it can.
struct Reader {
    ssize_t (*read_some)(unsigned char *into, size_t most);  // as read(2) on the channel
    unsigned char block[request_bytes * 512];
    int start;
    int end;
};

enum class Read { request, end_of_channel, cut_short };

static inline Read read_request(Reader &reader, Request &request)
{
    while (reader.end - reader.start < request_bytes) {
        int left = reader.end - reader.start;
        if (left > 0)
            memmove(reader.block, reader.block + reader.start, size_t(left));
        reader.start = 0;
        reader.end = left;
        ssize_t n = reader.read_some(reader.block + left, sizeof reader.block - size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            return left == 0 ? Read::end_of_channel : Read::cut_short;
        }
        reader.end += int(n);
    }
    request = decode_request(reader.block + reader.start);
    reader.start += request_bytes;
    return Read::request;
}

#endif
