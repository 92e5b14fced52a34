// The procedure template: everything a procedure type needs beyond the host's
// procedure base.  The template holds the members the host expects of a
// procedure object and binds them, with its procedure class's argument table
// and hooks, to the procedure units that do the work: the call layout
// (argument collection), the input walk, the equations, packing, the call,
// the write-back, residuals and Jacobian rows (call_layout.h,
// procedure_equations.h, procedure_call.h).
//
// Proc is the procedure class: it supplies the static argument table
// (Dimensions, Type, IsVariableInput), ReturnsDerivatives, and the two hooks
// CreateDerivatives / NegateDerivatives.
//
// The operations are defined outside the class, so a library that
// instantiates the template for its procedure class (extern template) is the
// one whose instance every caller runs.
#pragma once

#include "foundation/frame.h"
#include "procedures/call_layout.h"
#include "procedures/procedure_call.h"
#include "procedures/procedure_equations.h"

namespace qx QX_INTERNAL {
struct ProcedurePeer;  // the tests' look into a procedure object
}

// NIn and NOut count arguments, not elements: one array argument counts once. NDims is the room
// for dimension sizes across the arguments, so it must agree with what Proc::Dimensions reports.
// Base is the host language base whose protected operations View passes on, and Proc must itself
// derive from this instance, or the downcast in P() is invalid.
template <class Proc, int NIn, int NOut, int NDims, class Base, int Version>
class QX_API QX_ProcedureTemplate : public Base {
public:
    using CallType = QX_ProcedureType::CallType;

    QX_ProcedureTemplate();
    // A copy carries on from the source's point of argument collection, with
    // its own copy of the frozen layout; its slot arrays are made anew at
    // their first need.
    QX_ProcedureTemplate(const QX_ProcedureTemplate &source);
    QX_ProcedureTemplate &operator=(const QX_ProcedureTemplate &source);
    // Runs also when the object is deleted through a Base pointer, as the destructor there is
    // virtual; the owned work memory depends on that.
    ~QX_ProcedureTemplate() override;

    static int InputArgs() { return NIn; }
    static int OutputArgs() { return NOut; }
    // Arguments share one index range with the outputs after the inputs: for NIn = 3 and NOut = 2
    // the total is 5, the inputs are 0 to 2 and the outputs 3 and 4.
    static int TotalArgs() { return NIn + NOut; }

    // ---- argument collection --------------------------------------------

    void SetArg(bool byRef);
    void Argument(const char *v);
    void Argument(QX_StringSetIter &it);
    void Argument(int v);
    void Argument(QX_IntegerSetIter &it);
    void Argument(double v);
    void Argument(QX_VarParam &v);
    void Argument();
    void Element(QX_VarParam &v);
    void SetDimensionSize(int n);
    void SetOffset(int word);
    // Takes off the base index that SetOffset added, giving a zero-based word of the call buffer:
    // with a base index of 1, word 12 is stored as 13 and comes back as 12.
    int GetOffset(int k) const { return m_Offsets[k] - this->LanguageBaseIndex(); }
    // Points at the stored offsets, which still include the base index; code that indexes the
    // buffer from here has to subtract it as GetOffset does.
    const int *GetOffsets(int k) const { return &m_Offsets[k]; }
    void LastArgument();
    void InitializeCStrings() override;

    // These readers index their arrays directly, so k must lie in 0 to TotalArgs() - 1. Being
    // defined in the class they may be inlined into callers, which therefore have to be built
    // against the same member layout as the library.
    int GetIntegerArg(int k) const { return m_ConstArgs[k].Integer(); }
    double GetRealArg(int k) const { return m_ConstArgs[k].Real(); }
    const char *GetStringArg(int k) const { return m_ConstArgs[k].String(); }
    bool ByReference(int k) const { return m_ByRef[k]; }

    // ---- procedure equations --------------------------------------------

    int NZAndEqnContribution(QX_ModelTypeEx *owner, int group, int &count);
    int NZAndEqnContribution(QX_StructureTypeEx *owner, int group, int &count);
    void CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols, int &counter, QX_ModelTypeEx *owner,
                                    const char *text, int mode);
    void CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols, int &counter,
                                    QX_StructureTypeEx *owner, const char *text, int mode);

    // ---- packing, write-back, the call ------------------------------------

    void PackInputVars();
    void PackOutputVars();
    bool PackVal(int v);
    bool PackVal(double v);
    bool PackVal(const char *v);
    bool PackVarInteger();
    bool PackVarReal();
    bool PackVarString();
    void UnpackInputVars();

    int CallFn(CallType type, bool flag);
    int Residuals(double *values, int &count) override;
    int Jacobian(double *values, int &count) override;

private:
    friend struct qx::ProcedurePeer;

    // Valid once the Proc part is constructed and until its destructor has run; the constructors
    // and destructor of this template must not reach a hook through it.
    Proc *P() { return static_cast<Proc *>(this); }
    const Proc *P() const { return static_cast<const Proc *>(this); }

    // This object as the procedure units see it.
    class QX_INTERNAL View final : public qx::ProcedureView {
    public:
        // The members are bound by reference, so a unit's writes land directly in the object and
        // the view must not outlive it. The arguments are positional and many are int references:
        // swapping two, such as m_DimCount and m_FirstOutputDim, still compiles and silently
        // crosses the members.
        explicit View(QX_ProcedureTemplate &t)
            : qx::ProcedureView(t, NIn, NOut, NDims + 1, Version, t.m_ElementCount, t.m_DimsPending, t.m_DimCount,
                                t.m_FirstOutputDim, t.m_DimSizes, t.m_ArgIndex, t.m_PackSize, t.m_Offsets,
                                t.m_SavedOutputs, t.m_Counting, t.m_ByRef, t.m_ConstArgs, t.m_DerivRows, t.m_DerivCols,
                                t.m_FreshCall),
              m_T(t)
        {
        }
        // The argument table is static in Proc, so these answers need no live Proc object, unlike
        // the two derivative hooks, which go through P().
        int Dimensions(int arg) const override { return Proc::Dimensions(arg); }
        int Type(int arg) const override { return Proc::Type(arg); }
        bool IsVariableInput(int arg) const override { return Proc::IsVariableInput(arg); }
        bool ReturnsDerivatives() const override { return Proc::ReturnsDerivatives(); }
        void CreateDerivatives() const override { m_T.P()->CreateDerivatives(); }
        void NegateDerivatives() const override { m_T.P()->NegateDerivatives(); }
        // As a nested class, View may use Base's protected members through m_T; the units are
        // plain functions and reach them by way of these forwarders.
        bool IsFortran() const override { return m_T.IsFortran(); }
        int LanguageBaseIndex() const override { return m_T.LanguageBaseIndex(); }
        bool PackStr(char *d, const char *text) const override { return m_T.PackStr(d, text); }
        bool PackStringArray(char *d, int dims, const int *sizes) const override
        {
            return m_T.PackStringArray(d, dims, sizes);
        }
        void FinalizeConstruction(int word, int words) const override { m_T.FinalizeConstruction(word, words); }
        int CheckIFailAndOutputs(int code, CallType type, bool flag) const override
        {
            return m_T.CheckIFailAndOutputs(code, type, flag);
        }

    private:
        QX_ProcedureTemplate &m_T;
    };

    // Shared by the copy constructor and the assignment. The target must not still own work memory
    // when this runs, which is why the assignment releases first.
    void CopyFrom(const QX_ProcedureTemplate &source);

    // The members the host expects of a procedure object, in its order.
    int m_ElementCount = 0;
    int m_DimsPending = 0;
    int m_DimCount = 0;
    // Where the outputs' sizes begin in m_DimSizes. The equation pass starts here and steps on by
    // each output's Dimensions: from 3, a vector output uses entry 3 and a following matrix
    // entries 4 and 5.
    int m_FirstOutputDim = 0;
    // The extra entry keeps the array legal when NDims is 0. It also gives a scalar output behind
    // the last sized argument a valid address, since the equation pass forms &dimSizes[dim] even
    // when there are no sizes to read.
    int m_DimSizes[NDims + 1] = {};
    // -1 means that no argument has been opened yet.
    int m_ArgIndex = -1;
    int m_PackSize = 0;
    // First word of each argument in the call buffer, with the language's base index already
    // added.
    int m_Offsets[NIn + NOut] = {};
    double *m_SavedOutputs = nullptr;  // the frozen call layout and the saved outputs (qx::CallRecord)
    bool m_Counting = true;
    bool m_ByRef[NIn + NOut] = {};
    ConstProcValue m_ConstArgs[NIn + NOut];
    // Derivative slot arrays. CopyFrom leaves both pointers out, so that two objects never share
    // the same arrays through a copy.
    int *m_DerivRows = nullptr;
    int *m_DerivCols = nullptr;
    bool m_FreshCall = true;
};

// Shorthand for the definitions below, undefined again at the end of the header so that neither
// macro reaches the files that include it. The parameter list has to stay identical to the one on
// the class.
#define QX_PROCEDURE_TEMPLATE template <class Proc, int NIn, int NOut, int NDims, class Base, int Version>
#define QX_PROCEDURE QX_ProcedureTemplate<Proc, NIn, NOut, NDims, Base, Version>

// Base depends on a template parameter, so its member is found only through this->.
QX_PROCEDURE_TEMPLATE QX_PROCEDURE::QX_ProcedureTemplate() : Base() { this->m_HostFlag = false; }
QX_PROCEDURE_TEMPLATE QX_PROCEDURE::QX_ProcedureTemplate(const QX_ProcedureTemplate &source) : Base(source)
{
    CopyFrom(source);
}
QX_PROCEDURE_TEMPLATE QX_PROCEDURE &QX_PROCEDURE::operator=(const QX_ProcedureTemplate &source)
{
    // Without this test, a self-assignment would release the very layout that CopyFrom is about to
    // read.
    if (this != &source) {
        Base::operator=(source);
        // Must come before CopyFrom, which replaces the members that describe the old work memory.
        qx::ReleaseWork(View(*this));
        CopyFrom(source);
    }
    return *this;
}
// Proc's part is already destroyed here, but the members and Base are still alive, so the view can
// be built and the release must not call a derivative hook.
QX_PROCEDURE_TEMPLATE QX_PROCEDURE::~QX_ProcedureTemplate() { qx::ReleaseWork(View(*this)); }

QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::CopyFrom(const QX_ProcedureTemplate &o)
{
    m_ElementCount = o.m_ElementCount;
    m_DimsPending = o.m_DimsPending;
    m_DimCount = o.m_DimCount;
    m_FirstOutputDim = o.m_FirstOutputDim;
    // Runs to NDims inclusive, as the array has NDims + 1 entries.
    for (int d = 0; d <= NDims; ++d)
        m_DimSizes[d] = o.m_DimSizes[d];
    m_ArgIndex = o.m_ArgIndex;
    m_PackSize = o.m_PackSize;
    for (int k = 0; k < TotalArgs(); ++k) {
        m_Offsets[k] = o.m_Offsets[k];
        m_ByRef[k] = o.m_ByRef[k];
        m_ConstArgs[k] = o.m_ConstArgs[k];
    }
    m_Counting = o.m_Counting;
    m_FreshCall = o.m_FreshCall;
    // Comes last because the view refers to the members filled above: CopyWork then sees the
    // source's counts and sizes rather than the target's old ones.
    qx::CopyWork(View(*this), o.m_SavedOutputs);
}

QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::SetArg(bool byRef) { qx::SetArg(View(*this), byRef); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument(const char *v) { qx::Constant(View(*this), v); }
// A set iterator is collected as a constant: its present element takes the same path as a literal
// string.
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument(QX_StringSetIter &it) { qx::Constant(View(*this), it.String()); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument(int v) { qx::Constant(View(*this), v); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument(QX_IntegerSetIter &it) { qx::Constant(View(*this), it.Integer()); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument(double v) { qx::Constant(View(*this), v); }
// A single variable is opened and filled in one step, the same as Argument() followed by one
// Element(v).
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument(QX_VarParam &v)
{
    SetArg(true);
    Element(v);
}
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Argument() { SetArg(true); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::Element(QX_VarParam &v) { qx::Element(View(*this), v); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::SetDimensionSize(int n) { qx::SetDimensionSize(View(*this), n); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::SetOffset(int word)
{
    // Ignores the offset while no argument is open (index -1) or once the index has passed the
    // last argument; either would write outside m_Offsets.
    if (m_ArgIndex >= 0 && m_ArgIndex < TotalArgs())
        m_Offsets[m_ArgIndex] = word + this->LanguageBaseIndex();
}
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::LastArgument() { qx::LastArgument(View(*this)); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::InitializeCStrings() { qx::InitializeCStrings(View(*this)); }

// Adds the output elements to count and returns the Jacobian entries, one for the output variable
// and one per solver input in each equation: 3 output elements and 4 solver inputs add 3 and
// return 15. A refused layout returns -1 and leaves count alone, so the result must be tested
// before it is summed.
QX_PROCEDURE_TEMPLATE int QX_PROCEDURE::NZAndEqnContribution(QX_ModelTypeEx *owner, int group, int &count)
{
    return qx::NZAndEqnContribution(View(*this), owner, group, count);
}
QX_PROCEDURE_TEMPLATE int QX_PROCEDURE::NZAndEqnContribution(QX_StructureTypeEx *owner, int group, int &count)
{
    return qx::NZAndEqnContribution(View(*this), owner, group, count);
}
// Has to follow NZAndEqnContribution, which takes the solver set whose inputs become the terms
// here. Elements are numbered straight through an output: a scalar followed by a 2 by 2 array
// gives the equations [1], [2_1], [2_2], [2_3] and [2_4].
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols,
                                                                    int &counter, QX_ModelTypeEx *owner,
                                                                    const char *text, int mode)
{
    // The braces fill EquationArguments in its declared order. rows, cols and counter stay
    // references to the caller's variables, so the progress made while equations are added carries
    // over to the caller's next use of them.
    qx::CreateEquationsAndSetGroup(View(*this), {group, flags, rows, cols, counter, text, mode}, owner);
}
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols,
                                                                    int &counter, QX_StructureTypeEx *owner,
                                                                    const char *text, int mode)
{
    qx::CreateEquationsAndSetGroup(View(*this), {group, flags, rows, cols, counter, text, mode}, owner);
}

QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::PackInputVars() { qx::PackInputVars(View(*this)); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::PackOutputVars() { qx::PackOutputVars(View(*this)); }
QX_PROCEDURE_TEMPLATE bool QX_PROCEDURE::PackVal(int v) { return qx::PackVal(View(*this), v); }
QX_PROCEDURE_TEMPLATE bool QX_PROCEDURE::PackVal(double v) { return qx::PackVal(View(*this), v); }
QX_PROCEDURE_TEMPLATE bool QX_PROCEDURE::PackVal(const char *v) { return qx::PackVal(View(*this), v); }
// KindOf maps type codes 2 and 3 both to Kind::Integer, so one integer entry point covers the two.
QX_PROCEDURE_TEMPLATE bool QX_PROCEDURE::PackVarInteger() { return qx::PackVar(View(*this), qx::Kind::Integer); }
QX_PROCEDURE_TEMPLATE bool QX_PROCEDURE::PackVarReal() { return qx::PackVar(View(*this), qx::Kind::Real); }
QX_PROCEDURE_TEMPLATE bool QX_PROCEDURE::PackVarString() { return qx::PackVar(View(*this), qx::Kind::String); }
QX_PROCEDURE_TEMPLATE void QX_PROCEDURE::UnpackInputVars() { qx::UnpackInputVars(View(*this)); }

QX_PROCEDURE_TEMPLATE int QX_PROCEDURE::CallFn(CallType type, bool flag) { return qx::CallFn(View(*this), type, flag); }
QX_PROCEDURE_TEMPLATE int QX_PROCEDURE::Residuals(double *values, int &count)
{
    return qx::Residuals(View(*this), values, count);
}
// Proc::ReturnsDerivatives tells the unit whether the external function supplies the derivatives;
// otherwise the rows come from forward differences, which cost further calls of that function.
QX_PROCEDURE_TEMPLATE int QX_PROCEDURE::Jacobian(double *values, int &count)
{
    return qx::Jacobian(View(*this), values, count);
}

#undef QX_PROCEDURE
#undef QX_PROCEDURE_TEMPLATE
