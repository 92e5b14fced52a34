// The three-dimensional equation catalogue as data: the rows of
// catalogue3d.def compiled at build time into kCatalogue3D, walked by the
// walker of every catalogue (distributions/catalogue_walk.h; directions
// x = 0, y = 1, z = 2).
//
// Every row repeats the residual of a one-dimensional row along its
// direction with that direction's arrays, indexed (x, y, z): along x DDX,
// D2DX2 at (k, y, z), along y DDY, D2DY2 at (x, k, z), along z DDZ, D2DZ2 at
// (x, y, k); the one-dimensional IDX becomes the row's integral and VALUE its
// integrand (VALUE for IDX, IDY, IDZ; IDX for IDXDY and IDXDZ; IDY for IDYDZ;
// IDXDY for IDXDYDZ).  A row that breaks the catalogue's shape, or whose
// loops, node tests or guards along its direction differ from its twin's,
// stops the build naming its template number.
#pragma once

#include "distributions/catalogue1d.h"

namespace qx {
namespace cat {

constexpr int kRowCount3D = 379;  // templates 1 .. 379

namespace detail {
inline constexpr RowText kRows3D[] = {
#define QX_CAT3D QX_CATALOGUE_ROW
#include "catalogue3d/catalogue3d.def"
#undef QX_CAT3D
};
}  // namespace detail

// Names "QX_Eqn1" ... "QX_Eqn379".
inline constexpr auto kCatalogue3D = buildCatalogueN<3>(detail::kRows3D, kCatalogue1D);
static_assert(kCatalogue3D.kRows == kRowCount3D && WellFormed<kCatalogue3D>());

}  // namespace cat
}  // namespace qx
