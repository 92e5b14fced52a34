// The generic stream: user notes, a component list and four control ports,
// two of which are never connectable.
#pragma once

#include "connectivity/control_port.h"
#include "foundation/wrappers.h"

//      kind      type                    name                    init    direction     description
// clang-format off
#define QX_GENERICSTREAM_MEMBERS(ROW)                                                            \
    ROW(PROPERTY, (QX_STRINGPARAMETER),   USERNOTES,              {true}, QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_COMPONENTLISTNAME), COMPONENTLIST,          ,       QX_DirNone,   nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),       QX_UNCONNECTABLEINPUT,  {true}, QX_DirInput,  nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),       QX_UNCONNECTABLEOUTPUT, {true}, QX_DirOutput, nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),       INPUTSIGNAL,            {true}, QX_DirInput,  nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),       OUTPUTSIGNAL,           {true}, QX_DirOutput, nullptr)
// clang-format on

class QX_API QX_GENERICSTREAM : public QX_ModelTypeEx2 {
    QX_FRAME(QX_GENERICSTREAM)
    QX_COMPONENTLISTNAME *ComponentList() override;

    QX_MEMBERS(QX_GENERICSTREAM_MEMBERS)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICSTREAM)
