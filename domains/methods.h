// The discretization methods as data (methods.def): what the domain's
// assignments, the method parameter's valid set and the catalogues' blocks
// read of them.  Every list of methods is made from that one table.
#pragma once

namespace qx {

struct MethodFacts {
    const char *name;
    int minimum;           // MINNODECOUNT
    int minimumStatement;  // the statement assigning it
    int points;            // NUMPOLYPOINTS
    int pointsStatement;   // the statement assigning it; POLYPOINT(k) is statement + k
    double point[3];       // POLYPOINT(1 ..), fractions of an element
    int stepTest;          // 1 ..: place in the test for an element length of one spacing; 0: none
};

inline constexpr MethodFacts kMethods[] = {
#define QX_METHOD(NAME, MINIMUM, MINIMUM_STATEMENT, POINTS, POINTS_STATEMENT, POINT, STEP_TEST) \
    {#NAME, MINIMUM, MINIMUM_STATEMENT, POINTS, POINTS_STATEMENT, {QX_METHOD_POINTS POINT}, STEP_TEST},
#define QX_METHOD_POINTS(...) __VA_ARGS__
#include "domains/methods.def"
#undef QX_METHOD_POINTS
#undef QX_METHOD
};

constexpr int kMethodCount = sizeof kMethods / sizeof kMethods[0];

// Method indices in the order a test by `key` compares them: by key (a
// statement number or a place), then in row order; the rows whose key is 0
// are left out.  `count` of them.
struct MethodOrder {
    int index[kMethodCount] = {};
    int count = 0;
};

constexpr MethodOrder OrderBy(int MethodFacts::*key)
{
    MethodOrder order;
    for (int last = 0;;) {
        int next = 0;
        for (const MethodFacts &m : kMethods)
            if (m.*key > last && (next == 0 || m.*key < next))
                next = m.*key;
        if (next == 0)
            return order;
        for (int i = 0; i < kMethodCount; ++i)
            if (kMethods[i].*key == next)
                order.index[order.count++] = i;
        last = next;
    }
}

// Methods that one statement assigns get the same values from it.
constexpr bool StatementsAgree()
{
    for (const MethodFacts &a : kMethods)
        for (const MethodFacts &b : kMethods) {
            if (a.minimumStatement == b.minimumStatement && a.minimum != b.minimum)
                return false;
            if (a.pointsStatement == b.pointsStatement && a.points != b.points)
                return false;
            for (int k = 0; a.pointsStatement == b.pointsStatement && k < 3; ++k)
                if (a.point[k] != b.point[k])
                    return false;
        }
    return true;
}
static_assert(StatementsAgree(), "methods.def: one statement, one value");

// The names in the host's text form of a string set, in alphabetical order,
// each followed by a double quote: "BFD1\"BFD2\"...".
struct MethodSetText {
    char text[kMethodCount * 8] = {};
};

constexpr bool Before(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a < *b;
}

constexpr MethodSetText ValidMethodText()
{
    MethodSetText out;
    int n = 0;
    for (const char *last = nullptr;;) {
        const char *next = nullptr;
        for (const MethodFacts &m : kMethods)
            if ((last == nullptr || Before(last, m.name)) && (next == nullptr || Before(m.name, next)))
                next = m.name;
        if (next == nullptr)
            return out;
        for (const char *c = next; *c != '\0'; ++c)
            out.text[n++] = *c;
        out.text[n++] = '"';
        last = next;
    }
}

inline constexpr MethodSetText kValidMethodText = ValidMethodText();

}  // namespace qx
