// Catalogues with one malformed row each (QX_CASE 1 .. 11; 0 and 10 are sound): the
// build must stop with the template number of that row and what is wrong
// with it.  CMake compiles every case and matches the compiler's message.
#include "distributions/catalogue1d.h"

#ifndef QX_CASE
#define QX_CASE 0
#endif

namespace {

using qx::cat::RowText;

// The start and BFD1 rows of the two-dimensional catalogue, with row 3 of
// the case in place of the sound one.
#if QX_CASE == 1  // loop bounds other than the twin's (template 3 has [b+1..b+n])
#define ROW3 "used > 0 / y in [0..E] / s / i in [b+1..b+n-1]"
#elif QX_CASE == 2  // a node loop the grammar does not read
#define ROW3 "used > 0 / y in [0..E] / s / i in b+1..b+n"
#elif QX_CASE == 3  // a cross loop over the row's own direction
#define ROW3 "used > 0 / x in [0..E] / s / i in [b+1..b+n]"
#elif QX_CASE == 4  // a derivative guard the twin does not have
#define ROW3 "used > 1 / y in [0..E] / s / i in [b+1..b+n]"
#elif QX_CASE == 9  // a first derivative over the cross set of y, not every node
#define ROW3 "used > 0 / y in * / s / i in [b+1..b+n]"
#else
#define ROW3 "used > 0 / y in [0..E] / s / i in [b+1..b+n]"
#endif

constexpr RowText kRows2D[] = {
#define QX_CAT2D QX_CATALOGUE_ROW
    QX_CAT2D(1, START, X, IDX, 1, 1, "idx|idxdy / y in [0..E]")
#if QX_CASE == 5  // words that are not those of IDX
        QX_CAT2D(2, BFD1, X, NONE, 4, 2, "used > 0 / y in [0..E] / s / s == 1") QX_CAT2D(3, BFD1, X, NONE, 4, 3, ROW3)
            QX_CAT2D(4, BFD1, X, IDX, 4, 6, "idx / y in [0..E] / s / i in [b..b+n-1]")
#elif QX_CASE == 6  // the group of the y block
        QX_CAT2D(2, BFD1, X, NONE, 5, 2, "used > 0 / y in [0..E] / s / s == 1") QX_CAT2D(3, BFD1, X, NONE, 4, 3, ROW3)
            QX_CAT2D(4, BFD1, X, IDX, 4, 6, "idx|idxdy / y in [0..E] / s / i in [b..b+n-1]")
#elif QX_CASE == 7  // a twin of another block
        QX_CAT2D(2, BFD1, X, NONE, 4, 2, "used > 0 / y in [0..E] / s / s == 1") QX_CAT2D(3, BFD1, X, NONE, 4, 14, ROW3)
            QX_CAT2D(4, BFD1, X, IDX, 4, 6, "idx|idxdy / y in [0..E] / s / i in [b..b+n-1]")
#else
        QX_CAT2D(2, BFD1, X, NONE, 4, 2, "used > 0 / y in [0..E] / s / s == 1") QX_CAT2D(3, BFD1, X, NONE, 4, 3, ROW3)
            QX_CAT2D(4, BFD1, X, IDX, 4, 6, "idx|idxdy / y in [0..E] / s / i in [b..b+n-1]")
#endif
#undef QX_CAT2D
};

constexpr auto kCatalogue2D = qx::cat::buildCatalogueN<2>(kRows2D, qx::cat::kCatalogue1D);
static_assert(qx::cat::WellFormed<kCatalogue2D>());

// The one-dimensional catalogue with a residual of template 5 that does not
// close its brackets (case 8), or whose constant has 22 decimals, the most a
// constant is read with exactly (case 10, sound), or 23 (case 11).
#if QX_CASE == 8
#define ROW5 "((DDX(b) * h) + VALUE(b)"
#elif QX_CASE == 10
#define ROW5 "((DDX(b) * h) + (VALUE(b) - (0.0000000000000000000001 * VALUE(b+1))))"
#elif QX_CASE == 11
#define ROW5 "((DDX(b) * h) + (VALUE(b) - (0.00000000000000000000001 * VALUE(b+1))))"
#endif
constexpr RowText kRows1D[] = {
#ifdef ROW5
#define QX_CAT1D(t, block, part, group, nest, residual) \
    QX_CATALOGUE_ROW_1D(t, block, part, group, nest, (t == 5 ? ROW5 : residual))
#else
#define QX_CAT1D QX_CATALOGUE_ROW_1D
#endif
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};

constexpr auto kCatalogue1D = qx::cat::buildCatalogue1D(kRows1D);
static_assert(qx::cat::WellFormed<kCatalogue1D>());

}  // namespace
