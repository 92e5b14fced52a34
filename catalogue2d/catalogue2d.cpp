// Compiles the rows of catalogue2d.def into the constant table kCatalogue2D.
// A row that breaks the catalogue's shape (numbering, groups, twins,
// integrals) stops the build, and so does a row count other than
// kRowCount2D.
#include "catalogue2d/catalogue2d.h"

#define QX_CAT2D QX_CATALOGUE_ROW
constexpr qx::cat::RowTextN kRowText2D[] = {
#include "catalogue2d/catalogue2d.def"
};
#undef QX_CAT2D

constexpr qx::cat::CatalogueN<2, qx::cat::kRowCount2D> qx::cat::kCatalogue2D =
    qx::cat::buildCatalogueN<2>(kRowText2D);
