// Optimal player: wins every game whose start the first player can force a win from.
//
// Why it is right. A cut turns one dimension d into any length from ceil(d/2) to d - 1 and leaves the
// other alone, and whoever leaves 1 by 1, the one state without a move, wins. So a game is the sum of
// two independent games, one per dimension, played to the last move, and by the Sprague-Grundy
// theorem x by y is lost for the player to move exactly when g(x) == g(y), where g(1) = 0 and g(d) is
// the least value not among g(ceil(d/2)), ..., g(d - 1). By induction on d, g(2n) = n and
// g(2n + 1) = g(n): the lengths from n to 2n - 1 reach every value below n and none equal to n.
// From a won state (g(x) != g(y)) the player cuts the dimension with the larger g to a length whose g
// is the other's, which leaves the opponent a lost state; such a length always lies in range, since
// a dimension's moves reach every value below its own g. From a lost state it halves the larger
// dimension, which ends the game soonest: cutting at 1 would take a billion moves at the width bound.
#include "barsplit.h"

namespace {

int grundy(long long d)
{
    while (d % 2 == 1)
        d /= 2;
    return int(d / 2);
}

// A length from ceil(d/2) to d - 1 whose Grundy value is `value`, or 0 when there is none. The
// lengths with Grundy value v are 2^k (2v + 1) - 1 for k >= 0 (leaving out 0), each one twice the
// one before plus 1.
long long length_with_grundy(long long d, int value)
{
    for (long long length = value == 0 ? 1 : 2LL * value; length <= d - 1; length = 2 * length + 1)
        if (length >= (d + 1) / 2)
            return length;
    return 0;
}

// Cuts d to a length with Grundy value `target` if it can; whether it did.
bool cut_to_grundy(__direction direction, int d, int target)
{
    long long length = length_with_grundy(d, target);
    if (length == 0)
        return false;
    cut(direction, int(length));  // at position `length` the piece of that length is the larger
    return true;
}

}  // namespace

int main()
{
    for (;;) {
        int x = dimension_x();
        int y = dimension_y();
        int gx = grundy(x), gy = grundy(y);
        if (gx > gy && cut_to_grundy(vertical, x, gy))
            continue;
        if (gy > gx && cut_to_grundy(horizontal, y, gx))
            continue;
        if (x >= y)
            cut(vertical, x / 2);
        else
            cut(horizontal, y / 2);
    }
}
