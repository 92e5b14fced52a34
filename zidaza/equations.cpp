// Containers and model types: assignments, the structure pass (groups and
// non-zero pattern) and the expression pass (named equations, prefix token
// streams and Jacobian entries), all recorded into the session.

#include "hoststate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// A slow path reached by a jump from a fast one keeps its signature as
// written, so the jump moves no register (g++ would otherwise rewrite the
// arguments of a local function).  Clang has no such attribute: there the
// path is only kept out of line.
#if defined(__clang__)
#define QX_AS_WRITTEN [[gnu::noinline]]
#else
#define QX_AS_WRITTEN [[gnu::noipa]]
#endif

// The entry points a pass calls per token start on a cache line, so that a
// short fast path lies in as few lines as it can.
#define QX_HOT_ENTRY [[gnu::aligned(64)]]

using zidaza::Token;
using zidaza::detail::HostError;
using zidaza::detail::S;
using zidaza::detail::Session;

int QX_ModelType::m_stLastGroup = 0;

namespace {

void PassError(std::vector<std::string> &errors, const std::string &message) { errors.push_back(message); }
// The same from a constant text, out of line: the hot paths keep no frame for it.
[[gnu::noinline, gnu::cold]] void PassError(std::vector<std::string> &errors, const char *message) {
    errors.emplace_back(message);
}

// Reports a token for an equation other than the one declared last.  Kept
// out of line: the hot path below stays a few compares and a store.
[[gnu::noinline, gnu::cold]] void MisplacedToken(zidaza::ExpressionPass &x, int equation) {
    PassError(x.errors, "term or operator for equation " + std::to_string(equation) +
                            (x.equations.empty() ? ", none declared"
                                                 : ", last declared is " + std::to_string(x.equations.back().index)));
}

// A token made in a register and stored whole.  One built field by field in
// memory and then copied is read back before its stores have left the store
// buffer, which waits for every store before them (the token stream's among
// them): that wait was most of the time of an operator or term.
static_assert(offsetof(Token, kind) == 0 && offsetof(Token, code) == 4 && sizeof(Token) == 8, "a token's two fields");
inline Token MakeToken(Token::Kind kind, std::int32_t code) {
    const std::uint64_t bits = kind | static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) << 32;
    Token t;
    std::memcpy(&t, &bits, sizeof t);
    return t;
}

// Whether a list has room for one more entry without growing.
template <class T>
inline bool HasRoom(const std::vector<T> &list) {
    return list.data() + list.size() != list.data() + list.capacity();
}

// Whether a token goes at once into the residual of the given equation: that
// equation is the one declared last (Session::openEquation), and the stream
// (which the driver reserves) has room.  An equation's token range is closed
// when the next one is declared or the pass ends.
inline bool TokenFits(const Session &s, int equation) {
    return s.openEquation == equation && HasRoom(s.expression.tokens);
}

// Appends a token that fits.
inline void PutToken(zidaza::ExpressionPass &x, Token token) {
    if (x.tokens.size() == x.tokens.capacity()) __builtin_unreachable();
    x.tokens.push_back(token);
}

// Appends to a pass's recording: at most kMaxPassPositions entries, and its
// growth reserves no more, so that the positions the hot paths take from its
// size fit their 32-bit fields.
template <class T>
bool Record(std::vector<T> &list, const T &entry) {
    if (list.size() >= zidaza::kMaxPassPositions) return false;
    if (list.size() == list.capacity())
        list.reserve(std::min(std::max<std::size_t>(2 * list.size(), 64), zidaza::kMaxPassPositions));
    list.push_back(entry);
    return true;
}

// A token that does not fit: the error, or the stream's growth.
[[gnu::noinline]] void AppendToken(zidaza::ExpressionPass &x, Token token, int equation) {
    if (x.equations.empty() || x.equations.back().index != equation) return MisplacedToken(x, equation);
    if (!Record(x.tokens, token)) PassError(x.errors, "more tokens than one pass records");
}

inline void AddToken(Session &s, Token token, int equation) {
    if (__builtin_expect(TokenFits(s, equation), 1)) return PutToken(s.expression, token);
    AppendToken(s.expression, token, equation);
}

// The same before the session is known: its making goes out of line too, so
// that an operator or constant keeps no frame.  It takes the arguments of the
// member that calls it, as they are (the model first, unused), so that the
// jump to it moves no register; QX_AS_WRITTEN keeps that signature.
template <Token::Kind K>
QX_AS_WRITTEN void AppendSessionToken(const void *, std::int32_t code, int equation) {
    AppendToken(S().expression, MakeToken(K, code), equation);
}

template <Token::Kind K>
inline void AddToken(const void *model, std::int32_t code, int equation) {
    Session *s = zidaza::detail::g_Session;
    if (__builtin_expect(s != nullptr && TokenFits(*s, equation), 1))
        return PutToken(s->expression, MakeToken(K, code));
    AppendSessionToken<K>(model, code, equation);
}

void AddUnsupported(const char *what, int equation) {
    PassError(S().expression.errors, std::string("unsupported term (") + what + ") in equation " +
                                         std::to_string(equation));
    AddToken<Token::Unsupported>(nullptr, 0, equation);
}

}  // namespace

// ---------------------------------------------------------------------------
// Containers

QX_Container::QX_Container() {}
QX_Container::QX_Container(const QX_Container &o) : QX_Type(o) {}
QX_Container &QX_Container::operator=(const QX_Container &o) {
    QX_Type::operator=(o);
    return *this;
}
QX_Container::~QX_Container() {}

long QX_Container::ExecuteAssignments(int level, int context) {
    Session &s = S();
    s.baseAssignmentCalls.push_back({this, level, context});
    return s.baseAssignments;
}
int QX_Container::SetUpEquations() { return S().baseSetUpEquations; }

void QX_Container::InitialiseInternalIndexSet(QX_Set &set, QX_Value *value, int pass) {
    Session &s = S();
    if (!value) return HostError("InitialiseInternalIndexSet without a value");
    QX_Rec &r = *set.m_Rec;
    bool kept = r.userFixed;
    s.indexSets.push_back({&set, *value, pass, kept});
    if (kept) return;
    if (zidaza::detail::StoreValue(r, *value)) ++s.changes;
    r.assigned = true;
    r.fromDefault = false;
}

// ---------------------------------------------------------------------------
// Model types: the two equation passes

QX_ModelType::QX_ModelType() {}
QX_ModelType::QX_ModelType(const QX_ModelType &o) : QX_Container(o) {}
QX_ModelType &QX_ModelType::operator=(const QX_ModelType &o) {
    QX_Container::operator=(o);
    return *this;
}
QX_ModelType::~QX_ModelType() {}

int QX_ModelType::SetUpEquations() { return S().baseSetUpEquations; }
int QX_ModelType::JacPattern(int *&rows, int *&cols, QX_EquationType **equations) {
    return QX_Type::JacPattern(rows, cols, equations);
}

// An equation's range of non-zeros is closed when the next one is declared
// or the pass ends (zidaza::CloseStructure), so that a non-zero is one store.
// The equation is written in place: one built in memory first and copied is
// read back before its stores have left the store buffer.
namespace {

// Closes the last equation's range at `at` (its member `end`) and opens the
// next one, returned to be written in place.
template <class Equation>
inline Equation &OpenEquation(std::vector<Equation> &equations, std::uint32_t at, std::uint32_t Equation::*end) {
    if (!equations.empty()) equations.back().*end = at;
    return equations.emplace_back();
}

inline void OpenStructureEquation(zidaza::StructurePass &p, int group) {
    const auto at = static_cast<std::uint32_t>(p.nonzeros.size());
    zidaza::StructureEquation &e = OpenEquation(p.equations, at, &zidaza::StructureEquation::nzEnd);
    e.group = group;
    e.nzBegin = at;
    e.nzEnd = at;
}

inline void RaiseLastGroup(int group) {
    if (group > QX_ModelType::m_stLastGroup) QX_ModelType::m_stLastGroup = group;
}

// The recording taken while no equation is open: it never has room.
zidaza::StructurePass g_NoOpenStructure;

// The equation is recorded before the last group moves, as on the fast path.
// From here on the session's recording takes the pass's calls at once.
[[gnu::noinline]] void OpenStructureEquationChecked(int group) {
    zidaza::StructurePass &p = S().structure;
    OpenStructureEquation(p, group);
    zidaza::detail::g_OpenStructure = &p;
    RaiseLastGroup(group);
}

}  // namespace

zidaza::StructurePass *zidaza::detail::g_OpenStructure = &g_NoOpenStructure;
void zidaza::detail::ForgetOpenStructure() { g_OpenStructure = &g_NoOpenStructure; }

// An equation with room in the open recording keeps no frame; the first
// equation, the session's making and the list's growth are out of line,
// reached by a jump.
void QX_ModelType::SetGroupLimits(int group) {
    zidaza::StructurePass &p = *zidaza::detail::g_OpenStructure;
    if (__builtin_expect(!HasRoom(p.equations), 0)) return OpenStructureEquationChecked(group);
    if (p.equations.size() == p.equations.capacity()) __builtin_unreachable();
    OpenStructureEquation(p, group);
    RaiseLastGroup(group);
}

namespace {

[[gnu::noinline]] void AddNonZeroChecked(QX_VarParam &term) {
    zidaza::StructurePass &p = S().structure;
    if (p.equations.empty()) return PassError(p.errors, "AddNonZero before any SetGroupLimits");
    if (!Record<const QX_VarParam *>(p.nonzeros, &term)) PassError(p.errors, "more non-zeros than one pass records");
}

}  // namespace

// A non-zero of an open equation with room in the list is one compare and
// one store without a frame; no equation open, the session's making, the
// list's growth and the error are AddNonZeroChecked.
QX_HOT_ENTRY void QX_ModelType::AddNonZero(QX_VarParam &term) {
    std::vector<const QX_VarParam *> &nonzeros = zidaza::detail::g_OpenStructure->nonzeros;
    if (__builtin_expect(!HasRoom(nonzeros), 0)) return AddNonZeroChecked(term);
    if (nonzeros.size() == nonzeros.capacity()) __builtin_unreachable();
    nonzeros.push_back(&term);
}

namespace {

// The name cache's entry for a caller's text.  Models pass the same few names
// again and again, usually from constant text: the entry, checked by content,
// answers most of them without hashing.
inline Session::NameCacheEntry &NameSlot(Session &s, const char *name) {
    return s.nameCache[(reinterpret_cast<std::uintptr_t>(name) >> 3) & 63];
}

// Whether the entry holds the caller's text as it is now.  The cached name
// with its null (interned, so without one inside) bounds the comparison: the
// caller's text is neither measured nor read past its end.
inline bool Holds(const Session::NameCacheEntry &slot, const char *name) {
    return slot.text == name && std::strncmp(slot.name.data(), name, slot.name.size() + 1) == 0;
}

// The interned copy of an equation name.
std::string_view InternName(Session &s, const char *name) {
    if (name == nullptr) name = "";
    Session::NameCacheEntry &slot = NameSlot(s, name);
    if (Holds(slot, name)) return slot.name;
    slot.text = name;
    slot.name = *s.equationNames.insert(name).first;
    return slot.name;
}

// Closes the last equation's token range and opens the next one's, written
// in place like a structure equation.
inline void OpenExpressionEquation(Session &s, std::string_view name, int group, int index,
                                   const QX_ModelType *owner) {
    zidaza::ExpressionPass &x = s.expression;
    const auto at = static_cast<std::uint32_t>(x.tokens.size());
    zidaza::ExpressionEquation &e = OpenEquation(x.equations, at, &zidaza::ExpressionEquation::tokenEnd);
    e.name = name;
    e.group = group;
    e.index = index;
    e.tokenBegin = at;
    e.tokenEnd = at;
    e.owner = owner;
    s.openEquation = index;
}

// Everything else: the session's making, a name not in the cache, the list's
// growth.
[[gnu::noinline]] void AddEquationChecked(const QX_ModelType *owner, const char *name, int &counter, int group) {
    Session &s = S();
    OpenExpressionEquation(s, InternName(s, name), group, counter, owner);
    counter += 1;
}

}  // namespace

// A name the cache holds, with room in the list, is written in place without
// hashing; everything else is AddEquationChecked.
void QX_ModelType::AddEquation(const char *name, int &counter, int group) {
    Session *s = zidaza::detail::g_Session;
    if (__builtin_expect(s != nullptr && name != nullptr, 1)) {
        zidaza::ExpressionPass &x = s->expression;
        const Session::NameCacheEntry &slot = NameSlot(*s, name);
        if (__builtin_expect(HasRoom(x.equations) && Holds(slot, name), 1)) {
            if (x.equations.size() == x.equations.capacity()) __builtin_unreachable();
            OpenExpressionEquation(*s, slot.name, group, counter, this);
            counter += 1;
            return;
        }
    }
    AddEquationChecked(this, name, counter, group);
}

// The host keeps an equation object it is handed (procedure equations live
// until their procedure is destroyed); it refuses none at all.
void QX_ModelType::AddEquation(QX_EquationType *equation, int &counter, int group) {
    if (!equation) return PassError(S().expression.errors, "AddEquation without an equation");
    AddEquation(equation->Name(), counter, group);
    zidaza::detail::KeepProcedureEquation(equation);
}

int QX_ModelType::SetLocalEqnCount(int count) { return count; }

// ---------------------------------------------------------------------------
// The expression interface, implemented alike for models, structures and ports

namespace {

void ResetExpressions() { ++S().expression.resetCount; }

inline void AddOp(const void *model, EOp op, int equation) { AddToken<Token::Op>(model, op, equation); }

void AddReal(double constant, int equation) {
    Session &s = S();
    zidaza::ExpressionPass &x = s.expression;
    if (x.reals.size() >= INT32_MAX) return PassError(x.errors, "more constants than one pass records");
    const Token t = MakeToken(Token::Real, static_cast<std::int32_t>(x.reals.size()));
    x.reals.push_back(constant);
    AddToken(s, t, equation);
}

inline void AddInt(const void *model, int constant, int equation) {
    AddToken<Token::Int>(model, constant, equation);
}

[[gnu::noinline, gnu::cold]] void JacobianBufferError(zidaza::ExpressionPass &x, bool missing, int equation) {
    PassError(x.errors, missing ? "variable term for equation " + std::to_string(equation) + " without Jacobian buffers"
                                : "Jacobian buffer overflow at equation " + std::to_string(equation));
}

// A variable or parameter term: one token and one Jacobian entry (row =
// equation, column = the term's variable index), never written past the
// buffers the driver handed out.
// It takes the member's arguments as they are, the model first (unused).
QX_AS_WRITTEN void AddVarChecked(const void *, QX_VarParam &term, int *&rows, int *&cols, int equation) {
    Session &s = S();
    zidaza::ExpressionPass &x = s.expression;
    AddToken(s, MakeToken(Token::Var, term.m_VarIndex), equation);
    if (!s.rowBegin || !s.colBegin) return JacobianBufferError(x, true, equation);
    if (rows < s.rowBegin || rows >= s.rowEnd || cols < s.colBegin || cols >= s.colEnd)
        return JacobianBufferError(x, false, equation);
    *rows++ = equation;
    *cols++ = term.m_VarIndex;
}

// The term whose token fits and whose entry lies inside both buffers (an
// absent buffer's bounds let no pointer in) is three stores without a frame;
// everything else is AddVarChecked.
inline void AddVar(const void *model, QX_VarParam &term, int *&rows, int *&cols, int equation) {
    Session *s = zidaza::detail::g_Session;
    int *const r = rows, *const c = cols;
    if (__builtin_expect(s == nullptr || !TokenFits(*s, equation) || r < s->rowBegin ||
                             r >= s->rowEnd || c < s->colBegin || c >= s->colEnd,
                         0))
        return AddVarChecked(model, term, rows, cols, equation);
    const int column = term.m_VarIndex;
    PutToken(s->expression, MakeToken(Token::Var, column));
    *r = equation;
    *c = column;
    rows = r + 1;
    cols = c + 1;
}

void AddProcExpression(QX_ProcedureType *procedure, int output, int equation) {
    Session &s = S();
    zidaza::ExpressionPass &x = s.expression;
    if (x.procs.size() >= INT32_MAX) return PassError(x.errors, "more procedure outputs than one pass records");
    const Token t = MakeToken(Token::Proc, static_cast<std::int32_t>(x.procs.size()));
    x.procs.push_back({procedure, output});
    AddToken(s, t, equation);
}

}  // namespace

#define QX_DEFINE_MODEL_EXTENSIONS(Class)                                                                     \
    int Class::Compatibility() { return 6; }                                                                  \
    void Class::ResetExpressions() { ::ResetExpressions(); }                                                 \
    QX_HOT_ENTRY void Class::AddOp(EOp op, int equation) { ::AddOp(this, op, equation); }                    \
    void Class::AddTerm(QX_StrSetValue &, int equation) { AddUnsupported("string set", equation); }          \
    void Class::AddTerm(QX_IntSetValue &, int equation) { AddUnsupported("integer set", equation); }         \
    void Class::AddTerm(QX_SetValue &, int equation) { AddUnsupported("set", equation); }                    \
    void Class::AddTerm(QX_SpecType, int equation) { AddUnsupported("QX_SpecType", equation); }            \
    void Class::AddTerm(const char *, int equation) { AddUnsupported("text", equation); }                    \
    void Class::AddTerm(double constant, int equation) { AddReal(constant, equation); }                      \
    QX_HOT_ENTRY void Class::AddTerm(int constant, int equation) { AddInt(this, constant, equation); }       \
    QX_HOT_ENTRY void Class::AddTerm(QX_VarParam &term, int *&rows, int *&cols, int equation) {             \
        AddVar(this, term, rows, cols, equation);                                                            \
    }                                                                                                         \
    void Class::AddTerm(QX_IntegerSetIter &, int *&, int *&, int equation) {                                 \
        AddUnsupported("integer iterator", equation);                                                         \
    }                                                                                                         \
    void Class::AddTerm(QX_StringSetIter &, int *&, int *&, int equation) {                                  \
        AddUnsupported("string iterator", equation);                                                          \
    }                                                                                                         \
    void Class::AddCondExpress(int, const char *, int equation) { AddUnsupported("condition", equation); }   \
    void Class::EndCondExpress(int) {}                                                                        \
    bool Class::Linearity(int *, int, int *, int) { return false; }                                           \
    bool Class::Evaluate(double *, double *, int, int) { return false; }                                      \
    void Class::ConcatLists(ExpressTree **, void *&) {}                                                       \
    void Class::AddProcExpression(QX_ProcedureType *procedure, int output, int equation, const char *) {      \
        ::AddProcExpression(procedure, output, equation);                                                     \
    }                                                                                                         \
    void *Class::GroupVars(int) { return nullptr; }                                                           \
    bool Class::ActivityPattern(int, bool, bool, int, QX_Variable **, unsigned char *) { return false; }     \
    int Class::JacEx(double *, int, int, int) { return 0; }

#define QX_DEFINE_MODEL_DISCONTINUITY(Class)    \
    bool Class::HasDiscontinuity() { return false; } \
    void Class::EventReset() {}                 \
    bool Class::Changed() { return false; }     \
    bool Class::Tripped() { return false; }

#define QX_DEFINE_PROC_CALL(Class)                                               \
    void Class::AddProcCall(QX_ProcedureType *procedure, int argument) {         \
        S().procCalls.push_back({this, procedure, argument});                    \
    }

QX_DEFINE_MODEL_EXTENSIONS(QX_ModelTypeEx)
QX_DEFINE_MODEL_EXTENSIONS(QX_PortTypeEx)
QX_DEFINE_MODEL_EXTENSIONS(QX_StructureTypeEx)
QX_DEFINE_MODEL_DISCONTINUITY(QX_ModelTypeEx)
QX_DEFINE_MODEL_DISCONTINUITY(QX_StructureTypeEx)
QX_DEFINE_PROC_CALL(QX_ModelTypeEx)
QX_DEFINE_PROC_CALL(QX_StructureTypeEx)

// ---------------------------------------------------------------------------
// The model, port and structure classes

QX_ModelTypeEx::QX_ModelTypeEx() {}
QX_ModelTypeEx::QX_ModelTypeEx(const QX_ModelTypeEx &o) : QX_ModelType(o), QX_ModelExtensions(), QX_ModelDiscontinuity() {}
QX_ModelTypeEx &QX_ModelTypeEx::operator=(const QX_ModelTypeEx &o) {
    QX_ModelType::operator=(o);
    return *this;
}
QX_ModelTypeEx::~QX_ModelTypeEx() {}

QX_ModelTypeEx2::QX_ModelTypeEx2() {}
QX_ModelTypeEx2::QX_ModelTypeEx2(const QX_ModelTypeEx2 &o) : QX_ModelTypeEx(o), QX_ModelExtensions2() {}
QX_ModelTypeEx2 &QX_ModelTypeEx2::operator=(const QX_ModelTypeEx2 &o) {
    QX_ModelTypeEx::operator=(o);
    return *this;
}
QX_ModelTypeEx2::~QX_ModelTypeEx2() {}
bool QX_ModelTypeEx2::Evaluate2(double *, double *, double *, int, int) { return false; }
int QX_ModelTypeEx2::JacEx2(double *, double *, int, int, int) { return 0; }

QX_PortType::QX_PortType() {}
QX_PortType::QX_PortType(const QX_PortType &o) : QX_ModelType(o) {}
QX_PortType &QX_PortType::operator=(const QX_PortType &o) {
    QX_ModelType::operator=(o);
    return *this;
}
QX_PortType::~QX_PortType() {}
QX_HostPortType QX_PortType::HostPortType() { return m_Rec->hostPortType; }

QX_PortTypeEx::QX_PortTypeEx() {}
QX_PortTypeEx::QX_PortTypeEx(const QX_PortTypeEx &o) : QX_PortType(o), QX_ModelExtensions() {}
QX_PortTypeEx &QX_PortTypeEx::operator=(const QX_PortTypeEx &o) {
    QX_PortType::operator=(o);
    return *this;
}
QX_PortTypeEx::~QX_PortTypeEx() {}

// The connection-name set is the host's own member of the multiport.
QX_MULTIPORT_BaseType::QX_MULTIPORT_BaseType() {
    m_ConnectionNames.m_Rec->name = "QX_CONNECTIONNAMES";
    m_ConnectionNames.m_Rec->owner = this;
}
QX_MULTIPORT_BaseType &QX_MULTIPORT_BaseType::operator=(const QX_MULTIPORT_BaseType &o) {
    QX_PortType::operator=(o);
    m_ConnectionNames = o.m_ConnectionNames;
    return *this;
}
QX_MULTIPORT_BaseType::~QX_MULTIPORT_BaseType() {}
const char *QX_MULTIPORT_BaseType::QX_ContainerId() { return "Port MULTIPORT\tV7.2"; }
const char *QX_MULTIPORT_BaseType::QX_DefaultDESCRIPTION() const { return QX_ContainerId(); }
bool QX_MULTIPORT_BaseType::ContainerDerivesFrom(const char *name) {
    return name && SUValue::CompareCI(name, QX_ContainerId()) == 0;
}

QX_StructureType::QX_StructureType() {}
QX_StructureType::QX_StructureType(const QX_StructureType &o) : QX_ModelType(o) {}
QX_StructureType &QX_StructureType::operator=(const QX_StructureType &o) {
    QX_ModelType::operator=(o);
    return *this;
}
QX_StructureType::~QX_StructureType() {}

QX_StructureTypeEx::QX_StructureTypeEx() {}
QX_StructureTypeEx::QX_StructureTypeEx(const QX_StructureTypeEx &o)
    : QX_StructureType(o), QX_ModelExtensions(), QX_ModelDiscontinuity() {}
QX_StructureTypeEx &QX_StructureTypeEx::operator=(const QX_StructureTypeEx &o) {
    QX_StructureType::operator=(o);
    return *this;
}
QX_StructureTypeEx::~QX_StructureTypeEx() {}
