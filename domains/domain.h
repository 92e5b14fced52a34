// A domain: a line cut into sections under one discretization method.  It
// holds the line's settings, its sections, the node positions and collocation
// points it computes, and the index sets the distributions read.  Its
// assignments place the sections, nodes and points (node_placement.cpp).
//
// The length and angle domains are domains under other type names.
#pragma once

#include "domains/parameter_types.h"
#include "domains/section.h"

class QX_API QX_DOMAIN : public QX_ModelTypeEx2 {
    QX_FRAME(QX_DOMAIN)

    // Node intervals of sections 1 .. it.v() - 1, and of the whole domain.
    double Sigma25478392(QX_IntegerSetIter &it);
    double Sigma25554168();
    double Sigma25558216();
    // Interior points of section it.v() without its element joins, and the
    // union of the sections' interior sets.  Both results are one object per
    // function, shared by every domain: valid until the next call.
    QX_SetValue &UnionFn25548848(QX_IntegerSetIter &it);
    QX_SetValue &UnionFn25553304();

    QX_Virtual<QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>> SECTION;
    QX_INTEGERSET QX_SECTION_SET1;
    QX_Virtual<QX_REALPARAMETER> LENGTH;
    QX_Virtual<QX_REALPARAMETER> SPACINGPREFERENCE;
    QX_Virtual<QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER>> VALUE;  // node positions
    QX_INTEGERSET QX_VALUE_SET1;
    QX_STRINGPARAMETER USERNOTES{true};
    QX_CONTROLPORT INPUTSIGNAL{true};
    QX_CONTROLPORT OUTPUTSIGNAL{true};
    QX_DISCRETIZATIONMETHODPARAM_DOMAIN DISCRETIZATIONMETHOD{true};
    QX_NUMSECTIONSPARAM_DOMAIN NUMSECTIONS{true};
    QX_INTEGERPARAMETER MINNODECOUNT{true};
    QX_POLYPOINTSPARAM_DOMAIN NUMPOLYPOINTS{true};                    // points inside an element
    QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER> POLYPOINT;         // as fractions of an element
    QX_INTEGERSET QX_POLYPOINT_SET1;
    QX_INTEGERPARAMETER HIGHESTORDERDERIVATIVE{true};
    QX_INTEGERSET INTERIOR;
    QX_INTEGERPARAMETER ENDNODE{true};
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

QX_EXTERN_WRAPPERS(QX_DOMAIN)
QX_EXTERN_WRAPPERS(QX_LENGTHDOMAIN)
QX_EXTERN_WRAPPERS(QX_ANGLEDOMAIN)
