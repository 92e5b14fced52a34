// The generic stream: user notes, a component list and four control ports,
// two of which are never connectable.
#pragma once

#include "connectivity/control_port.h"
#include "foundation/wrappers.h"

class QX_API QX_GENERICSTREAM : public QX_ModelTypeEx2 {
    QX_FRAME(QX_GENERICSTREAM)
    QX_COMPONENTLISTNAME *ComponentList() override;

    QX_STRINGPARAMETER USERNOTES{true};
    QX_COMPONENTLISTNAME COMPONENTLIST;
    QX_CONTROLPORT QX_UNCONNECTABLEINPUT{true};
    QX_CONTROLPORT QX_UNCONNECTABLEOUTPUT{true};
    QX_CONTROLPORT INPUTSIGNAL{true};
    QX_CONTROLPORT OUTPUTSIGNAL{true};
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICSTREAM)
