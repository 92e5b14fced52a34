// The generic port: two logical flags and a component list; the element type
// of the generic multiport.  The only port type that answers the host's
// IsConnected and ComponentList queries.
#pragma once

#include "foundation/frame.h"
#include "foundation/wrappers.h"

//      kind      type                        name           init    direction   description
// clang-format off
#define QX_GENERICPORT_MEMBERS(ROW)                                                       \
    ROW(PROPERTY, (QX_FalseLOGICALPARAMETER), ISCONNECTED,   {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_FalseLOGICALPARAMETER), ISLINKED,      {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_COMPONENTLISTNAME),     COMPONENTLIST, ,       QX_DirNone, nullptr)
// clang-format on

class QX_API QX_GENERICPORT : public QX_PortTypeEx {
    QX_FRAME(QX_GENERICPORT)
    QX_COMPONENTLISTNAME *ComponentList() override;
    QX_VarParamProp *IsConnected() override;

    QX_MEMBERS(QX_GENERICPORT_MEMBERS)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICPORT)
