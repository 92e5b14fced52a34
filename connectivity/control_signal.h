// A control signal: user notes and a signal from the input control port SOURCE
// to the output control port DEST.  QX_CONTROLSIGNAL is a class level over the
// generic signal that adds only its own identity.
#pragma once

#include "connectivity/control_port.h"
#include "foundation/wrappers.h"

//      kind      type                  name       init    direction     description
// clang-format off
#define QX_GENERICCONTROLSIGNAL_MEMBERS(ROW)                                      \
    ROW(PROPERTY, (QX_STRINGPARAMETER), USERNOTES, {true}, QX_DirNone,   nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),     SOURCE,    {true}, QX_DirInput,  nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),     DEST,      {true}, QX_DirOutput, nullptr)
// clang-format on

class QX_API QX_GENERICCONTROLSIGNAL : public QX_ModelTypeEx2 {
    QX_FRAME(QX_GENERICCONTROLSIGNAL)
    QX_MEMBERS(QX_GENERICCONTROLSIGNAL_MEMBERS)
    QX_LEVEL_STATE
};

class QX_API QX_CONTROLSIGNAL : public QX_GENERICCONTROLSIGNAL {
    QX_FRAME(QX_CONTROLSIGNAL)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICCONTROLSIGNAL)
QX_EXTERN_WRAPPERS(QX_CONTROLSIGNAL)
