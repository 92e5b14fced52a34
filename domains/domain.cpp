#include "domains/domain.h"
#include "foundation/levels.h"

QX_DEFINE_IDENTITY(QX_DOMAIN, "Model DOMAIN\tV7.2")
QX_DEFINE_BARE_PASSES(QX_DOMAIN, QX_ModelTypeEx2)

QX_DOMAIN::QX_DOMAIN(bool construct)
{
    if (construct)
        Construct();
}

QX_DOMAIN::~QX_DOMAIN() = default;

QX_DOMAIN &QX_DOMAIN::operator=(const QX_DOMAIN &other)
{
    QX_ModelTypeEx2::operator=(other);
    SECTION = other.SECTION;
    QX_SECTION_SET1 = other.QX_SECTION_SET1;
    LENGTH = other.LENGTH;
    SPACINGPREFERENCE = other.SPACINGPREFERENCE;
    VALUE = other.VALUE;
    QX_VALUE_SET1 = other.QX_VALUE_SET1;
    USERNOTES = other.USERNOTES;
    INPUTSIGNAL = other.INPUTSIGNAL;
    OUTPUTSIGNAL = other.OUTPUTSIGNAL;
    DISCRETIZATIONMETHOD = other.DISCRETIZATIONMETHOD;
    NUMSECTIONS = other.NUMSECTIONS;
    MINNODECOUNT = other.MINNODECOUNT;
    NUMPOLYPOINTS = other.NUMPOLYPOINTS;
    POLYPOINT = other.POLYPOINT;
    QX_POLYPOINT_SET1 = other.QX_POLYPOINT_SET1;
    HIGHESTORDERDERIVATIVE = other.HIGHESTORDERDERIVATIVE;
    INTERIOR = other.INTERIOR;
    ENDNODE = other.ENDNODE;
    qx::CopyLevelState(*this, other);
    return *this;
}

// Each array's index set is registered just before the array.
void QX_DOMAIN::Construct()
{
    QX_SECTION_SET1.AddProperty(this, "QX_SECTION_SET1", nullptr, QX_DirNone, false);
    SECTION.AddProperty(this, "SECTION", nullptr, QX_DirNone, false);
    LENGTH.AddProperty(this, "LENGTH", "Domain length", QX_DirNone, false);
    SPACINGPREFERENCE.AddProperty(this, "SPACINGPREFERENCE", "Preferred node spacing for domain", QX_DirNone, false);
    QX_VALUE_SET1.AddProperty(this, "QX_VALUE_SET1", nullptr, QX_DirNone, false);
    VALUE.AddProperty(this, "VALUE", "DO NOT EDIT - Location of each node in domain", QX_DirNone, false);
    USERNOTES.AddProperty(this, "USERNOTES", nullptr, QX_DirNone, false);
    INPUTSIGNAL.AddProperty(this, "INPUTSIGNAL", nullptr, QX_DirInput, false)->UnsetIsToBeExported();
    OUTPUTSIGNAL.AddProperty(this, "OUTPUTSIGNAL", nullptr, QX_DirOutput, false)->UnsetIsToBeExported();
    DISCRETIZATIONMETHOD.AddProperty(this, "DISCRETIZATIONMETHOD", "Method used to calculate partial derivatives",
                                     QX_DirNone, false);
    NUMSECTIONS.AddProperty(this, "NUMSECTIONS", "Number of sections in the domain", QX_DirNone, false);
    MINNODECOUNT.AddProperty(this, "MINNODECOUNT", nullptr, QX_DirNone, false);
    NUMPOLYPOINTS.AddProperty(this, "NUMPOLYPOINTS", nullptr, QX_DirNone, false);
    QX_POLYPOINT_SET1.AddProperty(this, "QX_POLYPOINT_SET1", nullptr, QX_DirNone, false);
    POLYPOINT.AddProperty(this, "POLYPOINT", nullptr, QX_DirNone, false);
    HIGHESTORDERDERIVATIVE.AddProperty(this, "HIGHESTORDERDERIVATIVE", nullptr, QX_DirNone, false);
    INTERIOR.AddProperty(this, "INTERIOR", nullptr, QX_DirNone, false);
    ENDNODE.AddProperty(this, "ENDNODE", "DO NOT EDIT - Index of the rightmost element in domain", QX_DirNone,
                        false);
}

void QX_DOMAIN::SetDims()
{
    (*SECTION).SetDim(QX_SECTION_SET1);
    (*VALUE).SetDim(QX_VALUE_SET1);
    POLYPOINT.SetDim(QX_POLYPOINT_SET1);
    QX_Container::SetDims();
}

// The length and angle domains: a domain level under another name, with no
// members, sets or statements of its own.
QX_DEFINE_MEMBERLESS_DERIVED_LEVEL(QX_LENGTHDOMAIN, QX_DOMAIN, "Model LENGTHDOMAIN\tV7.2")
QX_DEFINE_MEMBERLESS_DERIVED_LEVEL(QX_ANGLEDOMAIN, QX_DOMAIN, "Model ANGLEDOMAIN\tV7.2")

QX_INSTANTIATE_WRAPPERS(QX_DOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_LENGTHDOMAIN)
QX_INSTANTIATE_WRAPPERS(QX_ANGLEDOMAIN)
