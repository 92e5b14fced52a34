// The record of one section of a domain: where it starts, its length and
// spacing, its nodes and elements, and its interior nodes.  A section has no
// assignments of its own: its domain assigns every value in it.
#pragma once

#include "connectivity/generic_model.h"
#include "foundation/arrays.h"

class QX_API QX_SECTIONDATAMODEL : public QX_GENERICMODEL {
    QX_FRAME(QX_SECTIONDATAMODEL)

    QX_External<QX_INTEGERPARAMETER> MINNODECOUNT;  // registered only
    QX_Virtual<QX_REALPARAMETER> LOCATION;
    QX_Virtual<QX_REALPARAMETER> SPACINGPREFERENCE;
    QX_Virtual<QX_REALPARAMETER> SPACINGUSED;
    QX_REALPARAMETER LENGTH{true};
    QX_INTEGERPARAMETER NODECOUNT{true};     // node intervals
    QX_INTEGERPARAMETER BASE{true};          // index of the first node
    QX_INTEGERPARAMETER NUMELEMENTS{true};
    QX_REALPARAMETER ELEMENTLENGTH{true};    // the step of the equations
    QX_INTEGERSET INTERIOR;
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_SECTIONDATAMODEL)
QX_EXTERN_WRAPPERS(QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>)
extern template class QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>;
