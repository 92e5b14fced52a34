#include "connectivity/generic_port.h"

#include "foundation/levels.h"

QX_DEFINE_BARE_ROOT_LEVEL(QX_GENERICPORT, QX_PortTypeEx, "Port GENERICPORT\tV7.2")

QX_GENERICPORT::QX_GENERICPORT(bool construct)
{
    if (construct)
        Construct();
}

QX_GENERICPORT &QX_GENERICPORT::operator=(const QX_GENERICPORT &other)
{
    QX_PortTypeEx::operator=(other);
    ISCONNECTED = other.ISCONNECTED;
    ISLINKED = other.ISLINKED;
    COMPONENTLIST = other.COMPONENTLIST;
    qx::CopyLevelState(*this, other);
    return *this;
}

void QX_GENERICPORT::Construct()
{
    ISCONNECTED.AddProperty(this, "ISCONNECTED", nullptr, QX_DirNone, false);
    ISLINKED.AddProperty(this, "ISLINKED", nullptr, QX_DirNone, false);
    COMPONENTLIST.AddProperty(this, "COMPONENTLIST", nullptr, QX_DirNone, false);
}

QX_COMPONENTLISTNAME *QX_GENERICPORT::ComponentList() { return &COMPONENTLIST; }

QX_VarParamProp *QX_GENERICPORT::IsConnected() { return &ISCONNECTED; }

QX_INSTANTIATE_WRAPPERS(QX_GENERICPORT)
