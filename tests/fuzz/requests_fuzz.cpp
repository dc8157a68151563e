// Fuzz target (clang's libFuzzer) for the manager's reading of the stub's requests. The first bytes
// of an input choose how the channel cuts the rest into reads; the reader must take every whole
// request in order, say a last partial one is cut short, and judge each request by the protocol's
// rules, whatever the bytes.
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
    reader = Reader{read_chunk, {}, 0, 0, 0};
    bool hello_seen = false;
    for (size_t number = 1;; number++) {
        Request request{};
        Read got = read_request(reader, request);
        require(reader.taken == long(number) || got == Read::end_of_channel);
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
        const char *problem = request_problem(request, hello_seen);
        if (problem != nullptr) {
            // Where the manager ends the game; a cut, or a first message other than a hello, never
            // passes the rules, nor a count below 1.
            require(request.kind != request_cut || !hello_seen);
            continue;
        }
        require(hello_seen || request.kind == request_hello);
        require(!(hello_seen && request.kind == request_hello));
        require((request.kind != request_x && request.kind != request_y) || request.a >= 1);
        hello_seen = true;
    }
}
