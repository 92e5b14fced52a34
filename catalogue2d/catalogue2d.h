// The two-dimensional equation catalogue as data: the rows of
// catalogue2d.def compiled at build time into kCatalogue2D, walked by the
// walker of every catalogue (distributions/catalogue_walk.h; directions
// x = 0, y = 1).
//
// Every row is an equation template along one direction (x or y) that
// repeats the residual of a one-dimensional row (its twin) with that
// direction's arrays, indexed (x, y): along x DDX, D2DX2 and IDX at (k, y),
// along y DDY, D2DY2 and IDY or IDXDY at (x, k), k the node along the
// direction and the other index the node of the other direction's loop.
// IDXDY integrates IDX, every other integral VALUE.  Only the nest (guards
// and loops) is the row's own; the residual is the twin's compiled program.
// A row that breaks the catalogue's shape, or whose loops, node tests or
// guards along its direction differ from its twin's, stops the build naming
// its template number.
#pragma once

#include "distributions/catalogue1d.h"

namespace qx {
namespace cat {

constexpr int kRowCount2D = 207;  // templates 1 .. 207

namespace detail {
inline constexpr RowText kRows2D[] = {
#define QX_CAT2D QX_CATALOGUE_ROW
#include "catalogue2d/catalogue2d.def"
#undef QX_CAT2D
};
}  // namespace detail

// Names "QX_Eqn1" ... "QX_Eqn207".
inline constexpr auto kCatalogue2D = buildCatalogueN<2>(detail::kRows2D, kCatalogue1D);
static_assert(kCatalogue2D.kRows == kRowCount2D && WellFormed<kCatalogue2D>());

}  // namespace cat
}  // namespace qx
