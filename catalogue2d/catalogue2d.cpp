// Compiles the rows of catalogue2d.def into the constant table kCatalogue2D,
// in constant evaluation like the one-dimensional catalogue: plain constant
// data, nothing run at load or at first use.
#include "catalogue2d/catalogue2d.h"

namespace qx {
namespace cat {
namespace {

struct RowText2D {
    int t;
    Block block;
    Dir dir;
    Integral integral;
    int group;
    int twin;
    const char *nest;
};

constexpr RowText2D kRowText2D[] = {
#define QX_CAT2D(t, block, dir, integral, group, twin, nest) \
    {t, Block::block, Dir::dir, Integral::integral, group, twin, nest},
#include "catalogue2d/catalogue2d.def"
#undef QX_CAT2D
};
static_assert(sizeof(kRowText2D) / sizeof(kRowText2D[0]) == kRowCount2D, "one row per template");

// Block and part of every one-dimensional row, for checking the twins.
struct TwinText {
    Block block;
    Part part;
};

constexpr TwinText kTwins[] = {
#define QX_CAT1D(t, block, part, group, nest, residual) {Block::block, Part::part},
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};

// Nest items separated by '/', blanks ignored, into row.nest[1 ..]. Levels
// that read a direction's values carry the row's direction; the INTEGRALS
// tests and the node tests carry none, so that rows of both directions may
// share them.
constexpr void parseNest2D(const char *text, Row2D &row) {
    struct Word {
        const char *text;
        NestKind2D kind;
        bool directed;
    };
    const Word words[] = {
        {"used>0", NestKind2D::UsedAbove0, true},       {"used>1", NestKind2D::UsedAbove1, true},
        {"order==2", NestKind2D::OrderIs2, true},       {"idx|idxdy", NestKind2D::HasIdxOrIdxdy, false},
        {"idy", NestKind2D::HasIdy, false},             {"idxdy", NestKind2D::HasIdxdy, false},
        {"s", NestKind2D::SectionLoop, true},           {"e", NestKind2D::ElementLoop, true},
        {"e0", NestKind2D::ElementStart, true},         {"s==1", NestKind2D::FirstSection, false},
        {"s!=1", NestKind2D::OtherSection, false},      {"e0!=0", NestKind2D::ElementOffZero, false},
        {"oin[0..E]", NestKind2D::OtherFrom0, true},    {"oin[1..E]", NestKind2D::OtherFrom1, true},
        {"oin*", NestKind2D::OtherCross, true},
    };
    int d = 1;
    const char *p = text;
    while (*p) {
        char item[64] = {};
        int len = 0;
        for (; *p && *p != '/'; ++p) {
            if (*p == ' ') continue;
            if (len == 63) detail::syntaxError(p);
            item[len++] = *p;
        }
        if (*p == '/') ++p;
        if (d == kMaxDepth2D) detail::syntaxError(p);
        Nest2D x;
        bool known = false;
        for (const Word &w : words) {
            if (detail::sameText(item, w.text)) {
                x.kind = w.kind;
                x.dir = w.directed ? row.dir : Dir::None;
                known = true;
            }
        }
        if (!known) {
            if (!(item[0] == 'i' && item[1] == 'i' && item[2] == 'n' && item[3] == '[')) detail::syntaxError(item);
            detail::Scan s{item + 4};
            x.kind = NestKind2D::NodeLoop;
            x.dir = row.dir;
            x.lo = detail::parseIndex(s);
            s.need('.');
            s.need('.');
            x.hi = detail::parseIndex(s);
            s.need(']');
            if (*s.p) detail::syntaxError(s.p);
        }
        row.nest[d++] = x;
    }
    row.depth = d;
}

// The group of a block's rows: 1, 2, 3 for the integral starts, then two per
// method in catalogue order, the x block first.
constexpr int groupOf(const RowText2D &r) {
    if (r.block == Block::START) return r.t == 1 ? 1 : r.t == 2 ? 2 : 3;
    return 4 + 2 * (static_cast<int>(r.block) - 1) + (r.dir == Dir::Y ? 1 : 0);
}

constexpr Catalogue2D build() {
    Catalogue2D cat{};
    for (int r = 0; r < kRowCount2D; ++r) {
        const RowText2D &text = kRowText2D[r];
        Row2D &row = cat.rows[r];
        // Rows in catalogue order, each in its block's group, repeating a
        // row of the same block whose integral terms it can name: a row
        // defines an integral exactly when its twin does, and only the y
        // direction has IDY; the x direction has IDXDY only at the start.
        if (text.twin < 1 || text.twin > kRowCount1D) detail::syntaxError(text.nest);
        const TwinText &twin = kTwins[text.twin - 1];
        const bool integralTwin = twin.part == Part::IDX || twin.part == Part::START;
        if (text.t != r + 1 || text.group != groupOf(text) || text.dir == Dir::None || twin.block != text.block || integralTwin != (text.integral != Integral::NONE) ||
            (text.integral == Integral::IDX && text.dir != Dir::X) ||
            (text.integral == Integral::IDY && text.dir != Dir::Y) ||
            (text.integral == Integral::IDXDY && text.dir != Dir::Y && text.block != Block::START))
            detail::syntaxError(text.nest);
        row.t = text.t;
        row.block = text.block;
        row.dir = text.dir;
        row.integral = text.integral;
        row.group = text.group;
        row.twin = text.twin;
        row.nest[0].kind = NestKind2D::Method;
        row.nest[0].dir = text.block == Block::START ? Dir::None : text.dir;
        parseNest2D(text.nest, row);
    }
    detail::computeRuns(cat.rows);
    return cat;
}

constexpr const char *kEquationNames2D[kRowCount2D] = {
#define QX_CAT2D(t, block, dir, integral, group, twin, nest) "QX_Eqn" #t,
#include "catalogue2d/catalogue2d.def"
#undef QX_CAT2D
};

}  // namespace

constexpr Catalogue2D kCatalogue2D = build();

const char *equationName2D(int t) { return t >= 1 && t <= kRowCount2D ? kEquationNames2D[t - 1] : nullptr; }

}  // namespace cat
}  // namespace qx
