// Integer arithmetic held to the int range.  The host hands the library ints
// that can sit at either end of the range (a level, an end node, a port
// index, a node count the user fixed); every sum, difference or product the
// library forms from them is worked out wide and brought back to an int that
// is as near as the range allows, so nothing overflows and an empty range
// (upper bound below lower) stays empty.
#pragma once

#include <climits>

namespace qx {

inline int ClampToInt(long long x) { return x < INT_MIN ? INT_MIN : x > INT_MAX ? INT_MAX : static_cast<int>(x); }

// x - 1, but never below the least int: the level handed down to a base
// level, a port index consumed by one.
inline int OneLess(int x) { return x == INT_MIN ? INT_MIN : x - 1; }

// a x b held to the int range; a product past the 64-bit range keeps its sign.
inline int ClampProduct(long long a, long long b)
{
    long long product;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? INT_MIN : INT_MAX;
    return ClampToInt(product);
}

}  // namespace qx
