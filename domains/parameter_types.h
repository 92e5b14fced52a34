// Parameter types with fixed defaults: the types of a domain's settings
// (method, number of sections, points per element) and the length and angle
// parameters offered to models.  Each adds only default answers to its host
// parameter class; value, assignment and validation stay the host's.
#pragma once

#include "foundation/wrappers.h"

// The operations every parameter type has.  The host base is built without
// attribute initialisation; it runs afterwards, once the object is of the
// derived type, so that it sees the type's defaults.
#define QX_PARAMETER_TYPE(TYPE)                   \
public:                                           \
    explicit TYPE(bool initialise = true);        \
    TYPE &operator*() { return *this; }           \
    ~TYPE() override;                             \
    TYPE &operator=(const TYPE &other);

class QX_API QX_ANGLEPARAMETER : public QX_REALPARAMETER {
    QX_PARAMETER_TYPE(QX_ANGLEPARAMETER)
    int QX_PQCol() const override;
    int QX_PQRow() const override;
    QX_Value *QX_DefaultPHYSICALQUANTITY() const override;
    QX_Value *QX_DefaultBASEUOMNAME() const override;
};

class QX_API QX_LENGTHPARAMETER : public QX_REALPARAMETER {
    QX_PARAMETER_TYPE(QX_LENGTHPARAMETER)
    int QX_PQCol() const override;
    int QX_PQRow() const override;
    QX_Value *QX_DefaultPHYSICALQUANTITY() const override;
    QX_Value *QX_DefaultBASEUOMNAME() const override;
};

class QX_API QX_DISCRETIZATIONMETHODPARAM_DOMAIN : public QX_STRINGPARAMETER {
    QX_PARAMETER_TYPE(QX_DISCRETIZATIONMETHODPARAM_DOMAIN)
    QX_Value *QX_DefaultVALUE() const override;
    QX_Value *QX_DefaultVALID() const override;
};

class QX_API QX_NUMSECTIONSPARAM_DOMAIN : public QX_INTEGERPARAMETER {
    QX_PARAMETER_TYPE(QX_NUMSECTIONSPARAM_DOMAIN)
    QX_Value *QX_DefaultVALUE() const override;
    QX_Value *QX_DefaultLOWER() const override;
};

class QX_API QX_POLYPOINTSPARAM_DOMAIN : public QX_INTEGERPARAMETER {
    QX_PARAMETER_TYPE(QX_POLYPOINTSPARAM_DOMAIN)
    QX_Value *QX_DefaultVALUE() const override;
    QX_Value *QX_DefaultLOWER() const override;
};

QX_EXTERN_WRAPPERS(QX_ANGLEPARAMETER)
QX_EXTERN_WRAPPERS(QX_LENGTHPARAMETER)
QX_EXTERN_WRAPPERS(QX_DISCRETIZATIONMETHODPARAM_DOMAIN)
QX_EXTERN_WRAPPERS(QX_NUMSECTIONSPARAM_DOMAIN)
QX_EXTERN_WRAPPERS(QX_POLYPOINTSPARAM_DOMAIN)
