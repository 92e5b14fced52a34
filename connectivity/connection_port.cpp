/*
 * Defines the connection port's class level with an empty member list.
 */
#include "connectivity/connection_port.h"

#include "foundation/levels.h"

QX_DEFINE_ROOT_LEVEL(QX_CONNECTIONPORT, QX_PortTypeEx, "Port CONNECTIONPORT\tV7.2", QX_NO_MEMBERS)

QX_INSTANTIATE_WRAPPERS(QX_CONNECTIONPORT)
