// The call of the external function, packing, write-back, residuals and the
// Jacobian rows.
#include "procedures/procedure_call.h"

#include "procedures/call_layout.h"
#include "procedures/input_walk.h"
#include "procedures/jacobian_rules.h"

#include <cstring>

namespace qx {
namespace {

using CallType = QX_ProcedureType::CallType;
CallType Call(int type) { return static_cast<CallType>(type); }

// The result of a call that failed on the procedure's side: the first failure.
int Failed(int result) { return result < 0 ? result : kRefused; }

// Output and input elements: the derivatives a call can return.
long long DerivativeGrid(const ProcedureView &p)
{
    const CallRecord &r = *Record(p);
    return static_cast<long long>(r.outputVars) * r.inputElements;
}

double *Outputs(const ProcedureView &p) { return p.host.m_PackBuffer + OutputWord(p); }

// ---- packing over a ready layout --------------------------------------------

bool StoreInteger(const ProcedureView &p, int value)
{
    char *word = p.Word(p.argIndex++);
    int old;
    std::memcpy(&old, word, sizeof old);
    if (old != value) {
        std::memcpy(word, &value, sizeof value);
        p.host.m_InputsChanged = true;
    }
    return p.host.m_InputsChanged;
}

bool StoreReal(const ProcedureView &p, double value)
{
    double *word = reinterpret_cast<double *>(p.Word(p.argIndex++));
    if (!(*word == value)) {
        *word = value;
        p.host.m_InputsChanged = true;
    }
    return p.host.m_InputsChanged;
}

bool StoreString(const ProcedureView &p, const char *value) { return p.PackStr(p.Word(p.argIndex++), value); }

bool StoreVariables(const ProcedureView &p, Kind kind)
{
    QX_ProcedureType &h = p.host;
    const int arg = p.argIndex;
    const int dims = p.Dimensions(arg);
    if (dims != 0) {
        ++p.argIndex;
        char *word = p.Word(arg);
        const int *sizes = &p.dimSizes[p.dimCount];
        if (kind == Kind::Integer)
            h.PackIntegerArray(reinterpret_cast<int *>(word), dims, sizes);
        else if (kind == Kind::Real)
            h.PackRealArray(reinterpret_cast<double *>(word), dims, sizes);
        else
            p.PackStringArray(word, dims, sizes);
        p.dimCount += dims;
        return h.m_InputsChanged;
    }
    QX_VarParamProp &v = **h.m_VarCursor++;
    if (kind == Kind::Integer)
        return StoreInteger(p, v.Integer());
    if (kind == Kind::Real)
        return StoreReal(p, v.Real());
    return StoreString(p, v.String());
}

void PackInputs(const ProcedureView &p)
{
    QX_ProcedureType &h = p.host;
    p.dimCount = 0;
    p.argIndex = 0;
    h.m_VarCursor = h.m_Vars;
    while (p.argIndex < p.inputs) {
        const int arg = p.argIndex;
        const Kind kind = KindOf(p.Type(arg));
        const ConstProcValue &constant = p.constArgs[arg];
        if (kind == Kind::None)
            ++p.argIndex;
        else if (p.byRef[arg])
            StoreVariables(p, kind);
        else if (kind == Kind::Integer)
            StoreInteger(p, constant.Integer());
        else if (kind == Kind::Real)
            StoreReal(p, constant.Real());
        else
            StoreString(p, constant.String());
    }
}

// The variable cursor and the size index where input packing has them when it
// reaches argument arg.
bool CursorsAt(const ProcedureView &p, int arg)
{
    long long vars = 0;
    int dims = 0;
    for (int k = 0; k < arg; ++k) {
        if (p.byRef[k])
            vars += ArgumentElements(p, k);
        dims += p.Dimensions(k);
    }
    return p.host.m_VarCursor == p.host.m_Vars + vars && p.dimCount == dims;
}

// A packer asked for by itself packs only the argument it stands at, with the
// cursors where input packing has them.
bool AtInput(const ProcedureView &p) { return Ready(p) && p.argIndex >= 0 && p.argIndex < p.inputs; }

void PackOutputs(const ProcedureView &p)
{
    QX_ProcedureType &h = p.host;
    const CallRecord &r = *Record(p);
    double *out = Outputs(p);
    for (int k = 0; k < r.outputVars; ++k)
        out[k] = h.m_Vars[r.inputVars + k]->Real();
    h.m_VarCursor = h.m_Vars + r.inputVars + r.outputVars;
}

// ---- write-back ---------------------------------------------------------------

void Notify(const ProcedureView &p, QX_VarParamProp &v)
{
    if (QX_IncrementalUpdate *controller = p.host.UpdateController())
        controller->ValueChanged(&v, 0);
}

// A new value for a variable: through the value object when it holds a
// default assignment, else directly.
template <class V>
void Set(QX_VarParamProp &v, QX_Value &value, V x)
{
    if (v.IsDefaultAssignment()) {
        value.ResetValue(x);
        v.Assign(&value);
    } else {
        v.SetCurrentValue(x);
    }
}

template <class V>
void Write(const ProcedureView &p, QX_VarParamProp &v, QX_Value &value, V x)
{
    Set(v, value, x);
    Notify(p, v);
}

void WriteBack(const ProcedureView &p, Kind kind, QX_VarParamProp &v, QX_Value &value, const char *at)
{
    if (kind == Kind::Real) {
        double b;
        std::memcpy(&b, at, sizeof b);
        if (v.IsSolverVariable() && !(v.Real() == b))
            Write(p, v, value, b);
    } else if (kind == Kind::Integer) {
        int n;
        std::memcpy(&n, at, sizeof n);
        if (v.IsSolverVariable() && v.Integer() != n)
            Write(p, v, value, static_cast<double>(n));
    } else {
        char text[41];
        TrimField(at, text);
        if (text[0] != '\0' && v.IsSolverVariable() && v.String() && std::strcmp(v.String(), text) != 0)
            Write(p, v, value, static_cast<const char *>(text));
    }
}

// ---- the call -----------------------------------------------------------------

// The coordinates of the derivative slots, output-major over all input
// elements; slots past the grid stay 0.  Made again by the next call when the
// heap refuses them.
void BuildSlots(const ProcedureView &p)
{
    const CallRecord &r = *Record(p);
    const int slots = p.host.m_NumDerivs;
    p.derivRows = NewHostArray<int>(slots);
    p.derivCols = NewHostArray<int>(slots);
    if (!p.derivRows || !p.derivCols) {
        MyFree(p.derivRows);
        MyFree(p.derivCols);
        p.derivRows = p.derivCols = nullptr;
        return;
    }
    int s = 0;
    for (int j = 0; j < r.outputVars; ++j)
        for (int k = 0; k < r.inputElements; ++k, ++s) {
            p.derivRows[s] = j + 1;
            p.derivCols[s] = k + 1;
        }
}

int CallReady(const ProcedureView &p, QX_ProcedureType::CallType type, bool flag)
{
    QX_ProcedureType &h = p.host;
    int t = type;
    switch (t) {
    case 1:
        if (h.LastCall(Call(1)) && !h.m_InputsChanged)
            return 0;
        if (h.m_DerivValues && h.m_NumDerivs > 0)
            std::memset(h.m_DerivValues, 0, sizeof(double) * static_cast<std::size_t>(h.m_NumDerivs));
        h.m_InputsChanged = true;
        break;
    case 2:
        if ((h.LastCall(Call(2)) || h.LastCall(Call(-1))) && !h.m_InputsChanged)
            return 0;
        h.m_InputsChanged = true;
        break;
    case 0:
    case 3:
    case 4:
        if (t != 4)
            t = p.ReturnsDerivatives() ? 4 : 0;
        if (!h.m_InputsChanged)
            h.m_InputsChanged = !(h.LastCall(Call(t)) && !QX_ProcedureType::AlwaysCall() && p.inputs != 0);
        break;
    default:
        break;
    }
    PackInputs(p);
    if (!h.m_InputsChanged)
        return 0;
    p.freshCall = true;
    if (h.PresetOutputs())
        PackOutputs(p);
    int code = 1;
    int callType = t;
    int extIntIn = h.m_ExtIntIn;
    int scratch = 0;
    int result = h.EnsureCompatibleDLLLoaded(p.version);
    if (result < 0)
        return result;
    if (QX_COMPONENTLISTNAME *list = h.ComponentListName())
        list->BeginPropertiesCall();
    if (!p.derivRows && h.m_NumDerivs != 0)
        BuildSlots(p);
    // Derivatives come back only through their slots: a call for them without
    // slots (the heap refused them) calls nothing and fails, and stays due.
    const bool slotsMissing = t == 4 && !p.derivRows && DerivativeGrid(p) > 0;
    // Without a function nothing is called and the failure code stays set.
    if (!slotsMissing)
        if (QX_Procedure13 function = h.GetProcedure13Address(h.m_Function))
            function(&callType, h.m_PackBuffer, p.dimSizes, h.m_PackBuffer, &p.dimSizes[p.firstOutputDim],
                     &p.offsets[0], &p.offsets[p.inputs], &h.m_ExtInt, h.m_ExtReals, &extIntIn, &h.m_NumDerivs,
                     p.derivRows, p.derivCols, &scratch, h.m_DerivValues, &code);
    if (QX_COMPONENTLISTNAME *list = h.ComponentListName())
        list->EndPropertiesCall();
    if (slotsMissing)
        return kRefused;
    result = p.CheckIFailAndOutputs(code, Call(t), flag);
    if (result < 0)
        return result;
    h.m_InputsChanged = false;
    if (!h.LastCall(Call(0)) && !h.LastCall(Call(4)))
        return result;
    if (QX_ProcedureType::PostsetInputs())
        UnpackInputVars(p);
    if (h.LastCall(Call(4)))
        p.NegateDerivatives();
    return result;
}

// ---- the Jacobian ---------------------------------------------------------------

// The rows from the derivative matrix.  Answers of the host that differ from
// the solver set fail the call: the rows follow a set the host no longer has.
int StoredRows(const ProcedureView &p, JacobianBlock &block, int result)
{
    const double *matrix = p.host.m_DerivMatrix;
    const long long row = Record(p)->inputElements;
    bool drifted = false;
    InputElement e;
    for (int r = 0; r < block.Rows(); ++r) {
        InputWalk walk(p);
        while (walk.NextSolver(e))
            block.Entry(r, e.solver) = matrix[r * row + e.column];
        drifted = drifted || walk.Drifted();
    }
    block.SetLeads();
    return drifted ? Failed(result) : result;
}

// One pass of forward differences over the solver inputs, stored into the
// derivative matrix.  A declined input, one pinned by its bounds (a step of
// zero) or one that is no solver input any more gets a zero column and no
// call.  A column whose call failed, or whose difference is not a number, is
// 0.0; the first failure is the result, answers of the host that differ from
// the solver set fail the pass too, and a failed pass stays due: the next
// Jacobian computes again instead of serving it.
int ForwardDifferences(const ProcedureView &p, JacobianBlock &block, int result)
{
    QX_ProcedureType &h = p.host;
    CallRecord &record = *Record(p);
    const int rows = block.Rows();
    double *out = Outputs(p);
    double *saved = record.SavedOutputs();
    std::memcpy(saved, out, sizeof(double) * static_cast<std::size_t>(rows));
    QX_Value value(0.0, kValueFlags);
    bool failed = false;
    InputElement e;
    InputWalk walk(p);
    while (walk.NextSolver(e)) {
        QX_VarParamProp &v = *e.variable;
        if (!e.solverNow) {
            block.SetColumn(e.solver, 0.0);
            continue;
        }
        QX_IncrementalUpdate *controller = h.UpdateController();
        QX_Variable *bounded = dynamic_cast<QX_Variable *>(&v);
        if ((controller && !controller->IncludesVariable(&v)) || !bounded) {
            block.SetColumn(e.solver, 0.0);
            continue;
        }
        const double x = v.Real();
        const double upper = bounded->QX_UPPERValue();
        const double lower = bounded->QX_LOWERValue();
        const Step step = ChooseStep(x, lower, upper);
        if (step.h == 0.0) {
            block.SetColumn(e.solver, 0.0);
            continue;
        }
        Set(v, value, step.y);
        int rc = CallReady(p, Call(0), true);
        v.SetCurrentValue(x);
        if (rc >= 0 && !DifferenceColumn(block, e.solver, out, saved, step.h))
            rc = kRefused;
        if (rc < 0) {
            block.SetColumn(e.solver, 0.0);
            failed = true;
            if (result >= 0)
                result = rc;
        }
    }
    if (walk.Drifted()) {
        failed = true;
        result = Failed(result);
    }
    block.SetLeads();
    const long long row = record.inputElements;
    for (int r = 0; r < rows; ++r)
        for (InputWalk walk(p); walk.NextSolver(e);)
            h.m_DerivMatrix[r * row + e.column] = block.Entry(r, e.solver);
    PackInputs(p);
    std::memcpy(out, saved, sizeof(double) * static_cast<std::size_t>(rows));
    h.m_InputsChanged = false;  // the buffer again holds the unperturbed inputs and their outputs
    p.freshCall = failed;
    return result;
}

}  // namespace

// ---- packing --------------------------------------------------------------------

void PackInputVars(const ProcedureView &p)
{
    if (Ready(p))
        PackInputs(p);
}

void PackOutputVars(const ProcedureView &p)
{
    if (Ready(p))
        PackOutputs(p);
}

bool PackVal(const ProcedureView &p, int value)
{
    if (AtInput(p))
        return StoreInteger(p, value);
    ++p.argIndex;
    return p.host.m_InputsChanged;
}

bool PackVal(const ProcedureView &p, double value)
{
    if (AtInput(p))
        return StoreReal(p, value);
    ++p.argIndex;
    return p.host.m_InputsChanged;
}

bool PackVal(const ProcedureView &p, const char *value)
{
    if (AtInput(p))
        return StoreString(p, value);
    ++p.argIndex;
    return p.host.m_InputsChanged;
}

bool PackVar(const ProcedureView &p, Kind kind)
{
    if (AtInput(p) && p.byRef[p.argIndex] && CursorsAt(p, p.argIndex))
        return StoreVariables(p, kind);
    ++p.argIndex;
    return p.host.m_InputsChanged;
}

// ---- write-back -----------------------------------------------------------------

void UnpackInputVars(const ProcedureView &p)
{
    if (!Ready(p))
        return;
    QX_ProcedureType &h = p.host;
    p.dimCount = 0;
    h.m_VarCursor = h.m_Vars;
    QX_Value value(0.0, kValueFlags);
    for (p.argIndex = 0; p.argIndex < p.inputs; ++p.argIndex) {
        const int arg = p.argIndex;
        const int dims = p.Dimensions(arg);
        const long long count = SizeProduct(&p.dimSizes[p.dimCount], dims);
        p.dimCount += dims;
        if (!p.byRef[arg])
            continue;
        const Kind kind = KindOf(p.Type(arg));
        if (!p.IsVariableInput(arg) || kind == Kind::None) {
            h.m_VarCursor += count;
            continue;
        }
        const char *first = p.Word(arg);
        if (kind == Kind::String && dims > 0 && !p.IsFortran())
            first += WordsFor(count, kTableEntryBytes) * kWordBytes;
        const long long stride = ElementBytes(p.Type(arg));
        for (long long k = 0; k < count; ++k)
            WriteBack(p, kind, **h.m_VarCursor++, value, first + k * stride);
    }
    p.dimCount = 0;
    p.argIndex = 0;
}

void TrimField(const char *field, char (&text)[41])
{
    std::memset(text, 0, sizeof text);
    std::strncpy(text, field, 40);
    int k = 40;
    for (; k > 0 && (text[k] == '\0' || text[k] == ' '); --k)
        text[k] = '\0';
    if (k == 0 && text[0] == ' ')
        text[0] = '\0';
}

// ---- the call ---------------------------------------------------------------------

// A call that failed leaves the inputs-changed flag set, whatever the host
// recorded of it: the outputs in the buffer answer nothing, so the next request
// of any kind calls again.  A call that succeeded clears it.
int CallFn(const ProcedureView &p, QX_ProcedureType::CallType type, bool flag)
{
    return Ready(p) ? CallReady(p, type, flag) : kRefused;
}

int Residuals(const ProcedureView &p, double *values, int &count)
{
    if (!Ready(p)) {
        count += DeclaredOutputs(p);
        return kRefused;
    }
    const CallRecord &record = *Record(p);
    const int rows = record.outputVars;
    const int r = CallReady(p, Call(0), true);
    if (r < 0) {
        count += rows;
        return r;
    }
    const double *out = Outputs(p);
    for (int i = 0; i < rows; ++i)
        values[count++] = p.host.m_Vars[record.inputVars + i]->Real() - out[i];
    return r;
}

int Jacobian(const ProcedureView &p, double *values, int &count)
{
    JacobianBlock block(values, count, DeclaredOutputs(p), DeclaredSolverInputs(p));
    if (!Ready(p)) {
        block.SetLeadsOnly();
        count = block.End();
        return kRefused;
    }
    QX_ProcedureType &h = p.host;
    const long long grid = DerivativeGrid(p);
    if (!h.m_DerivMatrix) {
        h.m_DerivMatrix = NewHostArray<double>(grid);
        // A new matrix holds nothing to serve: returned derivatives come from
        // a call, differences from a pass.
        p.freshCall = true;
        if (p.ReturnsDerivatives())
            h.m_InputsChanged = true;
    }
    int result = CallReady(p, Call(3), true);
    if (!h.m_DerivMatrix && grid > 0) {
        // The heap refused the matrix: no derivative to serve, and the next
        // call is due to bring them.
        block.SetLeadsOnly();
        h.m_InputsChanged = true;
        result = Failed(result);
    } else if (result < 0 || p.ReturnsDerivatives() || !p.freshCall) {
        result = StoredRows(p, block, result);
    } else {
        result = ForwardDifferences(p, block, result);
    }
    count = block.End();
    return result;
}

}  // namespace qx
