// A connection: user notes and a link from the connection port SOURCE to the
// connection port DEST.  Both ends are given host port type 4, DEST included,
// and stay exported.  QX_CONNECTION is a class level over the generic
// connection that adds only its own identity.
#pragma once

#include "connectivity/connection_port.h"
#include "foundation/wrappers.h"

//      kind            type                  name       init    direction     description
// clang-format off
#define QX_GENERICCONNECTION_MEMBERS(ROW)                                               \
    ROW(PROPERTY,       (QX_STRINGPARAMETER), USERNOTES, {true}, QX_DirNone,   nullptr) \
    ROW(CONNECTION_END, (QX_CONNECTIONPORT),  SOURCE,    {true}, QX_DirInput,  nullptr) \
    ROW(CONNECTION_END, (QX_CONNECTIONPORT),  DEST,      {true}, QX_DirOutput, nullptr)
// clang-format on

class QX_API QX_GENERICCONNECTION : public QX_ModelTypeEx2 {
    QX_FRAME(QX_GENERICCONNECTION)
    QX_MEMBERS(QX_GENERICCONNECTION_MEMBERS)
    QX_LEVEL_STATE
};

class QX_API QX_CONNECTION : public QX_GENERICCONNECTION {
    QX_FRAME(QX_CONNECTION)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICCONNECTION)
QX_EXTERN_WRAPPERS(QX_CONNECTION)
