// The control port: the type of every INPUTSIGNAL and OUTPUTSIGNAL member.  It
// has no properties of its own.
#pragma once

#include "foundation/frame.h"
#include "foundation/wrappers.h"

class QX_API QX_CONTROLPORT : public QX_PortTypeEx {
    QX_FRAME(QX_CONTROLPORT)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_CONTROLPORT)
