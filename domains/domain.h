// A domain: a line cut into sections under one discretization method.  It
// holds the line's settings, its sections, the node positions and collocation
// points it computes, and the index sets the distributions read.  Its
// assignments place the sections, nodes and points (node_placement.cpp).
//
// The length and angle domains are domains under other type names.
#pragma once

#include "domains/parameter_types.h"
#include "domains/section.h"

// The members: VALUE holds the node positions, NUMPOLYPOINTS counts the points
// inside an element and POLYPOINT gives them as fractions of it.
//      kind      type                                                                name                    init    direction     description
// clang-format off
#define QX_DOMAIN_MEMBERS(ROW) \
    ROW(ARRAY,    (QX_Virtual<QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>>), SECTION,                ,       QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_Virtual<QX_REALPARAMETER>),                                     LENGTH,                 ,       QX_DirNone,   "Domain length") \
    ROW(PROPERTY, (QX_Virtual<QX_REALPARAMETER>),                                     SPACINGPREFERENCE,      ,       QX_DirNone,   "Preferred node spacing for domain") \
    ROW(ARRAY,    (QX_Virtual<QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER>>),       VALUE,                  ,       QX_DirNone,   "DO NOT EDIT - Location of each node in domain") \
    ROW(PROPERTY, (QX_STRINGPARAMETER),                                               USERNOTES,              {true}, QX_DirNone,   nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),                                                   INPUTSIGNAL,            {true}, QX_DirInput,  nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),                                                   OUTPUTSIGNAL,           {true}, QX_DirOutput, nullptr) \
    ROW(PROPERTY, (QX_DISCRETIZATIONMETHODPARAM_DOMAIN),                              DISCRETIZATIONMETHOD,   {true}, QX_DirNone,   "Method used to calculate partial derivatives") \
    ROW(PROPERTY, (QX_NUMSECTIONSPARAM_DOMAIN),                                       NUMSECTIONS,            {true}, QX_DirNone,   "Number of sections in the domain") \
    ROW(PROPERTY, (QX_INTEGERPARAMETER),                                              MINNODECOUNT,           {true}, QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_POLYPOINTSPARAM_DOMAIN),                                        NUMPOLYPOINTS,          {true}, QX_DirNone,   nullptr) \
    ROW(ARRAY,    (QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER>),                   POLYPOINT,              ,       QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_INTEGERPARAMETER),                                              HIGHESTORDERDERIVATIVE, {true}, QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_INTEGERSET),                                                    INTERIOR,               ,       QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_INTEGERPARAMETER),                                              ENDNODE,                {true}, QX_DirNone,   "DO NOT EDIT - Index of the rightmost element in domain")
// clang-format on

class QX_API QX_DOMAIN : public QX_ModelTypeEx2 {
    QX_FRAME(QX_DOMAIN)

    // Node intervals of sections 1 .. it.v() - 1, and of the whole domain.
    double Sigma25478392(QX_IntegerSetIter &it);
    double Sigma25554168();
    double Sigma25558216();
    // Interior points of section it.v() without its element joins, and the
    // union of the sections' interior sets.  Both results are one object per
    // function, shared by every domain: valid until the next call.
    QX_STATIC_OWNER QX_SetValue &UnionFn25548848(QX_IntegerSetIter &it);
    QX_STATIC_OWNER QX_SetValue &UnionFn25553304();

    QX_MEMBERS(QX_DOMAIN_MEMBERS)
    QX_LEVEL_STATE
};

class QX_API QX_LENGTHDOMAIN : public QX_DOMAIN {
    QX_FRAME(QX_LENGTHDOMAIN)
    QX_LEVEL_STATE
};

class QX_API QX_ANGLEDOMAIN : public QX_DOMAIN {
    QX_FRAME(QX_ANGLEDOMAIN)
    QX_LEVEL_STATE
};

namespace qx {

// Index of node `offset` of element j (from 1) of a section starting at base,
// for elements of perElement node intervals; it may lie past the int range.
inline long long NodeIndex(int base, long long j, long long perElement, int offset)
{
    return base + (j - 1LL) * perElement + offset;
}

// Builds a union result: the first part replaces what was there, later parts
// are added to it.
inline void Accumulate(QX_SetValue &result, const QX_SetValue &part, bool &first)
{
    if (first)
        result = part;
    else
        result += part;
    first = false;
}

}  // namespace qx

// The two union results are set values of integers, built on first use and
// destroyed at unload.  Each call clears and refills its result.

// Each element j of section i contributes its interior points [m + 1 .. m + NP],
// m being its first node.
inline QX_SetValue &QX_DOMAIN::UnionFn25548848(QX_IntegerSetIter &it)
{
    static QX_SetValue result(QX_TypeIntSet);
    result.Clear(0);
    QX_SECTIONDATAMODEL &section = (*SECTION)(it.v());
    const QX_IntSetValue elements(1, section.NUMELEMENTS.v());
    QX_IntegerSetIter j(elements);
    bool first = true;
    while (j.Next()) {
        const long long m = qx::NodeIndex(section.BASE.v(), j.v(), NUMPOLYPOINTS.v() + 1LL, 0);
        qx::Accumulate(result, qx::Range(m + 1LL, m + static_cast<long long>(NUMPOLYPOINTS.v())), first);
    }
    return result;
}

inline QX_SetValue &QX_DOMAIN::UnionFn25553304()
{
    static QX_SetValue result(QX_TypeIntSet);
    result.Clear(0);
    const QX_IntSetValue sections(1, NUMSECTIONS.v());
    QX_IntegerSetIter s(sections);
    bool first = true;
    while (s.Next())
        qx::Accumulate(result, (*SECTION)(s.v()).INTERIOR.v(), first);
    return result;
}

QX_EXTERN_WRAPPERS(QX_DOMAIN)
QX_EXTERN_WRAPPERS(QX_LENGTHDOMAIN)
QX_EXTERN_WRAPPERS(QX_ANGLEDOMAIN)
