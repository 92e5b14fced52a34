/*
 * Gives a control signal its notes and two control ports, registered under their own names in
 * Construct and copied one by one in assignment.
 */
#include "connectivity/control_signal.h"

#include "foundation/levels.h"

QX_DEFINE_BARE_ROOT_LEVEL(QX_GENERICCONTROLSIGNAL, QX_ModelTypeEx2, "Model GENERICCONTROLSIGNAL\tV7.2")

QX_GENERICCONTROLSIGNAL::QX_GENERICCONTROLSIGNAL(bool construct)
{
    // With false, this constructor registers no properties.
    if (construct)
        Construct();
}

QX_GENERICCONTROLSIGNAL &QX_GENERICCONTROLSIGNAL::operator=(const QX_GENERICCONTROLSIGNAL &other)
{
    QX_ModelTypeEx2::operator=(other);
    USERNOTES = other.USERNOTES;
    SOURCE = other.SOURCE;
    DEST = other.DEST;
    qx::CopyLevelState(*this, other);
    return *this;
}

void QX_GENERICCONTROLSIGNAL::Construct()
{
    USERNOTES.AddProperty(this, "USERNOTES", nullptr, QX_DirNone, false);
    // Both ends are taken out of export right after registration, through the pointer that
    // AddProperty returns.
    SOURCE.AddProperty(this, "SOURCE", nullptr, QX_DirInput, false)->UnsetIsToBeExported();
    DEST.AddProperty(this, "DEST", nullptr, QX_DirOutput, false)->UnsetIsToBeExported();
}

QX_DEFINE_MEMBERLESS_DERIVED_LEVEL(QX_CONTROLSIGNAL, QX_GENERICCONTROLSIGNAL, "Model CONTROLSIGNAL\tV7.2")

QX_INSTANTIATE_WRAPPERS(QX_GENERICCONTROLSIGNAL)
QX_INSTANTIATE_WRAPPERS(QX_CONTROLSIGNAL)
