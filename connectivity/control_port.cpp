#include "connectivity/control_port.h"

#include "foundation/levels.h"

QX_DEFINE_MEMBERLESS_ROOT_LEVEL(QX_CONTROLPORT, QX_PortTypeEx, "Port CONTROLPORT\tV7.2")

QX_INSTANTIATE_WRAPPERS(QX_CONTROLPORT)
