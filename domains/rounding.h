// Conversions of the domain's real results to whole numbers.
//
// TruncToInt converts toward zero and RoundToInt takes halves away from zero.
// A value with no int conversion (not a number, infinite, or with its whole
// part outside the int range: a section of zero spacing or of zero length and
// spacing, or a huge one) gives INT_MIN, which lies below every node count, so
// such a section takes the minimum node count.  Both are defined on every
// input; neither is exported.
#pragma once

#include <climits>

namespace qx {

#define QX_HIDDEN __attribute__((visibility("hidden")))

// The open bounds hold exactly the doubles whose whole part is an int; a NaN
// fails both tests.
QX_HIDDEN inline bool HasIntValue(double x)
{
    return x > static_cast<double>(INT_MIN) - 1.0 && x < static_cast<double>(INT_MAX) + 1.0;
}

QX_HIDDEN inline int TruncToInt(double x)
{
    return HasIntValue(x) ? static_cast<int>(x) : INT_MIN;
}

QX_HIDDEN inline int RoundToInt(double x)
{
    return x >= 0 ? TruncToInt(x + 0.5) : TruncToInt(x - 0.5);
}

// An index sum worked out in 64 bits, held to the int range.
QX_HIDDEN inline int ClampToInt(long long x)
{
    return x < INT_MIN ? INT_MIN : x > INT_MAX ? INT_MAX : static_cast<int>(x);
}

#undef QX_HIDDEN

}  // namespace qx
