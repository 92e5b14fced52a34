// The two-dimensional equation catalogue as data, and the walker that drives
// both equation passes of a two-dimensional distribution from it.
//
// Every row of catalogue2d.def is an equation template along one direction
// (X or Y) that repeats the residual of a one-dimensional row (its twin) with
// that direction's arrays: along x DDX, D2DX2 and IDX at (k, o), along y DDY,
// D2DY2 and IDY or IDXDY at (o, k), k the node along the direction and o the
// node of the other direction. IDXDY integrates IDX, every other integral
// VALUE. Only the nest (guards and loops) is the row's own; it is compiled at
// build time like the one-dimensional nests, and the residual is the twin's
// compiled program, so nothing is parsed, built or searched while a pass runs.
//
// A pass is one call of walk2D(views, sink):
//
//   views  along(Dir::X) and along(Dir::Y): the views of catalogue.h for the
//          two directions, each also answering
//            int  endNode()         ENDNODE of its domain
//            void cross(F body)     body(v) for each v of its cross-direction
//                                   set {0} + INTERIOR + {ENDNODE}
//          (a loop "o in *" runs over the other direction's cross set, a loop
//          "o in [0..E]" over 0 .. the other direction's end node).
//   sink   equation(t, group), op, integer, real as in catalogue.h, and
//            void term(Var2D var, int x, int y)   an element, x index first;
//                                                 for HX/HY x is the section
#ifndef QX_CATALOGUE2D_CATALOGUE2D_H
#define QX_CATALOGUE2D_CATALOGUE2D_H

#include "distributions/catalogue.h"

namespace qx {
namespace cat {

constexpr int kRowCount2D = 207;  // templates 1 .. 207
constexpr int kMaxDepth2D = 9;    // method test plus up to eight nest levels

enum class Dir : std::uint8_t { None, X, Y };

// The integral a row defines (NONE for derivative rows).
enum class Integral : std::uint8_t { NONE, IDX, IDY, IDXDY };

// The terms of a two-dimensional residual; HX and HY are the ELEMENTLENGTH of
// a section of XDOMAIN or YDOMAIN.
enum class Var2D : std::uint8_t { VALUE, DDX, DDY, D2DX2, D2DY2, IDX, IDY, IDXDY, HX, HY };

enum class NestKind2D : std::uint8_t {
    Method,         // the block's method test on its own domain (none for START)
    UsedAbove0,     // own direction's highestOrderUsed() > 0
    UsedAbove1,     // own direction's highestOrderUsed() > 1
    OrderIs2,       // own direction's highestOrder() == 2
    HasIdxOrIdxdy,  // "idx" in INTEGRALS or, tested only when not, "idxdy"
    HasIdy,         // "idy" in INTEGRALS
    HasIdxdy,       // "idxdy" in INTEGRALS
    SectionLoop,    // s over [1 .. numSections()]
    NodeLoop,       // i over [lo .. hi] along the own direction
    ElementLoop,    // e over [1 .. numElements(s)]
    ElementStart,   // e0 over {base(s) + (e-1)*(numPolyPoints()+1)}
    FirstSection,   // s == 1
    OtherSection,   // s != 1
    ElementOffZero, // e0 != 0
    OtherFrom0,     // o over [0 .. other direction's end node]
    OtherFrom1,     // o over [1 .. other direction's end node]
    OtherCross      // o over the other direction's cross set
};

struct Nest2D {
    NestKind2D kind = NestKind2D::Method;
    Dir dir = Dir::None;  // the direction whose values the level reads
    Index lo;
    Index hi;
};

// Levels agree when they test or loop over the same thing of the same
// direction (found by the shared run computation of catalogue.h).
constexpr bool sameNest(const Nest2D &a, const Nest2D &b) {
    return a.kind == b.kind && a.dir == b.dir && a.lo.syms == b.lo.syms && a.lo.offset == b.lo.offset &&
           a.hi.syms == b.hi.syms && a.hi.offset == b.hi.offset;
}

struct Row2D {
    int t = 0;
    Block block = Block::START;
    Dir dir = Dir::X;
    Integral integral = Integral::NONE;
    int group = 0;
    int twin = 0;  // the one-dimensional template whose residual the row sends
    int depth = 0;
    Nest2D nest[kMaxDepth2D];
    int runEnd[kMaxDepth2D] = {};
};

struct Catalogue2D {
    Row2D rows[kRowCount2D];
};

extern const Catalogue2D kCatalogue2D;

// "QX_Eqn1" ... "QX_Eqn207"; null outside 1 .. 207.
const char *equationName2D(int t);

inline const Row2D &row2D(int t) { return kCatalogue2D.rows[t - 1]; }

// Turns the one-dimensional terms of a twin's residual into the row's own:
// the direction's arrays at (k, o) or (o, k).
template <class Sink>
struct AlongDirection {
    Sink &sink;
    Dir dir;
    Integral integral;
    int other;

    void op(int code) { sink.op(code); }
    void integer(int value) { sink.integer(value); }
    void real(double value) { sink.real(value); }
    void term(Var var, int k) {
        const bool x = dir == Dir::X;
        Var2D v = Var2D::VALUE;
        switch (var) {
        case Var::H:
            sink.term(x ? Var2D::HX : Var2D::HY, k, 0);
            return;
        case Var::VALUE: v = integral == Integral::IDXDY ? Var2D::IDX : Var2D::VALUE; break;
        case Var::DDX: v = x ? Var2D::DDX : Var2D::DDY; break;
        case Var::D2DX2: v = x ? Var2D::D2DX2 : Var2D::D2DY2; break;
        case Var::IDX:
            v = integral == Integral::IDY ? Var2D::IDY : integral == Integral::IDXDY ? Var2D::IDXDY : Var2D::IDX;
            break;
        }
        if (x) sink.term(v, k, other);
        else sink.term(v, other, k);
    }
};

template <class Views, class Sink>
class Walk2D {
public:
    Walk2D(Views &views, Sink &sink) : views_(views), sink_(sink) {}

    void run() {
        Cursor c;
        rows(0, kRowCount2D, 0, c);
    }

private:
    static Dir otherOf(Dir d) { return d == Dir::X ? Dir::Y : Dir::X; }

    void rows(int first, int last, int depth, Cursor &c) {
        for (int r = first; r < last;) {
            const Row2D &row = kCatalogue2D.rows[r];
            if (row.depth == depth) {
                sink_.equation(row.t, row.group);
                AlongDirection<Sink> along{sink_, row.dir, row.integral, other_};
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

    void level(const Row2D &row, const Nest2D &x, int first, int last, int depth, Cursor &c) {
        auto &own = views_.along(row.dir);
        auto &any = views_.along(Dir::X);
        bool pass = false;
        switch (x.kind) {
        case NestKind2D::Method:
            pass = row.block == Block::START || own.methodIs(methodName(row.block));
            break;
        case NestKind2D::UsedAbove0: pass = own.highestOrderUsed() > 0; break;
        case NestKind2D::UsedAbove1: pass = own.highestOrderUsed() > 1; break;
        case NestKind2D::OrderIs2: pass = own.highestOrder() == 2; break;
        case NestKind2D::HasIdxOrIdxdy: pass = any.hasIntegral("idx") || any.hasIntegral("idxdy"); break;
        case NestKind2D::HasIdy: pass = any.hasIntegral("idy"); break;
        case NestKind2D::HasIdxdy: pass = any.hasIntegral("idxdy"); break;
        case NestKind2D::FirstSection: pass = c.s == 1; break;
        case NestKind2D::OtherSection: pass = c.s != 1; break;
        case NestKind2D::ElementOffZero: pass = c.e0 != 0; break;
        case NestKind2D::SectionLoop: {
            const int hi = own.numSections();
            auto each = [&](auto body) { own.range(1, hi, body); };
            loop(each, [](Cursor &k, int v) { k.s = v; }, first, last, depth, c);
            return;
        }
        case NestKind2D::NodeLoop: {
            const int lo = indexValue(x.lo.syms, x.lo.offset, c, own);
            const int hi = indexValue(x.hi.syms, x.hi.offset, c, own);
            auto each = [&](auto body) { own.range(lo, hi, body); };
            loop(each, [](Cursor &k, int v) { k.i = v; }, first, last, depth, c);
            return;
        }
        case NestKind2D::ElementLoop: {
            const int hi = own.numElements(c.s);
            auto each = [&](auto body) { own.range(1, hi, body); };
            loop(each, [](Cursor &k, int v) { k.e = v; }, first, last, depth, c);
            return;
        }
        case NestKind2D::ElementStart: {
            const int b = own.base(c.s);
            const int e0 = wrapAdd(b, wrapMul(c.e - 1, wrapAdd(own.numPolyPoints(), 1)));
            auto each = [&](auto body) { own.single(e0, body); };
            loop(each, [](Cursor &k, int v) { k.e0 = v; }, first, last, depth, c);
            return;
        }
        case NestKind2D::OtherFrom0:
        case NestKind2D::OtherFrom1: {
            auto &other = views_.along(otherOf(row.dir));
            const int lo = x.kind == NestKind2D::OtherFrom0 ? 0 : 1;
            const int hi = other.endNode();
            auto each = [&](auto body) { other.range(lo, hi, body); };
            loop(each, [this](Cursor &, int v) { other_ = v; }, first, last, depth, c);
            return;
        }
        case NestKind2D::OtherCross: {
            auto &other = views_.along(otherOf(row.dir));
            auto each = [&](auto body) { other.cross(body); };
            loop(each, [this](Cursor &, int v) { other_ = v; }, first, last, depth, c);
            return;
        }
        }
        if (pass) rows(first, last, depth, c);
    }

    Views &views_;
    Sink &sink_;
    int other_ = 0;  // the current node of the other direction
};

template <class Views, class Sink>
void walk2D(Views &views, Sink &sink) {
    Walk2D<Views, Sink>(views, sink).run();
}

}  // namespace cat
}  // namespace qx

#endif
