// Compiles the rows of catalogue3d.def into the constant table kCatalogue3D.
// A row that breaks the catalogue's shape (numbering, groups, twins,
// integrals) stops the build, and so does a row count other than
// kRowCount3D.
#include "catalogue3d/catalogue3d.h"

#define QX_CAT3D QX_CATALOGUE_ROW
constexpr qx::cat::RowTextN kRowText3D[] = {
#include "catalogue3d/catalogue3d.def"
};
#undef QX_CAT3D

constexpr qx::cat::CatalogueN<3, qx::cat::kRowCount3D> qx::cat::kCatalogue3D =
    qx::cat::buildCatalogueN<3>(kRowText3D);
