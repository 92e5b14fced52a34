// The equation catalogues as data: one row per equation template, for one,
// two and three directions alike, compiled at build time from the text of
// the .def rows into constant tables.  Nothing here runs while a pass runs.
//
// A row is an equation template along one direction: its number, block
// (method), part, direction, integral, group offset, nest (guards and loops,
// outer to inner) and residual.  The one-dimensional rows hold their residual
// programs; a row of two or three directions names the one-dimensional row
// whose residual it sends along its direction (its twin) and maps the twin's
// terms VALUE, DDX, D2DX2, IDX and h to its own arrays.  A one-dimensional
// row is its own twin.
//
// The text of nests and residuals is read as catalogue_compile.h describes.
//
// A row that breaks the grammar or the catalogue's shape stops the build
// with a static assertion that names its template number and what is wrong
// (RowIsWellFormed<Template, Error>).
#pragma once

#include "domains/methods.h"

#include <cstdint>
#include <utility>

namespace qx {
namespace cat {

constexpr int kRowCount1D = 90;  // templates 1 .. 90 of one direction
constexpr int kMaxDepth = 10;    // method test plus up to nine nest levels
constexpr int kTokenCapacity = 2048;
constexpr int kMaxWords = 4;  // words of one INTEGRALS test
constexpr int kNoDir = -1;

// Operator codes of the expression protocol.
enum OpCode : std::uint8_t { OpOne = 1, OpAdd = 19, OpSub = 20, OpMul = 21, OpDiv = 22, OpSqr = 40 };

// The terms of a one-dimensional residual.
enum class Var : std::uint8_t { VALUE, DDX, D2DX2, IDX, H };
constexpr int kTwinVars = 5;

// Catalogue blocks in walk order: START, the integral starts, which has no
// method test, then one per method of domains/methods.def.
enum class Block : std::uint8_t {
    START,
#define QX_METHOD(NAME, ...) NAME,
#include "domains/methods.def"
#undef QX_METHOD
};
constexpr int kBlockCount = 1 + qx::kMethodCount;

// The method names as the method test names them; null for START.
constexpr const char *kMethodNames[kBlockCount] = {
    nullptr,
#define QX_METHOD(NAME, ...) #NAME,
#include "domains/methods.def"
#undef QX_METHOD
};
constexpr const char *methodName(Block block) { return kMethodNames[static_cast<int>(block)]; }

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

// The directions, and the integrals of integrals.def a row may define (NONE
// for the others).
enum class DirN : std::uint8_t { X, Y, Z };
enum class IntegralN : std::uint8_t {
    NONE,
#define QX_INTEGRAL(NAME, ...) NAME,
#include "distributions/integrals.def"
#undef QX_INTEGRAL
};

// The INTEGRALS word of each integral, IDX first.
constexpr const char *kIntegralWords[] = {
#define QX_INTEGRAL(NAME, WORD, ...) WORD,
#include "distributions/integrals.def"
#undef QX_INTEGRAL
};
constexpr int kIntegralCount = sizeof kIntegralWords / sizeof kIntegralWords[0];

// The arrays a row's terms name, indexed x first; HX, HY and HZ are the
// ELEMENTLENGTH of a section of XDOMAIN, YDOMAIN or ZDOMAIN.
enum class ArrayN : std::uint8_t {
    VALUE,
    DDX,
    DDY,
    DDZ,
    D2DX2,
    D2DY2,
    D2DZ2,
#define QX_INTEGRAL(NAME, ...) NAME,
#include "distributions/integrals.def"
#undef QX_INTEGRAL
    HX,
    HY,
    HZ
};

enum class NestKind : std::uint8_t {
    Method,          // the block's method test on the row's domain (none for START)
    UsedAbove0,      // highestOrderUsed() > 0
    UsedAbove1,      // highestOrderUsed() > 1
    OrderIs2,        // highestOrder() == 2
    Words,           // one of words[0 .. wordCount) in INTEGRALS, tested in order
    SectionLoop,     // s over [1 .. numSections()]
    NodeLoop,        // i over [lo .. hi]
    ElementLoop,     // e over [1 .. numElements(s)]
    ElementStart,    // e0 over {base(s) + (e-1)*(numPolyPoints()+1)}
    FirstSection,    // s == 1
    OtherSection,    // s != 1
    ElementOffZero,  // e0 != 0
    CrossFrom0,      // direction dir over [0 .. its end node]
    CrossFrom1,      // direction dir over [1 .. its end node]
    CrossSet,        // direction dir over its cross set
    Own              // no test; never shared with the rows around it
};

struct Nest {
    NestKind kind = NestKind::Method;
    int dir = kNoDir;  // the direction whose values the level reads
    Index lo;
    Index hi;
    int wordCount = 0;
    std::uint8_t words[kMaxWords] = {};  // IntegralN - 1 of each word
};

// What stops the build at a row.
enum class RowError : std::uint8_t {
    None,
    Numbering,    // not numbered 1, 2, ... in catalogue order
    Twin,         // no one-dimensional row of that number, or one of another block
    Part,         // the START block and the START part disagree
    Direction,    // a direction the catalogue does not have
    Group,        // not the group of its block, direction or integral
    Integral,     // an integral where the twin defines none or the reverse, or one
                  // the block does not compute along its direction
    NestItem,     // a nest item the grammar does not know
    NestDepth,    // more nest levels than kMaxDepth holds
    CrossLetter,  // a cross loop over the row's own direction or one the catalogue lacks
    Words,        // INTEGRALS words that are not those of the row's integral
    Residual,     // a residual the grammar does not read
    Tokens,       // the residual programs exceed kTokenCapacity
    TwinLoops,    // loops or node tests of the row's direction differ from the twin's
    TwinGuards,   // derivative or integral guards differ from the twin's
    CrossRange,   // a cross loop over other nodes than its part takes (crossKindOf)
};

struct Row {
    int t = 0;
    Block block = Block::START;
    Part part = Part::START;
    int dir = 0;
    IntegralN integral = IntegralN::NONE;
    int group = 0;
    int twin = 0;                       // the one-dimensional row whose residual the row sends
    std::uint8_t vars[kTwinVars] = {};  // ArrayN of each Var of the twin's residual
    int depth = 0;                      // nest levels used, method test included
    Nest nest[kMaxDepth];
    // runEnd[d]: one past the last row that shares nest[0 .. d] with this row
    // (only meaningful at the first row of such a run).
    int runEnd[kMaxDepth] = {};
    int first = 0;  // the residual program: tokens[first .. first+count)
    int count = 0;  //   of the one-dimensional catalogue
    RowError error = RowError::None;
};

// The rows of a catalogue of N directions and the name "QX_Eqn<t>" of each.
template <int N, int Count>
struct CatalogueN {
    static constexpr int kDirections = N;
    static constexpr int kRows = Count;
    Row rows[Count];
    const char *names[Count];

    // The name of template t; null outside 1 .. Count.
    constexpr const char *name(int t) const { return t >= 1 && t <= Count ? names[t - 1] : nullptr; }
};

// The one-dimensional catalogue also holds the residual programs that every
// catalogue sends.
struct Catalogue1D : CatalogueN<1, kRowCount1D> {
    Token tokens[kTokenCapacity];
    int tokenCount = 0;
};

// A .def row as text.  One-dimensional rows give part and residual, the
// others direction, integral and twin.
struct RowText {
    int t;
    Block block;
    Part part;
    DirN dir;
    IntegralN integral;
    int group;
    int twin;
    const char *nest;
    const char *residual;
    const char *name;  // "QX_Eqn<t>"
};

// The integral a one-dimensional row of the part defines.
constexpr IntegralN integralOf(Part part)
{
    return part == Part::IDX || part == Part::START ? IntegralN::IDX : IntegralN::NONE;
}

// QX_CAT1D(t, block, part, group, nest, residual) as a RowText.
#define QX_CATALOGUE_ROW_1D(t, block, part, group, nest, residual) \
    {t,                                                            \
     qx::cat::Block::block,                                        \
     qx::cat::Part::part,                                          \
     qx::cat::DirN::X,                                             \
     qx::cat::integralOf(qx::cat::Part::part),                     \
     group,                                                        \
     t,                                                            \
     nest,                                                         \
     residual,                                                     \
     "QX_Eqn" #t},

// QX_CAT<N>D(t, block, dir, integral, group, twin, nest) as a RowText: a
// catalogue of two or three directions defines QX_CAT<N>D as this.
#define QX_CATALOGUE_ROW(t, block, dir, integral, group, twin, nest) \
    {t,                                                              \
     qx::cat::Block::block,                                          \
     qx::cat::Part::START,                                           \
     qx::cat::DirN::dir,                                             \
     qx::cat::IntegralN::integral,                                   \
     group,                                                          \
     twin,                                                           \
     nest,                                                           \
     nullptr,                                                        \
     "QX_Eqn" #t},

}  // namespace cat
}  // namespace qx
