// The one walker of every catalogue.  A catalogue's constant table is turned
// into code at build time: walk<Catalogue>(views, sink) is a template
// instantiation per row, so each guard, loop and residual of the table
// becomes straight-line code with its constants (template numbers, groups,
// operator codes, index offsets, the arrays of the terms) built in; nothing
// is interpreted, searched or allocated while a pass runs.  Each method block
// and each row's residual is a function of its own.
//
//   views  along(d), d = 0 .. N-1: the questions the walk asks along
//          direction d, each answered when asked (nothing is cached):
//            bool methodIs(const char* name)    the domain's method, ignoring case
//            bool hasIntegral(const char* word) word is in INTEGRALS
//            int  highestOrderUsed(), highestOrder()
//            int  numSections(), numPolyPoints()
//            int  base(s), nodeCount(s), numElements(s)
//            int  endNode()                     (cross loops only)
//            void range(int lo, int hi, F body) body(v) for each v of the set lo .. hi
//            void single(int x, F body)         body(x) for the one-element set {x}
//            void cross(F body)                 body(v) for each v of the cross set
//   sink   equation(int t, int group, const char* name)  a new equation of
//                                               template t, named "QX_Eqn<t>";
//                                               it returns the residual's sink:
//          op(int code), integer(int), real(double)
//          term<ArrayN A>(int i)               a variable term: node i of a
//                                               one-direction array, or for
//                                               HX, HY, HZ the step of
//                                               section i
//          termAt<ArrayN A>(const int (&at)[N])  a variable term of an array
//                                               of two or three directions,
//                                               its indices read from at
//          A residual's sink is a value of the row's own (what it holds stays
//          in registers for the row, not read back after every host call).
//
// Index expressions are computed in 64 bits.  A closed range whose upper
// bound is below its lower bound has no elements, whatever the bounds, and a
// range is never handed to the host with the upper bound INT_MIN (the host
// reads (0, INT_MIN) as {0}): rangeBounds.  The node a term or an element
// start names is the int its expression gives, modulo 2^32 as 32-bit
// arithmetic gives it (nodeOf): the passes test no index.
#pragma once

#include "distributions/catalogue1d.h"

#include <climits>
#include <cstdint>
#include <utility>

// The walker is the library's own: none of it is exported.
#pragma GCC visibility push(hidden)

namespace qx {
namespace cat {

// Current loop values of a walk along the row's own direction.
struct Cursor {
    int s = 0;
    int i = 0;
    int e = 0;
    int e0 = 0;
};

// Value of an index expression; b and n are read from the view at this use,
// b before n.
template <std::uint8_t Syms, int Offset, class View>
inline long long indexValue(View &view, const Cursor &c)
{
    long long v = Offset;
    if constexpr ((Syms & SymB) != 0)
        v += view.base(c.s);
    if constexpr ((Syms & SymN) != 0)
        v += view.nodeCount(c.s);
    if constexpr ((Syms & SymI) != 0)
        v += c.i;
    if constexpr ((Syms & SymE0) != 0)
        v += c.e0;
    return v;
}

// The node an index expression names.
constexpr int nodeOf(long long v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }

// The host range of the closed range lo .. hi.  Bounds that are ints, with
// an upper bound above INT_MIN, go as they are (an empty range included);
// otherwise the range is cut to the nodes INT_MIN+1 .. INT_MAX, and one left
// empty is the empty range 1 .. 0.
struct Bounds {
    int lo;
    int hi;
};

constexpr Bounds rangeBounds(long long lo, long long hi)
{
    if (lo >= INT_MIN && lo <= INT_MAX && hi > INT_MIN && hi <= INT_MAX)
        return {static_cast<int>(lo), static_cast<int>(hi)};
    const long long first = lo > INT_MIN ? lo : static_cast<long long>(INT_MIN) + 1;
    const long long last = hi < INT_MAX ? hi : INT_MAX;
    if (first > last)
        return {1, 0};
    return {static_cast<int>(first), static_cast<int>(last)};
}

// One walk: where it reads and sends, and its loop values.
template <int N, class Views, class Sink>
struct Walk {
    // The index tuple of the term being sent: the current node of each cross
    // direction, and at the row's own direction the term's node (no row lies
    // inside a cross loop of its own direction).  It comes first: its
    // address is the walk's own.
    int cross[N];
    Views &views;
    Sink &sink;
    Cursor c;
};

template <const auto &Catalogue, int First, int Last, int Depth, class W>
inline void walkRows(W &w);

// A term of two or three directions along the row's direction: node k
// there, the cross loops' nodes in the other positions.  The tuple stays in
// memory, read where the array's lookup uses each index: the term keeps no
// index value across the host calls before that use.
template <ArrayN A, int Dir, class W, class Out>
inline void sendAlong(W &w, Out &out, int k)
{
    w.cross[Dir] = k;
    out.template termAt<A>(w.cross);
}

template <const auto &Catalogue, int R, int Pos, class W, class Out>
inline void emitToken(W &w, Out &out)
{
    constexpr Token tok = kCatalogue1D.tokens[Pos];
    if constexpr (tok.kind == TokKind::Op) {
        out.op(tok.code);
    } else if constexpr (tok.kind == TokKind::Int) {
        out.integer(tok.value);
    } else if constexpr (tok.kind == TokKind::Real) {
        out.real(tok.real);
    } else {
        constexpr int dir = Catalogue.rows[R].dir;
        constexpr ArrayN array = static_cast<ArrayN>(Catalogue.rows[R].vars[tok.code]);
        if constexpr (static_cast<Var>(tok.code) == Var::H) {
            out.template term<array>(w.c.s);
        } else {
            // A one-dimensional term is its host calls alone: it goes into
            // the row's code, where the model and the arrays stay in
            // registers.  A term of two or three directions carries the
            // array's whole lookup and is left to the compiler.
            const int k = nodeOf(indexValue<tok.syms, tok.value>(w.views.along(dir), w.c));
            if constexpr (Catalogue.kDirections == 1)
                out.template term<array>(k);
            else
                sendAlong<array, dir>(w, out, k);
        }
    }
}

template <const auto &Catalogue, int R, class W, class Out, int... K>
inline void emitTokens(W &w, Out &out, std::integer_sequence<int, K...>)
{
    (emitToken<Catalogue, R, Catalogue.rows[R].first + K>(w, out), ...);
}

// One equation of row R: its declaration and its residual in sending order.
template <const auto &Catalogue, int R, class W>
__attribute__((noinline)) void emitRow(W &w)
{
    constexpr const Row &row = Catalogue.rows[R];
    constexpr const char *name = Catalogue.names[R];
    auto out = w.sink.equation(row.t, row.group, name);
    emitTokens<Catalogue, R>(w, out, std::make_integer_sequence<int, Catalogue.rows[R].count>());
}

// The INTEGRALS test at level Depth of row R: its words in order until one
// is found.
template <const auto &Catalogue, int R, int Depth, class View, int... K>
inline bool anyWord(View &view, std::integer_sequence<int, K...>)
{
    return (view.hasIntegral(kIntegralWords[Catalogue.rows[R].nest[Depth].words[K]]) || ...);
}

// Level Depth of row R, around the rows [R, End) that share it.
template <const auto &Catalogue, int R, int End, int Depth, class W>
inline void walkLevel(W &w)
{
    constexpr const Row &row = Catalogue.rows[R];
    constexpr const Nest &x = row.nest[Depth];
    auto &own = w.views.along(row.dir);
    const auto inner = [&w] { walkRows<Catalogue, R, End, Depth + 1>(w); };
    if constexpr (x.kind == NestKind::Method) {
        if constexpr (row.block == Block::START)
            inner();
        else if (own.methodIs(methodName(row.block)))
            inner();
    } else if constexpr (x.kind == NestKind::UsedAbove0) {
        if (own.highestOrderUsed() > 0)
            inner();
    } else if constexpr (x.kind == NestKind::UsedAbove1) {
        if (own.highestOrderUsed() > 1)
            inner();
    } else if constexpr (x.kind == NestKind::OrderIs2) {
        if (own.highestOrder() == 2)
            inner();
    } else if constexpr (x.kind == NestKind::Words) {
        if (anyWord<Catalogue, R, Depth>(w.views.along(0),
                                         std::make_integer_sequence<int, Catalogue.rows[R].nest[Depth].wordCount>()))
            inner();
    } else if constexpr (x.kind == NestKind::FirstSection) {
        if (w.c.s == 1)
            inner();
    } else if constexpr (x.kind == NestKind::OtherSection) {
        if (w.c.s != 1)
            inner();
    } else if constexpr (x.kind == NestKind::ElementOffZero) {
        if (w.c.e0 != 0)
            inner();
    } else if constexpr (x.kind == NestKind::Own) {
        inner();
    } else if constexpr (x.kind == NestKind::SectionLoop) {
        const Bounds b = rangeBounds(1, own.numSections());
        own.range(b.lo, b.hi, [&](int v) {
            w.c.s = v;
            inner();
        });
    } else if constexpr (x.kind == NestKind::NodeLoop) {
        const long long lo = indexValue<x.lo.syms, x.lo.offset>(own, w.c);
        const long long hi = indexValue<x.hi.syms, x.hi.offset>(own, w.c);
        const Bounds b = rangeBounds(lo, hi);
        own.range(b.lo, b.hi, [&](int v) {
            w.c.i = v;
            inner();
        });
    } else if constexpr (x.kind == NestKind::ElementLoop) {
        const Bounds b = rangeBounds(1, own.numElements(w.c.s));
        own.range(b.lo, b.hi, [&](int v) {
            w.c.e = v;
            inner();
        });
    } else if constexpr (x.kind == NestKind::ElementStart) {
        const long long base = own.base(w.c.s);
        const long long e0 =
            base + (static_cast<long long>(w.c.e) - 1) * (static_cast<long long>(own.numPolyPoints()) + 1);
        own.single(nodeOf(e0), [&](int v) {
            w.c.e0 = v;
            inner();
        });
    } else if constexpr (x.kind == NestKind::CrossFrom0 || x.kind == NestKind::CrossFrom1) {
        auto &other = w.views.along(x.dir);
        const Bounds b = rangeBounds(x.kind == NestKind::CrossFrom0 ? 0 : 1, other.endNode());
        other.range(b.lo, b.hi, [&](int v) {
            w.cross[x.dir] = v;
            inner();
        });
    } else if constexpr (x.kind == NestKind::CrossSet) {
        w.views.along(x.dir).cross([&](int v) {
            w.cross[x.dir] = v;
            inner();
        });
    }
}

// A method block (or the integral starts): the outermost level of its rows.
template <const auto &Catalogue, int R, int End, class W>
__attribute__((noinline)) void walkBlock(W &w)
{
    walkLevel<Catalogue, R, End, 0>(w);
}

// The rows [First, Last) at Depth: a row whose nest ends here is an
// equation; the others open their level Depth around the run that shares it.
template <const auto &Catalogue, int First, int Last, int Depth, class W>
inline void walkRows(W &w)
{
    if constexpr (First < Last) {
        constexpr const Row &row = Catalogue.rows[First];
        if constexpr (row.depth == Depth) {
            emitRow<Catalogue, First>(w);
            walkRows<Catalogue, First + 1, Last, Depth>(w);
        } else {
            constexpr int end = row.runEnd[Depth];
            if constexpr (Depth == 0)
                walkBlock<Catalogue, First, end>(w);
            else
                walkLevel<Catalogue, First, end, Depth>(w);
            walkRows<Catalogue, end, Last, Depth>(w);
        }
    }
}

// One walk of a catalogue.
template <const auto &Catalogue, class Views, class Sink>
void walk(Views &views, Sink &sink)
{
    static_assert(WellFormed<Catalogue>());
    Walk<Catalogue.kDirections, Views, Sink> w{{}, views, sink, {}};
    walkRows<Catalogue, 0, Catalogue.kRows, 0>(w);
}

// ---------------------------------------------------------------------------
// A walk whose blocks are compiled in units of their own.  The rows of one
// block are one stretch of the table, the blocks in walk order (START first),
// so walking block after block walks the rows in order.  BlockUnit<...>::walk
// is only declared here: each unit defines and instantiates its block's
// (catalogue_block.h), and the unit that walks the whole catalogue calls
// them.  The code of a block is the same as in a walk of one unit.

struct RowSpan {
    int first;
    int last;
};

// The rows [first, last) of block b; an empty span when it has none.
template <const auto &Catalogue>
constexpr RowSpan blockRows(Block b)
{
    RowSpan span{0, 0};
    for (int r = Catalogue.kRows; r-- > 0;)
        if (Catalogue.rows[r].block == b)
            span = {r, span.last == 0 ? r + 1 : span.last};
    return span;
}

// True when every block is one stretch of rows and the blocks come in order.
template <const auto &Catalogue>
constexpr bool blocksInWalkOrder()
{
    for (int r = 1; r < Catalogue.kRows; ++r)
        if (Catalogue.rows[r].block < Catalogue.rows[r - 1].block)
            return false;
    return true;
}

template <const auto &Catalogue, Block B, class W>
struct BlockUnit {
    static void walk(W &w);
};

template <const auto &Catalogue, class W, int... B>
inline void walkUnits(W &w, std::integer_sequence<int, B...>)
{
    (BlockUnit<Catalogue, static_cast<Block>(B), W>::walk(w), ...);
}

// One walk of a catalogue, block by block.
template <const auto &Catalogue, class Views, class Sink>
void walkByUnits(Views &views, Sink &sink)
{
    static_assert(WellFormed<Catalogue>() && blocksInWalkOrder<Catalogue>());
    Walk<Catalogue.kDirections, Views, Sink> w{{}, views, sink, {}};
    walkUnits<Catalogue>(w, std::make_integer_sequence<int, kBlockCount>());
}

}  // namespace cat
}  // namespace qx

#pragma GCC visibility pop
