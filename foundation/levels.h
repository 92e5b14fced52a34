// Bodies shared by the class levels of the model types, on top of the frame:
// the operations a level's member table decides (constructor, destructor,
// operator=, Construct, SetDims), and whole levels without equations, on a
// host base or on a parent level.
#pragma once

#include "foundation/frame.h"

// ---------------------------------------------------------------------------
// Row macros over a member table (frame.h).

// operator=: each member in declaration order.
#define QX_MEMBER_COPY(KIND, TYPE, NAME, INIT, DIRECTION, DESCRIPTION) \
    NAME = other.NAME;                                                 \
    QX_MEMBER_COPY_##KIND(NAME)
#define QX_MEMBER_COPY_PROPERTY(NAME)
#define QX_MEMBER_COPY_PORT(NAME)
#define QX_MEMBER_COPY_CONNECTION_END(NAME)
#define QX_MEMBER_COPY_ARRAY(NAME) QX_##NAME##_SET1 = other.QX_##NAME##_SET1;

// Construct: each member registered once, with the level as its owner; an
// array's index set just before the array.
#define QX_MEMBER_REGISTER(KIND, TYPE, NAME, INIT, DIRECTION, DESCRIPTION) \
    QX_MEMBER_REGISTER_##KIND(NAME, DESCRIPTION, DIRECTION)
#define QX_MEMBER_REGISTER_PROPERTY(NAME, DESCRIPTION, DIRECTION) \
    NAME.AddProperty(this, #NAME, DESCRIPTION, DIRECTION, false);
#define QX_MEMBER_REGISTER_PORT(NAME, DESCRIPTION, DIRECTION) \
    NAME.AddProperty(this, #NAME, DESCRIPTION, DIRECTION, false)->UnsetIsToBeExported();
#define QX_MEMBER_REGISTER_CONNECTION_END(NAME, DESCRIPTION, DIRECTION) \
    NAME.AddProperty(this, #NAME, DESCRIPTION, DIRECTION, false)->HostPortType(QX_PortConnection);
#define QX_MEMBER_REGISTER_ARRAY(NAME, DESCRIPTION, DIRECTION)                           \
    QX_##NAME##_SET1.AddProperty(this, "QX_" #NAME "_SET1", nullptr, QX_DirNone, false); \
    QX_MEMBER_REGISTER_PROPERTY(NAME, DESCRIPTION, DIRECTION)

// SetDims: each array bound to its index set.
#define QX_MEMBER_BIND(KIND, TYPE, NAME, INIT, DIRECTION, DESCRIPTION) QX_MEMBER_BIND_##KIND(NAME)
#define QX_MEMBER_BIND_PROPERTY(NAME)
#define QX_MEMBER_BIND_PORT(NAME)
#define QX_MEMBER_BIND_CONNECTION_END(NAME)
#define QX_MEMBER_BIND_ARRAY(NAME) (*NAME).SetDim(QX_##NAME##_SET1);

// ---------------------------------------------------------------------------
// The operations made from a member table.

// The operations of a level over BASE.  BASE_INIT builds the base, FIRST is
// what Construct does before registering the level's own members, and the
// SetDims of BIND_LAST runs after the level's arrays are bound.
#define QX_DEFINE_LEVEL_MEMBERS(TYPE, BASE, BASE_INIT, FIRST, BIND_LAST, MEMBERS) \
    TYPE::TYPE(bool construct) BASE_INIT                                          \
    {                                                                             \
        if (construct)                                                            \
            Construct();                                                          \
    }                                                                             \
    TYPE::~TYPE() = default;                                                      \
    TYPE &TYPE::operator=(const TYPE &other)                                      \
    {                                                                             \
        BASE::operator=(other);                                                   \
        MEMBERS(QX_MEMBER_COPY)                                                   \
        qx::CopyLevelState(*this, other);                                         \
        return *this;                                                             \
    }                                                                             \
    void TYPE::Construct()                                                        \
    {                                                                             \
        FIRST                                                                     \
        MEMBERS(QX_MEMBER_REGISTER)                                               \
    }                                                                             \
    void TYPE::SetDims()                                                          \
    {                                                                             \
        MEMBERS(QX_MEMBER_BIND)                                                   \
        BIND_LAST::SetDims();                                                     \
    }

// A root level on the host base BASE: the members are built in declaration
// order and the constructor registers them when asked; SetDims binds the
// arrays, then runs the host's; the destructor destroys the members in
// reverse order, then the host base.
#define QX_DEFINE_MEMBERS(TYPE, BASE, MEMBERS) QX_DEFINE_LEVEL_MEMBERS(TYPE, BASE, , , QX_Container, MEMBERS)

// A derived level over its generated PARENT.  The parent is built with false
// so that it registers nothing; the level's Construct registers the parent's
// properties, once, then its own.  Every parent operation is called
// directly, never through the virtual table.
#define QX_DEFINE_DERIVED_MEMBERS(TYPE, PARENT, MEMBERS) \
    QX_DEFINE_LEVEL_MEMBERS(TYPE, PARENT, : PARENT(false), PARENT::Construct();, PARENT, MEMBERS)

// ---------------------------------------------------------------------------
// Whole levels without equations, index sets or assignment statements.

// On a host base.
#define QX_DEFINE_ROOT_LEVEL(TYPE, BASE, ID, MEMBERS) \
    QX_DEFINE_IDENTITY(TYPE, ID)                      \
    QX_DEFINE_BARE_PASSES(TYPE, BASE)                 \
    QX_DEFINE_BARE_ASSIGNMENTS(TYPE, BASE)            \
    QX_DEFINE_MEMBERS(TYPE, BASE, MEMBERS)

// Over a parent level.
#define QX_DEFINE_DERIVED_LEVEL(TYPE, PARENT, ID, MEMBERS) \
    QX_DEFINE_DERIVED_IDENTITY(TYPE, PARENT, ID)           \
    QX_DEFINE_BARE_PASSES(TYPE, PARENT)                    \
    QX_DEFINE_BARE_ASSIGNMENTS(TYPE, PARENT)               \
    QX_DEFINE_DERIVED_MEMBERS(TYPE, PARENT, MEMBERS)
