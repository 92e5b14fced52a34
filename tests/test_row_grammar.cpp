// The limits of the numbers the rows' residuals may write, checked where the
// rows are read (at compile time): an integer constant up to the largest
// int, a real one with 1 to 22 decimals and a mantissa that a double holds
// exactly.  The checks are static: this unit does not build when one fails.
#include "distributions/catalogue.h"

namespace {

using qx::cat::TokKind;
using qx::cat::detail::parseNumber;
using qx::cat::detail::Scan;

struct Read {
    bool ok;
    TokKind kind;
    int integer;
    double real;
};

constexpr Read ReadNumber(const char *text)
{
    Scan s{text};
    const auto t = parseNumber(s);
    return {!s.failed && *s.p == '\0', t.kind, t.kind == TokKind::Int ? t.value : 0,
            t.kind == TokKind::Real ? t.real : 0.0};
}

static_assert(ReadNumber("2147483647").ok && ReadNumber("2147483647").integer == 2147483647);
static_assert(ReadNumber("-2147483647").ok && ReadNumber("-2147483647").integer == -2147483647);
static_assert(!ReadNumber("2147483648").ok);
static_assert(ReadNumber("0.0000000000000000000001").ok);  // 22 decimals
static_assert(ReadNumber("0.0000000000000000000001").real == 1e-22);
static_assert(!ReadNumber("0.00000000000000000000001").ok);  // 23
static_assert(!ReadNumber("1.").ok);                         // a point needs a decimal
static_assert(ReadNumber("900719925474099.2").ok);           // the digits 2^53
static_assert(!ReadNumber("900719925474099.3").ok);          // one past
static_assert(ReadNumber("1.73205").kind == TokKind::Real && ReadNumber("1.73205").real == 1.73205);

}  // namespace
