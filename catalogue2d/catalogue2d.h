// The two-dimensional equation catalogue as data: the rows of
// catalogue2d.def compiled at build time into kCatalogue2D, walked by the
// shared walker of catalogue_nd.h (directions x = 0, y = 1).
//
// Every row is an equation template along one direction (x or y) that
// repeats the residual of a one-dimensional row (its twin) with that
// direction's arrays, indexed (x, y): along x DDX, D2DX2 and IDX at (k, o),
// along y DDY, D2DY2 and IDY or IDXDY at (o, k), k the node along the
// direction and o the node of the other direction. IDXDY integrates IDX,
// every other integral VALUE. Only the nest (guards and loops) is the row's
// own; the residual is the twin's compiled program, so nothing is parsed,
// built or searched while a pass runs.
#pragma once

#include "distributions/catalogue_nd.h"

namespace qx::cat {

constexpr int kRowCount2D = 207;  // templates 1 .. 207

// Names "QX_Eqn1" ... "QX_Eqn207".
extern const CatalogueN<2, kRowCount2D> kCatalogue2D;

}  // namespace qx::cat
