/*
 * Generates the parameter types' members that the header only declares, one macro covering
 * construction and copying and another a fixed column and row, so the types differ only in the
 * arguments given.
 */
#include "domains/parameter_types.h"

// Naming BASE bypasses virtual dispatch for that one call only; virtual calls made inside it still
// reach the overrides of TYPE. With initialise false the body leaves the attributes alone.
#define QX_DEFINE_PARAMETER_TYPE(TYPE, BASE)    \
    TYPE::TYPE(bool initialise) : BASE(false)   \
    {                                           \
        if (initialise)                         \
            BASE::InitializeSystemAttributes(); \
    }                                           \
    TYPE &TYPE::operator*() { return *this; }   \
    TYPE::~TYPE() = default;                    \
    TYPE &TYPE::operator=(const TYPE &other)    \
    {                                           \
        BASE::operator=(other);                 \
        return *this;                           \
    }

// Fits only a type whose class declares both overrides, here angle and length.
#define QX_DEFINE_PQ(TYPE, COL, ROW)           \
    int TYPE::QX_PQCol() const { return COL; } \
    int TYPE::QX_PQRow() const { return ROW; }

QX_DEFINE_PARAMETER_TYPE(QX_ANGLEPARAMETER, QX_REALPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_LENGTHPARAMETER, QX_REALPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_DISCRETIZATIONMETHODPARAM_DOMAIN, QX_STRINGPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_NUMSECTIONSPARAM_DOMAIN, QX_INTEGERPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_POLYPOINTSPARAM_DOMAIN, QX_INTEGERPARAMETER)

//           type                                  column, row
QX_DEFINE_PQ(QX_ANGLEPARAMETER, 1, 32)
QX_DEFINE_PQ(QX_LENGTHPARAMETER, 1, 17)

QX_INSTANTIATE_WRAPPERS(QX_ANGLEPARAMETER)
QX_INSTANTIATE_WRAPPERS(QX_LENGTHPARAMETER)
QX_INSTANTIATE_WRAPPERS(QX_DISCRETIZATIONMETHODPARAM_DOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_NUMSECTIONSPARAM_DOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_POLYPOINTSPARAM_DOMAIN)
