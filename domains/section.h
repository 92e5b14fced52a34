// The record of one section of a domain: where it starts, its length and
// spacing, its nodes and elements, and its interior nodes.  A section has no
// assignments of its own: its domain assigns every value in it.
#pragma once

#include "connectivity/generic_model.h"
#include "foundation/arrays.h"

// The members, after the generic model's: NODECOUNT counts node intervals,
// BASE is the index of the first node, ELEMENTLENGTH the step of the
// equations; MINNODECOUNT is registered only.
//      kind      type                                name               init    direction   description
// clang-format off
#define QX_SECTIONDATAMODEL_MEMBERS(ROW) \
    ROW(PROPERTY, (QX_External<QX_INTEGERPARAMETER>), MINNODECOUNT,      ,       QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_Virtual<QX_REALPARAMETER>),     LOCATION,          ,       QX_DirNone, "Absolute location of LH boundary of this section") \
    ROW(PROPERTY, (QX_Virtual<QX_REALPARAMETER>),     SPACINGPREFERENCE, ,       QX_DirNone, "Preferred spacing between nodes in this section") \
    ROW(PROPERTY, (QX_Virtual<QX_REALPARAMETER>),     SPACINGUSED,       ,       QX_DirNone, "Actual spacing used between nodes in this section") \
    ROW(PROPERTY, (QX_REALPARAMETER),                 LENGTH,            {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_INTEGERPARAMETER),              NODECOUNT,         {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_INTEGERPARAMETER),              BASE,              {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_INTEGERPARAMETER),              NUMELEMENTS,       {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_REALPARAMETER),                 ELEMENTLENGTH,     {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_INTEGERSET),                    INTERIOR,          ,       QX_DirNone, nullptr)
// clang-format on

class QX_API QX_SECTIONDATAMODEL : public QX_GENERICMODEL {
    QX_FRAME(QX_SECTIONDATAMODEL)
    QX_MEMBERS(QX_SECTIONDATAMODEL_MEMBERS)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_SECTIONDATAMODEL)
QX_EXTERN_WRAPPERS(QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>)
extern template class QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>;
