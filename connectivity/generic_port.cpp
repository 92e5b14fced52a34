/*
 * Defines the generic port's level from its member list and answers two host queries.
 */
#include "connectivity/generic_port.h"

#include "foundation/levels.h"

QX_DEFINE_ROOT_LEVEL(QX_GENERICPORT, QX_PortTypeEx, "Port GENERICPORT\tV7.2", QX_GENERICPORT_MEMBERS)

QX_COMPONENTLISTNAME *QX_GENERICPORT::ComponentList() { return &COMPONENTLIST; }

// Returns the flag property itself, not its current value.
QX_VarParamProp *QX_GENERICPORT::IsConnected() { return &ISCONNECTED; }

QX_INSTANTIATE_WRAPPERS(QX_GENERICPORT)
