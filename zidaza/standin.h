// The stand-in host's own interface: what tests and the qxhost driver use to
// look into the host (heap, names, registrations, values, logs) and to drive
// it (fixing values, running assignments and the two equation passes, and
// reading back the equations the model types declared).
#pragma once

#include "zidaza.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zidaza {

// ---------------------------------------------------------------------------
// Heap

struct HeapStats {
    std::size_t live = 0;         // blocks handed out and not yet freed
    std::size_t allocations = 0;  // successful MyAllocate calls
    std::size_t frees = 0;        // MyFree calls on a live block
    std::size_t failed = 0;       // MyAllocate calls answered with null
    std::size_t liveBytes = 0;
    std::size_t totalBytes = 0;     // bytes handed out over the whole run
    std::size_t reservedBytes = 0;  // taken from the system: the arena's chunks and the large blocks
};

struct HeapEvent {
    enum Kind : std::uint8_t { Allocate, Free, Fail };
    Kind kind;
    const void *block;
    std::size_t size;
};

HeapStats Heap();
// Bytes the host's own records of objects hold, taken from the system.
std::size_t RecordBytes();
// The next n MyAllocate calls return null (0 switches the knob off).
void FailNextAllocations(int n);
// The memory the host may use, in bytes (0: no limit): past it MyAllocate
// answers null, as a real heap does when the machine's memory is spent.  The
// host's own memory counts against the same budget when its driver charges
// it (ChargeHostMemory).
void SetMemoryBudget(std::size_t bytes);
std::size_t MemoryBudget();
// The driver's own allocations: false (nothing charged) past the budget.
bool ChargeHostMemory(std::size_t bytes);
void ReleaseHostMemory(std::size_t bytes);
// Bytes in use: the heap's blocks and the host memory charged.
std::size_t MemoryInUse();
// The most recent heap events, oldest first (a bounded ring).
std::vector<HeapEvent> HeapLog();

// ---------------------------------------------------------------------------
// Failures

// Thrown by a host operation that cannot be served: a set past INT_MAX
// elements, a stop requested (RequestStop), or, when LibraryFailuresThrow
// is set, the library's report of a failure it cannot pass back as a result.
// The model types catch nothing, so it reaches the driver with every set
// value and iterator of the frames it leaves released.
struct HostFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Asks the run to stop at the next loop step, the heap answering null from
// then on (safe to call from a signal handler); the request stays until
// ClearStop.
void RequestStop(const char *reason);
void ClearStop();
// The reason given with the stop requested, or null when none is.
const char *StopReason();
// How the library's failure reports (QX_HostFatal) are met: by default the
// host writes the report to stderr and stops the process; set, it throws
// HostFailure with the report.
void LibraryFailuresThrow(bool on);

}  // namespace zidaza

// The entry through which the library hands the host a failure report.
extern "C" QX_HOST_API void QX_HostFatal(const char *report);

namespace zidaza {

// ---------------------------------------------------------------------------
// Naming and navigation

// Registers a top-level object under a name (replacing any object of that name).
void Name(QX_Containable *object, const char *name);
void Forget(QX_Containable *object);
// "X.SECTION(2).BASE", "D.VALUE(3)", "D.DDX(1,2)"; the object of a virtual
// member has the member's path.
std::string PathOf(const QX_Containable *object);
// The same, appended to out (no allocation once out has room).
void AppendPath(std::string &out, const QX_Containable *object);
// Text written through a cursor into storage that grows (never shrinks): one
// buffer reused for a long output, each piece appended inline.  Its Put and
// Flush make it a character stream for writers that take one.
class TextBuffer {
public:
    using Ch = char;

    TextBuffer() = default;
    ~TextBuffer() { delete[] m_Begin; }
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    void Put(char c)
    {
        if (m_At == m_End)
            Grow(1);
        *m_At++ = c;
    }
    // A character into room that Reserve made.
    void PutReserved(char c) { *m_At++ = c; }
    void Append(const char *text, std::size_t size)
    {
        if (size > static_cast<std::size_t>(m_End - m_At))
            Grow(size);
        if (size != 0)
            std::memcpy(m_At, text, size);
        m_At += size;
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    // Room for size more characters at the cursor; Commit(end) keeps what
    // was written there up to end.
    char *Reserve(std::size_t size)
    {
        if (size > static_cast<std::size_t>(m_End - m_At))
            Grow(size);
        return m_At;
    }
    void Commit(char *end) { m_At = end; }
    void Flush() {}

    std::size_t Size() const { return static_cast<std::size_t>(m_At - m_Begin); }
    const char *Data() const { return m_Begin; }
    std::string_view View(std::size_t from = 0) const { return {m_Begin + from, Size() - from}; }
    // Keeps the first size characters (size <= Size()).
    void Truncate(std::size_t size) { m_At = m_Begin + size; }
    void Clear() { m_At = m_Begin; }

private:
    void Grow(std::size_t more);

    char *m_Begin = nullptr, *m_At = nullptr, *m_End = nullptr;
};

// AppendPath for many objects, most of them elements or properties of a few
// objects: the owners' paths are kept.  For one walk over objects that stay
// alive.
class PathCache {
public:
    void Append(TextBuffer &out, const QX_Containable *object);

private:
    // The owner's path for object's, or null when object's path is not its
    // owner's and its own name.
    const std::string *OwnerPath(const QX_Containable *object);

    static constexpr std::size_t kSlots = 16;
    const QX_Containable *m_Owners[kSlots] = {};
    std::string m_Paths[kSlots];
    std::string m_Scratch;  // the path of an object whose owner's is not kept
};
// Follows properties by name (through virtual members to their objects and
// through external links to their targets) and array elements by index,
// creating a missing element through the array's CreateMissingArrayElement.
// Null when the path leads nowhere.
QX_Containable *Lookup(const std::string &path);
std::vector<QX_Containable *> Properties(const QX_Containable *owner);  // registration order
QX_Containable *OwnerOf(const QX_Containable *object);
std::vector<QX_Containable *> Dependents(const QX_Containable *object);
bool IsLive(const QX_Containable *object);

// ---------------------------------------------------------------------------
// Registrations

enum class Form { Type, Virtual, External };

struct Registration {
    QX_Containable *owner;
    QX_Containable *property;
    std::string name;
    std::string description;
    bool hasDescription;
    QX_Direction direction;
    bool flag;
    Form form;
};

const std::vector<Registration> &Registrations();
bool IsExported(const QX_Containable *property);
QX_HostPortType PortTypeOf(const QX_Containable *property);
QX_Direction DirectionOf(const QX_Containable *property);

// ---------------------------------------------------------------------------
// Values

// The user fixes a value: parsed by the kind of the property (integer, real,
// text, integer set "1,2,5" / "{1,2,5}" / "0..9" / "", string set
// "idx,idxdy"). A fixed value wins over every later Assign. False when the
// path leads nowhere, the object holds no value or the text does not parse.
bool Fix(const std::string &path, const std::string &text);
bool Fix(QX_Containable *object, const std::string &text);
// The user fixes a value as a host does: Fix, once the value is checked
// against the valid set and the bounds that the property's type registers
// (QX_DefaultVALID, a word matching ignoring case as SUValue::CompareCI
// compares; QX_DefaultLOWER, QX_DefaultUPPER).  Empty when the value is
// fixed; else nothing is fixed and the answer is one line naming the
// property, the value and what is allowed ("cannot set X.NUMSECTIONS to
// '0': it must be at least 1").  Values the library assigns are not checked.
std::string FixChecked(const std::string &path, const std::string &text);
void Unfix(QX_Containable *object);
bool IsFixed(const QX_Containable *object);
// The value in force; null for objects that hold no value.
const QX_SetValue *ValueOf(const QX_Containable *object);
// What the host made an object as: a virtual member (QX_VirtualBase), an
// external link (QX_ExternalBase), an array (QX_Matrix) or something else.
enum class Kind { Other, Virtual, External, Array };
Kind KindOf(const QX_Containable *object);
// "3", "4.0", "text", "{1,2,5}", "{idx,idxdy}".
std::string FormatValue(const SUValue &value);
// Shortest round-trip form, always with a '.' or an exponent ("4.0").
std::string FormatReal(double value);
// The same appended to out.
void AppendReal(TextBuffer &out, double value);
// An integer in decimal appended to out.
void AppendInt(TextBuffer &out, long long value);
void Link(QX_ExternalBase &external, QX_Containable *target);

// ---------------------------------------------------------------------------
// Logs

struct AssignmentRecord {
    QX_VarParamProp *target;
    QX_Value value;
    unsigned int context;
    unsigned int level;
    int statement;
    bool kept;  // the user's fixed value stayed
};

struct IndexSetRecord {
    QX_Set *set;
    QX_Value value;
    int pass;
    bool kept;
};

struct ProcCallRecord {
    const QX_ModelType *model;
    const QX_ProcedureType *procedure;
    int argument;
};

// Every Assign and InitialiseInternalIndexSet with its value, kept while
// LogAssignments(true) is in force.  Off by default, and Reset leaves the
// switch as it is: each record holds the value as it was, so a run that
// builds a set by many assignments, as a multiport's connection names are
// built, would keep every version of it.
void LogAssignments(bool on);
const std::vector<AssignmentRecord> &AssignmentLog();
const std::vector<IndexSetRecord> &IndexSetLog();
const std::vector<ProcCallRecord> &ProcCallLog();

// The host's own ExecuteAssignments, as the model types' levels reach it.
struct BaseAssignmentCall {
    const QX_Container *object;
    int level;
    int context;
};
const std::vector<BaseAssignmentCall> &BaseAssignmentCalls();
// Misuse of host operations noticed outside the equation passes (bad store
// growth, element slots out of range, reference-count underflow, ...).
const std::vector<std::string> &HostErrors();
void ClearLogs();
// Incremented whenever Assign, InitialiseInternalIndexSet or Fix changes a value.
unsigned long ChangeCount();

// The protocol the library follows with sets, iterators, method and word
// tests and value reads, kept while LogProtocol(true) is in force.
struct ProtocolEvent {
    enum Kind : std::uint8_t {
        SetRange,      // QX_IntSetValue(a, b)
        SetEmpty,      // QX_IntSetValue(null text)
        SetCopy,       // QX_IntSetValue(other): a copy of a set value
        AddInt,        // object += a
        AddSet,        // object += other
        SetReleased,   // ~QX_IntSetValue
        IterMade,      // iterator object over the set value other
        Next,          // Next() on object: a = 1 and b = the element, or a = 0 at the end
        IterReleased,  // ~QX_IntegerSetIter
        CompareCI,     // text = "first|second", a = result
        InStringSet,   // SUValue::operator>=(text) on object, a = result
        ReadV,         // v() of object (a parameter, a set or an iterator), a = integer value
        ReadFv,        // fv() of object, a = integer value
    };
    Kind kind;
    const void *object;
    const void *other;
    long long a, b;
    std::string text;
};

void LogProtocol(bool on);
const std::vector<ProtocolEvent> &ProtocolLog();

// ---------------------------------------------------------------------------
// Knobs

// Results of the host's base ExecuteAssignments, SetUpEquations and JacPattern.
void SetBaseResults(long assignments, int setUpEquations, int jacPattern);
void SetLastGroup(int group);  // QX_ModelType::m_stLastGroup

// ---------------------------------------------------------------------------
// Equation passes

// A pass records at most this many non-zeros and tokens (their positions
// are 32-bit); one that declares more fails with an error.
constexpr std::size_t kMaxPassPositions = UINT32_MAX;

struct StructureEquation {
    int group;
    std::uint32_t nzBegin, nzEnd;  // range in StructurePass::nonzeros
};

struct StructurePass {
    int result = 0;
    std::vector<StructureEquation> equations;
    std::vector<const QX_VarParam *> nonzeros;
    std::vector<std::string> errors;
};

// One element of a residual's prefix stream: eight bytes, so that the
// recording of a large model stays small and cheap to write.
struct Token {
    enum Kind : std::uint8_t { Op, Int, Real, Var, Proc, Unsupported };
    Kind kind;
    // Op: the operator code; Int: the constant; Real: its position in
    // ExpressionPass::reals; Var: the variable's column (m_VarIndex, see
    // VarOf); Proc: its position in ExpressionPass::procs.
    std::int32_t code;
};
static_assert(sizeof(Token) == 8, "tokens are kept compact");

struct ProcTerm {
    const QX_ProcedureType *procedure;
    int output;
};

struct ExpressionEquation {
    std::string_view name;  // interned by the host: valid for the process's life
    int group;
    int index;                           // the equation number the model passes with its operators and terms
    std::uint32_t tokenBegin, tokenEnd;  // range in ExpressionPass::tokens
    const QX_ModelType *owner;
};

struct ExpressionPass {
    int result = 0;
    std::vector<ExpressionEquation> equations;
    std::vector<Token> tokens;
    std::vector<double> reals;    // the real constants of Real tokens
    std::vector<ProcTerm> procs;  // the procedure outputs of Proc tokens
    std::vector<int> rows, cols;  // the Jacobian entries written, rows.size() == written
    std::size_t written = 0;
    std::vector<std::string> errors;
    int resetCount = 0;  // ResetExpressions calls
};

// The variable or parameter of a Var token; null once it has been destroyed.
const QX_VarParam *VarOf(const Token &token);
// The constant of a Real token.
inline double RealOf(const ExpressionPass &pass, const Token &token) { return pass.reals[token.code]; }

// Clears the structure recording and runs obj.SetUpEquations().
StructurePass RunStructurePass(QX_ModelType &obj);
// Clears the expression recording, allocates row and column buffers of the
// given capacity and runs obj.JacPattern on them.  The equation list is
// reserved from the last structure pass's count.
ExpressionPass RunExpressionPass(QX_ModelType &obj, std::size_t nonzeroCapacity);
// The same, recording into `into` and reusing the storage it already holds
// (a warm host keeps its buffers from one run to the next).
void RunStructurePass(QX_ModelType &obj, StructurePass &into);
void RunExpressionPass(QX_ModelType &obj, std::size_t nonzeroCapacity, ExpressionPass &into);

// The residual of equation k in fully parenthesised infix: "(a + b)",
// "sqr(a)", "op1(a)", integers as "3", reals as "4.0", variables by path.
// False (with the reason in out) for an incomplete or over-long stream.
bool TryRender(const ExpressionPass &pass, std::size_t k, std::string &out);
// The rendering, or "<error: reason>".
std::string Render(const ExpressionPass &pass, std::size_t k);
// The same appended to out, over equations in order: owners' paths are kept
// in paths from one equation to the next.
void RenderInto(const ExpressionPass &pass, std::size_t k, TextBuffer &out, PathCache &paths);
// Evaluates the residual of equation k; op1(a) = a, sqr(a) = a * a.
bool Evaluate(const ExpressionPass &pass, std::size_t k, const std::function<double(const QX_VarParam *)> &value,
              double &out);

// Calls ExecuteAssignments(level, context) on each object in order, round after
// round, until a round ends with every value where it began (at most
// maxRounds); returns the number of rounds run.
int RunAssignments(const std::vector<QX_Container *> &objects, int level, int context, int maxRounds);

// ---------------------------------------------------------------------------
// Procedures

// Where the procedure library of a given name lies (a shared library path).
void SetProcedureLibrary(const std::string &dllName, const std::string &path);
// The two host-wide switches: call the function on every request, and write
// returned input values back after a value call.
void SetProcedureSwitches(bool alwaysCall, bool postsetInputs);
void SetUpdateController(QX_ProcedureType &procedure, QX_IncrementalUpdate *controller);
// A variable that the solver does not move is no solver variable (a fixed one
// neither).
void SetSolverVariable(QX_Variable &variable, bool solver);
void SetBounds(QX_Variable &variable, double lower, double upper);

// One external call as the host judged it (CheckIFailAndOutputs).
struct ProcedureCheck {
    int code;  // the failure code the function left
    int type;  // the call type
    bool flag;
    int result;
};

struct ProcedureRecord {
    std::vector<ProcedureCheck> checks;
    std::vector<int> ensureVersions;  // EnsureCompatibleDLLLoaded arguments
    int setModeCalls = 0;
    bool modeFlag = false;
    int mode = 0;
};

// The record of a procedure object (empty for one the host never saw act).
const ProcedureRecord &ProcedureLog(const QX_ProcedureType &procedure);

// One argument of a procedure call as a model declares it: a constant, or
// variables (one for a scalar; an array's elements in order after its sizes).
struct ProcedureArgument {
    enum Kind { Integer, Real, Text, Variables } kind = Variables;
    int integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<int> sizes;  // dimension sizes of an array argument
    std::vector<QX_VarParam *> variables;

    static ProcedureArgument Int(int v)
    {
        ProcedureArgument a;
        a.kind = Integer;
        a.integer = v;
        return a;
    }
    static ProcedureArgument Dbl(double v)
    {
        ProcedureArgument a;
        a.kind = Real;
        a.real = v;
        return a;
    }
    static ProcedureArgument Str(std::string v)
    {
        ProcedureArgument a;
        a.kind = Text;
        a.text = std::move(v);
        return a;
    }
    static ProcedureArgument Var(QX_VarParam &v)
    {
        ProcedureArgument a;
        a.variables = {&v};
        return a;
    }
    static ProcedureArgument Array(std::vector<int> sizes, std::vector<QX_VarParam *> vars)
    {
        ProcedureArgument a;
        a.sizes = std::move(sizes);
        a.variables = std::move(vars);
        return a;
    }
};

// Hands a procedure its arguments as the host does: the counting pass, the
// filling pass (the same calls again), then the string pointer tables.
template <class Procedure>
void DeclareArguments(Procedure &procedure, const std::vector<ProcedureArgument> &arguments)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (const ProcedureArgument &a : arguments) {
            switch (a.kind) {
            case ProcedureArgument::Integer:
                procedure.Argument(a.integer);
                break;
            case ProcedureArgument::Real:
                procedure.Argument(a.real);
                break;
            case ProcedureArgument::Text:
                procedure.Argument(a.text.c_str());
                break;
            case ProcedureArgument::Variables:
                procedure.Argument();
                for (int size : a.sizes)
                    procedure.SetDimensionSize(size);
                for (QX_VarParam *v : a.variables)
                    procedure.Element(*v);
                break;
            }
        }
        procedure.LastArgument();
    }
    procedure.InitializeCStrings();
}

// ---------------------------------------------------------------------------
// Running a procedure call as the host does (tests and drivers)

// A model whose equations are those of one procedure call, in one group: its
// structure pass takes the call's contribution, its expression pass the call's
// equations.  ProcedureOwnerFor binds it to a procedure object.
class ProcedureOwner : public QX_ModelTypeEx2 {
public:
    int group = 1;
    int nonzeros = 0;  // the call's non-zero count, from the last structure pass
    int SetUpEquations() override;
    int JacPattern(int *&rows, int *&cols, QX_EquationType **equations) override;

protected:
    virtual int Contribution(int group, int &count) = 0;
    virtual void Equations(int group, int *&rows, int *&cols, int &counter) = 0;
};

template <class Procedure>
class ProcedureOwnerFor final : public ProcedureOwner {
public:
    explicit ProcedureOwnerFor(Procedure &procedure) : m_Procedure(procedure) {}

protected:
    int Contribution(int g, int &count) override { return m_Procedure.NZAndEqnContribution(this, g, count); }
    void Equations(int g, int *&rows, int *&cols, int &counter) override
    {
        m_Procedure.CreateEquationsAndSetGroup(g, 0, rows, cols, counter, this, "procedure", 0);
    }

private:
    Procedure &m_Procedure;
};

// One row of a procedure's Jacobian: its equation and, per column, the
// variable (by path: the output variable first, then the solver inputs) and
// its entry.
struct ProcedureRow {
    std::string equation;
    std::vector<std::string> columns;
    std::vector<double> values;
};

// What the host's sequence over one procedure call gave: the structure pass's
// non-zeros, the equations, Residuals and Jacobian with their results and the
// external calls each made, and every external call so far as the host judged
// it.  errors holds what the host refused or found out of step (pass errors,
// a position moved by the wrong count, a block that disagrees with the
// pattern).
struct ProcedureRun {
    int nonzeros = 0;
    std::vector<std::string> equations;
    int residualsResult = 0;
    std::vector<double> residuals;
    std::size_t residualsCalls = 0;
    int jacobianResult = 0;
    std::vector<ProcedureRow> jacobian;
    std::size_t jacobianCalls = 0;
    std::vector<ProcedureCheck> checks;
    std::vector<std::string> errors;
};

// The sequence on a procedure whose arguments are declared: structure pass,
// expression pass, Residuals, Jacobian.
ProcedureRun RunProcedure(QX_ProcedureType &procedure, ProcedureOwner &owner);

// Declares the arguments (both passes, string tables) and runs the sequence.
// Run it on a second procedure object of a class that returns no derivatives
// for the forward-difference Jacobian.
template <class Procedure>
ProcedureRun RunProcedure(Procedure &procedure, const std::vector<ProcedureArgument> &arguments)
{
    DeclareArguments(procedure, arguments);
    ProcedureOwnerFor<Procedure> owner(procedure);
    return RunProcedure(procedure, owner);
}

// Clears the session: logs, registrations, recordings, errors, knobs and the
// last group. Objects, their records and names are kept.
void Reset();

}  // namespace zidaza
