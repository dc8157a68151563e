// The manager's reading of the stub's requests: what one request says, and whether it is one the
// protocol (stub/protocol.h) allows at that point. Kept apart from the game so that it can be tested
// and fuzzed on its own.
#ifndef BARSPLIT_REQUESTS_H
#define BARSPLIT_REQUESTS_H

#include "protocol.h"

struct Request {
    int kind;
    int a;
    int b;
};

static Request decode_request(const unsigned char bytes[request_bytes])
{
    int words[request_words];
    get_words(bytes, words, request_words);
    return Request{words[0], words[1], words[2]};
}

// Why REQUEST breaks the protocol, or nullptr when it is allowed; HELLO_SEEN tells whether a hello
// came before it.
static const char *request_problem(const Request &request, bool hello_seen)
{
    if (!hello_seen && request.kind != request_hello)
        return "the first message is not a hello";
    switch (request.kind) {
    case request_hello:
        if (hello_seen)
            return "a second hello";
        if (request.a != protocol_version || request.b != 0)
            return "a hello of another protocol version";
        return nullptr;
    case request_x:
    case request_y:
        if (request.a < 1)
            return "a count of queries below 1";
        return request.b == 0 ? nullptr : "a query whose second field is not 0";
    case request_cut:
        return nullptr;
    case request_state:
        return request.a == 0 && request.b == 0 ? nullptr : "a state request with fields that must be 0";
    default:
        return "a message of an unknown kind";
    }
}

#endif
