// The manager's exit statuses, for it and for the programs that run it.
#ifndef BARSPLIT_STATUSES_H
#define BARSPLIT_STATUSES_H

enum {
    manager_decided = 0,    // the game was decided by play: "111", "222" or "333"
    manager_violation = 1,  // "444": the judge input's token, or a message that breaks the protocol
    manager_usage = 2,      // its command line, or a channel end that cannot be opened
    manager_undecided = 3   // the player ended before the game was decided: no verdict line
};

#endif
