// Conversions of the domain's real results to whole numbers.
//
// RoundToInt takes halves away from zero: it converts x + 0.5 (x - 0.5 below
// zero) toward zero.  A value the int range cannot hold, or not a number,
// gives INT_MIN, the integer indefinite value of the platform's conversion.
// It turns the spacing's share of a section's length into a node count, so a
// spacing of zero, negative, infinite, not a number or too fine for an int
// count gives INT_MIN, which the domain's rule "n < MIN gives MIN" lifts to
// the method's minimum count: stored models rely on that coarse mesh, where
// the finest one would not fit in memory.
//
// TruncToInt converts toward zero.  It turns sums of node counts into node
// indices, so a result past the int range is held to it: a sum too large for
// an index gives the last index there is, never a negative one.  Not a number
// has no count: 0.
//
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

inline int RoundToInt(double x)
{
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    // Converted toward zero, every r strictly between these is an int.
    if (!(r > static_cast<double>(INT_MIN) - 1.0 && r < static_cast<double>(INT_MAX) + 1.0))
        return INT_MIN;
    return static_cast<int>(r);
}

}  // namespace qx
