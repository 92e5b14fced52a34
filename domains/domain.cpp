#include "domains/domain.h"
#include "foundation/levels.h"

// The domain's assignments are its own (node_placement.cpp).
QX_DEFINE_IDENTITY(QX_DOMAIN, "Model DOMAIN\tV7.2")
QX_DEFINE_BARE_PASSES(QX_DOMAIN, QX_ModelTypeEx2)
QX_DEFINE_MEMBERS(QX_DOMAIN, QX_ModelTypeEx2, QX_DOMAIN_MEMBERS)

// The length and angle domains: a domain level under another name, with no
// members, sets or statements of its own.
QX_DEFINE_DERIVED_LEVEL(QX_LENGTHDOMAIN, QX_DOMAIN, "Model LENGTHDOMAIN\tV7.2", QX_NO_MEMBERS)
QX_DEFINE_DERIVED_LEVEL(QX_ANGLEDOMAIN, QX_DOMAIN, "Model ANGLEDOMAIN\tV7.2", QX_NO_MEMBERS)

QX_INSTANTIATE_WRAPPERS(QX_DOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_LENGTHDOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_ANGLEDOMAIN)
