// Checker: turns the captured standard output of a graded run into a verdict.
// Usage: checker INPUT OUTPUT [ANY...]   (INPUT and anything after OUTPUT are ignored)
// Prints "OK", or "WRONG" and a reason line, and exits 0; prints nothing and exits 1 when there are
// fewer than two arguments or OUTPUT cannot be opened.
//
// The file is read in pieces exactly as fgets with a 100-byte buffer would cut it: up to and
// including the next newline, at most 99 bytes. Each piece is tested as if it began a line, and the
// first one that begins with the verdict prefix decides. The pieces are cut from a large block
// buffer instead of one fgets call each, so that big files read fast, in fixed memory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const size_t piece_max = 99;      // what fgets with a 100-byte buffer reads at most
static const size_t prefix_length = 18;  // "QEL:42:", ten digits of the token, one blank
static const size_t block_size = 1 << 16;

// The verdict token stays masked in the program and is unmasked only to build the prefix; volatile
// keeps the compiler from folding the two constants back into the plain value.
static const volatile unsigned verdict_token_masked = BARSPLIT_VERDICT_TOKEN_MASKED;

static FILE *output;
static char block[block_size];
static size_t block_start;  // where the next piece begins
static size_t block_end;    // how much of block holds file bytes
static int at_end;          // the file has no more bytes (end of file or a read error)

[[noreturn]] static void report_wrong(const char *reason)
{
    printf("WRONG\n%s\n", reason);
    exit(0);
}

// Makes sure a whole piece, piece_max bytes, lies in the block after block_start, unless the file
// ends first; returns how many bytes are there.
static size_t bytes_ahead(void)
{
    size_t ahead = block_end - block_start;
    if (ahead >= piece_max || at_end)
        return ahead;
    memmove(block, block + block_start, ahead);
    block_start = 0;
    block_end = ahead;
    while (block_end < piece_max && !at_end) {
        size_t got = fread(block + block_end, 1, block_size - block_end, output);
        block_end += got;
        at_end = got == 0;
    }
    return block_end;
}

// The next piece as fgets would read it; its length, 0 when the file has no more.
static size_t next_piece(const char **piece)
{
    size_t ahead = bytes_ahead();
    size_t limit = ahead < piece_max ? ahead : piece_max;
    *piece = block + block_start;
    const char *newline = static_cast<const char *>(memchr(*piece, '\n', limit));
    size_t length = newline != nullptr ? size_t(newline - *piece) + 1 : limit;
    block_start += length;
    return length;
}

// The code of a verdict line: the first word after the prefix, as "%5s" takes it from the rest of
// the piece (which, like fgets' buffer, ends at its first NUL byte).
static void verdict_code(const char *piece, size_t length, char code[6])
{
    char rest[piece_max + 1];
    memcpy(rest, piece + prefix_length, length - prefix_length);
    rest[length - prefix_length] = '\0';
    code[0] = '\0';
    sscanf(rest, "%5s", code);
}

int main(int argc, char **argv)
{
    if (argc <= 2)
        return 1;
    output = fopen(argv[2], "r");
    if (output == nullptr)
        return 1;

    char prefix[prefix_length + 1];
    snprintf(prefix, sizeof prefix, "QEL:42:%d ", int(verdict_token_masked ^ BARSPLIT_TOKEN_MASK));

    const char *piece;
    size_t length;
    do {
        length = next_piece(&piece);
        if (length == 0)
            report_wrong("Program violated the rules");
    } while (length < prefix_length || memcmp(piece, prefix, prefix_length) != 0);

    char code[6];
    verdict_code(piece, length, code);
    if (strcmp(code, "111") == 0)
        report_wrong("Illegal move");
    if (strcmp(code, "333") == 0)
        report_wrong("Program has lost the game");
    if (strcmp(code, "222") != 0)
        report_wrong("Program violated the rules");
    puts("OK");
    return 0;
}
