// Checker: turns the captured standard output of a graded run into a verdict.
// Usage: checker INPUT OUTPUT [ANY...]   (INPUT and anything after OUTPUT are ignored)
// Prints "OK", or "WRONG" and a reason line, and exits 0; prints nothing and exits 1 when there are
// fewer than two arguments or OUTPUT cannot be opened or read (a folder, an I/O error).
//
// Built with BARSPLIT_CMS_COMPARATOR it is CMS's comparator instead, for a task whose judge library
// is compiled with the submission:
//   checker input.txt correct_output.txt user_output   (the first two are ignored)
// It prints the outcome, "1.0" or "0.0", on standard output and the contestant's message on standard
// error ("translate:success", or the reason), and exits 0; it exits 1, a system error there, when
// there are fewer than three arguments or user_output cannot be opened or read. The rules are in
// verdicts.h.
//
// The file is read in pieces exactly as fgets with a 100-byte buffer would cut it: up to and
// including the next newline, at most 99 bytes. Each piece is tested as if it began a line, and the
// first one that begins with the verdict prefix decides. Rather than cutting every piece, the
// checker looks only at the places where the prefix's first byte stands, and works out from the
// last newline before each whether a piece begins there: pieces begin after a newline and every 99
// bytes along a line. So a big file is read in large blocks at memory speed, in fixed memory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "verdicts.h"

static const size_t piece_max = 99;      // what fgets with a 100-byte buffer reads at most
static const size_t prefix_length = 18;  // "QEL:42:", ten digits of the token, one blank
static const size_t block_size = 1 << 17;

// The verdict token stays masked in the program and is unmasked only to build the prefix; volatile
// keeps the compiler from folding the two constants back into the plain value.
static const volatile unsigned verdict_token_masked = BARSPLIT_VERDICT_TOKEN_MASKED;

// The reading of the file, a block at a time. Invariants, for positions in the block:
//   anchor <= checked <= block_end and searched <= block_end;
//   anchor is a piece boundary, and no newline stands in [anchor, checked), so the boundaries in
//   [anchor, checked] are exactly anchor + k * piece_max;
//   the block begins at a piece boundary: refill keeps only bytes from one.
struct Reading {
    FILE *file;
    char block[block_size];
    size_t block_end;  // how much of the block holds file bytes
    int at_end;        // the file has no more bytes after the block
    size_t searched;   // the block has been searched for the prefix's first byte up to here
    size_t anchor;     // the last piece boundary known, at or before `checked`
    size_t checked;    // how far the block has been looked through for newlines
};

static Reading reading;

#ifdef BARSPLIT_CMS_COMPARATOR
static const int output_argument = 3;

// The verdict as CMS reads it: REASON is a null pointer for an accepted run.
[[noreturn]] static void report(const char *reason)
{
    puts(cms_outcome(reason));
    fprintf(stderr, "%s\n", cms_message(reason));
    exit(0);
}
#else
static const int output_argument = 2;

// The verdict: REASON is a null pointer for an accepted run.
[[noreturn]] static void report(const char *reason)
{
    if (reason == nullptr)
        puts("OK");
    else
        printf("WRONG\n%s\n", reason);
    exit(0);
}
#endif

// Keeps the bytes from `keep`, a piece boundary, at the front of the block and reads more after them.
static void refill(size_t keep)
{
    size_t kept = reading.block_end - keep;
    memmove(reading.block, reading.block + keep, kept);
    size_t wanted = block_size - kept;
    size_t got = fread(reading.block + kept, 1, wanted, reading.file);
    // A file that opens but cannot be read (a folder, an I/O error) is no output at all, as one that
    // cannot be opened is: the caller's mistake, not the player's.
    if (ferror(reading.file))
        exit(1);
    reading.block_end = kept + got;
    reading.at_end = got < wanted;
    reading.searched = reading.anchor = reading.checked = 0;
}

// The last piece boundary at or before `position` (at least `checked`). Each byte is looked at once
// on the way, however many places are asked about.
static size_t boundary_at_or_before(size_t position)
{
    for (size_t i = position; i > reading.checked; i--) {
        if (reading.block[i - 1] == '\n') {
            reading.anchor = i;
            break;
        }
    }
    reading.checked = position;
    return reading.anchor + (position - reading.anchor) / piece_max * piece_max;
}

// The length of the piece that begins at `start`, as fgets would read it.
static size_t piece_length(size_t start)
{
    size_t ahead = reading.block_end - start < piece_max ? reading.block_end - start : piece_max;
    const char *newline = static_cast<const char *>(memchr(reading.block + start, '\n', ahead));
    return newline != nullptr ? size_t(newline - (reading.block + start)) + 1 : ahead;
}

// The first piece that begins with the prefix: where it starts in the block, and its length.
static size_t find_verdict_piece(const char *prefix, size_t *length)
{
    for (;;) {
        const char *first = static_cast<const char *>(
            memchr(reading.block + reading.searched, prefix[0], reading.block_end - reading.searched));
        if (first == nullptr) {
            if (reading.at_end)
                report(verdict_reason(nullptr));
            refill(boundary_at_or_before(reading.block_end));
            continue;
        }
        size_t at = size_t(first - reading.block);
        reading.searched = at + 1;
        if (boundary_at_or_before(at) != at)
            continue;
        if (reading.block_end - at < piece_max && !reading.at_end) {
            refill(at);  // the whole piece must be in the block to be judged
            continue;
        }
        *length = piece_length(at);
        if (*length >= prefix_length && memcmp(reading.block + at, prefix, prefix_length) == 0)
            return at;
    }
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
    if (argc <= output_argument)
        return 1;
    reading.file = fopen(argv[output_argument], "r");
    if (reading.file == nullptr)
        return 1;
    setvbuf(reading.file, nullptr, _IONBF, 0);  // blocks go straight into `block`, not through a 4 KiB buffer

    char prefix[prefix_length + 1];
    snprintf(prefix, sizeof prefix, "QEL:42:%d ", int(verdict_token_masked ^ BARSPLIT_TOKEN_MASK));

    size_t length = 0;
    size_t at = find_verdict_piece(prefix, &length);

    char code[6];
    verdict_code(reading.block + at, length, code);
    report(verdict_reason(code));
}
