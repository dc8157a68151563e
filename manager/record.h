// The manager's record of a game, which the kit's form writes for the grading tool's report and the
// tool reads back: a line for each recorded cut, "WHO DIRECTION POSITION -> X Y" (WHO is
// record_player or record_judge, DIRECTION vertical or horizontal, X by Y the rectangle the cut
// left); a line "record_illegal_direction DIRECTION POSITION" for a cut whose direction is neither
// 0 nor 1, with the number as it came; a line record_read_input when the stub says the player read
// its standard input; and at the end record_total and the count of every cut the game took.
// Its one writer and one reader, record_put() and record_read(), are here: C and C++, fixed buffers.
#ifndef BARSPLIT_RECORD_H
#define BARSPLIT_RECORD_H

#include <stdio.h>
#include <string.h>

#define record_player "player"
#define record_judge "judge"
#define record_illegal_direction "illegal-direction"
#define record_read_input "note read-standard-input"
#define record_total "cuts"

/* The cuts that the record keeps a line for: the first ten thousand, so that a game of a billion
 * cuts still makes a small file. */
enum { recorded_cuts_cap = 10000 };

/* The room of a line of the record: a few words and three numbers. */
enum { record_line_room = 128 };

enum record_kind {
    record_item_cut,         /* a recorded cut */
    record_item_odd_cut,     /* a cut whose direction is neither 0 nor 1 */
    record_item_read_input,  /* the player read its standard input */
    record_item_total,       /* the count of every cut the game took */
    record_item_other        /* a line that is none of these */
};

/* One line of the record. */
struct record_item {
    enum record_kind kind;
    int by_player;        /* a cut's: the player's (1) or the judge's (0) */
    long long direction;  /* a cut's: 1 horizontal, any other vertical; an odd cut's, as it came */
    long long position;   /* a cut's and an odd cut's */
    long long x, y;       /* the rectangle a cut left */
    long long cuts;       /* the total's */
};

/* The word of a cut's DIRECTION in the record. */
static inline const char *record_direction_word(long long direction)
{
    return direction == 1 ? "horizontal" : "vertical";
}

/* ITEM's line, with its newline, into LINE of SIZE bytes; its length, or -1 when it does not fit
 * (or ITEM is record_item_other, which has no line). */
static inline int record_put(char *line, size_t size, const struct record_item *item)
{
    int length = -1;
    switch (item->kind) {
    case record_item_cut:
        length = snprintf(line, size, "%s %s %lld -> %lld %lld\n", item->by_player ? record_player : record_judge,
                          record_direction_word(item->direction), item->position, item->x, item->y);
        break;
    case record_item_odd_cut:
        length = snprintf(line, size, record_illegal_direction " %lld %lld\n", item->direction, item->position);
        break;
    case record_item_read_input:
        length = snprintf(line, size, record_read_input "\n");
        break;
    case record_item_total:
        length = snprintf(line, size, record_total " %lld\n", item->cuts);
        break;
    case record_item_other:
        break;
    }
    return length < 0 || (size_t)length >= size ? -1 : length;
}

/* The item of LINE, a line of the record with or without its newline, into ITEM; its kind. */
static inline enum record_kind record_read(const char *line, struct record_item *item)
{
    char who[16] = "", direction[16] = "";
    size_t read_input = strlen(record_read_input);
    memset(item, 0, sizeof *item);
    item->kind = record_item_other;
    if (sscanf(line, "%15s %15s %lld -> %lld %lld", who, direction, &item->position, &item->x, &item->y) == 5) {
        int player = strcmp(who, record_player) == 0, judge = strcmp(who, record_judge) == 0;
        int horizontal = strcmp(direction, "horizontal") == 0, vertical = strcmp(direction, "vertical") == 0;
        if ((player || judge) && (horizontal || vertical)) {
            item->kind = record_item_cut;
            item->by_player = player;
            item->direction = horizontal;
        }
    } else if (sscanf(line, record_illegal_direction " %lld %lld", &item->direction, &item->position) == 2) {
        item->kind = record_item_odd_cut;
    } else if (strncmp(line, record_read_input, read_input) == 0 &&
               (line[read_input] == '\0' || strcmp(line + read_input, "\n") == 0)) {
        item->kind = record_item_read_input;
    } else if (sscanf(line, record_total " %lld", &item->cuts) == 1) {
        item->kind = record_item_total;
    }
    return item->kind;
}

#endif
