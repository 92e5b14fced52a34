// The model-type frame: what every model, port, stream and structure type of
// the library has, written once.  A type class declares its operations with
// QX_FRAME and its per-level bookkeeping with QX_LEVEL_STATE, and defines the
// common bodies with the QX_DEFINE_* macros below; only its members, its
// registration, its dimensioning, its assignment statements and its equations
// are its own.
//
// Exports.  The library is built with hidden visibility (inline functions
// included): what the host finds in it by name is only what is marked
// QX_API, that is every class of the library (with its members, virtual
// table and typeinfo), and in exports/ the factories, data words and
// resources.  Everything else (the helpers of namespace qx and the standard
// library's template instances that the library's code makes) stays local,
// so the library's calls to it bind within the library.  Nothing of the
// host's is compiled here: the host's header gives no member a body, so
// every host member is imported by name (host/zidaza.h).
#pragma once

#include "foundation/integers.h"
#include "host/zidaza.h"

#include <strings.h>

#include <type_traits>

#define QX_API __attribute__((visibility("default")))

// An inline member that owns function-local statics.  Being inline, g++
// emits each static and its guard word as unique global symbols, so the host
// reaches them by their decorated names (as "_ZZ...E7Default" and
// "_ZGVZ...E7Default") and every module of the process shares the one object;
// the member itself is emitted and exported as well, although the library
// hides inline functions otherwise.  (A library with unique symbols stays
// loaded until the process ends, so the statics are destroyed then.)
#define QX_STATIC_OWNER QX_API __attribute__((used))

#define QX_UNPAREN(...) __VA_ARGS__

#define QX_FRAME(TYPE)                                                            \
public:                                                                           \
    static const char *QX_ContainerId();                                          \
    TYPE &operator*();                                                            \
    explicit TYPE(bool construct = true);                                         \
    ~TYPE() override;                                                             \
    TYPE &operator=(const TYPE &);                                                \
    void Construct();                                                             \
    void SetDims() override;                                                      \
    long ExecuteAssignments(int level, int context) override;                     \
    long ExecuteAssignments0(int level, int context, long status);                \
    int SetUpEquations() override;                                                \
    int JacPattern(int *&rows, int *&cols, QX_EquationType **equations) override; \
    int Residuals(double *, int, int) override;                                   \
    int Jacobian(double *, int, int) override;                                    \
    const char *QX_DefaultDESCRIPTION() const override;                           \
    bool ContainerDerivesFrom(const char *name) override;

// The members of a level: one table, a macro that calls its row macro once
// per member, in declaration order:
//
//   ROW(KIND, (TYPE), NAME, INIT, DIRECTION, DESCRIPTION)
//
// KIND         PROPERTY: a plain property.  PORT: a port, not exported once
//              registered (UnsetIsToBeExported).  CONNECTION_END: a port
//              given host port type 4 instead.  ARRAY: an array with one
//              integer index; its own index set QX_<NAME>_SET1 follows it,
//              is registered just before it and binds it in SetDims.
// TYPE         the member's class, in parentheses
// NAME         the member, also its property name
// INIT         its initialiser: {true}, or nothing for the default constructor
// DIRECTION    QX_DirInput or QX_DirOutput for a port, else QX_DirNone
// DESCRIPTION  the text registered with it, or nullptr
//
// The class declares its members with QX_MEMBERS(TABLE); its constructor,
// destructor, operator=, Construct and SetDims are made from the same table
// (levels.h), so declaration, copy and registration order are one order.
#define QX_MEMBERS(TABLE) TABLE(QX_MEMBER_DECLARE)
#define QX_MEMBER_DECLARE(KIND, TYPE, NAME, INIT, DIRECTION, DESCRIPTION) \
    QX_UNPAREN TYPE NAME INIT;                                            \
    QX_MEMBER_DECLARE_##KIND(NAME)
#define QX_MEMBER_DECLARE_PROPERTY(NAME)
#define QX_MEMBER_DECLARE_PORT(NAME)
#define QX_MEMBER_DECLARE_CONNECTION_END(NAME)
#define QX_MEMBER_DECLARE_ARRAY(NAME) QX_INTEGERSET QX_##NAME##_SET1;

// The table of a level without members.
#define QX_NO_MEMBERS(ROW)

// The three ints of a class level: group base and equation count from the
// structure pass, Jacobian entries written by the expression pass.
#define QX_LEVEL_STATE       \
public:                      \
    int m_GroupBase = 0;     \
    int m_LocalEqnCount = 0; \
    int m_LocalNZCount = 0;

namespace qx {

// Case-insensitive comparison of a container id; a null name matches nothing.
inline bool IdMatches(const char *name, const char *id) { return name != nullptr && strcasecmp(name, id) == 0; }

// Structure pass of one class level.  `base` runs the base level's pass;
// `declare(count)` declares this level's equations and returns the new count.
template <class Level, class Base, class Declare>
int StructurePass(Level &self, Base base, Declare declare)
{
    const int r = base();
    if (r < 0)
        return r;
    self.m_GroupBase = QX_ModelType::m_stLastGroup;
    self.m_LocalEqnCount = 0;
    const int count = declare(r);
    self.m_LocalEqnCount = ClampToInt(static_cast<long long>(count) - r);
    return self.QX_ModelType::SetLocalEqnCount(count);
}

// The start of a level's expression pass: its expressions reset.
template <class Level>
void ResetLevelExpressions(Level &self)
{
    if constexpr (std::is_base_of_v<QX_ModelExtensions, Level>)
        static_cast<QX_ModelExtensions &>(self).ResetExpressions();
}

// Expression pass of one class level.  A negative base result is a failure
// and goes back unchanged before anything is declared.
template <class Level, class Base, class Declare>
int ExpressionPass(Level &self, int *&rows, Base base, Declare declare)
{
    ResetLevelExpressions(self);
    int count = base();
    if (count < 0)
        return count;
    const int *start = rows;
    count = declare(count);
    self.m_LocalNZCount = ClampToInt(rows - start);
    return count;
}

// Expression pass of a level without equations: the base's result, untested,
// and no Jacobian entry of the level's own, whatever the base returned.
template <class Level, class Base>
int BareExpressionPass(Level &self, Base base)
{
    ResetLevelExpressions(self);
    const int count = base();
    self.m_LocalNZCount = 0;
    return count;
}

inline int NoEquations(int count) { return count; }

// The closed range [lo .. hi] of ints (node numbers, sections), none when
// hi < lo, with bounds worked out wide.  What lies past the int range is cut
// off; a range with no int in it is handed over as the empty range [1 .. 0],
// and so are the bounds (0, INT_MIN), which the host reads as the set {0}:
// an empty range stays empty.
inline QX_IntSetValue Range(long long lo, long long hi)
{
    if (lo > INT_MAX || hi < INT_MIN || (lo == 0 && hi == INT_MIN))
        return QX_IntSetValue(1, 0);
    return QX_IntSetValue(ClampToInt(lo), ClampToInt(hi));
}

// operator= of a level copies its three ints last.
template <class Level>
void CopyLevelState(Level &to, const Level &from)
{
    to.m_GroupBase = from.m_GroupBase;
    to.m_LocalEqnCount = from.m_LocalEqnCount;
    to.m_LocalNZCount = from.m_LocalNZCount;
}

}  // namespace qx

// Identity and the fixed operations of a root level (on a host base).
// operator* is out of line, so that every type exports it.
#define QX_DEFINE_IDENTITY(TYPE, ID)                                                                         \
    const char *TYPE::QX_ContainerId() { return ID; }                                                        \
    TYPE &TYPE::operator*() { return *this; }                                                                \
    const char *TYPE::QX_DefaultDESCRIPTION() const { return QX_ContainerId(); }                             \
    bool TYPE::ContainerDerivesFrom(const char *name) { return qx::IdMatches(name, QX_ContainerId()); }      \
    long TYPE::ExecuteAssignments(int level, int context) { return ExecuteAssignments0(level, context, 0); } \
    int TYPE::Residuals(double *, int, int) { return 0; }                                                    \
    int TYPE::Jacobian(double *, int, int) { return 0; }

// The same for a derived level: it also answers to its parent's ids.
#define QX_DEFINE_DERIVED_IDENTITY(TYPE, PARENT, ID)                                                         \
    const char *TYPE::QX_ContainerId() { return ID; }                                                        \
    TYPE &TYPE::operator*() { return *this; }                                                                \
    const char *TYPE::QX_DefaultDESCRIPTION() const { return QX_ContainerId(); }                             \
    bool TYPE::ContainerDerivesFrom(const char *name)                                                        \
    {                                                                                                        \
        return qx::IdMatches(name, QX_ContainerId()) || PARENT::ContainerDerivesFrom(name);                  \
    }                                                                                                        \
    long TYPE::ExecuteAssignments(int level, int context) { return ExecuteAssignments0(level, context, 0); } \
    int TYPE::Residuals(double *, int, int) { return 0; }                                                    \
    int TYPE::Jacobian(double *, int, int) { return 0; }

// Passes of a level without equations.  BASE is the host base or the parent level.
#define QX_DEFINE_BARE_PASSES(TYPE, BASE)                                                              \
    int TYPE::SetUpEquations()                                                                         \
    {                                                                                                  \
        return qx::StructurePass(                                                                      \
            *this, [this] { return BASE::SetUpEquations(); }, qx::NoEquations);                        \
    }                                                                                                  \
    int TYPE::JacPattern(int *&rows, int *&cols, QX_EquationType **equations)                          \
    {                                                                                                  \
        return qx::BareExpressionPass(*this, [&] { return BASE::JacPattern(rows, cols, equations); }); \
    }

// Assignments of a level without index sets or statements: both passes are
// empty, so the base's status is all there is.  The base gets the level one
// lower (held at the least int).
#define QX_DEFINE_BARE_ASSIGNMENTS(TYPE, BASE)                        \
    long TYPE::ExecuteAssignments0(int level, int context, long)      \
    {                                                                 \
        return BASE::ExecuteAssignments(qx::OneLess(level), context); \
    }

// ---------------------------------------------------------------------------
// Assignment protocol of one class level.  Every value the level hands the
// host, to a property (Assign) or to one of its internal index sets, carries
// the tags (context, level, statement number); the host's status is not looked
// at.  Statements are numbered from 1 within the level, the index-set
// initialisations first.
namespace qx {

class Assigner {
public:
    Assigner(int level, int context) : m_Level(level), m_Context(context) {}

    template <class V>
    void operator()(int statement, QX_VarParamProp &target, const V &value) const
    {
        QX_Value tagged(value, m_Context, m_Level, statement);
        target.Assign(&tagged);
    }

    template <class V>
    void InitialiseSet(QX_Container &owner, int statement, QX_Set &set, const V &value, int pass) const
    {
        QX_Value tagged(value, m_Context, m_Level, statement);
        owner.InitialiseInternalIndexSet(set, &tagged, pass);
    }

private:
    int m_Level;
    int m_Context;
};

// The assignment frame: the base level's assignments first (its result is the
// level's result, passed on untested), then pass 0 (index sets, statements),
// then pass 1 (index sets again, from the values the statements left).
template <class Base, class Sets, class Statements>
long AssignmentPasses(Base base, Sets initialiseSets, Statements statements)
{
    const long status = base();
    initialiseSets(0);
    statements();
    initialiseSets(1);
    return status;
}

}  // namespace qx
