// The procedure template: everything a procedure type needs beyond the host's
// procedure base.  It records the argument declarations and lays out the call
// buffer, turns the outputs into procedure equations, packs the inputs, calls
// the external function through the host when something changed, writes
// returned inputs back, and gives the host residuals and derivative rows
// (returned by the function, or by forward differences).
//
// Proc is the procedure class: it supplies the static argument table
// (Dimensions, Type, IsVariableInput), ReturnsDerivatives, and the two hooks
// CreateDerivatives / NegateDerivatives.
#pragma once

#include "foundation/frame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace qx {

// A work array of the procedure, on the host heap.  A request that does not
// fit in 32 bits gets nothing rather than a shorter array.
template <class T>
T *NewWorkArray(long long count)
{
    if (count <= 0)
        return nullptr;
    const unsigned long long bytes = static_cast<unsigned long long>(count) * sizeof(T);
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    return static_cast<T *>(MyAllocate(static_cast<std::size_t>(bytes)));
}

// Bytes of one string pointer table entry: one address of this platform.
constexpr unsigned kPointerBytes = sizeof(char *);
// Largest magnitude of a forward-difference entry.
constexpr double kClamp = 1.79769313486231e308;
constexpr unsigned kPerturbFlags = 0x3E000000u;

// The text of a 40-character string field: trailing blanks and nulls go; the
// first character is blanked only when the trimming reached it, so leading
// blanks stay.
inline void TrimField(const char *field, char (&text)[41])
{
    std::memset(text, 0, sizeof text);
    std::strncpy(text, field, 40);
    int k = 40;
    for (; k > 0 && (text[k] == '\0' || text[k] == ' '); --k)
        text[k] = '\0';
    if (k == 0 && text[0] == ' ')
        text[0] = '\0';
}

}  // namespace qx

template <class Proc, int NIn, int NOut, int NDims, class Base, int Version>
class QX_API QX_ProcedureTemplate : public Base {
public:
    using CallType = QX_ProcedureType::CallType;

    QX_ProcedureTemplate() : Base()
    {
        for (int d = 0; d <= NDims; ++d)
            m_DimSizes[d] = 0;
        this->m_HostFlag = false;
    }

    // A copy carries on from the source's point of argument collection; its
    // work arrays are made anew at their first need.
    QX_ProcedureTemplate(const QX_ProcedureTemplate &o) : Base(o) { CopyFrom(o); }

    QX_ProcedureTemplate &operator=(const QX_ProcedureTemplate &o)
    {
        if (this != &o) {
            Base::operator=(o);
            ReleaseWork();
            CopyFrom(o);
        }
        return *this;
    }

    ~QX_ProcedureTemplate() override { ReleaseWork(); }

    static int InputArgs() { return NIn; }
    static int OutputArgs() { return NOut; }
    static int TotalArgs() { return NIn + NOut; }

    // ---- argument collection --------------------------------------------

    void SetArg(bool byRef)
    {
        const int k = ++m_ArgIndex;
        if (!ValidArg(k))
            return;  // beyond the declared arguments: ignored
        m_ByRef[k] = byRef;
        if (!m_Counting)
            return;
        SetOffset(m_PackSize);
        m_DimsPending = Proc::Dimensions(k);
        if (m_DimsPending == 0)
            m_PackSize += Words(1u, static_cast<unsigned>(this->TypeSize(Proc::Type(k))));
        else
            m_ElementCount = 1;
        if (k == InputArgs())
            m_FirstOutputDim = m_DimCount;
    }

    void Argument(const char *v) { Constant(v); }
    void Argument(QX_StringSetIter &it) { Constant(it.String()); }
    void Argument(int v) { Constant(v); }
    void Argument(QX_IntegerSetIter &it) { Constant(it.Integer()); }
    void Argument(double v) { Constant(v); }
    void Argument(QX_VarParam &v)
    {
        SetArg(true);
        Element(v);
    }
    void Argument() { SetArg(true); }

    void Element(QX_VarParam &v)
    {
        if (!ValidArg(m_ArgIndex))
            return;  // no argument started
        if (m_ArgIndex < InputArgs()) {
            if (m_Counting) {
                if (v.IsSolverVariable())
                    ++this->m_NumSolverInputs;
            } else if (this->m_Vars && this->m_NumInputVars < this->m_VarSlots) {
                this->m_Vars[this->m_NumInputVars] = &v;
            }
            ++this->m_NumInputVars;
            ++this->m_NumInputElements;
        } else {
            if (!m_Counting && this->m_Vars && this->m_NumInputVars + this->m_NumOutputVars < this->m_VarSlots)
                this->m_Vars[this->m_NumInputVars + this->m_NumOutputVars] = &v;
            ++this->m_NumOutputVars;
        }
    }

    // A size beyond the current argument's declared dimensions, or beyond the
    // table of sizes, is refused; a negative size counts as 0.
    void SetDimensionSize(int n)
    {
        if (!m_Counting || !ValidArg(m_ArgIndex) || m_DimsPending <= 0 || m_DimCount > NDims)
            return;
        if (n < 0)
            n = 0;
        m_DimSizes[m_DimCount++] = n;
        m_ElementCount *= n;
        if (--m_DimsPending > 0)
            return;
        const unsigned c = static_cast<unsigned>(m_ElementCount);
        const int t = Proc::Type(m_ArgIndex);
        const unsigned size = static_cast<unsigned>(this->TypeSize(t));
        if (!this->IsFortran() && t == 5)
            m_PackSize += Words(c, qx::kPointerBytes);
        m_PackSize += Words(c, size);
    }

    void SetOffset(int word)
    {
        if (ValidArg(m_ArgIndex))
            m_Offsets[m_ArgIndex] = word + this->LanguageBaseIndex();
    }
    int GetOffset(int k) const { return m_Offsets[k] - this->LanguageBaseIndex(); }
    const int *GetOffsets(int k) const { return &m_Offsets[k]; }

    void LastArgument()
    {
        if (!m_Counting)
            return;
        P()->CreateDerivatives();
        this->FinalizeConstruction(GetOffset(InputArgs()), m_PackSize);
        this->m_NumInputVars = 0;
        this->m_NumOutputVars = 0;
        this->m_NumInputElements = 0;
        m_ArgIndex = -1;
        m_Counting = false;
    }

    // The string pointer tables of string-array inputs.
    void InitializeCStrings() override
    {
        if (!this->m_PackBuffer)
            return;
        int d = 0;
        for (int i = 0; i < InputArgs(); ++i) {
            const int nd = Proc::Dimensions(i);
            if (nd == 0)
                continue;
            if (Proc::Type(i) != 5) {
                d += nd;
                continue;
            }
            long long c = 1;
            for (int k = 0; k < nd; ++k)
                c *= SizeAt(d++);
            char *table = Word(i);
            char *strings = table + Words(static_cast<unsigned>(c), qx::kPointerBytes) * 8;
            for (long long j = 0; j < c; ++j) {
                char *address = strings + j * this->TypeSize(5);
                std::memcpy(table + j * qx::kPointerBytes, &address, qx::kPointerBytes);
            }
        }
    }

    int GetIntegerArg(int k) const { return m_ConstArgs[k].Integer(); }
    double GetRealArg(int k) const { return m_ConstArgs[k].Real(); }
    const char *GetStringArg(int k) const { return m_ConstArgs[k].String(); }
    bool ByReference(int k) const { return m_ByRef[k]; }

    // ---- procedure equations --------------------------------------------

    int NZAndEqnContribution(QX_ModelTypeEx *owner, int group, int &count) { return Contribution(owner, group, count); }
    int NZAndEqnContribution(QX_StructureTypeEx *owner, int group, int &count)
    {
        return Contribution(owner, group, count);
    }

    void CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols, int &counter, QX_ModelTypeEx *owner,
                                    const char *text, int mode)
    {
        CreateEquations(group, flags, rows, cols, counter, owner, text, mode);
    }
    void CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols, int &counter,
                                    QX_StructureTypeEx *owner, const char *text, int mode)
    {
        CreateEquations(group, flags, rows, cols, counter, owner, text, mode);
    }

    // ---- packing --------------------------------------------------------

    void PackInputVars()
    {
        m_DimCount = 0;
        m_ArgIndex = 0;
        this->m_VarCursor = this->m_Vars;
        while (m_ArgIndex < InputArgs()) {
            const int a = m_ArgIndex;
            const bool ref = ByReference(a);
            if (!ref)
                m_DimCount += Proc::Dimensions(a);  // a constant's recorded sizes are passed over
            switch (Proc::Type(a)) {
            case 2:
            case 3: ref ? PackVarInteger() : PackVal(GetIntegerArg(a)); break;
            case 4: ref ? PackVarReal() : PackVal(GetRealArg(a)); break;
            case 5: ref ? PackVarString() : PackVal(GetStringArg(a)); break;
            default: ++m_ArgIndex; break;
            }
        }
    }

    void PackOutputVars()
    {
        if (!this->m_PackBuffer)
            return;
        double *out = WordAs<double>(InputArgs());
        for (int k = 0; k < this->m_NumOutputs; ++k) {
            QX_VarParamProp *v = NextVar();
            if (!v)
                return;
            out[k] = v->Real();
        }
    }

    bool PackVal(int v)
    {
        const int i = m_ArgIndex++;
        if (this->m_PackBuffer) {
            char *w = Word(i);
            int old;
            std::memcpy(&old, w, sizeof old);
            if (old != v) {
                std::memcpy(w, &v, sizeof v);
                this->m_InputsChanged = true;
            }
        }
        return this->m_InputsChanged;
    }

    bool PackVal(double v)
    {
        const int i = m_ArgIndex++;
        if (this->m_PackBuffer) {
            double *w = WordAs<double>(i);
            if (!(*w == v)) {
                *w = v;
                this->m_InputsChanged = true;
            }
        }
        return this->m_InputsChanged;
    }

    bool PackVal(const char *v)
    {
        const int i = m_ArgIndex++;
        return this->m_PackBuffer ? this->PackStr(Word(i), v) : this->m_InputsChanged;
    }

    bool PackVarInteger() { return PackVar<int>(); }
    bool PackVarReal() { return PackVar<double>(); }
    bool PackVarString() { return PackVar<const char *>(); }

    // ---- input write-back -----------------------------------------------

    void UnpackInputVars()
    {
        m_DimCount = 0;
        this->m_VarCursor = this->m_Vars;
        QX_Value value(0.0, qx::kPerturbFlags);
        ForEachInput([&](int arg, bool ref, long long n) {
            m_ArgIndex = arg;
            if (!ref)
                return;
            if (!Proc::IsVariableInput(arg) || !KnownType(Proc::Type(arg))) {
                for (long long k = 0; k < n; ++k)
                    NextVar();
                return;
            }
            const int t = Proc::Type(arg);
            char *first = this->m_PackBuffer ? Word(arg) : nullptr;
            if (first && t == 5 && Proc::Dimensions(arg) > 0 && !this->IsFortran())
                first += Words(static_cast<unsigned>(n), qx::kPointerBytes) * 8;
            for (long long k = 0; k < n; ++k) {
                QX_VarParamProp *v = NextVar();
                if (!v || !this->m_PackBuffer)
                    continue;
                if (t == 4)
                    WriteBackReal(*v, value, first + 8 * k);
                else if (t == 5)
                    WriteBackString(*v, value, first + 40 * k);
                else
                    WriteBackInteger(*v, value, first + 4 * k);
            }
        });
        m_DimCount = 0;
        m_ArgIndex = 0;
    }

    // ---- the external call ----------------------------------------------

    int CallFn(CallType type, bool flag)
    {
        int t = type;
        switch (t) {
        case 1:
            if (this->LastCall(static_cast<CallType>(1)))
                return 0;
            if (this->m_DerivValues && this->m_NumDerivs > 0)
                std::memset(this->m_DerivValues, 0, sizeof(double) * static_cast<std::size_t>(this->m_NumDerivs));
            this->m_InputsChanged = true;
            break;
        case 2:
            if (this->LastCall(static_cast<CallType>(2)) || this->LastCall(static_cast<CallType>(-1)))
                return 0;
            this->m_InputsChanged = true;
            break;
        case 0:
        case 3:
        case 4:
            t = (t == 4 || Proc::ReturnsDerivatives()) ? 4 : 0;
            this->m_InputsChanged =
                !(this->LastCall(static_cast<CallType>(t)) && !QX_ProcedureType::AlwaysCall() && InputArgs() != 0);
            break;
        default: break;
        }
        PackInputVars();
        // After a failure the outputs in the buffer are not the answer to the
        // inputs in it, whatever the host recorded: call again.
        if (m_LastCallFailed)
            this->m_InputsChanged = true;
        if (!this->m_InputsChanged)
            return 0;
        m_FreshCall = true;
        if (this->PresetOutputs())
            PackOutputVars();
        int code = 1;
        int callType = t;
        int extIntIn = this->m_ExtIntIn;
        int scratch = 0;
        int result = this->EnsureCompatibleDLLLoaded(Version);
        m_LastCallFailed = result < 0;
        if (result < 0)
            return result;
        if (QX_COMPONENTLISTNAME *list = this->ComponentListName())
            list->BeginPropertiesCall();
        if (!m_DerivRows && this->m_NumDerivs != 0)
            BuildDerivativeSlots();
        // Without a function or a call buffer nothing is called and the
        // failure code stays set.
        QX_Procedure13 fn = this->GetProcedure13Address(this->m_Function);
        if (fn && this->m_PackBuffer)
            fn(&callType, this->m_PackBuffer, m_DimSizes, this->m_PackBuffer, &m_DimSizes[m_FirstOutputDim],
               &m_Offsets[0], &m_Offsets[InputArgs()], &this->m_ExtInt, this->m_ExtReals, &extIntIn,
               &this->m_NumDerivs, m_DerivRows, m_DerivCols, &scratch, this->m_DerivValues, &code);
        if (QX_COMPONENTLISTNAME *list = this->ComponentListName())
            list->EndPropertiesCall();
        result = this->CheckIFailAndOutputs(code, static_cast<CallType>(t), flag);
        m_LastCallFailed = result < 0;
        if (result < 0)
            return result;
        if (!this->LastCall(static_cast<CallType>(0)) && !this->LastCall(static_cast<CallType>(4)))
            return result;
        if (QX_ProcedureType::PostsetInputs())
            UnpackInputVars();
        if (this->LastCall(static_cast<CallType>(4)))
            P()->NegateDerivatives();
        return result;
    }

    int Residuals(double *values, int &count) override
    {
        const int r = CallFn(static_cast<CallType>(0), true);
        const int n = this->m_NumOutputs;
        if (r < 0 || !this->m_PackBuffer || !this->m_Vars) {
            count += n;
            return r;
        }
        const double *out = WordAs<double>(InputArgs());
        for (int i = 0; i < n; ++i) {
            QX_VarParamProp *v = this->m_Vars[this->m_NumInputVars + i];
            values[count++] = (v ? v->Real() : 0.0) - out[i];
        }
        return r;
    }

    // ---- the Jacobian ---------------------------------------------------

    int Jacobian(double *values, int &count) override
    {
        if (!this->m_DerivMatrix) {
            this->m_DerivMatrix = qx::NewWorkArray<double>(MatrixSize());
            if (this->m_DerivMatrix)
                std::memset(this->m_DerivMatrix, 0, sizeof(double) * static_cast<std::size_t>(MatrixSize()));
        }
        int result = CallFn(static_cast<CallType>(3), true);
        if (result < 0 || Proc::ReturnsDerivatives() || !m_FreshCall)
            return StoredRows(values, count, result);
        if (!m_SavedOutputs)
            m_SavedOutputs = qx::NewWorkArray<double>(this->m_NumOutputs);
        if (!this->m_DerivMatrix || !m_SavedOutputs || !this->m_PackBuffer)
            return StoredRows(values, count, result);
        return ForwardDifferences(values, count, result);
    }

private:
    Proc *P() { return static_cast<Proc *>(this); }
    const Proc *P() const { return static_cast<const Proc *>(this); }

    static bool ValidArg(int k) { return k >= 0 && k < TotalArgs(); }
    static bool KnownType(int t) { return t >= 2 && t <= 5; }
    static int Words(unsigned count, unsigned size) { return static_cast<int>((count * size + 7u) / 8u); }

    char *Word(int arg) const { return reinterpret_cast<char *>(this->m_PackBuffer + GetOffset(arg)); }
    template <class T>
    T *WordAs(int arg) const { return reinterpret_cast<T *>(Word(arg)); }

    int SizeAt(int d) const { return d >= 0 && d <= NDims && m_DimSizes[d] > 0 ? m_DimSizes[d] : 0; }
    long long MatrixSize() const { return static_cast<long long>(this->m_NumInputElements) * this->m_NumOutputVars; }

    // The next input or output variable, or null past the variables.
    QX_VarParamProp *NextVar()
    {
        if (!this->m_Vars || !this->m_VarCursor ||
            this->m_VarCursor >= this->m_Vars + this->m_NumInputVars + this->m_NumOutputVars)
            return nullptr;
        return *this->m_VarCursor++;
    }

    template <class V>
    void Constant(V v)
    {
        SetArg(false);
        ++this->m_NumInputElements;
        if (ValidArg(m_ArgIndex))
            m_ConstArgs[m_ArgIndex] = v;
    }

    void CopyFrom(const QX_ProcedureTemplate &o)
    {
        m_ElementCount = o.m_ElementCount;
        m_DimsPending = o.m_DimsPending;
        m_DimCount = o.m_DimCount;
        m_FirstOutputDim = o.m_FirstOutputDim;
        for (int d = 0; d <= NDims; ++d)
            m_DimSizes[d] = o.m_DimSizes[d];
        m_ArgIndex = o.m_ArgIndex;
        m_PackSize = o.m_PackSize;
        for (int k = 0; k < TotalArgs(); ++k) {
            m_Offsets[k] = o.m_Offsets[k];
            m_ByRef[k] = o.m_ByRef[k];
            m_ConstArgs[k] = o.m_ConstArgs[k];
        }
        m_SavedOutputs = nullptr;
        m_Counting = o.m_Counting;
        m_DerivRows = nullptr;
        m_DerivCols = nullptr;
        m_FreshCall = o.m_FreshCall;
        m_LastCallFailed = o.m_LastCallFailed;
    }

    void ReleaseWork()
    {
        MyFree(m_SavedOutputs);
        MyFree(m_DerivRows);
        MyFree(m_DerivCols);
        m_SavedOutputs = nullptr;
        m_DerivRows = m_DerivCols = nullptr;
    }

    template <class Owner>
    int Contribution(Owner *owner, int group, int &count)
    {
        owner->SetGroupLimits(group);
        count += this->m_NumOutputVars;
        return this->m_NumOutputVars * this->m_NumSolverInputs + this->m_NumOutputVars;
    }

    template <class Owner>
    void CreateEquations(int group, int flags, int *&rows, int *&cols, int &counter, Owner *owner, const char *text,
                         int mode)
    {
        QX_ModelExtensions &x = *owner;
        int dim = m_FirstOutputDim;
        QX_VarParamProp **out = this->m_Vars ? this->m_Vars + this->m_NumInputVars : nullptr;
        QX_VarParamProp **outEnd = out ? out + this->m_NumOutputVars : nullptr;
        int element = 1;
        char name[1024];
        name[0] = '[';
        for (int i = InputArgs(); i < TotalArgs(); ++i) {
            int len = std::snprintf(name + 1, 1023, "%d", i - InputArgs() + 1);
            len = len < 0 ? 0 : (len > 1022 ? 1022 : len);
            const int nd = Proc::Dimensions(i);
            long long n = 1;
            for (int d = 0; d < nd; ++d)
                n *= SizeAt(dim++);
            for (long long k = 1; k <= n; ++k) {
                // Every equation takes the next output variable: none left, no equation.
                if (!out || out >= outEnd)
                    break;
                if (nd != 0)
                    std::snprintf(name + 1 + len, static_cast<std::size_t>(1023 - len), "_%lld]", k);
                else
                    std::snprintf(name + 1 + len, static_cast<std::size_t>(1023 - len), "%s", "]");
                QX_ProcedureEquationType *e =
                    new QX_ProcedureEquationType(this, element, flags, owner, text, counter, mode, name);
                if (e)
                    ++element;
                owner->AddEquation(e, counter, group);
                const int eq = counter - 1;
                x.AddProcExpression(this, element - 1, eq, text);
                x.AddTerm(static_cast<QX_VarParam &>(**out++), rows, cols, eq);
                for (int j = 0; j < this->m_NumInputVars; ++j) {
                    QX_VarParamProp *v = this->m_Vars[j];
                    if (v && v->IsSolverVariable())
                        x.AddTerm(static_cast<QX_VarParam &>(*v), rows, cols, eq);
                }
            }
        }
        owner->AddProcCall(this->m_NumOutputVars != 0 ? this : nullptr, group);
    }

    template <class T>
    bool PackVar()
    {
        const int n = Proc::Dimensions(m_ArgIndex);
        if (n != 0) {
            const int i = m_ArgIndex++;
            if (this->m_PackBuffer && m_DimCount + n <= NDims + 1) {
                if constexpr (std::is_same_v<T, int>)
                    this->PackIntegerArray(WordAs<int>(i), n, &m_DimSizes[m_DimCount]);
                else if constexpr (std::is_same_v<T, double>)
                    this->PackRealArray(WordAs<double>(i), n, &m_DimSizes[m_DimCount]);
                else
                    this->PackStringArray(Word(i), n, &m_DimSizes[m_DimCount]);
            }
            m_DimCount += n;
            return this->m_InputsChanged;
        }
        QX_VarParamProp *v = NextVar();
        if (!v) {
            ++m_ArgIndex;
            return this->m_InputsChanged;
        }
        if constexpr (std::is_same_v<T, int>)
            return PackVal(v->Integer());
        else if constexpr (std::is_same_v<T, double>)
            return PackVal(v->Real());
        else
            return PackVal(v->String());
    }

    // Walks the input arguments in order: f(argument, by reference, element
    // count), the element count taken from the recorded sizes.
    template <class F>
    void ForEachInput(F &&f)
    {
        int dim = 0;
        for (int arg = 0; arg < InputArgs(); ++arg) {
            long long n = 1;
            for (int d = 0; d < Proc::Dimensions(arg); ++d)
                n *= SizeAt(dim++);
            f(arg, ByReference(arg), n);
        }
    }

    // Walks the input elements in order: g(variable), null for a constant
    // (which still takes its column).
    template <class G>
    void ForEachInputElement(G &&g)
    {
        QX_VarParamProp **cursor = this->m_Vars;
        QX_VarParamProp **end = this->m_Vars ? this->m_Vars + this->m_NumInputVars : nullptr;
        ForEachInput([&](int, bool ref, long long n) {
            if (!ref) {
                g(static_cast<QX_VarParamProp *>(nullptr));
                return;
            }
            for (long long k = 0; k < n; ++k)
                g(cursor && cursor < end ? *cursor++ : static_cast<QX_VarParamProp *>(nullptr));
        });
    }

    static bool IsSolver(const QX_VarParamProp *v) { return v && v->IsSolverVariable(); }

    void Write(QX_VarParamProp &v, QX_Value &value, double x)
    {
        if (v.IsDefaultAssignment()) {
            value.ResetValue(x);
            v.Assign(&value);
        } else {
            v.SetCurrentValue(x);
        }
        Notify(v);
    }

    void Notify(QX_VarParamProp &v)
    {
        if (QX_IncrementalUpdate *c = this->UpdateController())
            c->ValueChanged(&v, 0);
    }

    void WriteBackReal(QX_VarParamProp &v, QX_Value &value, const char *at)
    {
        double b;
        std::memcpy(&b, at, sizeof b);
        if (v.IsSolverVariable() && !(v.Real() == b))
            Write(v, value, b);
    }

    void WriteBackInteger(QX_VarParamProp &v, QX_Value &value, const char *at)
    {
        int n;
        std::memcpy(&n, at, sizeof n);
        if (v.IsSolverVariable() && v.Integer() != n)
            Write(v, value, static_cast<double>(n));
    }

    void WriteBackString(QX_VarParamProp &v, QX_Value &value, const char *at)
    {
        char text[41];
        qx::TrimField(at, text);
        if (text[0] == '\0' || !v.IsSolverVariable() || !v.String() || std::strcmp(v.String(), text) == 0)
            return;
        if (v.IsDefaultAssignment()) {
            value.ResetValue(text);
            v.Assign(&value);
        } else {
            v.SetCurrentValue(text);
        }
        Notify(v);
    }

    void BuildDerivativeSlots()
    {
        m_DerivRows = qx::NewWorkArray<int>(this->m_NumDerivs);
        m_DerivCols = qx::NewWorkArray<int>(this->m_NumDerivs);
        if (!m_DerivRows || !m_DerivCols) {
            // Made again by the next call; the function gets no slots meanwhile.
            MyFree(m_DerivRows);
            MyFree(m_DerivCols);
            m_DerivRows = m_DerivCols = nullptr;
            return;
        }
        int s = 0;
        for (int j = 0; j < this->m_NumOutputVars; ++j)
            for (int k = 0; k < this->m_NumInputElements && s < this->m_NumDerivs; ++k, ++s) {
                m_DerivRows[s] = j + 1;
                m_DerivCols[s] = k + 1;
            }
    }

    // Rows from the derivative matrix: 1.0 for the output variable, then one
    // entry per solver input.  Each row has exactly the entries that the
    // structure pass counted, whatever the inputs answer now.
    int StoredRows(double *values, int &count, int result)
    {
        const long long size = this->m_DerivMatrix ? MatrixSize() : 0;
        long long mi = 0;
        for (int r = 0; r < this->m_NumOutputs; ++r) {
            values[count++] = 1.0;
            int written = 0;
            ForEachInputElement([&](QX_VarParamProp *v) {
                if (IsSolver(v) && written < this->m_NumSolverInputs) {
                    values[count++] = mi < size ? this->m_DerivMatrix[mi] : 0.0;
                    ++written;
                }
                ++mi;
            });
            for (; written < this->m_NumSolverInputs; ++written)
                values[count++] = 0.0;
        }
        return result;
    }

    int ForwardDifferences(double *values, int &count, int result)
    {
        const int rows = this->m_NumOutputs;
        const int stride = this->m_NumSolverInputs + 1;
        double *out = WordAs<double>(InputArgs());
        std::memcpy(m_SavedOutputs, out, sizeof(double) * static_cast<std::size_t>(rows));
        QX_Value value(0.0, qx::kPerturbFlags);
        int column = 0;
        auto column_at = [&](int c) { return count + c + 1; };
        ForEachInputElement([&](QX_VarParamProp *v) {
            if (!IsSolver(v) || column >= this->m_NumSolverInputs)
                return;  // only the solver inputs counted by the structure pass get a column
            const int c = column++;
            QX_IncrementalUpdate *controller = this->UpdateController();
            QX_Variable *var = dynamic_cast<QX_Variable *>(v);
            if ((controller && !controller->IncludesVariable(v)) || !var) {
                for (int r = 0, p = column_at(c); r < rows; ++r, p += stride)
                    values[p] = 0.0;
                return;
            }
            const double x = v->Real();
            double h = std::fabs(x) > 1.0 ? std::fabs(x) * 1e-6 : 1e-6;
            const double upper = var->QX_UPPERValue();
            const double lower = var->QX_LOWERValue();
            auto accepted = [&](double y) { return !(lower > y) && !(upper < y); };
            double y = x + h;
            if (!accepted(y)) {
                h = -h;
                y = x + h;
                if (!accepted(y)) {
                    if (x - lower <= upper - x) {
                        h = upper - x;
                        y = upper;
                    } else {
                        h = lower - x;
                        y = lower;
                    }
                }
            }
            if (v->IsDefaultAssignment()) {
                value.ResetValue(y);
                v->Assign(&value);
            } else {
                v->SetCurrentValue(y);
            }
            const int rc = CallFn(static_cast<CallType>(0), true);
            v->SetCurrentValue(x);
            for (int r = 0, p = column_at(c); r < rows; ++r, p += stride) {
                if (rc < 0) {
                    values[p] = 0.0;  // no valid entry: the result says so
                    continue;
                }
                const double d = out[r] - m_SavedOutputs[r];
                if (std::fabs(h) > 1.0 || std::fabs(h) * qx::kClamp >= std::fabs(d))
                    values[p] = -d / h;
                else
                    values[p] = ((h < 0) == (d < 0)) ? -qx::kClamp : qx::kClamp;
            }
            if (rc < 0 && result >= 0)
                result = rc;
        });
        // Columns of solver inputs the walk no longer meets.
        for (; column < this->m_NumSolverInputs; ++column)
            for (int r = 0, p = column_at(column); r < rows; ++r, p += stride)
                values[p] = 0.0;
        int start = count;
        for (int r = 0; r < rows; ++r) {
            values[count] = 1.0;
            count += stride;
        }
        const long long size = MatrixSize();
        long long mi = 0;
        for (int r = 0; r < rows; ++r) {
            ++start;
            int taken = 0;
            ForEachInputElement([&](QX_VarParamProp *v) {
                if (IsSolver(v) && taken < this->m_NumSolverInputs) {
                    if (mi < size)
                        this->m_DerivMatrix[mi] = values[start];
                    ++start;
                    ++taken;
                }
                ++mi;
            });
            start += this->m_NumSolverInputs - taken;
        }
        PackInputVars();
        std::memcpy(out, m_SavedOutputs, sizeof(double) * static_cast<std::size_t>(rows));
        m_FreshCall = false;
        return result;
    }

public:
    // Argument collection, call-buffer layout and work arrays.
    int m_ElementCount = 0;
    int m_DimsPending = 0;
    int m_DimCount = 0;
    int m_FirstOutputDim = 0;
    int m_DimSizes[NDims + 1];
    int m_ArgIndex = -1;
    int m_PackSize = 0;
    int m_Offsets[NIn + NOut] = {};
    double *m_SavedOutputs = nullptr;
    bool m_Counting = true;
    bool m_ByRef[NIn + NOut] = {};
    ConstProcValue m_ConstArgs[NIn + NOut];
    int *m_DerivRows = nullptr;
    int *m_DerivCols = nullptr;
    bool m_FreshCall = true;
    bool m_LastCallFailed = false;  // the last call failed: its outputs answer nothing
};
