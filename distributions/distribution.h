// The distribution types: one variable distributed over one, two or three
// domains (XDOMAIN, YDOMAIN, ZDOMAIN), with its value at every node, its first
// and second partial derivatives along each direction and the integrals named
// in INTEGRALS, all arrays indexed by node numbers, x first.
//
// Each type's members are one table below; what its arrays are (directions,
// derivative orders, integrands, words, descriptions) is in directions.def
// and integrals.def.  Registration, index-set binding and assignments are one
// engine over a type's table and those lists (distribution.cpp); the
// equation passes are the catalogues' (distribution<N>d_equations.cpp).
#pragma once

#include "connectivity/control_port.h"
#include "domains/domain.h"
#include "foundation/arrays.h"

// A type's members in declaration order (the order of construction, of copy
// assignment and, reversed, of destruction):
//
//   ROW(KIND, (TYPE), NAME, INIT)
//
// KIND   LINK, ORDER, USED: the domain link, highest derivative order and
//        highest order used of the next direction (x first); VALUE: the
//        variable's array; ARRAY: a derivative or integral array; SET: an
//        own index set of the array before it, in index order; PROPERTY,
//        INPUT, OUTPUT: USERNOTES, the two control ports; INTEGRALS: the
//        words of the integrals asked for.
//
// Each member is registered under its name in this order, except that an
// array's own sets are registered just before it.

// clang-format off
#define QX_DISTRIBUTION1D_MEMBERS(ROW)                                                        \
    ROW(LINK,      (QX_External<QX_DOMAIN>),                                  XDOMAIN, )      \
    ROW(VALUE,     (QX_Virtual<QX_ARRAY_I<QX_REALVARIABLE, QX_REALVARIABLE>>), VALUE, )       \
    ROW(SET,       (QX_INTEGERSET),                                           QX_VALUE_SET1, ) \
    ROW(PROPERTY,  (QX_STRINGPARAMETER),                                      USERNOTES, {true}) \
    ROW(INPUT,     (QX_CONTROLPORT),                                          INPUTSIGNAL, {true}) \
    ROW(OUTPUT,    (QX_CONTROLPORT),                                          OUTPUTSIGNAL, {true}) \
    ROW(ORDER,     (QX_INTEGERPARAMETER),                                     HIGHESTORDERXDERIVATIVE, {true}) \
    ROW(USED,      (QX_INTEGERPARAMETER),                                     HIGHESTORDERXDERIVATIVEUSED, {true}) \
    ROW(INTEGRALS, (QX_STRINGSET),                                            INTEGRALS, {true}) \
    ROW(ARRAY,     (QX_ARRAY_I<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),  DDX, )          \
    ROW(SET,       (QX_INTEGERSET),                                           QX_DDX_SET1, )  \
    ROW(ARRAY,     (QX_ARRAY_I<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),  D2DX2, )        \
    ROW(SET,       (QX_INTEGERSET),                                           QX_D2DX2_SET1, ) \
    ROW(ARRAY,     (QX_ARRAY_I<QX_REALVARIABLE, QX_REALVARIABLE>),            IDX, )          \
    ROW(SET,       (QX_INTEGERSET),                                           QX_IDX_SET1, )
// clang-format on

// clang-format off
#define QX_DISTRIBUTION2D_MEMBERS(ROW)                                                        \
    ROW(LINK,      (QX_External<QX_DOMAIN>),                                    XDOMAIN, )    \
    ROW(LINK,      (QX_External<QX_DOMAIN>),                                    YDOMAIN, )    \
    ROW(VALUE,     (QX_Virtual<QX_ARRAY_II<QX_REALVARIABLE, QX_REALVARIABLE>>), VALUE, )      \
    ROW(SET,       (QX_INTEGERSET),                                             QX_VALUE_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_VALUE_SET2, ) \
    ROW(PROPERTY,  (QX_STRINGPARAMETER),                                        USERNOTES, {true}) \
    ROW(INPUT,     (QX_CONTROLPORT),                                            INPUTSIGNAL, {true}) \
    ROW(OUTPUT,    (QX_CONTROLPORT),                                            OUTPUTSIGNAL, {true}) \
    ROW(ORDER,     (QX_INTEGERPARAMETER),                                       HIGHESTORDERXDERIVATIVE, {true}) \
    ROW(ORDER,     (QX_INTEGERPARAMETER),                                       HIGHESTORDERYDERIVATIVE, {true}) \
    ROW(USED,      (QX_INTEGERPARAMETER),                                       HIGHESTORDERXDERIVATIVEUSED, {true}) \
    ROW(USED,      (QX_INTEGERPARAMETER),                                       HIGHESTORDERYDERIVATIVEUSED, {true}) \
    ROW(INTEGRALS, (QX_STRINGSET),                                              INTEGRALS, {true}) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),   DDX, )        \
    ROW(SET,       (QX_INTEGERSET),                                             QX_DDX_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_DDX_SET2, ) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),   DDY, )        \
    ROW(SET,       (QX_INTEGERSET),                                             QX_DDY_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_DDY_SET2, ) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),   D2DX2, )      \
    ROW(SET,       (QX_INTEGERSET),                                             QX_D2DX2_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_D2DX2_SET2, ) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),   D2DY2, )      \
    ROW(SET,       (QX_INTEGERSET),                                             QX_D2DY2_SET1, ) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_REALVARIABLE, QX_REALVARIABLE>),             IDX, )        \
    ROW(SET,       (QX_INTEGERSET),                                             QX_IDX_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_IDX_SET2, ) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_REALVARIABLE, QX_REALVARIABLE>),             IDY, )        \
    ROW(SET,       (QX_INTEGERSET),                                             QX_IDY_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_IDY_SET2, ) \
    ROW(ARRAY,     (QX_ARRAY_II<QX_REALVARIABLE, QX_REALVARIABLE>),             IDXDY, )      \
    ROW(SET,       (QX_INTEGERSET),                                             QX_IDXDY_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                             QX_IDXDY_SET2, )
// clang-format on

// clang-format off
#define QX_DISTRIBUTION3D_MEMBERS(ROW)                                                        \
    ROW(LINK,      (QX_External<QX_DOMAIN>),                                      XDOMAIN, )  \
    ROW(LINK,      (QX_External<QX_DOMAIN>),                                      YDOMAIN, )  \
    ROW(LINK,      (QX_External<QX_DOMAIN>),                                      ZDOMAIN, )  \
    ROW(VALUE,     (QX_Virtual<QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>>),  VALUE, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_VALUE_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_VALUE_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_VALUE_SET3, ) \
    ROW(PROPERTY,  (QX_STRINGPARAMETER),                                          USERNOTES, {true}) \
    ROW(INPUT,     (QX_CONTROLPORT),                                              INPUTSIGNAL, {true}) \
    ROW(OUTPUT,    (QX_CONTROLPORT),                                              OUTPUTSIGNAL, {true}) \
    ROW(ORDER,     (QX_INTEGERPARAMETER),                                         HIGHESTORDERXDERIVATIVE, {true}) \
    ROW(ORDER,     (QX_INTEGERPARAMETER),                                         HIGHESTORDERYDERIVATIVE, {true}) \
    ROW(ORDER,     (QX_INTEGERPARAMETER),                                         HIGHESTORDERZDERIVATIVE, {true}) \
    ROW(USED,      (QX_INTEGERPARAMETER),                                         HIGHESTORDERXDERIVATIVEUSED, {true}) \
    ROW(USED,      (QX_INTEGERPARAMETER),                                         HIGHESTORDERYDERIVATIVEUSED, {true}) \
    ROW(USED,      (QX_INTEGERPARAMETER),                                         HIGHESTORDERZDERIVATIVEUSED, {true}) \
    ROW(INTEGRALS, (QX_STRINGSET),                                                INTEGRALS, {true}) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),    DDX, )      \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDX_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDX_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDX_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),    DDY, )      \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDY_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDY_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDY_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),    DDZ, )      \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDZ_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDZ_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_DDZ_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),    D2DX2, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DX2_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DX2_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DX2_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),    D2DY2, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DY2_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DY2_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>),    D2DZ2, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DZ2_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_D2DZ2_SET2, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDX, )      \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDX_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDX_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDX_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDY, )      \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDY_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDY_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDY_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDZ, )      \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDZ_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDZ_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDZ_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDXDY, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDY_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDY_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDY_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDXDZ, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDZ_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDZ_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDZ_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDYDZ, )    \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDYDZ_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDYDZ_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDYDZ_SET3, ) \
    ROW(ARRAY,     (QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>),              IDXDYDZ, )  \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDYDZ_SET1, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDYDZ_SET2, ) \
    ROW(SET,       (QX_INTEGERSET),                                               QX_IDXDYDZ_SET3, )
// clang-format on

#define QX_DIST_DECLARE(KIND, TYPE, NAME, INIT) QX_UNPAREN TYPE NAME INIT;

// Holds data only; the behaviour comes from the engine in distribution.cpp, which reads this
// type's table. With ENDNODE 10, VALUE's set is 0..10. DDX's set is 0..10 when
// HIGHESTORDERXDERIVATIVEUSED is above 0, else 0..0. D2DX2 intersects INTERIOR with bounds 1 and
// 10 when that order is above 1, else with bounds 1 and 0. IDX gets upper bound 10 when its
// integral is active and -10 when it is not. D2DX2 has an own set here, so it is not bound to
// INTERIOR itself.
class QX_API QX_DISTRIBUTION1D : public QX_ModelTypeEx2 {
    // The order of the table's rows also fixes the statement numbers under which values reach the
    // host: 1 is VALUE's set, 2 to 4 are the sets of DDX, D2DX2 and IDX, 5 is the highest order, 6
    // the order used and 7 INTEGRALS. Moving or inserting an array therefore renumbers what
    // follows it. VALUE's set must stay the first SET row, because the assignments take the first
    // SET rows of a table as VALUE's. Members are registered only when the constructor is called
    // with true.
    QX_FRAME(QX_DISTRIBUTION1D)
    QX_DISTRIBUTION1D_MEMBERS(QX_DIST_DECLARE)
    QX_LEVEL_STATE
};

// Links, orders and orders used are found by counting rows of their kind, so the x row must come
// before the y row in each group; the names play no part in it. D2DY2 has a single own set, for x,
// because its y position is bound to the INTERIOR object of YDOMAIN. If only XDOMAIN is linked,
// D2DY2 is left unbound as a whole, yet its x set is still initialised, since that needs nothing
// from YDOMAIN.
class QX_API QX_DISTRIBUTION2D : public QX_ModelTypeEx2 {
    // The assignments run over the index sets twice, as statements 1 to 15, with the orders (16,
    // 17), the orders used (18, 19) and INTEGRALS (20) assigned in between. The second pass is
    // needed because the x sets depend on those values. Take ENDNODE 10 for x: D2DY2's x set is
    // {0}, the interior nodes and 10, cut to 0..10 when HIGHESTORDERYDERIVATIVEUSED is 2, but cut
    // to 0..0, leaving {0}, when it is 1.
    QX_FRAME(QX_DISTRIBUTION2D)
    QX_DISTRIBUTION2D_MEMBERS(QX_DIST_DECLARE)
    QX_LEVEL_STATE
};

// For D2DY2 the own sets stand for positions 1 and 3, and for D2DZ2 for positions 1 and 2; the gap
// is the direction whose domain supplies INTERIOR. The binding steps to the next SET row only at
// positions that are not the gap, so D2DY2's second row lands on z. Position comes from row order,
// not from the digit in the name: swapping two SET rows would still compile but would bind and
// fill them for each other's direction.
class QX_API QX_DISTRIBUTION3D : public QX_ModelTypeEx2 {
    // Index sets take statements 1 to 40 here, the orders 41 to 43, the orders used 44 to 46 and
    // INTEGRALS 47. An unlinked domain leaves holes in this numbering instead of shifting it:
    // without ZDOMAIN, statements 3 and 43 are skipped, while 46 still copies
    // HIGHESTORDERZDERIVATIVE to HIGHESTORDERZDERIVATIVEUSED, as both belong to the distribution
    // itself. Only the x sets shrink with activity; the y and z sets of an unused derivative or
    // inactive integral keep their full extent.
    QX_FRAME(QX_DISTRIBUTION3D)
    QX_DISTRIBUTION3D_MEMBERS(QX_DIST_DECLARE)
    QX_LEVEL_STATE
};

#undef QX_DIST_DECLARE

// Each line here has its counterpart in distribution.cpp, where QX_DEFINE_DISTRIBUTION issues
// QX_INSTANTIATE_WRAPPERS for the types listed in QX_DISTRIBUTION_TYPES, so the two lists have to
// name the same types. A further type also needs a member table, a class, an overload of
// DomainsLinked and a term in the static_assert that compares tables with array lists. Its number
// of directions must be 1, 2 or 3, since BaseOf has no other specialisation.
QX_EXTERN_WRAPPERS(QX_DISTRIBUTION1D)
QX_EXTERN_WRAPPERS(QX_DISTRIBUTION2D)
QX_EXTERN_WRAPPERS(QX_DISTRIBUTION3D)

namespace qx {

// True when every domain link of the distribution is set.  Nothing that needs
// a domain may run otherwise: the equation passes declare no equation of a
// distribution that is not fully linked.
inline bool DomainsLinked(QX_DISTRIBUTION1D &d) { return d.XDOMAIN.IsSet(); }
// Stricter than the engine in distribution.cpp, which tests one link at a time and skips just the
// statements or bindings that need it. With XDOMAIN set and YDOMAIN not, VALUE's first set is
// still initialised there, but this returns false and no equation may be declared. It looks at the
// links alone, so true does not tell whether the host has supplied an array for VALUE; code that
// reads VALUE has to check that separately.
inline bool DomainsLinked(QX_DISTRIBUTION2D &d) { return d.XDOMAIN.IsSet() && d.YDOMAIN.IsSet(); }
// The answer is read from the links at each call and stored nowhere, so a caller must ask again
// once the host may have changed a link. Two links out of three give false, whichever one is
// unset. The overload is chosen by the distribution's type, which lets code written once for all
// three types call DomainsLinked(d) without knowing how many directions there are.
inline bool DomainsLinked(QX_DISTRIBUTION3D &d) { return d.XDOMAIN.IsSet() && d.YDOMAIN.IsSet() && d.ZDOMAIN.IsSet(); }

}  // namespace qx
