// Compiles the rows of catalogue1d.def into the constant tables of
// kCatalogue1D. All of it happens in constant evaluation: the tables are
// plain constant data, with no constructor run at load and nothing built at
// first use.
#include "distributions/catalogue.h"

namespace qx {
namespace cat {
namespace {

struct RowText {
    int t;
    Block block;
    Part part;
    int group;
    const char *nest;
    const char *residual;
};

constexpr RowText kRowText[] = {
#define QX_CAT1D(t, block, part, group, nest, residual) {t, Block::block, Part::part, group, nest, residual},
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};
static_assert(sizeof(kRowText) / sizeof(kRowText[0]) == kRowCount1D, "one row per template");

struct TokenOut {
    Catalogue1D &cat;

    constexpr int size() const { return cat.tokenCount; }
    constexpr void put(const Token &t) {
        if (cat.tokenCount == kTokenCapacity) detail::syntaxError("token capacity");
        cat.tokens[cat.tokenCount++] = t;
    }
    constexpr void set(int k, const Token &t) { cat.tokens[k] = t; }
};

constexpr Catalogue1D build() {
    Catalogue1D cat{};
    TokenOut out{cat};
    for (int r = 0; r < kRowCount1D; ++r) {
        const RowText &text = kRowText[r];
        Row &row = cat.rows[r];
        // Rows come in catalogue order; a block's group follows its place.
        if (text.t != r + 1 || text.group != static_cast<int>(text.block) + 1 ||
            (text.block == Block::START) != (text.part == Part::START))
            detail::syntaxError(text.residual);
        row.t = text.t;
        row.block = text.block;
        row.part = text.part;
        row.group = text.group;
        row.nest[0].kind = NestKind::Method;
        row.depth = 1 + detail::parseNest(text.nest, row.nest, 1);
        row.first = cat.tokenCount;
        detail::parseResidual(text.residual, out);
        row.count = cat.tokenCount - row.first;
    }
    detail::computeRuns(cat.rows);
    return cat;
}

constexpr const char *kMethodNames[kBlockCount] = {
    nullptr, "BFD1", "BFD2", "FFD1", "FFD2", "CFD2", "CFD4", "UBFD4", "OCFE2", "OCFE3", "OCFE4",
};

constexpr const char *kEquationNames[kRowCount1D] = {
#define QX_CAT1D(t, block, part, group, nest, residual) "QX_Eqn" #t,
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};

}  // namespace

constexpr Catalogue1D kCatalogue1D = build();

const char *methodName(Block block) { return kMethodNames[static_cast<int>(block)]; }

const char *equationName1D(int t) { return t >= 1 && t <= kRowCount1D ? kEquationNames[t - 1] : nullptr; }

}  // namespace cat
}  // namespace qx
