// The rules of the game, with no token and no state: whether a cut is legal, the piece that stays,
// and the position at which the judge's opponent cuts. Shared by the judge (game.h) and the practice
// library. Valid C as well as C++; everything here has internal linkage.
#ifndef BARSPLIT_RULES_H
#define BARSPLIT_RULES_H

static inline int _jmax(int a, int b)
{
    return b >= a ? b : a;
}

// Whether a cut at POSITION lies strictly inside a dimension of SIZE, as a legal cut does.
static inline int cut_is_inside(int position, int size)
{
    return position > 0 && position < size;
}

// The dimension that a cut at POSITION leaves of SIZE: the larger piece stays.
static inline int piece_that_stays(int position, int size)
{
    return _jmax(position, size - position);
}

// The largest power of two that is not above q (q >= 1).
static inline unsigned _jpower_floor(unsigned q)
{
    q |= q >> 1;
    q |= q >> 2;
    q |= q >> 4;
    q |= q >> 8;
    q |= q >> 16;
    return q - (q >> 1);
}

// The position at which the opponent cuts M, the other dimension being m (0 <= m <= M, M >= 2): the
// largest of the terms m, 2m+1, 4m+3, ... that is not above M, moved off M itself. The terms are
// 2^k (m+1) - 1, so the largest has for 2^k the largest power of two not above (M+1) / (m+1): found
// in a few operations instead of a walk. Unsigned arithmetic holds M + 1 <= 2^31 exactly, so every
// 32-bit state gets its position, beyond the 2^30 - 1 that a walk in signed 32-bit terms allows.
static inline int _jdivide(int m, int M)
{
    unsigned base = (unsigned)m + 1;
    unsigned candidate = base * _jpower_floor(((unsigned)M + 1) / base) - 1;
    if (candidate == (unsigned)M)
        candidate -= 2;
    if (candidate == 0)
        candidate = 1;
    return (int)candidate;
}

#endif
