// Conversions of the domain's real results to whole numbers.
//
// TruncToInt converts toward zero and RoundToInt takes halves away from zero.
// A result past the int range is held to it: above it the largest int, below
// it the least, so a spacing too fine for int node indices gives the finest
// mesh they can index rather than a coarse one, and a sum of node counts too
// large for an index gives the last index there is, never a negative one.
// Not a number (a section of zero length and zero spacing) has no count: 0.
// Both are defined on every input; neither is exported.
#pragma once

#include "foundation/integers.h"

#include <cmath>

namespace qx {

inline int TruncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(x);
}

inline int RoundToInt(double x) { return x >= 0 ? TruncToInt(x + 0.5) : TruncToInt(x - 0.5); }

}  // namespace qx
