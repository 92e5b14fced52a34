// The one-dimensional equation catalogue as data, and the walker that drives
// both equation passes from it.
//
// The catalogue rows live in catalogue1d.def. Each row's nest (guards and
// loops) and residual are written as text and compiled at build time into
// constant tables (kCatalogue1D): no heap, no parsing and no search happens
// while a pass runs. A pass is one call of walk1D(view, sink):
//
//   view  answers the questions the walk asks, each time it needs the answer
//         (nothing is cached, not even within one equation):
//           bool methodIs(const char* name)    name equals the domain's method,
//                                              ignoring case (name first)
//           bool hasIntegral(const char* word) word is in INTEGRALS ("idx")
//           int  highestOrderUsed()            HIGHESTORDERXDERIVATIVEUSED
//           int  highestOrder()                HIGHESTORDERXDERIVATIVE
//           int  numSections()                 NUMSECTIONS
//           int  numPolyPoints()               NUMPOLYPOINTS
//           int  base(int s)                   SECTION(s).BASE
//           int  nodeCount(int s)              SECTION(s).NODECOUNT
//           int  numElements(int s)            SECTION(s).NUMELEMENTS
//           void range(int lo, int hi, F body) body(v) for each v of the set
//                                              lo .. hi, ascending
//           void single(int x, F body)         body(x) for the one-element
//                                              set {x}
//         (PlainLoops gives the last two for a view without a host.)
//   sink  receives the equations in catalogue order:
//           void equation(int t, int group)    a new equation of template t,
//                                              group offset `group`
//           void op(int code)                  operator (19 20 21 22 40 1)
//           void integer(int value)            integer constant term
//           void real(double value)            real constant term
//           void term(Var var, int index)      variable term; for Var::H the
//                                              index is the section number s
//         The structure pass's sink opens the group and adds one non-zero per
//         term; the expression pass's sink adds the equation and sends all.
//
// Other catalogues reuse the compiled residuals: emitResidual(row, cursor,
// view, sink) sends one row's residual at the cursor's nodes, so a table of
// another dimension names the one-dimensional row it repeats and maps
// (var, index) to its own elements in its sink.
#ifndef QX_DISTRIBUTIONS_CATALOGUE_H
#define QX_DISTRIBUTIONS_CATALOGUE_H

#include <cstdint>

namespace qx {
namespace cat {

constexpr int kRowCount1D = 90;     // templates 1 .. 90
constexpr int kMaxDepth = 8;        // method test plus up to seven nest levels
constexpr int kTokenCapacity = 2048;

// Operator codes of the expression protocol.
enum OpCode : std::uint8_t { OpOne = 1, OpAdd = 19, OpSub = 20, OpMul = 21, OpDiv = 22, OpSqr = 40 };

// The variable and parameter terms a residual names.
enum class Var : std::uint8_t { VALUE, DDX, D2DX2, IDX, H };

// Catalogue blocks in walk order; START is the integral start, which has no
// method test.
enum class Block : std::uint8_t { START, BFD1, BFD2, FFD1, FFD2, CFD2, CFD4, UBFD4, OCFE2, OCFE3, OCFE4 };
constexpr int kBlockCount = 11;

enum class Part : std::uint8_t { START, DDX, D2DX2, JOIN, IDX };

// Symbols of an index expression; an index is the sum of the symbols named
// in `syms` plus `offset` (b+n-1 is {SymB|SymN, -1}).
enum : std::uint8_t { SymB = 1, SymN = 2, SymI = 4, SymE0 = 8 };

struct Index {
    std::uint8_t syms = 0;
    int offset = 0;
};

enum class TokKind : std::uint8_t { Op, Int, Real, Term };

// One element of a residual program, in sending (prefix) order.
//   Op:   code is the operator code
//   Int:  value is the constant
//   Real: real is the constant
//   Term: code is the Var, syms/value the index expression
struct Token {
    TokKind kind = TokKind::Op;
    std::uint8_t code = 0;
    std::uint8_t syms = 0;
    int value = 0;
    double real = 0.0;
};

enum class NestKind : std::uint8_t {
    Method,         // the block's method test (none for START)
    UsedAbove0,     // highestOrderUsed() > 0
    UsedAbove1,     // highestOrderUsed() > 1
    OrderIs2,       // highestOrder() == 2
    HasIdx,         // hasIntegral("idx")
    SectionLoop,    // s over [1 .. numSections()]
    NodeLoop,       // i over [lo .. hi]
    ElementLoop,    // e over [1 .. numElements(s)]
    ElementStart,   // e0 over {base(s) + (e-1)*(numPolyPoints()+1)}
    FirstSection,   // s == 1
    OtherSection,   // s != 1
    ElementOffZero  // e0 != 0
};

struct Nest {
    NestKind kind = NestKind::Method;
    Index lo;
    Index hi;
};

struct Row {
    int t = 0;
    Block block = Block::START;
    Part part = Part::START;
    int group = 0;
    int depth = 0;                 // nest levels used, method test included
    Nest nest[kMaxDepth];
    // runEnd[d]: one past the last row that shares nest[0 .. d] with this row
    // (only meaningful at the first row of such a run).
    int runEnd[kMaxDepth] = {};
    int first = 0;                 // residual program: tokens[first .. first+count)
    int count = 0;
};

struct Catalogue1D {
    Row rows[kRowCount1D];
    Token tokens[kTokenCapacity];
    int tokenCount = 0;
};

extern const Catalogue1D kCatalogue1D;

// "BFD1" ... "OCFE4" as the method test names them; null for START.
const char *methodName(Block block);
// "QX_Eqn1" ... "QX_Eqn90"; null outside 1 .. 90.
const char *equationName1D(int t);

inline const Row &row1D(int t) { return kCatalogue1D.rows[t - 1]; }

// Current loop values of a walk.
struct Cursor {
    int s = 0;
    int i = 0;
    int e = 0;
    int e0 = 0;
};

// Integer arithmetic of index expressions wraps instead of overflowing.
inline int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
inline int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// Value of an index expression; b and n are read from the view at this use,
// b before n.
template <class View>
int indexValue(std::uint8_t syms, int offset, const Cursor &c, View &view) {
    int v = 0;
    if (syms & SymB) v = wrapAdd(v, view.base(c.s));
    if (syms & SymN) v = wrapAdd(v, view.nodeCount(c.s));
    if (syms & SymI) v = wrapAdd(v, c.i);
    if (syms & SymE0) v = wrapAdd(v, c.e0);
    return wrapAdd(v, offset);
}

// Sends the residual of one row at the cursor's nodes.
template <class View, class Sink>
void emitResidual(const Row &row, const Cursor &c, View &view, Sink &sink) {
    const Token *tok = kCatalogue1D.tokens + row.first;
    for (const Token *end = tok + row.count; tok != end; ++tok) {
        switch (tok->kind) {
        case TokKind::Op:
            sink.op(tok->code);
            break;
        case TokKind::Int:
            sink.integer(tok->value);
            break;
        case TokKind::Real:
            sink.real(tok->real);
            break;
        case TokKind::Term: {
            const Var var = static_cast<Var>(tok->code);
            sink.term(var, var == Var::H ? c.s : indexValue(tok->syms, tok->value, c, view));
            break;
        }
        }
    }
}

// The loops of a view that has no host: plain integer loops over the closed
// ranges the walk asks for.
struct PlainLoops {
    template <class F>
    void range(int lo, int hi, F body) {
        if (hi < lo) return;
        for (int v = lo;; ++v) {
            body(v);
            if (v == hi) break;
        }
    }
    template <class F>
    void single(int x, F body) { body(x); }
};

// Walks the catalogue rows, sharing each guard or loop among the consecutive
// rows whose nests agree up to it.
template <class View, class Sink>
class Walk1D {
public:
    Walk1D(View &view, Sink &sink) : view_(view), sink_(sink) {}

    void run() {
        Cursor c;
        rows(0, kRowCount1D, 0, c);
    }

private:
    void rows(int first, int last, int depth, Cursor &c) {
        for (int r = first; r < last;) {
            const Row &row = kCatalogue1D.rows[r];
            if (row.depth == depth) {
                sink_.equation(row.t, row.group);
                emitResidual(row, c, view_, sink_);
                ++r;
                continue;
            }
            const int end = row.runEnd[depth];
            level(row, row.nest[depth], r, end, depth + 1, c);
            r = end;
        }
    }

    // Runs body rows [first, last) at `depth` once per value of the view's
    // set lo .. hi; the set is built when the loop is reached.
    template <class Set>
    void loop(int lo, int hi, Set set, int first, int last, int depth, Cursor &c) {
        view_.range(lo, hi, [&](int v) {
            set(c, v);
            rows(first, last, depth, c);
        });
    }

    void level(const Row &row, const Nest &x, int first, int last, int depth, Cursor &c) {
        switch (x.kind) {
        case NestKind::Method:
            if (row.block == Block::START || view_.methodIs(methodName(row.block))) rows(first, last, depth, c);
            break;
        case NestKind::UsedAbove0:
            if (view_.highestOrderUsed() > 0) rows(first, last, depth, c);
            break;
        case NestKind::UsedAbove1:
            if (view_.highestOrderUsed() > 1) rows(first, last, depth, c);
            break;
        case NestKind::OrderIs2:
            if (view_.highestOrder() == 2) rows(first, last, depth, c);
            break;
        case NestKind::HasIdx:
            if (view_.hasIntegral("idx")) rows(first, last, depth, c);
            break;
        case NestKind::FirstSection:
            if (c.s == 1) rows(first, last, depth, c);
            break;
        case NestKind::OtherSection:
            if (c.s != 1) rows(first, last, depth, c);
            break;
        case NestKind::ElementOffZero:
            if (c.e0 != 0) rows(first, last, depth, c);
            break;
        case NestKind::SectionLoop:
            loop(1, view_.numSections(), [](Cursor &k, int v) { k.s = v; }, first, last, depth, c);
            break;
        case NestKind::NodeLoop: {
            const int lo = indexValue(x.lo.syms, x.lo.offset, c, view_);
            const int hi = indexValue(x.hi.syms, x.hi.offset, c, view_);
            loop(lo, hi, [](Cursor &k, int v) { k.i = v; }, first, last, depth, c);
            break;
        }
        case NestKind::ElementLoop:
            loop(1, view_.numElements(c.s), [](Cursor &k, int v) { k.e = v; }, first, last, depth, c);
            break;
        case NestKind::ElementStart: {
            const int b = view_.base(c.s);
            const int e0 = wrapAdd(b, wrapMul(c.e - 1, wrapAdd(view_.numPolyPoints(), 1)));
            view_.single(e0, [&](int v) {
                c.e0 = v;
                rows(first, last, depth, c);
            });
            break;
        }
        }
    }

    View &view_;
    Sink &sink_;
};

template <class View, class Sink>
void walk1D(View &view, Sink &sink) {
    Walk1D<View, Sink>(view, sink).run();
}

// ---------------------------------------------------------------------------
// Build-time compilation of nest and residual text. Everything below runs in
// constant evaluation only; a malformed row stops the build at the call of
// syntaxError, which is not constexpr.
namespace detail {

inline void syntaxError(const char *) {}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_';
}

struct Scan {
    const char *p;

    constexpr void blanks() {
        while (*p == ' ') ++p;
    }
    constexpr bool take(char c) {
        blanks();
        if (*p != c) return false;
        ++p;
        return true;
    }
    constexpr void need(char c) {
        if (!take(c)) syntaxError(p);
    }
    // Takes the word w when it stands whole at the current position.
    constexpr bool takeWord(const char *w) {
        blanks();
        const char *q = p;
        for (; *w; ++w, ++q)
            if (*q != *w) return false;
        if (isWordChar(*q)) return false;
        p = q;
        return true;
    }
    constexpr int digits() {
        if (!isDigit(*p)) syntaxError(p);
        long long v = 0;
        while (isDigit(*p)) {
            v = v * 10 + (*p++ - '0');
            if (v > 0x7fffffff) syntaxError(p);
        }
        return static_cast<int>(v);
    }
};

// b, n, i, e0 and integers joined by + and -; symbols count once, positively.
constexpr Index parseIndex(Scan &s) {
    Index x;
    for (bool first = true;; first = false) {
        int sign = 1;
        if (!first) {
            if (s.take('-')) sign = -1;
            else if (!s.take('+')) break;
        }
        s.blanks();
        std::uint8_t sym = 0;
        if (isDigit(*s.p)) x.offset += sign * s.digits();
        else if (s.takeWord("b")) sym = SymB;
        else if (s.takeWord("n")) sym = SymN;
        else if (s.takeWord("i")) sym = SymI;
        else if (s.takeWord("e0")) sym = SymE0;
        else syntaxError(s.p);
        if (sym) {
            if (sign < 0 || (x.syms & sym)) syntaxError(s.p);
            x.syms = static_cast<std::uint8_t>(x.syms | sym);
        }
    }
    return x;
}

constexpr double pow10(int k) {
    double v = 1.0;
    while (k-- > 0) v *= 10.0;
    return v;
}

// A constant: integer when written without a decimal point, else the double
// nearest to the decimal (an exact mantissa divided by an exact power of ten,
// one correctly rounded division).
constexpr Token parseNumber(Scan &s) {
    s.blanks();
    const bool negative = *s.p == '-';
    if (negative) ++s.p;
    if (!isDigit(*s.p)) syntaxError(s.p);
    unsigned long long mantissa = 0;
    int fraction = -1;
    for (;; ++s.p) {
        const char c = *s.p;
        if (isDigit(c)) {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            if (mantissa > (1ull << 53)) syntaxError(s.p);
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    Token t;
    if (fraction < 0) {
        if (mantissa > 0x7fffffffull) syntaxError(s.p);
        t.kind = TokKind::Int;
        t.value = negative ? -static_cast<int>(mantissa) : static_cast<int>(mantissa);
    } else {
        if (fraction == 0 || fraction > 22) syntaxError(s.p);
        const double v = static_cast<double>(mantissa) / pow10(fraction);
        t.kind = TokKind::Real;
        t.real = negative ? -v : v;
    }
    return t;
}

constexpr Token opToken(int code) {
    Token t;
    t.kind = TokKind::Op;
    t.code = static_cast<std::uint8_t>(code);
    return t;
}

constexpr Token termToken(Var var, Index x) {
    Token t;
    t.kind = TokKind::Term;
    t.code = static_cast<std::uint8_t>(var);
    t.syms = x.syms;
    t.value = x.offset;
    return t;
}

// One operand in prefix order into out (size(), put(token), set(k, token)).
template <class Out>
constexpr void parseOperand(Scan &s, Out &out) {
    s.blanks();
    if (s.take('(')) {
        const int slot = out.size();
        out.put(Token());  // the operator, known after the left operand
        parseOperand(s, out);
        s.blanks();
        const char c = *s.p;
        const int code = c == '+' ? OpAdd : c == '-' ? OpSub : c == '*' ? OpMul : c == '/' ? OpDiv : 0;
        if (code == 0) syntaxError(s.p);
        ++s.p;
        parseOperand(s, out);
        s.need(')');
        out.set(slot, opToken(code));
        return;
    }
    const int unary = s.takeWord("sqr") ? OpSqr : s.takeWord("op1") ? OpOne : 0;
    if (unary != 0) {
        out.put(opToken(unary));
        s.need('(');
        parseOperand(s, out);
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

template <class Out>
constexpr void parseResidual(const char *text, Out &out) {
    Scan s{text};
    parseOperand(s, out);
    s.blanks();
    if (*s.p) syntaxError(s.p);
}

constexpr bool sameText(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// One nest item: the text up to the next '/' or the end, blanks dropped.
struct NestItem {
    char text[64] = {};
};

// The item at p; p moves past it and its '/'.
constexpr NestItem nextNestItem(const char *&p) {
    NestItem item;
    int len = 0;
    for (; *p && *p != '/'; ++p) {
        if (*p == ' ') continue;
        if (len == 63) syntaxError(p);
        item.text[len++] = *p;
    }
    if (*p == '/') ++p;
    return item;
}

// A node loop item "iin[lo..hi]".
constexpr void parseNodeLoop(const char *item, Index &lo, Index &hi) {
    if (!(item[0] == 'i' && item[1] == 'i' && item[2] == 'n' && item[3] == '[')) syntaxError(item);
    Scan s{item + 4};
    lo = parseIndex(s);
    s.need('.');
    s.need('.');
    hi = parseIndex(s);
    s.need(']');
    if (*s.p) syntaxError(s.p);
}

// Nest items separated by '/', blanks ignored; returns the number written
// into out[first ..].
constexpr int parseNest(const char *text, Nest (&out)[kMaxDepth], int first) {
    struct Word {
        const char *text;
        NestKind kind;
    };
    const Word words[] = {
        {"used>0", NestKind::UsedAbove0}, {"used>1", NestKind::UsedAbove1},
        {"order==2", NestKind::OrderIs2}, {"idx", NestKind::HasIdx},
        {"s", NestKind::SectionLoop},     {"e", NestKind::ElementLoop},
        {"e0", NestKind::ElementStart},   {"s==1", NestKind::FirstSection},
        {"s!=1", NestKind::OtherSection}, {"e0!=0", NestKind::ElementOffZero},
    };
    int d = first;
    const char *p = text;
    while (*p) {
        const NestItem next = nextNestItem(p);
        const char *item = next.text;
        if (d == kMaxDepth) syntaxError(p);
        Nest x;
        bool known = false;
        for (const Word &w : words) {
            if (sameText(item, w.text)) {
                x.kind = w.kind;
                known = true;
            }
        }
        if (!known) {
            x.kind = NestKind::NodeLoop;
            parseNodeLoop(item, x.lo, x.hi);
        }
        out[d++] = x;
    }
    return d - first;
}

constexpr bool sameNest(const Nest &a, const Nest &b) {
    return a.kind == b.kind && a.lo.syms == b.lo.syms && a.lo.offset == b.lo.offset && a.hi.syms == b.hi.syms &&
           a.hi.offset == b.hi.offset;
}

// runEnd of every row: rows share a nest level when they are consecutive, of
// one block, and agree on every level up to it. Any row type with block,
// depth, nest[] and runEnd[] will do.
template <class RowT, int N>
constexpr void computeRuns(RowT (&rows)[N]) {
    for (int r = 0; r < N; ++r) {
        for (int d = 0; d < rows[r].depth; ++d) {
            int end = r + 1;
            for (; end < N; ++end) {
                const RowT &o = rows[end];
                bool shared = o.block == rows[r].block && o.depth > d;
                for (int k = 0; shared && k <= d; ++k) shared = sameNest(o.nest[k], rows[r].nest[k]);
                if (!shared) break;
            }
            rows[r].runEnd[d] = end;
        }
    }
}

}  // namespace detail
}  // namespace cat
}  // namespace qx

#endif
