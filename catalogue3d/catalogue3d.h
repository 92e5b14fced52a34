// The three-dimensional equation catalogue as data: the rows of
// catalogue3d.def compiled at build time into kCatalogue3D, walked by the
// shared walker of catalogue_nd.h (directions x = 0, y = 1, z = 2).
//
// Every row repeats the residual of a one-dimensional row along its
// direction with that direction's arrays, indexed (x, y, z): along x DDX,
// D2DX2 at (k, y, z), along y DDY, D2DY2 at (x, k, z), along z DDZ, D2DZ2 at
// (x, y, k); the one-dimensional IDX becomes the row's integral and VALUE its
// integrand (VALUE for IDX, IDY, IDZ; IDX for IDXDY and IDXDZ; IDY for IDYDZ;
// IDXDY for IDXDYDZ).
#pragma once

#include "distributions/catalogue_nd.h"

namespace qx::cat {

constexpr int kRowCount3D = 379;  // templates 1 .. 379

// Names "QX_Eqn1" ... "QX_Eqn379".
extern const CatalogueN<3, kRowCount3D> kCatalogue3D;

}  // namespace qx::cat
