// Build-time compilation of the catalogue rows of catalogue_rows.h: the
// parsers of nest and residual text, the checks of a row's shape and of its
// twin, and the builders of the constant tables.  Everything here runs in
// constant evaluation only.  An error is recorded in its row; WellFormed<>
// turns it into a static assertion that names the template number.
//
// The text of the rows (catalogue1d.def, catalogue2d.def, catalogue3d.def).
//
// A nest is the row's guards and loops from outer to inner, items separated by
// '/', blanks ignored:
//   used > 0, used > 1     HIGHESTORDER<dir>DERIVATIVEUSED of the row's direction
//   order == 2             HIGHESTORDER<dir>DERIVATIVE of the row's direction
//   idx|idxdy|...          one of the words is in INTEGRALS, tested in the order
//                          written until one is found; exactly the words of the
//                          row's integral (wordsOf)
//   s                      sections of the row's domain, [1..NUMSECTIONS]
//   i in [lo..hi]          nodes along the row's direction (empty if hi < lo);
//                          lo and hi are index expressions (below)
//   e                      elements of section s, [1..NUMELEMENTS]
//   e0                     the one-element set {b + (e-1)*(NUMPOLYPOINTS+1)}
//   s == 1, s != 1, e0 != 0  node tests
//   x in [0..E], x in [1..E], x in *   another direction's nodes (y, z likewise):
//                          0 .. its ENDNODE, 1 .. its ENDNODE, or its cross
//                          set {0} + INTERIOR + {ENDNODE}
//   own                    no test: the levels after it are the row's own, not
//                          shared with the rows around it
// Consecutive rows of one block and direction whose nests agree up to a level
// share that level: its body runs their rows in row order.  The method test
// of the row's block encloses the nest (none for the integral starts).
//
// A residual (one-dimensional rows) is fully parenthesised infix, read as
// residual = 0 and sent in prefix order (operator first, then left and right
// operand):
//   + - * /     operators 19 20 21 22;  sqr(x) operator 40;  op1(x) operator 1
//   VALUE(k) DDX(k) D2DX2(k) IDX(k)   array elements at index expression k
//   h           ELEMENTLENGTH of section s (a parameter term)
//   2, -3       integer terms;  0.5, -3.0, 8.19615  real terms, the double nearest
//               to the decimal written.  A leading minus belongs to the
//               constant; every other minus is operator 20.
// Nothing is simplified: operand order, integer versus real constants and the
// stored decimals are exactly what is sent.
//
// An index expression is b, n, i, e0 and integers joined by + and -, each
// symbol at most once and positive: b = BASE and n = NODECOUNT of section s,
// i the current node, e0 the current element start (b+n-1, e0+2, 0).
//
// A row of two or three directions sends its twin's residual along its
// direction: the twin's VALUE, DDX, D2DX2, IDX and h become the row's
// integrand, first and second derivative, integral and section step.
#pragma once

#include "distributions/catalogue_rows.h"

namespace qx {
namespace cat {
namespace detail {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_'; }

// A reader of text that keeps its first error and then reads nothing.
struct Scan {
    const char *p;
    bool failed = false;

    constexpr void fail() { failed = true; }
    constexpr char at() const { return failed ? '\0' : *p; }
    constexpr void blanks()
    {
        while (at() == ' ')
            ++p;
    }
    constexpr bool take(char c)
    {
        blanks();
        if (c == '\0' || at() != c)
            return false;
        ++p;
        return true;
    }
    constexpr void need(char c)
    {
        if (!take(c))
            fail();
    }
    // Takes the word w when it stands whole at the current position.
    constexpr bool takeWord(const char *w)
    {
        blanks();
        if (failed)
            return false;
        const char *q = p;
        for (; *w; ++w, ++q)
            if (*q != *w)
                return false;
        if (isWordChar(*q))
            return false;
        p = q;
        return true;
    }
    constexpr int digits()
    {
        if (!isDigit(at())) {
            fail();
            return 0;
        }
        long long v = 0;
        while (isDigit(at())) {
            v = v * 10 + (*p++ - '0');
            if (v > 0x7fffffff) {
                fail();
                return 0;
            }
        }
        return static_cast<int>(v);
    }
};

// b, n, i, e0 and integers joined by + and -; symbols count once, positively.
constexpr Index parseIndex(Scan &s)
{
    Index x;
    for (bool first = true; !s.failed; first = false) {
        int sign = 1;
        if (!first) {
            if (s.take('-'))
                sign = -1;
            else if (!s.take('+'))
                break;
        }
        s.blanks();
        std::uint8_t sym = 0;
        if (isDigit(s.at()))
            x.offset += sign * s.digits();
        else if (s.takeWord("b"))
            sym = SymB;
        else if (s.takeWord("n"))
            sym = SymN;
        else if (s.takeWord("i"))
            sym = SymI;
        else if (s.takeWord("e0"))
            sym = SymE0;
        else
            s.fail();
        if (sym) {
            if (sign < 0 || (x.syms & sym))
                s.fail();
            x.syms = static_cast<std::uint8_t>(x.syms | sym);
        }
    }
    return x;
}

constexpr double pow10(int k)
{
    double v = 1.0;
    while (k-- > 0)
        v *= 10.0;
    return v;
}

// A constant: integer when written without a decimal point, else the double
// nearest to the decimal (an exact mantissa divided by an exact power of ten,
// one correctly rounded division).
constexpr Token parseNumber(Scan &s)
{
    s.blanks();
    const bool negative = s.at() == '-';
    if (negative)
        ++s.p;
    if (!isDigit(s.at()))
        s.fail();
    unsigned long long mantissa = 0;
    int fraction = -1;
    for (; !s.failed; ++s.p) {
        const char c = s.at();
        if (isDigit(c)) {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            if (mantissa > (1ull << 53))
                s.fail();
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    Token t;
    if (fraction < 0) {
        if (mantissa > 0x7fffffffull)
            s.fail();
        const int v = static_cast<int>(mantissa & 0x7fffffffull);
        t.kind = TokKind::Int;
        t.value = negative ? -v : v;
    } else {
        if (fraction == 0 || fraction > 22)
            s.fail();
        const double v = static_cast<double>(mantissa) / pow10(fraction > 22 ? 0 : fraction);
        t.kind = TokKind::Real;
        t.real = negative ? -v : v;
    }
    return t;
}

constexpr Token opToken(int code)
{
    Token t;
    t.kind = TokKind::Op;
    t.code = static_cast<std::uint8_t>(code);
    return t;
}

constexpr Token termToken(Var var, Index x)
{
    Token t;
    t.kind = TokKind::Term;
    t.code = static_cast<std::uint8_t>(var);
    t.syms = x.syms;
    t.value = x.offset;
    return t;
}

// Residual programs go into the one-dimensional catalogue's tokens.
struct TokenOut {
    Catalogue1D &cat;
    bool full = false;

    constexpr int size() const { return cat.tokenCount; }
    constexpr void put(const Token &t)
    {
        if (cat.tokenCount == kTokenCapacity) {
            full = true;
            return;
        }
        cat.tokens[cat.tokenCount++] = t;
    }
    constexpr void set(int k, const Token &t)
    {
        if (k < cat.tokenCount)
            cat.tokens[k] = t;
    }
};

// One operand in prefix order; `depth` bounds the nesting.
constexpr void parseOperand(Scan &s, TokenOut &out, int depth)
{
    s.blanks();
    if (s.failed || depth > 64) {
        s.fail();
        return;
    }
    if (s.take('(')) {
        const int slot = out.size();
        out.put(Token());  // the operator, known after the left operand
        parseOperand(s, out, depth + 1);
        s.blanks();
        const char c = s.at();
        const int code = c == '+' ? OpAdd : c == '-' ? OpSub : c == '*' ? OpMul : c == '/' ? OpDiv : 0;
        if (code == 0) {
            s.fail();
            return;
        }
        ++s.p;
        parseOperand(s, out, depth + 1);
        s.need(')');
        out.set(slot, opToken(code));
        return;
    }
    const int unary = s.takeWord("sqr") ? OpSqr : s.takeWord("op1") ? OpOne : 0;
    if (unary != 0) {
        out.put(opToken(unary));
        s.need('(');
        parseOperand(s, out, depth + 1);
        s.need(')');
        return;
    }
    if (s.takeWord("h")) {
        out.put(termToken(Var::H, Index()));
        return;
    }
    const char *arrays[] = {"VALUE", "DDX", "D2DX2", "IDX"};
    const Var vars[] = {Var::VALUE, Var::DDX, Var::D2DX2, Var::IDX};
    for (int k = 0; k < 4; ++k) {
        if (s.takeWord(arrays[k])) {
            s.need('(');
            const Index x = parseIndex(s);
            s.need(')');
            out.put(termToken(vars[k], x));
            return;
        }
    }
    out.put(parseNumber(s));
}

// The residual text into out; false when it is not one whole expression.
constexpr bool parseResidual(const char *text, TokenOut &out)
{
    Scan s{text};
    parseOperand(s, out, 0);
    s.blanks();
    return !s.failed && s.at() == '\0';
}

constexpr bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// One nest item: the text up to the next '/' or the end, blanks dropped.
struct NestItem {
    char text[64] = {};
    bool tooLong = false;
};

// The item at p; p moves past it and its '/'.
constexpr NestItem nextNestItem(const char *&p)
{
    NestItem item;
    int len = 0;
    for (; *p && *p != '/'; ++p) {
        if (*p == ' ')
            continue;
        if (len == 63)
            item.tooLong = true;
        else
            item.text[len++] = *p;
    }
    if (*p == '/')
        ++p;
    return item;
}

// A node loop item "iin[lo..hi]".
constexpr bool parseNodeLoop(const char *item, Index &lo, Index &hi)
{
    if (!(item[0] == 'i' && item[1] == 'i' && item[2] == 'n' && item[3] == '['))
        return false;
    Scan s{item + 4};
    lo = parseIndex(s);
    s.need('.');
    s.need('.');
    hi = parseIndex(s);
    s.need(']');
    return !s.failed && s.at() == '\0';
}

// "idx|idxdy": the words by number, in the order written.
constexpr bool parseWords(const char *item, Nest &x)
{
    const char *p = item;
    while (*p) {
        char word[16] = {};
        int len = 0;
        for (; *p && *p != '|'; ++p) {
            if (len == 15)
                return false;
            word[len++] = *p;
        }
        if (*p == '|')
            ++p;
        int found = -1;
        for (int k = 0; k < kIntegralCount; ++k)
            if (sameText(word, kIntegralWords[k]))
                found = k;
        if (found < 0 || x.wordCount == kMaxWords)
            return false;
        x.words[x.wordCount++] = static_cast<std::uint8_t>(found);
    }
    return x.wordCount > 0;
}

// The direction a cross-loop letter names: 'x', 'y' or 'z', one of the
// catalogue's n other than the row's own.
constexpr int crossDir(char c, int own, int n)
{
    return c >= 'x' && c <= 'z' && c - 'x' < n && c - 'x' != own ? c - 'x' : kNoDir;
}

// Nest items into row.nest[1 ..]; the first error goes into row.error.
// Levels that read a direction's values carry that direction; the INTEGRALS
// tests and the node tests carry none.
constexpr void parseNest(const char *text, Row &row, int n)
{
    struct Word {
        const char *text;
        NestKind kind;
        bool directed;
    };
    const Word words[] = {
        {"used>0", NestKind::UsedAbove0, true},     {"used>1", NestKind::UsedAbove1, true},
        {"order==2", NestKind::OrderIs2, true},     {"s", NestKind::SectionLoop, true},
        {"e", NestKind::ElementLoop, true},         {"e0", NestKind::ElementStart, true},
        {"s==1", NestKind::FirstSection, false},    {"s!=1", NestKind::OtherSection, false},
        {"e0!=0", NestKind::ElementOffZero, false}, {"own", NestKind::Own, false},
    };
    int d = 1;
    const char *p = text;
    while (*p && row.error == RowError::None) {
        if (d == kMaxDepth) {
            row.error = RowError::NestDepth;
            break;
        }
        const NestItem next = nextNestItem(p);
        const char *item = next.text;
        Nest x;
        bool known = false;
        for (const Word &w : words) {
            if (sameText(item, w.text)) {
                x.kind = w.kind;
                x.dir = w.directed ? row.dir : kNoDir;
                known = true;
            }
        }
        const bool cross = item[0] != '\0' && item[0] != 'i' && item[1] == 'i' && item[2] == 'n';
        if (next.tooLong || item[0] == '\0') {
            row.error = RowError::NestItem;
        } else if (known) {
            if (x.kind == NestKind::Own)
                x.lo.offset = row.t;  // matches no other row
        } else if (item[0] == 'i' && item[1] == 'd') {
            x.kind = NestKind::Words;
            if (!parseWords(item, x))
                row.error = RowError::Words;
        } else if (cross) {
            x.dir = crossDir(item[0], row.dir, n);
            if (sameText(item + 3, "[0..E]"))
                x.kind = NestKind::CrossFrom0;
            else if (sameText(item + 3, "[1..E]"))
                x.kind = NestKind::CrossFrom1;
            else if (sameText(item + 3, "*"))
                x.kind = NestKind::CrossSet;
            else
                row.error = RowError::NestItem;
            if (x.dir == kNoDir)
                row.error = RowError::CrossLetter;
        } else {
            x.kind = NestKind::NodeLoop;
            x.dir = row.dir;
            if (!parseNodeLoop(item, x.lo, x.hi))
                row.error = RowError::NestItem;
        }
        row.nest[d++] = x;
    }
    row.depth = d;
}

constexpr bool sameIndex(const Index &a, const Index &b) { return a.syms == b.syms && a.offset == b.offset; }

constexpr bool sameNest(const Nest &a, const Nest &b)
{
    bool same = a.kind == b.kind && a.dir == b.dir && sameIndex(a.lo, b.lo) && sameIndex(a.hi, b.hi) &&
                a.wordCount == b.wordCount;
    for (int k = 0; same && k < a.wordCount; ++k)
        same = a.words[k] == b.words[k];
    return same;
}

// runEnd of every row: rows share a nest level when they are consecutive, of
// one block, and agree on every level up to it.
template <int Count>
constexpr void computeRuns(Row (&rows)[Count])
{
    for (int r = 0; r < Count; ++r) {
        for (int d = 0; d < rows[r].depth; ++d) {
            int end = r + 1;
            for (; end < Count; ++end) {
                const Row &o = rows[end];
                bool shared = o.block == rows[r].block && o.depth > d;
                for (int k = 0; shared && k <= d; ++k)
                    shared = sameNest(o.nest[k], rows[r].nest[k]);
                if (!shared)
                    break;
            }
            rows[r].runEnd[d] = end;
        }
    }
}

// An integral's direction of computation, array, integrand, the integral
// its integrand is (NONE for VALUE) and the directions it spans (bit d for
// direction d).
struct IntegralShape {
    DirN along;
    ArrayN array;
    ArrayN integrand;
    IntegralN lower;
    int spans;
};

// The integral an array is, NONE for VALUE.
constexpr IntegralN IntegralOfArray(ArrayN a)
{
    return a == ArrayN::VALUE ? IntegralN::NONE
                              : static_cast<IntegralN>(static_cast<int>(a) - static_cast<int>(ArrayN::IDX) + 1);
}

// The rows of integrals.def; the spans of each follow from its direction and
// its integrand's spans.
constexpr IntegralShape kIntegralShapes[] = {
#define QX_INTEGRAL(NAME, WORD, ALONG, INTEGRAND, ...) \
    {DirN::ALONG, ArrayN::NAME, ArrayN::INTEGRAND, IntegralOfArray(ArrayN::INTEGRAND), 0},
#include "distributions/integrals.def"
#undef QX_INTEGRAL
};

constexpr IntegralShape shapeOf(IntegralN i)
{
    if (i == IntegralN::NONE)
        return {DirN::X, ArrayN::IDX, ArrayN::VALUE, IntegralN::NONE, 0};
    IntegralShape shape = kIntegralShapes[static_cast<int>(i) - 1];
    shape.spans = (1 << static_cast<int>(shape.along)) | shapeOf(shape.lower).spans;
    return shape;
}

constexpr bool spansWithin(IntegralN i, int n) { return (shapeOf(i).spans & ~((1 << n) - 1)) == 0; }

// Whether integral `from` is computed from i, directly or through other
// integrals (an integral is computed from itself).
constexpr bool computedFrom(IntegralN from, IntegralN i)
{
    for (IntegralN k = from; k != IntegralN::NONE; k = shapeOf(k).lower)
        if (k == i)
            return true;
    return false;
}

// The words that make integral i active in a catalogue (or distribution) of
// n directions: its own and those of every integral of the n directions
// computed from it, in integral order (IntegralN - 1 of each).
struct Words {
    int count = 0;
    std::uint8_t words[kMaxWords] = {};
};

constexpr Words wordsOf(IntegralN i, int n)
{
    Words out;
    for (int j = 1; j <= kIntegralCount; ++j) {
        const IntegralN w = static_cast<IntegralN>(j);
        if (spansWithin(w, n) && computedFrom(w, i) && out.count < kMaxWords)
            out.words[out.count++] = static_cast<std::uint8_t>(j - 1);
    }
    return out;
}

// Whether x tests exactly those words, in that order.
constexpr bool isWordsOf(const Nest &x, IntegralN i, int n)
{
    const Words w = wordsOf(i, n);
    bool same = w.count == x.wordCount;
    for (int k = 0; same && k < w.count; ++k)
        same = w.words[k] == x.words[k];
    return same;
}

// The groups of a catalogue of n directions: first one per integral start,
// in integral order among the integrals the catalogue has, then one per
// method (BFD1 first) and direction.
constexpr int groupOf(const RowText &r, int n)
{
    const int all = (1 << n) - 1;  // the spans of the integral over every direction
    if (r.block == Block::START) {
        int g = 0;
        for (int k = 1; k <= static_cast<int>(r.integral); ++k)
            if (spansWithin(static_cast<IntegralN>(k), n))
                ++g;
        return g;
    }
    return all + 1 + n * (static_cast<int>(r.block) - 1) + static_cast<int>(r.dir);
}

// The arrays of the direction's one-dimensional terms: its derivatives and
// section step, the row's integral and that integral's integrand (VALUE and
// IDX for a derivative row).
constexpr void mapTwinVars(Row &row)
{
    const ArrayN dd[] = {ArrayN::DDX, ArrayN::DDY, ArrayN::DDZ};
    const ArrayN d2[] = {ArrayN::D2DX2, ArrayN::D2DY2, ArrayN::D2DZ2};
    const ArrayN h[] = {ArrayN::HX, ArrayN::HY, ArrayN::HZ};
    const IntegralShape shape = shapeOf(row.integral);
    row.vars[static_cast<int>(Var::VALUE)] = static_cast<std::uint8_t>(shape.integrand);
    row.vars[static_cast<int>(Var::DDX)] = static_cast<std::uint8_t>(dd[row.dir]);
    row.vars[static_cast<int>(Var::D2DX2)] = static_cast<std::uint8_t>(d2[row.dir]);
    row.vars[static_cast<int>(Var::IDX)] = static_cast<std::uint8_t>(shape.array);
    row.vars[static_cast<int>(Var::H)] = static_cast<std::uint8_t>(h[row.dir]);
}

constexpr bool isCross(NestKind k)
{
    return k == NestKind::CrossFrom0 || k == NestKind::CrossFrom1 || k == NestKind::CrossSet || k == NestKind::Own;
}
constexpr bool isGuard(NestKind k)
{
    return k == NestKind::UsedAbove0 || k == NestKind::UsedAbove1 || k == NestKind::OrderIs2 || k == NestKind::Words;
}

// The levels of the row's own direction against its twin's: the same loops
// and node tests with the same bounds in the same order, and the same guards
// (a catalogue of several directions may put a guard on the other side of the
// section loop).
constexpr RowError compareWithTwin(const Row &row, const Row &twin)
{
    int k = 1;
    for (int d = 1; d < row.depth; ++d) {
        const Nest &x = row.nest[d];
        if (isCross(x.kind) || isGuard(x.kind))
            continue;
        while (k < twin.depth && isGuard(twin.nest[k].kind))
            ++k;
        if (k == twin.depth || twin.nest[k].kind != x.kind || !sameIndex(twin.nest[k].lo, x.lo) ||
            !sameIndex(twin.nest[k].hi, x.hi))
            return RowError::TwinLoops;
        ++k;
    }
    while (k < twin.depth && isGuard(twin.nest[k].kind))
        ++k;
    if (k != twin.depth)
        return RowError::TwinLoops;
    const NestKind guards[] = {NestKind::UsedAbove0, NestKind::UsedAbove1, NestKind::OrderIs2, NestKind::Words};
    for (NestKind guard : guards) {
        int here = 0, there = 0;
        for (int d = 1; d < row.depth; ++d)
            here += row.nest[d].kind == guard;
        for (int d = 1; d < twin.depth; ++d)
            there += twin.nest[d].kind == guard;
        if (here != there || here > 1)
            return RowError::TwinGuards;
    }
    return RowError::None;
}

// Every integral test of the row names its integral's words.
constexpr RowError checkWords(const Row &row, int n)
{
    for (int d = 1; d < row.depth; ++d)
        if (row.nest[d].kind == NestKind::Words && !isWordsOf(row.nest[d], row.integral, n))
            return RowError::Words;
    return RowError::None;
}

// The shape of a row as written: numbered in catalogue order, along one of
// the n directions, repeating a row of its block that defines an integral
// exactly when the row does, one the catalogue has, in its group; a block's
// integral is computed along the block's direction, a start fixes one of
// the directions its integral spans.
constexpr RowError checkShape(const RowText &text, int r, int n, Part twinPart, Block twinBlock)
{
    const IntegralShape shape = shapeOf(text.integral);
    const int d = static_cast<int>(text.dir);
    const bool integralTwin = twinPart == Part::IDX || twinPart == Part::START;
    if (text.t != r + 1)
        return RowError::Numbering;
    if (twinBlock != text.block)
        return RowError::Twin;
    if ((text.block == Block::START) != (twinPart == Part::START))
        return RowError::Part;
    if (d >= n)
        return RowError::Direction;
    if (integralTwin != (text.integral != IntegralN::NONE) || !spansWithin(text.integral, n) ||
        (text.block != Block::START && text.integral != IntegralN::NONE && shape.along != text.dir) ||
        (text.block == Block::START && !(shape.spans & (1 << d))))
        return RowError::Integral;
    if (text.group != groupOf(text, n))
        return RowError::Group;
    return RowError::None;
}

// The loop a row of a catalogue of several directions takes over another
// direction d: a first derivative and its join after the row's own direction
// every node, a second derivative and a join before its own direction the
// cross set; an integral every node but 0 along a direction its integrand
// integrates already (there it is the integrand's start), an integral start
// every node but 0 along a direction an earlier start of the same integral
// fixes (that corner is the earlier start's).
template <int Count>
constexpr NestKind crossKindOf(const Row (&rows)[Count], int r, int d)
{
    const Row &row = rows[r];
    if (row.block == Block::START) {
        for (int k = 0; k < r; ++k)
            if (rows[k].block == Block::START && rows[k].integral == row.integral && rows[k].dir == d)
                return NestKind::CrossFrom1;
        return NestKind::CrossFrom0;
    }
    if (row.integral != IntegralN::NONE)
        return shapeOf(shapeOf(row.integral).lower).spans & (1 << d) ? NestKind::CrossFrom1 : NestKind::CrossFrom0;
    if (row.part == Part::D2DX2 || (row.part == Part::JOIN && d < row.dir))
        return NestKind::CrossSet;
    return NestKind::CrossFrom0;
}

template <int Count>
constexpr void checkCrossRanges(Row (&rows)[Count])
{
    for (int r = 0; r < Count; ++r)
        for (int k = 1; k < rows[r].depth && rows[r].error == RowError::None; ++k) {
            const Nest &x = rows[r].nest[k];
            const bool cross =
                x.kind == NestKind::CrossFrom0 || x.kind == NestKind::CrossFrom1 || x.kind == NestKind::CrossSet;
            if (cross && x.kind != crossKindOf(rows, r, x.dir))
                rows[r].error = RowError::CrossRange;
        }
}

// A row of a catalogue of n directions from its text; its error is the first
// found.
constexpr Row compileRow(const RowText &text, int r, int n, Part twinPart, Block twinBlock)
{
    Row row;
    row.t = text.t;
    row.block = text.block;
    row.part = twinPart;
    row.dir = static_cast<int>(text.dir) < n ? static_cast<int>(text.dir) : 0;
    row.integral = text.integral;
    row.group = text.group;
    row.twin = text.twin;
    row.nest[0].kind = NestKind::Method;
    row.nest[0].dir = text.block == Block::START ? kNoDir : row.dir;
    row.error = checkShape(text, r, n, twinPart, twinBlock);
    if (row.error == RowError::None)
        parseNest(text.nest, row, n);
    if (row.error == RowError::None)
        row.error = checkWords(row, n);
    mapTwinVars(row);
    return row;
}

}  // namespace detail

// The one-dimensional catalogue from its rows.
constexpr Catalogue1D buildCatalogue1D(const RowText (&text)[kRowCount1D])
{
    Catalogue1D cat{};
    detail::TokenOut out{cat};
    for (int r = 0; r < kRowCount1D; ++r) {
        Row &row = cat.rows[r];
        row = detail::compileRow(text[r], r, 1, text[r].part, text[r].block);
        row.first = cat.tokenCount;
        const bool read = detail::parseResidual(text[r].residual, out);
        row.count = cat.tokenCount - row.first;
        if (row.error == RowError::None && !read)
            row.error = RowError::Residual;
        if (row.error == RowError::None && out.full)
            row.error = RowError::Tokens;
        cat.names[r] = text[r].name;
    }
    detail::computeRuns(cat.rows);
    return cat;
}

// A catalogue of N directions from its rows, over the one-dimensional
// catalogue `twins`.
template <int N, int Count>
constexpr CatalogueN<N, Count> buildCatalogueN(const RowText (&text)[Count], const Catalogue1D &twins)
{
    CatalogueN<N, Count> cat{};
    for (int r = 0; r < Count; ++r) {
        const bool known = text[r].twin >= 1 && text[r].twin <= kRowCount1D;
        const Row &twin = twins.rows[known ? text[r].twin - 1 : 0];
        Row &row = cat.rows[r];
        row = detail::compileRow(text[r], r, N, twin.part, known ? twin.block : Block::START);
        if (!known)
            row.error = RowError::Twin;
        if (row.error == RowError::None)
            row.error = detail::compareWithTwin(row, twin);
        row.first = twin.first;
        row.count = twin.count;
        cat.names[r] = text[r].name;
    }
    detail::checkCrossRanges(cat.rows);
    detail::computeRuns(cat.rows);
    return cat;
}

// ---------------------------------------------------------------------------
// Build-time report: a row with an error fails one of these assertions, and
// the compiler names it: "RowIsWellFormed() [with int Template = t; ...
// Error = ...]".
template <int Template, RowError Error>
constexpr bool RowIsWellFormed()
{
    static_assert(Error != RowError::Numbering, "catalogue row: not numbered in catalogue order");
    static_assert(Error != RowError::Twin, "catalogue row: no one-dimensional twin of that number and block");
    static_assert(Error != RowError::Part, "catalogue row: START block and START part disagree");
    static_assert(Error != RowError::Direction, "catalogue row: a direction the catalogue does not have");
    static_assert(Error != RowError::Group, "catalogue row: not the group of its block and direction");
    static_assert(Error != RowError::Integral, "catalogue row: integral does not fit its twin or block");
    static_assert(Error != RowError::NestItem, "catalogue row: unknown nest item");
    static_assert(Error != RowError::NestDepth, "catalogue row: too many nest levels");
    static_assert(Error != RowError::CrossLetter, "catalogue row: cross loop over its own or a missing direction");
    static_assert(Error != RowError::Words, "catalogue row: INTEGRALS words are not those of its integral");
    static_assert(Error != RowError::Residual, "catalogue row: malformed residual");
    static_assert(Error != RowError::Tokens, "catalogue row: residual programs exceed the token capacity");
    static_assert(Error != RowError::TwinLoops, "catalogue row: loops or node tests differ from its twin's");
    static_assert(Error != RowError::TwinGuards, "catalogue row: guards differ from its twin's");
    static_assert(Error != RowError::CrossRange, "catalogue row: a cross loop over other nodes than its part takes");
    return true;
}

template <const auto &Catalogue, int... R>
constexpr bool RowsAreWellFormed(std::integer_sequence<int, R...>)
{
    // A list, not a fold: a fold over hundreds of rows nests deeper than
    // some compilers allow.
    constexpr bool each[] = {RowIsWellFormed<Catalogue.rows[R].t, Catalogue.rows[R].error>()...};
    for (bool ok : each)
        if (!ok)
            return false;
    return true;
}

// True, or the build stops at each row with an error.
template <const auto &Catalogue>
constexpr bool WellFormed()
{
    return RowsAreWellFormed<Catalogue>(std::make_integer_sequence<int, Catalogue.kRows>());
}

}  // namespace cat
}  // namespace qx
