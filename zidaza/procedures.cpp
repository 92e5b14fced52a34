// The procedure machinery: constant argument values, the procedure base
// classes (call record, packing of arrays and strings, call buffer and
// derivative storage, loading of procedure libraries) and the procedure
// equations.  Every array the host gives a procedure lives on the host heap,
// so the procedure's own work arrays and the host's ones are released alike.

#include "hoststate.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using zidaza::detail::HostError;

namespace {

constexpr int kNoCall = -2;
constexpr int kStringField = 40;  // bytes of one string element
constexpr int kCompatibleVersion = 4;

}  // namespace

// The host's handle of one external function: its library and entry points.
class DLLFunction {
public:
    void *library = nullptr;
    QX_Procedure13 entry13 = nullptr;
    QX_Procedure11 entry11 = nullptr;
};

namespace {

struct ProcedureState {
    bool alwaysCall = false;
    bool postsetInputs = false;
    std::map<std::string, std::string> libraryPaths;
    // Handles by (library path, function); loaded once and kept for the process,
    // so that copies of a procedure may share them.
    std::map<std::pair<std::string, std::string>, DLLFunction> functions;
    std::unordered_map<const QX_ProcedureType *, zidaza::ProcedureRecord> records;
    // The procedure equations the host was handed, by procedure: deleted with it.
    std::unordered_map<const QX_ProcedureType *, std::vector<QX_EquationType *>> equations;
    std::unordered_set<std::string> texts;  // constant argument texts, interned
};

// Never destroyed: procedures may die during the process's shutdown.
ProcedureState &P()
{
    static ProcedureState *state = new ProcedureState;
    return *state;
}

zidaza::ProcedureRecord &RecordOf(const QX_ProcedureType *procedure) { return P().records[procedure]; }

template <class T>
T *HostArray(int count)
{
    if (count <= 0)
        return nullptr;
    void *p = MyAllocate(static_cast<std::size_t>(count) * sizeof(T));
    if (p)
        std::memset(p, 0, static_cast<std::size_t>(count) * sizeof(T));
    return static_cast<T *>(p);
}

template <class T>
T *CopyHostArray(const T *source, int count)
{
    if (!source)
        return nullptr;
    T *p = HostArray<T>(count);
    if (p)
        std::memcpy(p, source, static_cast<std::size_t>(count) * sizeof(T));
    return p;
}

// Elements of an array argument: the product of its sizes, none when a size
// is not positive.
long long ElementCount(int dims, const int *sizes)
{
    long long n = 1;
    for (int d = 0; d < dims; ++d) {
        if (sizes[d] <= 0)
            return 0;
        n *= sizes[d];
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Update controller

QX_IncrementalUpdate::~QX_IncrementalUpdate() {}
bool QX_IncrementalUpdate::IncludesVariable(QX_VarParamProp *) { return true; }
long QX_IncrementalUpdate::ValueChanged(QX_VarParamProp *, int) { return 0; }

// ---------------------------------------------------------------------------
// Constant values

ConstProcValue::ConstProcValue() : m_Int(0), m_Real(0.0), m_Text(nullptr) {}

ConstProcValue &ConstProcValue::operator=(int v)
{
    m_Int = v;
    m_Real = v;
    m_Text = nullptr;
    return *this;
}

ConstProcValue &ConstProcValue::operator=(double v)
{
    m_Real = v;
    m_Int = static_cast<int>(v >= -2147483648.0 && v < 2147483648.0 ? v : 0.0);
    m_Text = nullptr;
    return *this;
}

ConstProcValue &ConstProcValue::operator=(const char *v)
{
    m_Int = 0;
    m_Real = 0.0;
    m_Text = v ? P().texts.insert(v).first->c_str() : nullptr;
    return *this;
}

int ConstProcValue::Integer() const { return m_Int; }
double ConstProcValue::Real() const { return m_Real; }
const char *ConstProcValue::String() const { return m_Text; }

// ---------------------------------------------------------------------------
// Procedure base

QX_ProcedureType::QX_ProcedureType()
    : m_PackBuffer(nullptr), m_DerivMatrix(nullptr), m_DerivValues(nullptr), m_ExtReals(nullptr), m_ExtIntIn(0),
      m_NumDerivs(0), m_Function(nullptr), m_ExtInt(0), m_NumSolverInputs(0), m_NumInputVars(0), m_NumOutputs(0),
      m_NumInputElements(0), m_NumOutputVars(0), m_Vars(nullptr), m_VarCursor(nullptr), m_HostFlag(false),
      m_InputsChanged(false), m_LastCall(kNoCall), m_PackWords(0), m_OutputWord(0), m_VarSlots(0), m_DerivSlots(0),
      m_MatrixSlots(0), m_ModeFlag(false), m_Mode(0), m_Controller(nullptr)
{
}

// A copy owns copies of the host's arrays; its derivative matrix is made anew
// at its first need, since the procedure may have made the source's itself.
QX_ProcedureType::QX_ProcedureType(const QX_ProcedureType &o) : QX_PtrVectorObject(o), m_DerivMatrix(nullptr)
{
    m_PackBuffer = nullptr;
    m_DerivValues = nullptr;
    m_Vars = m_VarCursor = nullptr;
    *this = o;
}

QX_ProcedureType &QX_ProcedureType::operator=(const QX_ProcedureType &o)
{
    if (this == &o)
        return *this;
    QX_PtrVectorObject::operator=(o);
    MyFree(m_PackBuffer);
    MyFree(m_DerivValues);
    MyFree(m_Vars);
    MyFree(m_DerivMatrix);
    m_PackBuffer = CopyHostArray(o.m_PackBuffer, o.m_PackWords);
    m_PackWords = m_PackBuffer ? o.m_PackWords : 0;
    m_OutputWord = o.m_OutputWord;
    m_DerivValues = CopyHostArray(o.m_DerivValues, o.m_DerivSlots);
    m_DerivSlots = m_DerivValues ? o.m_DerivSlots : 0;
    m_Vars = CopyHostArray(o.m_Vars, o.m_VarSlots);
    m_VarSlots = m_Vars ? o.m_VarSlots : 0;
    m_VarCursor = m_Vars && o.m_VarCursor ? m_Vars + (o.m_VarCursor - o.m_Vars) : m_Vars;
    m_DerivMatrix = nullptr;
    m_MatrixSlots = 0;
    m_ExtReals = o.m_ExtReals;
    m_ExtIntIn = o.m_ExtIntIn;
    m_NumDerivs = m_DerivValues ? o.m_NumDerivs : 0;
    m_Function = o.m_Function;
    m_ExtInt = o.m_ExtInt;
    m_NumSolverInputs = o.m_NumSolverInputs;
    m_NumInputVars = o.m_NumInputVars;
    m_NumOutputs = o.m_NumOutputs;
    m_NumInputElements = o.m_NumInputElements;
    m_NumOutputVars = o.m_NumOutputVars;
    m_HostFlag = o.m_HostFlag;
    m_InputsChanged = o.m_InputsChanged;
    m_LastCall = kNoCall;  // the copy has made no call yet
    m_ModeFlag = o.m_ModeFlag;
    m_Mode = o.m_Mode;
    m_Controller = o.m_Controller;
    return *this;
}

QX_ProcedureType::~QX_ProcedureType()
{
    MyFree(m_PackBuffer);
    MyFree(m_DerivValues);
    MyFree(m_Vars);
    MyFree(m_DerivMatrix);
    ProcedureState &s = P();
    s.records.erase(this);
    const auto kept = s.equations.find(this);
    if (kept != s.equations.end()) {
        const std::vector<QX_EquationType *> equations = std::move(kept->second);
        s.equations.erase(kept);
        for (QX_EquationType *e : equations)
            delete e;
    }
}

QX_Variable *QX_ProcedureType::OutputVar(int k) const
{
    if (!m_Vars || k < 0 || k >= m_NumOutputVars || m_NumInputVars + k >= m_VarSlots)
        return nullptr;
    return dynamic_cast<QX_Variable *>(m_Vars[m_NumInputVars + k]);
}

bool QX_ProcedureType::LastCall(CallType type) const { return m_LastCall == type; }

// A call failed when the function reports a failure code other than 0 or
// leaves a value that is not finite (not a number or infinite) among the
// outputs.  The call's type is
// recorded whatever its result: the procedure, not the host, knows that the
// outputs of a failed call answer nothing.
int QX_ProcedureType::CheckIFailAndOutputs(int code, CallType type, bool flag)
{
    int result = code == 0 ? 0 : -1;
    if (result == 0 && (type == CallResiduals || type == CallValuesAndDerivatives) && m_PackBuffer &&
        m_OutputWord + m_NumOutputs <= m_PackWords) {
        const double *out = m_PackBuffer + m_OutputWord;
        for (int k = 0; k < m_NumOutputs && result == 0; ++k)
            if (!std::isfinite(out[k]))
                result = -2;
    }
    m_LastCall = type;
    RecordOf(this).checks.push_back({code, type, flag, result});
    return result;
}

template <class T, class Read>
static bool PackArray(QX_ProcedureType &p, T *destination, int dims, const int *sizes, Read read)
{
    const long long n = destination && sizes ? ElementCount(dims, sizes) : 0;
    for (long long k = 0; k < n; ++k) {
        if (!p.m_VarCursor || p.m_VarCursor >= p.m_Vars + p.m_VarSlots || !*p.m_VarCursor) {
            HostError("procedure array packing ran past the argument variables");
            break;
        }
        const T v = read(**p.m_VarCursor++);
        if (!(destination[k] == v)) {
            destination[k] = v;
            p.m_InputsChanged = true;
        }
    }
    return p.m_InputsChanged;
}

bool QX_ProcedureType::PackIntegerArray(int *destination, int dims, const int *sizes)
{
    return PackArray(*this, destination, dims, sizes, [](QX_VarParamProp &v) { return v.Integer(); });
}

bool QX_ProcedureType::PackRealArray(double *destination, int dims, const int *sizes)
{
    return PackArray(*this, destination, dims, sizes, [](QX_VarParamProp &v) { return v.Real(); });
}

// In the stand-in the mode flag asks for the output variables' values in the
// call buffer before each call.
bool QX_ProcedureType::PresetOutputs() const { return m_ModeFlag; }

QX_IncrementalUpdate *QX_ProcedureType::UpdateController() { return m_Controller; }

// Loads the procedure's library and finds its function, once; negative when
// the library or the function cannot be had or the version is not the host's.
int QX_ProcedureType::EnsureCompatibleDLLLoaded(int version)
{
    RecordOf(this).ensureVersions.push_back(version);
    if (version != kCompatibleVersion)
        return -1;
    if (m_Function)
        return 0;
    ProcedureState &s = P();
    const char *dll = DLLName();
    const char *name = ProcedureName();
    if (!dll || !name)
        return -1;
    const auto path = s.libraryPaths.find(dll);
    if (path == s.libraryPaths.end())
        return -1;
    DLLFunction &f = s.functions[{path->second, name}];
    if (!f.library)
        f.library = dlopen(path->second.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!f.library)
        return -1;
    if (!f.entry13)
        f.entry13 = reinterpret_cast<QX_Procedure13>(dlsym(f.library, name));
    if (!f.entry13)
        return -1;
    m_Function = &f;
    return 0;
}

int QX_ProcedureType::TypeSize(int type) const
{
    switch (type) {
    case 2:
    case 3:
        return 4;
    case 4:
        return 8;
    case 5:
        return kStringField;
    default:
        return 0;
    }
}

void QX_ProcedureType::SetMode(bool flag, int mode)
{
    m_ModeFlag = flag;
    m_Mode = mode;
    zidaza::ProcedureRecord &r = RecordOf(this);
    ++r.setModeCalls;
    r.modeFlag = flag;
    r.mode = mode;
}

bool QX_ProcedureType::AlwaysCall() { return P().alwaysCall; }
bool QX_ProcedureType::PostsetInputs() { return P().postsetInputs; }

QX_Procedure11 QX_ProcedureType::GetProcedureAddress(DLLFunction *function)
{
    return function ? function->entry11 : nullptr;
}

QX_Procedure13 QX_ProcedureType::GetProcedure13Address(DLLFunction *function)
{
    return function ? function->entry13 : nullptr;
}

// ---------------------------------------------------------------------------
// C procedures

QX_ProcedureType_C::QX_ProcedureType_C() {}
QX_ProcedureType_C::QX_ProcedureType_C(const QX_ProcedureType_C &o) : QX_ProcedureType(o) {}
QX_ProcedureType_C &QX_ProcedureType_C::operator=(const QX_ProcedureType_C &o)
{
    QX_ProcedureType::operator=(o);
    return *this;
}
QX_ProcedureType_C::~QX_ProcedureType_C() {}

bool QX_ProcedureType_C::IsFortran() const { return false; }
int QX_ProcedureType_C::LanguageBaseIndex() const { return 0; }

// One string into its field: at most the field's size less one characters,
// NUL-filled to the field's end.
bool QX_ProcedureType_C::PackStr(char *destination, const char *text)
{
    if (!destination)
        return m_InputsChanged;
    char field[kStringField] = {};
    if (text)
        std::strncpy(field, text, kStringField - 1);
    if (std::memcmp(destination, field, kStringField) != 0) {
        std::memcpy(destination, field, kStringField);
        m_InputsChanged = true;
    }
    return m_InputsChanged;
}

// The strings of an array lie after its pointer table, one field each.
bool QX_ProcedureType_C::PackStringArray(char *destination, int dims, const int *sizes)
{
    const long long n = destination && sizes ? ElementCount(dims, sizes) : 0;
    char *fields = destination + (n * static_cast<long long>(sizeof(char *)) + 7) / 8 * 8;
    for (long long k = 0; k < n; ++k) {
        if (!m_VarCursor || m_VarCursor >= m_Vars + m_VarSlots || !*m_VarCursor) {
            HostError("procedure string packing ran past the argument variables");
            break;
        }
        PackStr(fields + k * kStringField, (*m_VarCursor++)->String());
    }
    return m_InputsChanged;
}

// The call buffer (never shorter than the outputs that Residuals reads as
// reals) and the table of argument variables.
void QX_ProcedureType_C::FinalizeConstruction(int firstOutputWord, int words)
{
    m_NumOutputs = m_NumOutputVars;
    int need = words;
    if (firstOutputWord >= 0 && firstOutputWord + m_NumOutputs > need)
        need = firstOutputWord + m_NumOutputs;
    MyFree(m_PackBuffer);
    m_PackBuffer = HostArray<double>(need);
    m_PackWords = m_PackBuffer ? need : 0;
    m_OutputWord = firstOutputWord;
    MyFree(m_Vars);
    m_Vars = HostArray<QX_VarParamProp *>(m_NumInputVars + m_NumOutputVars);
    m_VarSlots = m_Vars ? m_NumInputVars + m_NumOutputVars : 0;
    m_VarCursor = m_Vars;
}

// false: one derivative slot per output and input element, cleared.  true:
// the returned derivatives, negated, into the derivative matrix (residuals
// are output variable minus function output).
void QX_ProcedureType_C::HandleDerivatives(bool negate)
{
    const long long slots = static_cast<long long>(m_NumOutputVars) * m_NumInputElements;
    if (!negate) {
        MyFree(m_DerivValues);
        m_DerivSlots = slots > 0 && slots < (1 << 28) ? static_cast<int>(slots) : 0;
        m_DerivValues = HostArray<double>(m_DerivSlots);
        if (!m_DerivValues)
            m_DerivSlots = 0;
        m_NumDerivs = m_DerivSlots;
        return;
    }
    if (!m_DerivValues)
        return;
    if (!m_DerivMatrix) {
        m_DerivMatrix = HostArray<double>(m_DerivSlots);
        m_MatrixSlots = m_DerivMatrix ? m_DerivSlots : 0;
    }
    if (!m_DerivMatrix)
        return;
    for (int s = 0; s < m_NumDerivs && s < m_DerivSlots; ++s)
        m_DerivMatrix[s] = -m_DerivValues[s];
}

// ---------------------------------------------------------------------------
// Procedure equations

QX_ProcedureEquationType::QX_ProcedureEquationType(QX_ProcedureType *procedure, int element, int, QX_Containable *owner,
                                                   const char *text, int, int, const char *name)
    : m_Procedure(procedure), m_Element(element)
{
    m_Rec->name = name ? name : "";
    m_Rec->owner = owner;
    SetDescription(text);
}

QX_ProcedureEquationType::~QX_ProcedureEquationType() {}

int QX_ProcedureEquationType::Precall(bool flag) { return m_Procedure ? m_Procedure->Precall(flag) : 0; }
int QX_ProcedureEquationType::Postcall(bool flag) { return m_Procedure ? m_Procedure->Postcall(flag) : 0; }

QX_Variable *QX_ProcedureEquationType::OutputVar() const
{
    return m_Procedure ? m_Procedure->OutputVar(m_Element - 1) : nullptr;
}

// ---------------------------------------------------------------------------
// Stand-in interface

namespace zidaza {

void SetProcedureLibrary(const std::string &dllName, const std::string &path) { P().libraryPaths[dllName] = path; }

int ProcedureOwner::SetUpEquations()
{
    int count = 0;
    nonzeros = Contribution(group, count);
    return count;
}

int ProcedureOwner::JacPattern(int *&rows, int *&cols, QX_EquationType **)
{
    int counter = 0;
    Equations(group, rows, cols, counter);
    return counter;
}

ProcedureRun RunProcedure(QX_ProcedureType &procedure, ProcedureOwner &owner)
{
    ProcedureRun run;
    const StructurePass structure = RunStructurePass(owner);
    run.nonzeros = owner.nonzeros;
    const std::size_t capacity = run.nonzeros > 0 ? static_cast<std::size_t>(run.nonzeros) : 0;
    const ExpressionPass expression = RunExpressionPass(owner, capacity);
    run.errors = structure.errors;
    run.errors.insert(run.errors.end(), expression.errors.begin(), expression.errors.end());
    std::size_t terms = 0;
    for (const ExpressionEquation &e : expression.equations) {
        run.equations.emplace_back(e.name);
        ProcedureRow row;
        row.equation = std::string(e.name);
        for (std::size_t t = e.tokenBegin; t < e.tokenEnd; ++t)
            if (expression.tokens[t].kind == Token::Var)
                row.columns.push_back(PathOf(VarOf(expression.tokens[t])));
        terms += row.columns.size();
        run.jacobian.push_back(std::move(row));
    }
    if (terms != capacity)
        run.errors.push_back("the equations have " + std::to_string(terms) + " terms, the structure pass counted " +
                             std::to_string(capacity));
    const std::vector<ProcedureCheck> &checks = RecordOf(&procedure).checks;
    const auto moved = [&](const char *call, int count, std::size_t expected) {
        if (count != static_cast<int>(expected))
            run.errors.push_back(std::string(call) + " moved the position by " + std::to_string(count) + ", not " +
                                 std::to_string(expected));
    };

    // One residual per equation, and the block of the counted non-zeros, each
    // with a guard after it.
    constexpr double kGuard = -7.0e300;
    std::vector<double> residuals(run.equations.size() + 1, kGuard);
    int count = 0;
    std::size_t before = checks.size();
    run.residualsResult = procedure.Residuals(residuals.data(), count);
    run.residualsCalls = checks.size() - before;
    moved("Residuals", count, run.equations.size());
    if (residuals.back() != kGuard)
        run.errors.push_back("Residuals wrote past its equations");
    residuals.pop_back();
    run.residuals = std::move(residuals);

    std::vector<double> block(capacity + 1, kGuard);
    count = 0;
    before = checks.size();
    run.jacobianResult = procedure.Jacobian(block.data(), count);
    run.jacobianCalls = checks.size() - before;
    moved("Jacobian", count, capacity);
    if (block.back() != kGuard)
        run.errors.push_back("Jacobian wrote past its block");
    std::size_t at = 0;
    for (ProcedureRow &row : run.jacobian)
        for (std::size_t c = 0; c < row.columns.size() && at < capacity; ++c)
            row.values.push_back(block[at++]);
    run.checks = checks;
    return run;
}

void SetProcedureSwitches(bool alwaysCall, bool postsetInputs)
{
    P().alwaysCall = alwaysCall;
    P().postsetInputs = postsetInputs;
}

void SetUpdateController(QX_ProcedureType &procedure, QX_IncrementalUpdate *controller)
{
    procedure.m_Controller = controller;
}

void SetSolverVariable(QX_Variable &variable, bool solver) { variable.m_Rec->notSolver = !solver; }

void SetBounds(QX_Variable &variable, double lower, double upper) { variable.m_Rec->SetBounds(lower, upper); }

const ProcedureRecord &ProcedureLog(const QX_ProcedureType &procedure) { return RecordOf(&procedure); }

namespace detail {

void KeepProcedureEquation(QX_EquationType *equation)
{
    if (auto *e = dynamic_cast<QX_ProcedureEquationType *>(equation))
        if (e->m_Procedure)
            P().equations[e->m_Procedure].push_back(e);
}

void ResetProcedures()
{
    ProcedureState &s = P();
    s.alwaysCall = false;
    s.postsetInputs = false;
    s.records.clear();
}

}  // namespace detail
}  // namespace zidaza
