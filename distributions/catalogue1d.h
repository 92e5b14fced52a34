// The one-dimensional equation catalogue: the rows of catalogue1d.def
// compiled at build time into kCatalogue1D, whose residual programs every
// catalogue sends.
#pragma once

#include "distributions/catalogue_compile.h"

namespace qx {
namespace cat {
namespace detail {
inline constexpr RowText kRows1D[] = {
#define QX_CAT1D QX_CATALOGUE_ROW_1D
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};
}  // namespace detail

inline constexpr Catalogue1D kCatalogue1D = buildCatalogue1D(detail::kRows1D);
static_assert(WellFormed<kCatalogue1D>());

inline const Row &row1D(int t) { return kCatalogue1D.rows[t - 1]; }

// "QX_Eqn1" ... "QX_Eqn90"; null outside 1 .. 90.
constexpr const char *equationName1D(int t) { return kCatalogue1D.name(t); }

}  // namespace cat
}  // namespace qx
