#include "domains/parameter_types.h"

#define QX_DEFINE_PARAMETER_TYPE(TYPE, BASE)              \
    TYPE::TYPE(bool initialise) : BASE(false)             \
    {                                                     \
        if (initialise)                                   \
            BASE::InitializeSystemAttributes();           \
    }                                                     \
    TYPE::~TYPE() = default;                              \
    TYPE &TYPE::operator=(const TYPE &other)              \
    {                                                     \
        BASE::operator=(other);                           \
        return *this;                                     \
    }

// A default is one untagged value per accessor and type, built on first use
// and shared by every instance.
#define QX_DEFINE_DEFAULT(TYPE, ACCESSOR, VALUE)          \
    QX_Value *TYPE::ACCESSOR() const                      \
    {                                                     \
        static QX_Value Default(VALUE, 0u);               \
        return &Default;                                  \
    }

#define QX_DEFINE_PQ(TYPE, COL, ROW)                      \
    int TYPE::QX_PQCol() const { return COL; }            \
    int TYPE::QX_PQRow() const { return ROW; }

QX_DEFINE_PARAMETER_TYPE(QX_ANGLEPARAMETER, QX_REALPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_LENGTHPARAMETER, QX_REALPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_DISCRETIZATIONMETHODPARAM_DOMAIN, QX_STRINGPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_NUMSECTIONSPARAM_DOMAIN, QX_INTEGERPARAMETER)
QX_DEFINE_PARAMETER_TYPE(QX_POLYPOINTSPARAM_DOMAIN, QX_INTEGERPARAMETER)

//           type                                  column, row
QX_DEFINE_PQ(QX_ANGLEPARAMETER,                    1, 32)
QX_DEFINE_PQ(QX_LENGTHPARAMETER,                   1, 17)

//                type                                  accessor                     value
QX_DEFINE_DEFAULT(QX_ANGLEPARAMETER,                    QX_DefaultPHYSICALQUANTITY, "Angle")
QX_DEFINE_DEFAULT(QX_ANGLEPARAMETER,                    QX_DefaultBASEUOMNAME,      "rad")
QX_DEFINE_DEFAULT(QX_LENGTHPARAMETER,                   QX_DefaultPHYSICALQUANTITY, "Length")
QX_DEFINE_DEFAULT(QX_LENGTHPARAMETER,                   QX_DefaultBASEUOMNAME,      "m")
QX_DEFINE_DEFAULT(QX_DISCRETIZATIONMETHODPARAM_DOMAIN,  QX_DefaultVALUE,            "BFD1")
QX_DEFINE_DEFAULT(QX_NUMSECTIONSPARAM_DOMAIN,           QX_DefaultVALUE,            int{1})
QX_DEFINE_DEFAULT(QX_NUMSECTIONSPARAM_DOMAIN,           QX_DefaultLOWER,            int{1})
QX_DEFINE_DEFAULT(QX_POLYPOINTSPARAM_DOMAIN,            QX_DefaultVALUE,            int{0})
QX_DEFINE_DEFAULT(QX_POLYPOINTSPARAM_DOMAIN,            QX_DefaultLOWER,            int{0})

// The ten method names in the host's text form of a string set, where every
// element ends with a double quote; the default "BFD1" is the first.
QX_Value *QX_DISCRETIZATIONMETHODPARAM_DOMAIN::QX_DefaultVALID() const
{
    static QX_StrSetValue Value("BFD1\"BFD2\"CFD2\"CFD4\"FFD1\"FFD2\"OCFE2\"OCFE3\"OCFE4\"UBFD4\"");
    static QX_Value Default(Value, 0u);
    return &Default;
}

QX_INSTANTIATE_WRAPPERS(QX_ANGLEPARAMETER)
QX_INSTANTIATE_WRAPPERS(QX_LENGTHPARAMETER)
QX_INSTANTIATE_WRAPPERS(QX_DISCRETIZATIONMETHODPARAM_DOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_NUMSECTIONSPARAM_DOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_POLYPOINTSPARAM_DOMAIN)
