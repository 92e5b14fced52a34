// Containers and model types: assignments, the structure pass (groups and
// non-zero pattern) and the expression pass (named equations, prefix token
// streams and Jacobian entries), all recorded into the session.

#include "hoststate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using zidaza::Token;
using zidaza::detail::HostError;
using zidaza::detail::S;
using zidaza::detail::Session;

int QX_ModelType::m_stLastGroup = 0;

using zidaza::detail::JacobianBufferError;
using zidaza::detail::MisplacedToken;
using zidaza::detail::PassError;

namespace {

// Appends to a pass's recording: at most kMaxPassPositions entries, and its
// growth reserves no more, so that the positions taken from its size fit
// their 32-bit fields and a recording with room takes one more.  A recording
// with room (the driver reserves them) takes an entry in one store; growing
// it is GrowAndRecord's, out of line, so that the store needs no frame.  The
// entry is written into its slot as it is (an entry handed to push_back by
// reference is first stored field by field and read back whole).
template <class T>
[[gnu::noinline]] void GrowAndRecord(std::vector<T> &list, T entry, std::vector<std::string> &errors, const char *full)
{
    if (list.size() >= zidaza::kMaxPassPositions)
        return PassError(errors, full);
    list.reserve(std::min(std::max<std::size_t>(2 * list.size(), 64), zidaza::kMaxPassPositions));
    list.emplace_back() = entry;
}

// `full` is the pass's error when the recording is at its limit.
template <class T>
inline void Record(std::vector<T> &list, T entry, std::vector<std::string> &errors, const char *full)
{
    if (list.size() == list.capacity())
        return GrowAndRecord(list, entry, errors, full);
    list.emplace_back() = entry;
}

// A token goes into the residual of the equation declared last
// (Session::openEquation); one for any other equation is refused with an
// error.  An equation's token range is closed when the next one is declared
// or the pass ends.  A token for the open equation, with room in the stream,
// is one store (AddToken); the error and the stream's growth are
// AppendToken's, out of line, so that the store needs no frame.
[[gnu::noinline]] void AppendToken(Session &s, Token token, int equation)
{
    zidaza::ExpressionPass &x = s.expression;
    if (s.openEquation != equation)
        return MisplacedToken(x, equation);
    Record(x.tokens, token, x.errors, "more tokens than one pass records");
}

inline void AddToken(Session &s, Token token, int equation)
{
    std::vector<Token> &tokens = s.expression.tokens;
    if (s.openEquation != equation || tokens.size() == tokens.capacity())
        return AppendToken(s, token, equation);
    tokens.emplace_back() = token;
}

// A variable term whose Jacobian entry would fall outside the buffers: the
// error, and its token all the same.
[[gnu::noinline]] void VarOutsideBuffers(Session &s, int column, int equation)
{
    JacobianBufferError(s.expression, !s.rowBegin || !s.colBegin, equation);
    AddToken(s, Token{Token::Var, column}, equation);
}

void AddUnsupported(const char *what, int equation)
{
    Session &s = S();
    PassError(s.expression.errors,
              std::string("unsupported term (") + what + ") in equation " + std::to_string(equation));
    AddToken(s, Token{Token::Unsupported, 0}, equation);
}

}  // namespace

// ---------------------------------------------------------------------------
// Containers

QX_Container::QX_Container() {}
QX_Container::QX_Container(const QX_Container &o) : QX_Type(o) {}
QX_Container &QX_Container::operator=(const QX_Container &o)
{
    QX_Type::operator=(o);
    return *this;
}
QX_Container::~QX_Container() {}

long QX_Container::ExecuteAssignments(int level, int context)
{
    Session &s = S();
    s.baseAssignmentCalls.push_back({this, level, context});
    return s.baseAssignments;
}
int QX_Container::SetUpEquations() { return S().baseSetUpEquations; }

void QX_Container::InitialiseInternalIndexSet(QX_Set &set, QX_Value *value, int pass)
{
    Session &s = S();
    if (!value)
        return HostError("InitialiseInternalIndexSet without a value");
    QX_Rec &r = *set.m_Rec;
    bool kept = r.userFixed;
    if (s.logAssignments)
        s.indexSets.push_back({&set, *value, pass, kept});
    if (kept)
        return;
    if (zidaza::detail::StoreValue(r, *value))
        ++s.changes;
    r.assigned = true;
    r.fromDefault = false;
}

// ---------------------------------------------------------------------------
// Model types: the two equation passes

QX_ModelType::QX_ModelType() {}
QX_ModelType::QX_ModelType(const QX_ModelType &o) : QX_Container(o) {}
QX_ModelType &QX_ModelType::operator=(const QX_ModelType &o)
{
    QX_Container::operator=(o);
    return *this;
}
QX_ModelType::~QX_ModelType() {}

int QX_ModelType::SetUpEquations() { return S().baseSetUpEquations; }
int QX_ModelType::JacPattern(int *&rows, int *&cols, QX_EquationType **equations)
{
    return QX_Type::JacPattern(rows, cols, equations);
}

// An equation's range of non-zeros or tokens is closed when the next one is
// declared or the pass ends (RunStructurePass, RunExpressionPass).
namespace {

// Closes the last equation's range at `at` (its member `end`) and opens the
// next one, returned to be filled in.
template <class Equation>
Equation &OpenEquation(std::vector<Equation> &equations, std::uint32_t at, std::uint32_t Equation::*end)
{
    if (!equations.empty())
        equations.back().*end = at;
    return equations.emplace_back();
}

// The interned copy of an equation name, for the process's life.  Models
// pass the same few names again and again, mostly one name for many
// equations in a row: the name met last is compared first, by its text.
std::string_view InternName(Session &s, const char *name)
{
    const std::string_view text = name ? name : "";
    if (text == s.lastEquationName)
        return s.lastEquationName;
    auto found = s.equationNames.find(text);
    if (found == s.equationNames.end()) {
        const std::string &kept = s.equationTexts.emplace_back(text);
        found = s.equationNames.insert(kept).first;
    }
    s.lastEquationName = *found;
    return s.lastEquationName;
}

}  // namespace

void QX_ModelType::SetGroupLimits(int group)
{
    zidaza::StructurePass &p = S().structure;
    const auto at = static_cast<std::uint32_t>(p.nonzeros.size());
    zidaza::StructureEquation &e = OpenEquation(p.equations, at, &zidaza::StructureEquation::nzEnd);
    e.group = group;
    e.nzBegin = at;
    e.nzEnd = at;
    if (group > m_stLastGroup)
        m_stLastGroup = group;
}

void QX_ModelType::AddNonZero(QX_VarParam &term)
{
    zidaza::StructurePass &p = S().structure;
    if (p.equations.empty())
        return PassError(p.errors, "AddNonZero before any SetGroupLimits");
    Record<const QX_VarParam *>(p.nonzeros, &term, p.errors, "more non-zeros than one pass records");
}

void QX_ModelType::AddEquation(const char *name, int &counter, int group)
{
    Session &s = S();
    zidaza::ExpressionPass &x = s.expression;
    const auto at = static_cast<std::uint32_t>(x.tokens.size());
    zidaza::ExpressionEquation &e = OpenEquation(x.equations, at, &zidaza::ExpressionEquation::tokenEnd);
    e.name = InternName(s, name);
    e.group = group;
    e.index = counter;
    e.tokenBegin = at;
    e.tokenEnd = at;
    e.owner = this;
    s.openEquation = counter;
    counter += 1;
}

// The host keeps an equation object it is handed (procedure equations live
// until their procedure is destroyed); it refuses none at all.
void QX_ModelType::AddEquation(QX_EquationType *equation, int &counter, int group)
{
    if (!equation)
        return PassError(S().expression.errors, "AddEquation without an equation");
    AddEquation(equation->Name(), counter, group);
    zidaza::detail::KeepProcedureEquation(equation);
}

int QX_ModelType::SetLocalEqnCount(int count) { return count; }

// ---------------------------------------------------------------------------
// The expression interface, implemented alike for models, structures and ports

namespace {

void ResetExpressions() { ++S().expression.resetCount; }

void AddOp(EOp op, int equation) { AddToken(S(), Token{Token::Op, op}, equation); }

void AddInt(int constant, int equation) { AddToken(S(), Token{Token::Int, constant}, equation); }

void AddReal(double constant, int equation)
{
    Session &s = S();
    zidaza::ExpressionPass &x = s.expression;
    if (x.reals.size() >= INT32_MAX)
        return PassError(x.errors, "more constants than one pass records");
    const Token t{Token::Real, static_cast<std::int32_t>(x.reals.size())};
    x.reals.push_back(constant);
    AddToken(s, t, equation);
}

// A variable or parameter term: one token and one Jacobian entry (row =
// equation, column = the term's variable index), never written past the
// buffers the driver handed out (absent buffers have empty bounds).
void AddVar(QX_VarParam &term, int *&rows, int *&cols, int equation)
{
    Session &s = S();
    const int column = term.m_VarIndex;
    if (rows < s.rowBegin || rows >= s.rowEnd || cols < s.colBegin || cols >= s.colEnd)
        return VarOutsideBuffers(s, column, equation);
    *rows++ = equation;
    *cols++ = column;
    AddToken(s, Token{Token::Var, column}, equation);
}

void AddProcExpression(QX_ProcedureType *procedure, int output, int equation)
{
    Session &s = S();
    zidaza::ExpressionPass &x = s.expression;
    if (x.procs.size() >= INT32_MAX)
        return PassError(x.errors, "more procedure outputs than one pass records");
    const Token t{Token::Proc, static_cast<std::int32_t>(x.procs.size())};
    x.procs.push_back({procedure, output});
    AddToken(s, t, equation);
}

}  // namespace

#define QX_DEFINE_MODEL_EXTENSIONS(Class)                                                                  \
    int Class::Compatibility() { return 6; }                                                               \
    void Class::ResetExpressions() { ::ResetExpressions(); }                                               \
    void Class::AddOp(EOp op, int equation) { ::AddOp(op, equation); }                                     \
    void Class::AddTerm(QX_StrSetValue &, int equation) { AddUnsupported("string set", equation); }        \
    void Class::AddTerm(QX_IntSetValue &, int equation) { AddUnsupported("integer set", equation); }       \
    void Class::AddTerm(QX_SetValue &, int equation) { AddUnsupported("set", equation); }                  \
    void Class::AddTerm(QX_SpecType, int equation) { AddUnsupported("QX_SpecType", equation); }            \
    void Class::AddTerm(const char *, int equation) { AddUnsupported("text", equation); }                  \
    void Class::AddTerm(double constant, int equation) { AddReal(constant, equation); }                    \
    void Class::AddTerm(int constant, int equation) { AddInt(constant, equation); }                        \
    void Class::AddTerm(QX_VarParam &term, int *&rows, int *&cols, int equation)                           \
    {                                                                                                      \
        AddVar(term, rows, cols, equation);                                                                \
    }                                                                                                      \
    void Class::AddTerm(QX_IntegerSetIter &, int *&, int *&, int equation)                                 \
    {                                                                                                      \
        AddUnsupported("integer iterator", equation);                                                      \
    }                                                                                                      \
    void Class::AddTerm(QX_StringSetIter &, int *&, int *&, int equation)                                  \
    {                                                                                                      \
        AddUnsupported("string iterator", equation);                                                       \
    }                                                                                                      \
    void Class::AddCondExpress(int, const char *, int equation) { AddUnsupported("condition", equation); } \
    void Class::EndCondExpress(int) {}                                                                     \
    bool Class::Linearity(int *, int, int *, int) { return false; }                                        \
    bool Class::Evaluate(double *, double *, int, int) { return false; }                                   \
    void Class::ConcatLists(ExpressTree **, void *&) {}                                                    \
    void Class::AddProcExpression(QX_ProcedureType *procedure, int output, int equation, const char *)     \
    {                                                                                                      \
        ::AddProcExpression(procedure, output, equation);                                                  \
    }                                                                                                      \
    void *Class::GroupVars(int) { return nullptr; }                                                        \
    bool Class::ActivityPattern(int, bool, bool, int, QX_Variable **, unsigned char *) { return false; }   \
    int Class::JacEx(double *, int, int, int) { return 0; }

#define QX_DEFINE_MODEL_DISCONTINUITY(Class)         \
    bool Class::HasDiscontinuity() { return false; } \
    void Class::EventReset() {}                      \
    bool Class::Changed() { return false; }          \
    bool Class::Tripped() { return false; }

#define QX_DEFINE_PROC_CALL(Class)                                     \
    void Class::AddProcCall(QX_ProcedureType *procedure, int argument) \
    {                                                                  \
        S().procCalls.push_back({this, procedure, argument});          \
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
QX_ModelTypeEx::QX_ModelTypeEx(const QX_ModelTypeEx &o) : QX_ModelType(o), QX_ModelExtensions(), QX_ModelDiscontinuity()
{
}
QX_ModelTypeEx &QX_ModelTypeEx::operator=(const QX_ModelTypeEx &o)
{
    QX_ModelType::operator=(o);
    return *this;
}
QX_ModelTypeEx::~QX_ModelTypeEx() {}

QX_ModelTypeEx2::QX_ModelTypeEx2() {}
QX_ModelTypeEx2::QX_ModelTypeEx2(const QX_ModelTypeEx2 &o) : QX_ModelTypeEx(o), QX_ModelExtensions2() {}
QX_ModelTypeEx2 &QX_ModelTypeEx2::operator=(const QX_ModelTypeEx2 &o)
{
    QX_ModelTypeEx::operator=(o);
    return *this;
}
QX_ModelTypeEx2::~QX_ModelTypeEx2() {}
bool QX_ModelTypeEx2::Evaluate2(double *, double *, double *, int, int) { return false; }
int QX_ModelTypeEx2::JacEx2(double *, double *, int, int, int) { return 0; }

QX_PortType::QX_PortType() {}
QX_PortType::QX_PortType(const QX_PortType &o) : QX_ModelType(o) {}
QX_PortType &QX_PortType::operator=(const QX_PortType &o)
{
    QX_ModelType::operator=(o);
    return *this;
}
QX_PortType::~QX_PortType() {}
QX_HostPortType QX_PortType::HostPortType() { return m_Rec->hostPortType; }

QX_PortTypeEx::QX_PortTypeEx() {}
QX_PortTypeEx::QX_PortTypeEx(const QX_PortTypeEx &o) : QX_PortType(o), QX_ModelExtensions() {}
QX_PortTypeEx &QX_PortTypeEx::operator=(const QX_PortTypeEx &o)
{
    QX_PortType::operator=(o);
    return *this;
}
QX_PortTypeEx::~QX_PortTypeEx() {}

// The connection-name set is the host's own member of the multiport.
QX_MULTIPORT_BaseType::QX_MULTIPORT_BaseType()
{
    m_ConnectionNames.m_Rec->name = "QX_CONNECTIONNAMES";
    m_ConnectionNames.m_Rec->owner = this;
}
QX_MULTIPORT_BaseType &QX_MULTIPORT_BaseType::operator=(const QX_MULTIPORT_BaseType &o)
{
    QX_PortType::operator=(o);
    m_ConnectionNames = o.m_ConnectionNames;
    return *this;
}
QX_MULTIPORT_BaseType::~QX_MULTIPORT_BaseType() {}
const char *QX_MULTIPORT_BaseType::QX_ContainerId() { return "Port MULTIPORT\tV7.2"; }
const char *QX_MULTIPORT_BaseType::QX_DefaultDESCRIPTION() const { return QX_ContainerId(); }
bool QX_MULTIPORT_BaseType::ContainerDerivesFrom(const char *name)
{
    return name && SUValue::CompareCI(name, QX_ContainerId()) == 0;
}

QX_StructureType::QX_StructureType() {}
QX_StructureType::QX_StructureType(const QX_StructureType &o) : QX_ModelType(o) {}
QX_StructureType &QX_StructureType::operator=(const QX_StructureType &o)
{
    QX_ModelType::operator=(o);
    return *this;
}
QX_StructureType::~QX_StructureType() {}

QX_StructureTypeEx::QX_StructureTypeEx() {}
QX_StructureTypeEx::QX_StructureTypeEx(const QX_StructureTypeEx &o)
    : QX_StructureType(o), QX_ModelExtensions(), QX_ModelDiscontinuity()
{
}
QX_StructureTypeEx &QX_StructureTypeEx::operator=(const QX_StructureTypeEx &o)
{
    QX_StructureType::operator=(o);
    return *this;
}
QX_StructureTypeEx::~QX_StructureTypeEx() {}
