// The generic model: user notes, a component list and two control ports.
#pragma once

#include "connectivity/control_port.h"
#include "foundation/wrappers.h"

//      kind      type                    name           init    direction     description
// clang-format off
#define QX_GENERICMODEL_MEMBERS(ROW)                                                    \
    ROW(PROPERTY, (QX_STRINGPARAMETER),   USERNOTES,     {true}, QX_DirNone,   nullptr) \
    ROW(PROPERTY, (QX_COMPONENTLISTNAME), COMPONENTLIST, ,       QX_DirNone,   nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),       INPUTSIGNAL,   {true}, QX_DirInput,  nullptr) \
    ROW(PORT,     (QX_CONTROLPORT),       OUTPUTSIGNAL,  {true}, QX_DirOutput, nullptr)
// clang-format on

class QX_API QX_GENERICMODEL : public QX_ModelTypeEx2 {
    QX_FRAME(QX_GENERICMODEL)
    QX_COMPONENTLISTNAME *ComponentList() override;

    QX_MEMBERS(QX_GENERICMODEL_MEMBERS)
    QX_LEVEL_STATE
};

QX_EXTERN_WRAPPERS(QX_GENERICMODEL)
