// The manager's record of a game, which the kit's form writes for the grading tool's report and the
// tool reads back: a line for each recorded cut, "WHO DIRECTION POSITION -> X Y" (WHO is
// record_player or record_judge, DIRECTION vertical or horizontal, X by Y the rectangle the cut
// left); a line "record_illegal_direction DIRECTION POSITION" for a cut whose direction is neither
// 0 nor 1, with the number as it came; a line record_read_input when the stub says the player read
// its standard input; and at the end record_total and the count of every cut the game took. C and C++.
#ifndef BARSPLIT_RECORD_H
#define BARSPLIT_RECORD_H

#define record_player "player"
#define record_judge "judge"
#define record_illegal_direction "illegal-direction"
#define record_read_input "note read-standard-input"
#define record_total "cuts"

/* The cuts that the record keeps a line for: the first ten thousand, so that a game of a billion
 * cuts still makes a small file. */
enum { recorded_cuts_cap = 10000 };

#endif
