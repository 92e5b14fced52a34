// The distribution types: one variable distributed over one, two or three
// domains (XDOMAIN, YDOMAIN, ZDOMAIN), with its value at every node, its first
// and second partial derivatives along each direction and the integrals named
// in INTEGRALS, all arrays indexed by node numbers, x first.
//
// The three types are one pattern over the number of directions: their
// members come from the tables in directions.def, and their registration,
// index-set binding and assignments are one engine over those tables
// (distribution.cpp).  Their equation passes are their own
// (distribution<N>d_equations.cpp).
#pragma once

#include "connectivity/control_port.h"
#include "distributions/directions.def"
#include "domains/domain.h"
#include "foundation/arrays.h"

namespace qx {

// The array class and array base of a distribution with N directions.
template <int N, class T> struct DistributionArrayOf;
template <class T> struct DistributionArrayOf<1, T> { using type = QX_ARRAY_I<T, T>; using base = QX_BASE_I; };
template <class T> struct DistributionArrayOf<2, T> { using type = QX_ARRAY_II<T, T>; using base = QX_BASE_II; };
template <class T> struct DistributionArrayOf<3, T> { using type = QX_ARRAY_III<T, T>; using base = QX_BASE_III; };
template <int N, class T> using DistributionArray = typename DistributionArrayOf<N, T>::type;

}  // namespace qx

// ---------------------------------------------------------------------------
// Row selection.  QX_DIST_IF(P, N, tokens) keeps the tokens when a type with N
// directions holds a row that needs P of them.
#define QX_DIST_IF(P, N, ...) QX_DIST_IF_(P, N, __VA_ARGS__)
#define QX_DIST_IF_(P, N, ...) QX_DIST_IF_##P##_##N(__VA_ARGS__)
#define QX_DIST_IF_1_1(...) __VA_ARGS__
#define QX_DIST_IF_1_2(...) __VA_ARGS__
#define QX_DIST_IF_1_3(...) __VA_ARGS__
#define QX_DIST_IF_2_1(...)
#define QX_DIST_IF_2_2(...) __VA_ARGS__
#define QX_DIST_IF_2_3(...) __VA_ARGS__
#define QX_DIST_IF_3_1(...)
#define QX_DIST_IF_3_2(...)
#define QX_DIST_IF_3_3(...) __VA_ARGS__

// The own index sets of an array of a type with N directions whose position
// INTERIOR is indexed by a domain's set (0: none): SET(A, B, k) for each other
// position k, in index order.
#define QX_DIST_OWN_SETS(N, INTERIOR, SET, A, B) QX_DIST_OWN_SETS_(N, INTERIOR, SET, A, B)
#define QX_DIST_OWN_SETS_(N, INTERIOR, SET, A, B) QX_DIST_OWN_SETS_##N##_##INTERIOR(SET, A, B)
#define QX_DIST_OWN_SETS_1_0(SET, A, B) SET(A, B, 1)
#define QX_DIST_OWN_SETS_2_0(SET, A, B) SET(A, B, 1) SET(A, B, 2)
#define QX_DIST_OWN_SETS_2_2(SET, A, B) SET(A, B, 1)
#define QX_DIST_OWN_SETS_3_0(SET, A, B) SET(A, B, 1) SET(A, B, 2) SET(A, B, 3)
#define QX_DIST_OWN_SETS_3_2(SET, A, B) SET(A, B, 1) SET(A, B, 3)
#define QX_DIST_OWN_SETS_3_3(SET, A, B) SET(A, B, 1) SET(A, B, 2)

// ---------------------------------------------------------------------------
// The members of a type with N directions, in declaration order (the order of
// construction, of copy assignment and, reversed, of destruction):
// MEMBER((type), name, initialiser) for each.
#define QX_DISTRIBUTION_MEMBERS(N, MEMBER)                                                  \
    QX_DISTRIBUTION_DIRECTIONS(QX_DIST_LINK_MEMBER, N, MEMBER)                              \
    MEMBER((QX_Virtual<qx::DistributionArray<N, QX_REALVARIABLE>>), VALUE, )                \
    QX_DISTRIBUTION_DIRECTIONS(QX_DIST_VALUE_SET_MEMBER, N, MEMBER)                         \
    MEMBER((QX_STRINGPARAMETER), USERNOTES, {true})                                         \
    MEMBER((QX_CONTROLPORT), INPUTSIGNAL, {true})                                           \
    MEMBER((QX_CONTROLPORT), OUTPUTSIGNAL, {true})                                          \
    QX_DISTRIBUTION_DIRECTIONS(QX_DIST_ORDER_MEMBER, N, MEMBER)                             \
    QX_DISTRIBUTION_DIRECTIONS(QX_DIST_USED_MEMBER, N, MEMBER)                              \
    MEMBER((QX_STRINGSET), INTEGRALS, {true})                                               \
    QX_DISTRIBUTION_ARRAYS(QX_DIST_DERIVATIVE_MEMBERS, QX_DIST_INTEGRAL_MEMBERS, N, MEMBER)

#define QX_DIST_LINK_MEMBER(P, LINK, ORDER, USED, N, MEMBER) \
    QX_DIST_IF(P, N, MEMBER((QX_External<QX_DOMAIN>), LINK, ))
#define QX_DIST_VALUE_SET_MEMBER(P, LINK, ORDER, USED, N, MEMBER) \
    QX_DIST_IF(P, N, MEMBER((QX_INTEGERSET), QX_VALUE_SET##P, ))
#define QX_DIST_ORDER_MEMBER(P, LINK, ORDER, USED, N, MEMBER) \
    QX_DIST_IF(P, N, MEMBER((QX_INTEGERPARAMETER), ORDER, {true}))
#define QX_DIST_USED_MEMBER(P, LINK, ORDER, USED, N, MEMBER) \
    QX_DIST_IF(P, N, MEMBER((QX_INTEGERPARAMETER), USED, {true}))
#define QX_DIST_SET_MEMBER(MEMBER, NAME, K) MEMBER((QX_INTEGERSET), QX_##NAME##_SET##K, )
#define QX_DIST_DERIVATIVE_MEMBERS(NAME, ORDER, P, INTERIOR, DESCRIPTION, N, MEMBER)       \
    QX_DIST_IF(P, N, MEMBER((qx::DistributionArray<N, QX_PARTIALDERIVATIVE>), NAME, )       \
                     QX_DIST_OWN_SETS(N, INTERIOR, QX_DIST_SET_MEMBER, MEMBER, NAME))
#define QX_DIST_INTEGRAL_MEMBERS(NAME, P, DESCRIPTION, DESCRIPTION_1D, WORDS, N, MEMBER)   \
    QX_DIST_IF(P, N, MEMBER((qx::DistributionArray<N, QX_REALVARIABLE>), NAME, )            \
                     QX_DIST_OWN_SETS(N, 0, QX_DIST_SET_MEMBER, MEMBER, NAME))

#define QX_DIST_DECLARE(TYPE, NAME, INIT) QX_UNPAREN TYPE NAME INIT;

// ---------------------------------------------------------------------------
// The three types.

class QX_API QX_DISTRIBUTION1D : public QX_ModelTypeEx2 {
    QX_FRAME(QX_DISTRIBUTION1D)
    QX_DISTRIBUTION_MEMBERS(1, QX_DIST_DECLARE)
    QX_LEVEL_STATE
};

class QX_API QX_DISTRIBUTION2D : public QX_ModelTypeEx2 {
    QX_FRAME(QX_DISTRIBUTION2D)
    QX_DISTRIBUTION_MEMBERS(2, QX_DIST_DECLARE)
    QX_LEVEL_STATE
};

class QX_API QX_DISTRIBUTION3D : public QX_ModelTypeEx2 {
    QX_FRAME(QX_DISTRIBUTION3D)
    QX_DISTRIBUTION_MEMBERS(3, QX_DIST_DECLARE)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_DISTRIBUTION1D)
QX_EXTERN_WRAPPERS(QX_DISTRIBUTION2D)
QX_EXTERN_WRAPPERS(QX_DISTRIBUTION3D)

namespace qx {

// True when every domain link of the distribution is set.  Nothing that needs
// a domain may run otherwise: the equation passes declare no equation of a
// distribution that is not fully linked.
#define QX_DIST_LINK_IS_SET(P, LINK, ORDER, USED, N) QX_DIST_IF(P, N, &&d.LINK.IsSet())
#define QX_DIST_DOMAINS_LINKED(TYPE, N, ID, INTEGRALS_DESCRIPTION) \
    inline bool DomainsLinked(TYPE &d) { return true QX_DISTRIBUTION_DIRECTIONS(QX_DIST_LINK_IS_SET, N); }
QX_DISTRIBUTION_TYPES(QX_DIST_DOMAINS_LINKED)
#undef QX_DIST_DOMAINS_LINKED
#undef QX_DIST_LINK_IS_SET

}  // namespace qx
