/*
 * Registers a connection's notes and two ends as named properties of the object and copies them on
 * assignment. The constructor runs the registration, in Construct, only when its flag is true.
 */
#include "connectivity/connection.h"

#include "foundation/levels.h"

QX_DEFINE_BARE_ROOT_LEVEL(QX_GENERICCONNECTION, QX_ModelTypeEx2, "Model GENERICCONNECTION\tV7.2")

QX_GENERICCONNECTION::QX_GENERICCONNECTION(bool construct)
{
    if (construct)
        Construct();
}

// Each member is copied by hand, so a new row in the member list also needs a line here and one in
// Construct.
QX_GENERICCONNECTION &QX_GENERICCONNECTION::operator=(const QX_GENERICCONNECTION &other)
{
    QX_ModelTypeEx2::operator=(other);
    USERNOTES = other.USERNOTES;
    SOURCE = other.SOURCE;
    DEST = other.DEST;
    qx::CopyLevelState(*this, other);
    return *this;
}

// Both ends are connection ports (host port type 4), DEST included; they stay
// exported.
void QX_GENERICCONNECTION::Construct()
{
    USERNOTES.AddProperty(this, "USERNOTES", nullptr, QX_DirNone, false);
    SOURCE.AddProperty(this, "SOURCE", nullptr, QX_DirInput, false)->HostPortType(QX_PortConnection);
    DEST.AddProperty(this, "DEST", nullptr, QX_DirOutput, false)->HostPortType(QX_PortConnection);
}

QX_DEFINE_MEMBERLESS_DERIVED_LEVEL(QX_CONNECTION, QX_GENERICCONNECTION, "Model CONNECTION\tV7.2")

QX_INSTANTIATE_WRAPPERS(QX_GENERICCONNECTION)
QX_INSTANTIATE_WRAPPERS(QX_CONNECTION)
