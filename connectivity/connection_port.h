// The connection port: the two ends of a connection and the element type of
// the connection multiport.  It has no properties of its own.
#pragma once

#include "foundation/frame.h"
#include "foundation/wrappers.h"

class QX_API QX_CONNECTIONPORT : public QX_PortTypeEx {
    QX_FRAME(QX_CONNECTIONPORT)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_CONNECTIONPORT)
