// The machinery shared by the catalogues of two and three directions: rows
// that repeat a one-dimensional row (their twin) along one direction inside
// loops over the other directions, compiled at build time from nest text like
// the one-dimensional rows, and the walker that drives both equation passes
// from such a table.
//
// A row names its direction and, per one-dimensional term (VALUE, DDX,
// D2DX2, IDX, H), the array of its own catalogue that the term becomes
// (`vars`). The walker sends the twin's compiled residual and maps each
// term (var, k) to (vars[var], indices...), the index along the row's
// direction being k and every other index the current value of that
// direction's cross loop; for H the first index is the section number and
// the others are 0.
//
// A pass is one call of walkN<N, Var>(rows, count, views, sink):
//
//   views  along(d), d = 0 .. N-1: the views of catalogue.h for each
//          direction, each also answering
//            int  endNode()      ENDNODE of its domain
//            void cross(F body)  body(v) for each v of its cross set
//                                {0} + INTERIOR + {ENDNODE}
//   sink   equation(t, group), op, integer, real as in catalogue.h, and
//            void term(Var var, int i0, ..., int iN-1)
#ifndef QX_DISTRIBUTIONS_CATALOGUE_ND_H
#define QX_DISTRIBUTIONS_CATALOGUE_ND_H

#include "distributions/catalogue.h"

#include <utility>

namespace qx {
namespace cat {

constexpr int kMaxDepthN = 10;  // method test plus up to nine nest levels
constexpr int kMaxWords = 4;    // words of one INTEGRALS test
constexpr int kTwinVars = 5;    // the one-dimensional terms, Var::VALUE .. Var::H
constexpr int kNoDir = -1;

// The words an INTEGRALS test may name, by number.
constexpr const char *kIntegralWords[] = {"idx", "idy", "idz", "idxdy", "idxdz", "idydz", "idxdydz"};
constexpr int kIntegralWordCount = 7;

enum class NestKindN : std::uint8_t {
    Method,         // the block's method test on its own domain (none for START)
    UsedAbove0,     // own direction's highestOrderUsed() > 0
    UsedAbove1,     // own direction's highestOrderUsed() > 1
    OrderIs2,       // own direction's highestOrder() == 2
    Words,          // one of words[0 .. wordCount) in INTEGRALS, tested in order
    SectionLoop,    // s over [1 .. numSections()]
    NodeLoop,       // i over [lo .. hi] along the own direction
    ElementLoop,    // e over [1 .. numElements(s)]
    ElementStart,   // e0 over {base(s) + (e-1)*(numPolyPoints()+1)}
    FirstSection,   // s == 1
    OtherSection,   // s != 1
    ElementOffZero, // e0 != 0
    CrossFrom0,     // direction dir over [0 .. its end node]
    CrossFrom1,     // direction dir over [1 .. its end node]
    CrossSet,       // direction dir over its cross set
    Own             // no test: the levels after it are the row's own, never
                    // shared with the rows around it
};

struct NestN {
    NestKindN kind = NestKindN::Method;
    int dir = kNoDir;  // the direction whose values the level reads
    Index lo;
    Index hi;
    int wordCount = 0;
    std::uint8_t words[kMaxWords] = {};
};

// Levels agree when they test or loop over the same thing of the same
// direction (found by the run computation of catalogue.h).
constexpr bool sameNest(const NestN &a, const NestN &b) {
    bool same = a.kind == b.kind && a.dir == b.dir && a.lo.syms == b.lo.syms && a.lo.offset == b.lo.offset &&
                a.hi.syms == b.hi.syms && a.hi.offset == b.hi.offset && a.wordCount == b.wordCount;
    for (int k = 0; same && k < a.wordCount; ++k) same = a.words[k] == b.words[k];
    return same;
}

struct RowN {
    int t = 0;
    Block block = Block::START;
    int dir = 0;
    int group = 0;
    int twin = 0;  // the one-dimensional template whose residual the row sends
    std::uint8_t vars[kTwinVars] = {};
    int depth = 0;
    NestN nest[kMaxDepthN];
    int runEnd[kMaxDepthN] = {};
};

namespace detail {

// The direction a cross-loop letter names: 'x', 'y', 'z', or for two
// directions 'o', the one that is not the row's own.
constexpr int crossDir(char c, int own, int directions) {
    if (c == 'o' && directions == 2) return 1 - own;
    if (c >= 'x' && c <= 'z' && c - 'x' < directions && c - 'x' != own) return c - 'x';
    syntaxError("cross direction");
    return kNoDir;
}

// "idx|idxdy": the words by number, in the order written.
constexpr void parseWords(const char *item, NestN &x) {
    const char *p = item;
    while (*p) {
        char word[16] = {};
        int len = 0;
        for (; *p && *p != '|'; ++p) {
            if (len == 15) syntaxError(p);
            word[len++] = *p;
        }
        if (*p == '|') ++p;
        int found = -1;
        for (int k = 0; k < kIntegralWordCount; ++k)
            if (sameText(word, kIntegralWords[k])) found = k;
        if (found < 0 || x.wordCount == kMaxWords) syntaxError(item);
        x.words[x.wordCount++] = static_cast<std::uint8_t>(found);
    }
}

// Nest items separated by '/', blanks ignored, into row.nest[1 ..]. Levels
// that read a direction's values carry that direction; the INTEGRALS tests
// and the node tests carry none.
constexpr void parseNestN(const char *text, RowN &row, int directions) {
    struct Word {
        const char *text;
        NestKindN kind;
        bool directed;
    };
    const Word words[] = {
        {"used>0", NestKindN::UsedAbove0, true},  {"used>1", NestKindN::UsedAbove1, true},
        {"order==2", NestKindN::OrderIs2, true},  {"s", NestKindN::SectionLoop, true},
        {"e", NestKindN::ElementLoop, true},      {"e0", NestKindN::ElementStart, true},
        {"s==1", NestKindN::FirstSection, false}, {"s!=1", NestKindN::OtherSection, false},
        {"e0!=0", NestKindN::ElementOffZero, false}, {"own", NestKindN::Own, false},
    };
    int d = 1;
    const char *p = text;
    while (*p) {
        const NestItem next = nextNestItem(p);
        const char *item = next.text;
        if (d == kMaxDepthN) syntaxError(p);
        NestN x;
        bool known = false;
        for (const Word &w : words) {
            if (sameText(item, w.text)) {
                x.kind = w.kind;
                x.dir = w.directed ? row.dir : kNoDir;
                known = true;
            }
        }
        const bool cross = item[1] == 'i' && item[2] == 'n' && item[0] != 'i';
        if (known) {
            if (x.kind == NestKindN::Own) x.lo.offset = row.t;  // matches no other row
        } else if (item[0] == 'i' && item[1] == 'd') {
            x.kind = NestKindN::Words;
            parseWords(item, x);
        } else if (cross && sameText(item + 3, "[0..E]")) {
            x.kind = NestKindN::CrossFrom0;
            x.dir = crossDir(item[0], row.dir, directions);
        } else if (cross && sameText(item + 3, "[1..E]")) {
            x.kind = NestKindN::CrossFrom1;
            x.dir = crossDir(item[0], row.dir, directions);
        } else if (cross && sameText(item + 3, "*")) {
            x.kind = NestKindN::CrossSet;
            x.dir = crossDir(item[0], row.dir, directions);
        } else {
            x.kind = NestKindN::NodeLoop;
            x.dir = row.dir;
            parseNodeLoop(item, x.lo, x.hi);
        }
        row.nest[d++] = x;
    }
    row.depth = d;
}

// A row from its text: the method test on the own domain (none for START),
// then the parsed nest.
constexpr void buildRowN(RowN &row, int t, Block block, int dir, int group, int twin, const char *nest,
                         int directions) {
    row.t = t;
    row.block = block;
    row.dir = dir;
    row.group = group;
    row.twin = twin;
    row.nest[0].kind = NestKindN::Method;
    row.nest[0].dir = block == Block::START ? kNoDir : dir;
    parseNestN(nest, row, directions);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Catalogues of N directions as data.  A catalogue's .def rows become
// RowTextN and are compiled by buildCatalogueN<N> in constant evaluation:
// plain constant data, nothing run at load or at first use.

enum class DirN : std::uint8_t { X, Y, Z };

// The integral a row defines (NONE for derivative rows).
enum class IntegralN : std::uint8_t { NONE, IDX, IDY, IDZ, IDXDY, IDXDZ, IDYDZ, IDXDYDZ };

// The arrays a row's terms name, indexed x first; HX, HY and HZ are the
// ELEMENTLENGTH of a section of XDOMAIN, YDOMAIN or ZDOMAIN.  A catalogue of
// N directions names only the arrays of its N directions.
enum class ArrayN : std::uint8_t {
    VALUE, DDX, DDY, DDZ, D2DX2, D2DY2, D2DZ2, IDX, IDY, IDZ, IDXDY, IDXDZ, IDYDZ, IDXDYDZ, HX, HY, HZ
};

struct RowTextN {
    int t;
    Block block;
    DirN dir;
    IntegralN integral;
    int group;
    int twin;
    const char *nest;
    const char *name;  // "QX_Eqn<t>"
};

// The RowTextN of a .def row QX_CAT<N>D(t, block, dir, integral, group, twin,
// nest): a catalogue defines QX_CAT<N>D as QX_CATALOGUE_ROW.
#define QX_CATALOGUE_ROW(t, block, dir, integral, group, twin, nest) \
    {t, qx::cat::Block::block, qx::cat::DirN::dir, qx::cat::IntegralN::integral, group, twin, nest, "QX_Eqn" #t},

template <int N, int Count>
struct CatalogueN {
    static constexpr int kDirections = N;
    RowN rows[Count];
    const char *names[Count];

    // The name of template t; null outside 1 .. Count.
    const char *name(int t) const { return t >= 1 && t <= Count ? names[t - 1] : nullptr; }
};

namespace detail {

// Block and part of every one-dimensional row, for checking the twins.
struct TwinText {
    Block block;
    Part part;
};

inline constexpr TwinText kTwins[] = {
#define QX_CAT1D(t, block, part, group, nest, residual) {Block::block, Part::part},
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};

// The direction an integral is computed along in a method block, its array,
// its integrand, and the directions it spans (bit d for direction d).
struct IntegralShape {
    DirN along;
    ArrayN array;
    ArrayN integrand;
    int spans;
};

constexpr IntegralShape shapeOf(IntegralN i) {
    switch (i) {
    case IntegralN::NONE: break;
    case IntegralN::IDX: return {DirN::X, ArrayN::IDX, ArrayN::VALUE, 1};
    case IntegralN::IDY: return {DirN::Y, ArrayN::IDY, ArrayN::VALUE, 2};
    case IntegralN::IDZ: return {DirN::Z, ArrayN::IDZ, ArrayN::VALUE, 4};
    case IntegralN::IDXDY: return {DirN::Y, ArrayN::IDXDY, ArrayN::IDX, 3};
    case IntegralN::IDXDZ: return {DirN::Z, ArrayN::IDXDZ, ArrayN::IDX, 5};
    case IntegralN::IDYDZ: return {DirN::Z, ArrayN::IDYDZ, ArrayN::IDY, 6};
    case IntegralN::IDXDYDZ: return {DirN::Z, ArrayN::IDXDYDZ, ArrayN::IDXDY, 7};
    }
    return {DirN::X, ArrayN::IDX, ArrayN::VALUE, 0};
}

// The groups of a catalogue of n directions: first one per integral start,
// in integral order among the integrals the catalogue has, then one per
// method (BFD1 first) and direction.
constexpr int groupOf(const RowTextN &r, int n) {
    const int all = (1 << n) - 1;  // the spans of the integral over every direction
    if (r.block == Block::START) {
        int g = 0;
        for (int k = 1; k <= static_cast<int>(r.integral); ++k)
            if ((shapeOf(static_cast<IntegralN>(k)).spans & ~all) == 0) ++g;
        return g;
    }
    return all + 1 + n * (static_cast<int>(r.block) - 1) + static_cast<int>(r.dir);
}

// Rows in catalogue order, each in its group, along one of the n directions,
// repeating a row of the same method that defines an integral exactly when
// the row does, an integral the catalogue has; a block's integral is computed
// along the block's direction, a start fixes one of the directions its
// integral spans.  Anything else stops the build.
constexpr void checkRow(const RowTextN &text, int r, int n) {
    if (text.twin < 1 || text.twin > kRowCount1D) syntaxError(text.nest);
    const TwinText &twin = kTwins[text.twin - 1];
    const IntegralShape shape = shapeOf(text.integral);
    const int d = static_cast<int>(text.dir);
    const bool integralTwin = twin.part == Part::IDX || twin.part == Part::START;
    if (text.t != r + 1 || d >= n || text.group != groupOf(text, n) || twin.block != text.block ||
        integralTwin != (text.integral != IntegralN::NONE) || (shape.spans & ~((1 << n) - 1)) != 0 ||
        (text.block != Block::START && text.integral != IntegralN::NONE && shape.along != text.dir) ||
        (text.block == Block::START && !(shape.spans & (1 << d))))
        syntaxError(text.nest);
}

// The arrays of the direction's one-dimensional terms: its derivatives and
// section step, the row's integral and that integral's integrand (VALUE and
// IDX for a derivative row).
constexpr void mapTwinVars(RowN &row, IntegralN integral) {
    const ArrayN dd[] = {ArrayN::DDX, ArrayN::DDY, ArrayN::DDZ};
    const ArrayN d2[] = {ArrayN::D2DX2, ArrayN::D2DY2, ArrayN::D2DZ2};
    const ArrayN h[] = {ArrayN::HX, ArrayN::HY, ArrayN::HZ};
    const IntegralShape shape = shapeOf(integral);
    row.vars[static_cast<int>(Var::VALUE)] = static_cast<std::uint8_t>(shape.integrand);
    row.vars[static_cast<int>(Var::DDX)] = static_cast<std::uint8_t>(dd[row.dir]);
    row.vars[static_cast<int>(Var::D2DX2)] = static_cast<std::uint8_t>(d2[row.dir]);
    row.vars[static_cast<int>(Var::IDX)] = static_cast<std::uint8_t>(shape.array);
    row.vars[static_cast<int>(Var::H)] = static_cast<std::uint8_t>(h[row.dir]);
}

}  // namespace detail

template <int N, int Count>
constexpr CatalogueN<N, Count> buildCatalogueN(const RowTextN (&text)[Count]) {
    CatalogueN<N, Count> cat{};
    for (int r = 0; r < Count; ++r) {
        const RowTextN &row = text[r];
        detail::checkRow(row, r, N);
        detail::buildRowN(cat.rows[r], row.t, row.block, static_cast<int>(row.dir), row.group, row.twin, row.nest,
                          N);
        detail::mapTwinVars(cat.rows[r], row.integral);
        cat.names[r] = row.name;
    }
    detail::computeRuns(cat.rows);
    return cat;
}

// Turns the one-dimensional terms of a twin's residual into the row's own.
template <int N, class Var, class Sink>
struct AlongRow {
    Sink &sink;
    const RowN &row;
    const int (&cross)[N];

    void op(int code) { sink.op(code); }
    void integer(int value) { sink.integer(value); }
    void real(double value) { sink.real(value); }
    void term(cat::Var var, int k) {
        int index[N] = {};
        if (var != cat::Var::H) {
            for (int d = 0; d < N; ++d) index[d] = cross[d];
            index[row.dir] = k;
        } else {
            index[0] = k;
        }
        send(static_cast<Var>(row.vars[static_cast<int>(var)]), index, std::make_integer_sequence<int, N>());
    }

private:
    template <int... D>
    void send(Var var, const int (&index)[N], std::integer_sequence<int, D...>) {
        sink.term(var, index[D]...);
    }
};

template <int N, class Var, class Views, class Sink>
class WalkN {
public:
    WalkN(const RowN *rows, int count, Views &views, Sink &sink)
        : table_(rows), count_(count), views_(views), sink_(sink) {}

    void run() {
        Cursor c;
        rows(0, count_, 0, c);
    }

private:
    void rows(int first, int last, int depth, Cursor &c) {
        for (int r = first; r < last;) {
            const RowN &row = table_[r];
            if (row.depth == depth) {
                sink_.equation(row.t, row.group);
                AlongRow<N, Var, Sink> along{sink_, row, cross_};
                emitResidual(row1D(row.twin), c, views_.along(row.dir), along);
                ++r;
                continue;
            }
            const int end = row.runEnd[depth];
            level(row, row.nest[depth], r, end, depth + 1, c);
            r = end;
        }
    }

    template <class Loop, class Set>
    void loop(Loop &&each, Set set, int first, int last, int depth, Cursor &c) {
        each([&](int v) {
            set(c, v);
            rows(first, last, depth, c);
        });
    }

    bool anyWord(const NestN &x) {
        auto &view = views_.along(0);
        for (int k = 0; k < x.wordCount; ++k)
            if (view.hasIntegral(kIntegralWords[x.words[k]])) return true;
        return false;
    }

    void level(const RowN &row, const NestN &x, int first, int last, int depth, Cursor &c) {
        auto &own = views_.along(row.dir);
        bool pass = false;
        switch (x.kind) {
        case NestKindN::Method:
            pass = row.block == Block::START || own.methodIs(methodName(row.block));
            break;
        case NestKindN::UsedAbove0: pass = own.highestOrderUsed() > 0; break;
        case NestKindN::UsedAbove1: pass = own.highestOrderUsed() > 1; break;
        case NestKindN::OrderIs2: pass = own.highestOrder() == 2; break;
        case NestKindN::Words: pass = anyWord(x); break;
        case NestKindN::FirstSection: pass = c.s == 1; break;
        case NestKindN::OtherSection: pass = c.s != 1; break;
        case NestKindN::ElementOffZero: pass = c.e0 != 0; break;
        case NestKindN::Own: pass = true; break;
        case NestKindN::SectionLoop: {
            const int hi = own.numSections();
            auto each = [&](auto body) { own.range(1, hi, body); };
            loop(each, [](Cursor &k, int v) { k.s = v; }, first, last, depth, c);
            return;
        }
        case NestKindN::NodeLoop: {
            const int lo = indexValue(x.lo.syms, x.lo.offset, c, own);
            const int hi = indexValue(x.hi.syms, x.hi.offset, c, own);
            auto each = [&](auto body) { own.range(lo, hi, body); };
            loop(each, [](Cursor &k, int v) { k.i = v; }, first, last, depth, c);
            return;
        }
        case NestKindN::ElementLoop: {
            const int hi = own.numElements(c.s);
            auto each = [&](auto body) { own.range(1, hi, body); };
            loop(each, [](Cursor &k, int v) { k.e = v; }, first, last, depth, c);
            return;
        }
        case NestKindN::ElementStart: {
            const int b = own.base(c.s);
            const int e0 = wrapAdd(b, wrapMul(c.e - 1, wrapAdd(own.numPolyPoints(), 1)));
            auto each = [&](auto body) { own.single(e0, body); };
            loop(each, [](Cursor &k, int v) { k.e0 = v; }, first, last, depth, c);
            return;
        }
        case NestKindN::CrossFrom0:
        case NestKindN::CrossFrom1: {
            auto &other = views_.along(x.dir);
            const int lo = x.kind == NestKindN::CrossFrom0 ? 0 : 1;
            const int hi = other.endNode();
            auto each = [&](auto body) { other.range(lo, hi, body); };
            const int dir = x.dir;
            loop(each, [this, dir](Cursor &, int v) { cross_[dir] = v; }, first, last, depth, c);
            return;
        }
        case NestKindN::CrossSet: {
            auto &other = views_.along(x.dir);
            auto each = [&](auto body) { other.cross(body); };
            const int dir = x.dir;
            loop(each, [this, dir](Cursor &, int v) { cross_[dir] = v; }, first, last, depth, c);
            return;
        }
        }
        if (pass) rows(first, last, depth, c);
    }

    const RowN *table_;
    int count_;
    Views &views_;
    Sink &sink_;
    int cross_[N] = {};  // the current node of each cross direction
};

template <int N, class Var, class Views, class Sink>
void walkN(const RowN *rows, int count, Views &views, Sink &sink) {
    WalkN<N, Var, Views, Sink>(rows, count, views, sink).run();
}

// One walk of a catalogue: views.along(0 .. N-1), sink.term(ArrayN, i0, ...,
// iN-1) with i0 the section number for HX, HY and HZ.
template <int N, int Count, class Views, class Sink>
void walk(const CatalogueN<N, Count> &catalogue, Views &views, Sink &sink) {
    walkN<N, ArrayN>(catalogue.rows, Count, views, sink);
}

}  // namespace cat
}  // namespace qx

#endif
