// Parameter types with fixed defaults: the types of a domain's settings
// (method, number of sections, points per element) and the length and angle
// parameters offered to models.  Each adds only default answers to its host
// parameter class; value, assignment and validation stay the host's.
#pragma once

#include "domains/methods.h"
#include "foundation/wrappers.h"

// The operations every parameter type has.  The host base is built without
// attribute initialisation; it runs afterwards, once the object is of the
// derived type, so that it sees the type's defaults.
#define QX_PARAMETER_TYPE(TYPE)            \
public:                                    \
    explicit TYPE(bool initialise = true); \
    TYPE &operator*();                     \
    ~TYPE() override;                      \
    TYPE &operator=(const TYPE &other);

// A default accessor: its value is a function-local static of the accessor,
// exported with its guard word (see QX_STATIC_OWNER).
#define QX_DEFAULT_ACCESSOR(ACCESSOR) QX_STATIC_OWNER QX_Value *ACCESSOR() const override;

class QX_API QX_ANGLEPARAMETER : public QX_REALPARAMETER {
    QX_PARAMETER_TYPE(QX_ANGLEPARAMETER)
    int QX_PQCol() const override;
    int QX_PQRow() const override;
    QX_DEFAULT_ACCESSOR(QX_DefaultPHYSICALQUANTITY)
    QX_DEFAULT_ACCESSOR(QX_DefaultBASEUOMNAME)
};

class QX_API QX_LENGTHPARAMETER : public QX_REALPARAMETER {
    QX_PARAMETER_TYPE(QX_LENGTHPARAMETER)
    int QX_PQCol() const override;
    int QX_PQRow() const override;
    QX_DEFAULT_ACCESSOR(QX_DefaultPHYSICALQUANTITY)
    QX_DEFAULT_ACCESSOR(QX_DefaultBASEUOMNAME)
};

class QX_API QX_DISCRETIZATIONMETHODPARAM_DOMAIN : public QX_STRINGPARAMETER {
    QX_PARAMETER_TYPE(QX_DISCRETIZATIONMETHODPARAM_DOMAIN)
    QX_DEFAULT_ACCESSOR(QX_DefaultVALUE)
    QX_DEFAULT_ACCESSOR(QX_DefaultVALID)
};

class QX_API QX_NUMSECTIONSPARAM_DOMAIN : public QX_INTEGERPARAMETER {
    QX_PARAMETER_TYPE(QX_NUMSECTIONSPARAM_DOMAIN)
    QX_DEFAULT_ACCESSOR(QX_DefaultVALUE)
    QX_DEFAULT_ACCESSOR(QX_DefaultLOWER)
};

class QX_API QX_POLYPOINTSPARAM_DOMAIN : public QX_INTEGERPARAMETER {
    QX_PARAMETER_TYPE(QX_POLYPOINTSPARAM_DOMAIN)
    QX_DEFAULT_ACCESSOR(QX_DefaultVALUE)
    QX_DEFAULT_ACCESSOR(QX_DefaultLOWER)
};

#undef QX_DEFAULT_ACCESSOR

// A default is one untagged value per accessor and type, named Default,
// built on first use and shared by every instance.
#define QX_DEFINE_DEFAULT(TYPE, ACCESSOR, VALUE) \
    inline QX_Value *TYPE::ACCESSOR() const      \
    {                                            \
        static QX_Value Default(VALUE, 0u);      \
        return &Default;                         \
    }

//                type                                  accessor                     value
QX_DEFINE_DEFAULT(QX_ANGLEPARAMETER, QX_DefaultPHYSICALQUANTITY, "Angle")
QX_DEFINE_DEFAULT(QX_ANGLEPARAMETER, QX_DefaultBASEUOMNAME, "rad")
QX_DEFINE_DEFAULT(QX_LENGTHPARAMETER, QX_DefaultPHYSICALQUANTITY, "Length")
QX_DEFINE_DEFAULT(QX_LENGTHPARAMETER, QX_DefaultBASEUOMNAME, "m")
QX_DEFINE_DEFAULT(QX_DISCRETIZATIONMETHODPARAM_DOMAIN, QX_DefaultVALUE, qx::kMethods[0].name)
QX_DEFINE_DEFAULT(QX_NUMSECTIONSPARAM_DOMAIN, QX_DefaultVALUE, int{1})
QX_DEFINE_DEFAULT(QX_NUMSECTIONSPARAM_DOMAIN, QX_DefaultLOWER, int{1})
QX_DEFINE_DEFAULT(QX_POLYPOINTSPARAM_DOMAIN, QX_DefaultVALUE, int{0})
QX_DEFINE_DEFAULT(QX_POLYPOINTSPARAM_DOMAIN, QX_DefaultLOWER, int{0})

#undef QX_DEFINE_DEFAULT

// The method names in the host's text form of a string set, where every
// element ends with a double quote, in alphabetical order.  The set (Value)
// is built before the value made from it (Default).
inline QX_Value *QX_DISCRETIZATIONMETHODPARAM_DOMAIN::QX_DefaultVALID() const
{
    static QX_StrSetValue Value(qx::kValidMethodText.text);
    static QX_Value Default(Value, 0u);
    return &Default;
}

QX_EXTERN_WRAPPERS(QX_ANGLEPARAMETER)
QX_EXTERN_WRAPPERS(QX_LENGTHPARAMETER)
QX_EXTERN_WRAPPERS(QX_DISCRETIZATIONMETHODPARAM_DOMAIN)
QX_EXTERN_WRAPPERS(QX_NUMSECTIONSPARAM_DOMAIN)
QX_EXTERN_WRAPPERS(QX_POLYPOINTSPARAM_DOMAIN)
