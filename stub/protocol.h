/* The channel between the stub, linked into the player's program, and the manager, which holds the
 * game: the message layouts and their byte order, shared by both sides. C and C++.
 *
 * Every message is a fixed number of 32-bit words, each little-endian: a request from the stub is 3
 * words (kind, a, b), a reply from the manager is 4 words (kind, a, b, c). The kind is an ASCII
 * letter. Fields a message does not use must be 0.
 *
 *   request        a            b          reply from the manager
 *   'H' hello      version (1)  0          none; must be the first request, and only once
 *   'X' queries    count >= 1   0          none: COUNT calls of dimension_x, in order; COUNT no more
 *                                          than the call log still takes
 *   'Y' queries    count >= 1   0          none: COUNT calls of dimension_y, the same
 *   'C' cut        direction    position   'S', or 'E' when the cut decided the game
 *   'S' state      0            0          'S', or 'E' when start-up decided the game; only as the
 *                                          third request, right after a first query of count 1
 *   'N' note       what (1)     0          none: a fact for the report, not for the game; 1: the
 *                                          player read its standard input; once, as the last request
 *
 *   reply          a            b          c
 *   'S' state      x            y          calls that the call log may still take
 *   'E' end        exit status  0          0: the game is decided; the player's process ends
 *
 * Anything else from the stub (another kind, a bad field, a request out of its place, a message cut
 * short) ends the game as a rule violation. */
#ifndef BARSPLIT_PROTOCOL_H
#define BARSPLIT_PROTOCOL_H

enum {
    protocol_version = 1,
    request_words = 3,
    request_bytes = 4 * request_words,
    reply_words = 4,
    reply_bytes = 4 * reply_words
};

enum {
    note_read_standard_input = 1
};

enum {
    request_hello = 'H',
    request_x = 'X',
    request_y = 'Y',
    request_cut = 'C',
    request_state = 'S',
    request_note = 'N',
    reply_state = 'S',
    reply_end = 'E'
};

static void put_words(unsigned char *bytes, const int *words, int count)
{
    for (int i = 0; i < count; i++) {
        unsigned word = (unsigned)words[i];
        bytes[4 * i] = (unsigned char)word;
        bytes[4 * i + 1] = (unsigned char)(word >> 8);
        bytes[4 * i + 2] = (unsigned char)(word >> 16);
        bytes[4 * i + 3] = (unsigned char)(word >> 24);
    }
}

static void get_words(const unsigned char *bytes, int *words, int count)
{
    for (int i = 0; i < count; i++) {
        unsigned word = (unsigned)bytes[4 * i] | (unsigned)bytes[4 * i + 1] << 8 |
                        (unsigned)bytes[4 * i + 2] << 16 | (unsigned)bytes[4 * i + 3] << 24;
        words[i] = (int)word;
    }
}

#endif
