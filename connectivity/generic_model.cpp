/*
 * Holds a model's notes, component list and two control ports. Construct registers them when the
 * constructor's flag is true, and assignment copies them one by one.
 */
#include "connectivity/generic_model.h"

#include "foundation/levels.h"

QX_DEFINE_BARE_ROOT_LEVEL(QX_GENERICMODEL, QX_ModelTypeEx2, "Model GENERICMODEL\tV7.2")

QX_GENERICMODEL::QX_GENERICMODEL(bool construct)
{
    if (construct)
        Construct();
}

QX_GENERICMODEL &QX_GENERICMODEL::operator=(const QX_GENERICMODEL &other)
{
    QX_ModelTypeEx2::operator=(other);
    USERNOTES = other.USERNOTES;
    COMPONENTLIST = other.COMPONENTLIST;
    INPUTSIGNAL = other.INPUTSIGNAL;
    OUTPUTSIGNAL = other.OUTPUTSIGNAL;
    qx::CopyLevelState(*this, other);
    return *this;
}

void QX_GENERICMODEL::Construct()
{
    USERNOTES.AddProperty(this, "USERNOTES", nullptr, QX_DirNone, false);
    COMPONENTLIST.AddProperty(this, "COMPONENTLIST", nullptr, QX_DirNone, false);
    // Only the two ports are taken out of export here.
    INPUTSIGNAL.AddProperty(this, "INPUTSIGNAL", nullptr, QX_DirInput, false)->UnsetIsToBeExported();
    OUTPUTSIGNAL.AddProperty(this, "OUTPUTSIGNAL", nullptr, QX_DirOutput, false)->UnsetIsToBeExported();
}

// Returns the member itself, not a copy, so the pointer lasts only as long as the model.
QX_COMPONENTLISTNAME *QX_GENERICMODEL::ComponentList() { return &COMPONENTLIST; }

QX_INSTANTIATE_WRAPPERS(QX_GENERICMODEL)
