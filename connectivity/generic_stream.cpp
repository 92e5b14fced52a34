/*
 * Registers a stream's notes, component list and four control ports, and copies the same six on
 * assignment. Construct runs from the constructor only when its flag is true.
 */
#include "connectivity/generic_stream.h"

#include "foundation/levels.h"

QX_DEFINE_BARE_ROOT_LEVEL(QX_GENERICSTREAM, QX_ModelTypeEx2, "Stream GENERICSTREAM\tV7.2")

QX_GENERICSTREAM::QX_GENERICSTREAM(bool construct)
{
    if (construct)
        Construct();
}

// The six members appear here and in Construct in the member list's order; one added to the list
// must be added to both by hand.
QX_GENERICSTREAM &QX_GENERICSTREAM::operator=(const QX_GENERICSTREAM &other)
{
    QX_ModelTypeEx2::operator=(other);
    USERNOTES = other.USERNOTES;
    COMPONENTLIST = other.COMPONENTLIST;
    QX_UNCONNECTABLEINPUT = other.QX_UNCONNECTABLEINPUT;
    QX_UNCONNECTABLEOUTPUT = other.QX_UNCONNECTABLEOUTPUT;
    INPUTSIGNAL = other.INPUTSIGNAL;
    OUTPUTSIGNAL = other.OUTPUTSIGNAL;
    qx::CopyLevelState(*this, other);
    return *this;
}

void QX_GENERICSTREAM::Construct()
{
    USERNOTES.AddProperty(this, "USERNOTES", nullptr, QX_DirNone, false);
    COMPONENTLIST.AddProperty(this, "COMPONENTLIST", nullptr, QX_DirNone, false);
    // All four ports are taken out of export, the two signal ports included.
    QX_UNCONNECTABLEINPUT.AddProperty(this, "QX_UNCONNECTABLEINPUT", nullptr, QX_DirInput, false)
        ->UnsetIsToBeExported();
    QX_UNCONNECTABLEOUTPUT.AddProperty(this, "QX_UNCONNECTABLEOUTPUT", nullptr, QX_DirOutput, false)
        ->UnsetIsToBeExported();
    INPUTSIGNAL.AddProperty(this, "INPUTSIGNAL", nullptr, QX_DirInput, false)->UnsetIsToBeExported();
    OUTPUTSIGNAL.AddProperty(this, "OUTPUTSIGNAL", nullptr, QX_DirOutput, false)->UnsetIsToBeExported();
}

QX_COMPONENTLISTNAME *QX_GENERICSTREAM::ComponentList() { return &COMPONENTLIST; }

QX_INSTANTIATE_WRAPPERS(QX_GENERICSTREAM)
