/*
 * Builds, registers and copies the record that the domain's assignments fill in. The constructor
 * hands over to Construct, which gives the host the members under their names, after the generic
 * model's own construction. Registration and copying list the members by hand, in the order of the
 * table in section.h, so a member added there must be added to both lists here as well.
 */
#include "domains/section.h"

QX_DEFINE_DERIVED_IDENTITY(QX_SECTIONDATAMODEL, QX_GENERICMODEL, "Model SECTIONDATAMODEL\tV7.2")
QX_DEFINE_BARE_PASSES(QX_SECTIONDATAMODEL, QX_GENERICMODEL)
QX_DEFINE_BARE_ASSIGNMENTS(QX_SECTIONDATAMODEL, QX_GENERICMODEL)

QX_SECTIONDATAMODEL::QX_SECTIONDATAMODEL(bool construct) : QX_GENERICMODEL(false)
{
    // The base was built with false, so Construct, which calls the base's Construct itself, does
    // that work here, once the members exist and can be registered.
    if (construct)
        Construct();
}

QX_SECTIONDATAMODEL::~QX_SECTIONDATAMODEL() = default;

QX_SECTIONDATAMODEL &QX_SECTIONDATAMODEL::operator=(const QX_SECTIONDATAMODEL &other)
{
    QX_GENERICMODEL::operator=(other);
    MINNODECOUNT = other.MINNODECOUNT;
    LOCATION = other.LOCATION;
    SPACINGPREFERENCE = other.SPACINGPREFERENCE;
    SPACINGUSED = other.SPACINGUSED;
    LENGTH = other.LENGTH;
    NODECOUNT = other.NODECOUNT;
    BASE = other.BASE;
    NUMELEMENTS = other.NUMELEMENTS;
    ELEMENTLENGTH = other.ELEMENTLENGTH;
    INTERIOR = other.INTERIOR;
    qx::CopyLevelState(*this, other);
    return *this;
}

void QX_SECTIONDATAMODEL::Construct()
{
    QX_GENERICMODEL::Construct();
    MINNODECOUNT.AddProperty(this, "MINNODECOUNT", nullptr, QX_DirNone, false);
    LOCATION.AddProperty(this, "LOCATION", "Absolute location of LH boundary of this section", QX_DirNone, false);
    SPACINGPREFERENCE.AddProperty(this, "SPACINGPREFERENCE", "Preferred spacing between nodes in this section",
                                  QX_DirNone, false);
    SPACINGUSED.AddProperty(this, "SPACINGUSED", "Actual spacing used between nodes in this section", QX_DirNone,
                            false);
    LENGTH.AddProperty(this, "LENGTH", nullptr, QX_DirNone, false);
    NODECOUNT.AddProperty(this, "NODECOUNT", nullptr, QX_DirNone, false);
    BASE.AddProperty(this, "BASE", nullptr, QX_DirNone, false);
    NUMELEMENTS.AddProperty(this, "NUMELEMENTS", nullptr, QX_DirNone, false);
    ELEMENTLENGTH.AddProperty(this, "ELEMENTLENGTH", nullptr, QX_DirNone, false);
    INTERIOR.AddProperty(this, "INTERIOR", nullptr, QX_DirNone, false);
}

void QX_SECTIONDATAMODEL::SetDims() { QX_GENERICMODEL::SetDims(); }

// The header declares this instantiation extern, so code using the array relies on the single
// definition made here and could fail to link without it.
template class QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>;
QX_INSTANTIATE_WRAPPERS(QX_SECTIONDATAMODEL)
QX_INSTANTIATE_WRAPPERS(QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>)
