// Bodies shared by the class levels of the model types, on top of the frame:
// a root level on a host base, and a derived level that adds nothing but its
// own identity to its parent.
#pragma once

#include "foundation/frame.h"

// Everything of a root level except its constructor, operator= and Construct,
// which depend on its members: identity, the bare passes, the bare
// assignments, dimensioning (no arrays) and the destructor (members in
// reverse order, then the host base).
#define QX_DEFINE_BARE_ROOT_LEVEL(TYPE, BASE, ID)                \
    QX_DEFINE_IDENTITY(TYPE, ID)                                 \
    QX_DEFINE_BARE_PASSES(TYPE, BASE)                            \
    QX_DEFINE_BARE_ASSIGNMENTS(TYPE, BASE)                       \
    void TYPE::SetDims() { QX_Container::SetDims(); }            \
    TYPE::~TYPE() = default;

// A root level without members: the constructor registers nothing.
#define QX_DEFINE_MEMBERLESS_ROOT_LEVEL(TYPE, BASE, ID)          \
    QX_DEFINE_BARE_ROOT_LEVEL(TYPE, BASE, ID)                    \
    TYPE::TYPE(bool construct)                                   \
    {                                                            \
        if (construct)                                           \
            Construct();                                         \
    }                                                            \
    TYPE &TYPE::operator=(const TYPE &other)                     \
    {                                                            \
        BASE::operator=(other);                                  \
        qx::CopyLevelState(*this, other);                        \
        return *this;                                            \
    }                                                            \
    void TYPE::Construct() {}

// A derived level without members of its own.  The parent is built with false
// so that it registers nothing; the level's Construct registers the parent's
// properties, once.  Every parent operation is called directly, never through
// the virtual table.
#define QX_DEFINE_MEMBERLESS_DERIVED_LEVEL(TYPE, PARENT, ID)     \
    QX_DEFINE_DERIVED_IDENTITY(TYPE, PARENT, ID)                 \
    QX_DEFINE_BARE_PASSES(TYPE, PARENT)                          \
    QX_DEFINE_BARE_ASSIGNMENTS(TYPE, PARENT)                     \
    TYPE::TYPE(bool construct) : PARENT(false)                   \
    {                                                            \
        if (construct)                                           \
            Construct();                                         \
    }                                                            \
    TYPE::~TYPE() = default;                                     \
    TYPE &TYPE::operator=(const TYPE &other)                     \
    {                                                            \
        PARENT::operator=(other);                                \
        qx::CopyLevelState(*this, other);                        \
        return *this;                                            \
    }                                                            \
    void TYPE::Construct() { PARENT::Construct(); }              \
    void TYPE::SetDims() { PARENT::SetDims(); }
