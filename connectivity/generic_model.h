// The generic model: user notes, a component list and two control ports.
#pragma once

#include "connectivity/control_port.h"
#include "foundation/wrappers.h"

class QX_API QX_GENERICMODEL : public QX_ModelTypeEx2 {
    QX_FRAME(QX_GENERICMODEL)
    QX_COMPONENTLISTNAME *ComponentList() override;

    QX_STRINGPARAMETER USERNOTES{true};
    QX_COMPONENTLISTNAME COMPONENTLIST;
    QX_CONTROLPORT INPUTSIGNAL{true};
    QX_CONTROLPORT OUTPUTSIGNAL{true};
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICMODEL)
