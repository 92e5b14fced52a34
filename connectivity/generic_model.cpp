#include "connectivity/generic_model.h"

QX_DEFINE_IDENTITY(QX_GENERICMODEL, "Model GENERICMODEL\tV7.2")
QX_DEFINE_BARE_PASSES(QX_GENERICMODEL, QX_ModelTypeEx2)
QX_DEFINE_BARE_ASSIGNMENTS(QX_GENERICMODEL, QX_ModelTypeEx2)

QX_GENERICMODEL::QX_GENERICMODEL(bool construct)
{
    if (construct)
        Construct();
}

QX_GENERICMODEL::~QX_GENERICMODEL() = default;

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
    INPUTSIGNAL.AddProperty(this, "INPUTSIGNAL", nullptr, QX_DirInput, false)->UnsetIsToBeExported();
    OUTPUTSIGNAL.AddProperty(this, "OUTPUTSIGNAL", nullptr, QX_DirOutput, false)->UnsetIsToBeExported();
}

void QX_GENERICMODEL::SetDims() { QX_Container::SetDims(); }

QX_COMPONENTLISTNAME *QX_GENERICMODEL::ComponentList() { return &COMPONENTLIST; }

QX_INSTANTIATE_WRAPPERS(QX_GENERICMODEL)
