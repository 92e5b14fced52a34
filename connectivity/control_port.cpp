/*
 * Defines the control port's class level with an empty member list.
 */
#include "connectivity/control_port.h"

#include "foundation/levels.h"

QX_DEFINE_ROOT_LEVEL(QX_CONTROLPORT, QX_PortTypeEx, "Port CONTROLPORT\tV7.2", QX_NO_MEMBERS)

QX_INSTANTIATE_WRAPPERS(QX_CONTROLPORT)
