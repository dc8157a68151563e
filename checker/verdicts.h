// What a verdict code means for the contestant: the one rule that the checker, the comparator it is
// also built as, and the manager's contest-system forms all judge by. C and C++.
#ifndef BARSPLIT_VERDICTS_H
#define BARSPLIT_VERDICTS_H

#include <string.h>

// The reason a run with verdict CODE is wrong, or a null pointer when it is accepted. CODE is the
// first word after the verdict prefix, or a null pointer when there was no verdict line at all.
static inline const char *verdict_reason(const char *code)
{
    if (code == 0)
        return "Program violated the rules";
    if (strcmp(code, "111") == 0)
        return "Illegal move";
    if (strcmp(code, "333") == 0)
        return "Program has lost the game";
    if (strcmp(code, "222") != 0)
        return "Program violated the rules";
    return 0;
}

#endif
