// Fuzz target (clang's libFuzzer) for the manager's reading of the stub's requests. The first bytes
// of an input choose how the channel cuts the rest into reads; the reader must take every whole
// request in order, say a last partial one is cut short, and judge each request by the protocol's
// rules, whatever the bytes: allowing only what an honest stub sends.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "requests.h"

namespace {

const uint8_t *stream;
size_t stream_size, stream_at;
const uint8_t *chunks;
size_t chunk_count, chunk_at;

ssize_t read_chunk(unsigned char *into, size_t most)
{
    size_t left = stream_size - stream_at;
    size_t size = chunk_count == 0 ? left : 1 + chunks[chunk_at++ % chunk_count] % 64;
    size = size < left ? size : left;
    size = size < most ? size : most;
    memcpy(into, stream + stream_at, size);
    stream_at += size;
    return ssize_t(size);
}

void require(bool holds)
{
    if (!holds)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    chunk_count = size > 0 ? data[0] % 8 : 0;
    if (size < 1 + chunk_count)
        return 0;
    chunks = data + 1;
    chunk_at = 0;
    stream = data + 1 + chunk_count;
    stream_size = size - 1 - chunk_count;
    stream_at = 0;

    static Reader reader;
    reader = Reader{read_chunk, {}, 0, 0};
    Conversation conversation{};
    int log_room = 100000;  // as the judge's call log would have it: each query and cut takes one
    for (size_t number = 1;; number++) {
        Request request{};
        Read got = read_request(reader, request);
        if (got != Read::request) {
            require(got == (stream_size % request_bytes == 0 ? Read::end_of_channel : Read::cut_short));
            require(number - 1 == stream_size / request_bytes);
            return 0;
        }
        const uint8_t *bytes = stream + (number - 1) * request_bytes;
        int words[request_words] = {request.kind, request.a, request.b};
        unsigned char again[request_bytes];
        put_words(again, words, request_words);
        require(memcmp(again, bytes, request_bytes) == 0);
        Conversation before = conversation;
        const char *problem = request_problem(request, conversation, log_room);
        if (problem != nullptr) {
            // Where the manager ends the game; a cut never breaks the rules once a hello came and
            // before the note.
            require(request.kind != request_cut || !conversation.hello_seen || conversation.noted);
            continue;
        }
        // What an honest stub sends, and no more: the manager's work stays bounded by the game.
        require(before.hello_seen == (request.kind != request_hello));
        require(!before.noted);
        if (request.kind == request_x || request.kind == request_y) {
            require(request.a >= 1 && request.a <= log_room);
            log_room -= request.a;
        }
        if (request.kind == request_cut && log_room > 0)
            log_room--;
        if (request.kind == request_state)
            require(before.requests == 2 && before.last_count == 1 &&
                    (before.last_kind == request_x || before.last_kind == request_y));
        take_request(conversation, request);
        require(conversation.requests == before.requests + 1);
    }
}
