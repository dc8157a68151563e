// What a verdict code means for the contestant: the one rule that the checker, the comparator it is
// also built as, and the manager's contest-system forms all judge by, and how CMS is told of it.
// C and C++.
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

// CMS's outcome for a run with REASON (a null pointer when accepted), and the contestant's message.
static inline const char *cms_outcome(const char *reason)
{
    return reason == 0 ? "1.0" : "0.0";
}

static inline const char *cms_message(const char *reason)
{
    return reason == 0 ? "translate:success" : reason;
}

#endif
