// The generic structure (user notes and a component list) and the reference
// to a global instance of a structure type.
#pragma once

#include "foundation/frame.h"
#include "foundation/wrappers.h"

//      kind      type                    name           init    direction   description
// clang-format off
#define QX_GENERICSTRUCTURE_MEMBERS(ROW)                                              \
    ROW(PROPERTY, (QX_STRINGPARAMETER),   USERNOTES,     {true}, QX_DirNone, nullptr) \
    ROW(PROPERTY, (QX_COMPONENTLISTNAME), COMPONENTLIST, ,       QX_DirNone, nullptr)
// clang-format on

class QX_API QX_GENERICSTRUCTURE : public QX_StructureTypeEx {
    QX_FRAME(QX_GENERICSTRUCTURE)
    QX_COMPONENTLISTNAME *ComponentList() override;

    QX_MEMBERS(QX_GENERICSTRUCTURE_MEMBERS)
    QX_LEVEL_STATE
};

// A string parameter naming a global instance of structure type T; the host
// resolves the name.  Following it while it names no instance stops the
// process with a message.
template <class T>
class QX_API QX_GLOBALSTRUCTUREREFNAME : public QX_GlobalStructureRefBase {
public:
    QX_GLOBALSTRUCTUREREFNAME();
    ~QX_GLOBALSTRUCTUREREFNAME() override;
    QX_GLOBALSTRUCTUREREFNAME &operator=(const QX_GLOBALSTRUCTUREREFNAME &);
    T &operator*();
    operator T &();

    // A new T with its properties registered, on the host heap; the caller
    // owns it.  Null when the heap has no room.
    QX_ModelType *CreateDummyInstance() override;
    // Whether the model answers to T's container id; false for no model.
    bool CheckCompatibleStructureType(QX_ModelType *model) override;
};

extern template class QX_GLOBALSTRUCTUREREFNAME<QX_GENERICSTRUCTURE>;

QX_EXTERN_WRAPPERS(QX_GENERICSTRUCTURE)
