#include "connectivity/control_port.h"

QX_DEFINE_IDENTITY(QX_CONTROLPORT, "Port CONTROLPORT\tV7.2")
QX_DEFINE_BARE_PASSES(QX_CONTROLPORT, QX_PortTypeEx)
QX_DEFINE_BARE_ASSIGNMENTS(QX_CONTROLPORT, QX_PortTypeEx)

QX_CONTROLPORT::QX_CONTROLPORT(bool construct)
{
    if (construct)
        Construct();
}

QX_CONTROLPORT::~QX_CONTROLPORT() = default;

QX_CONTROLPORT &QX_CONTROLPORT::operator=(const QX_CONTROLPORT &other)
{
    QX_PortTypeEx::operator=(other);
    qx::CopyLevelState(*this, other);
    return *this;
}

void QX_CONTROLPORT::Construct() {}

void QX_CONTROLPORT::SetDims() { QX_Container::SetDims(); }

QX_INSTANTIATE_WRAPPERS(QX_CONTROLPORT)
