// The interpolation procedure driven as the host drives it: construction,
// both argument passes, the procedure equations in a model's two passes, and
// residuals, Jacobians and pre-calls against the stand-in procedure library
// (piecewise-linear interpolation).  Residuals are checked against known
// interpolated values and the Jacobian against differences of the residuals;
// a procedure class without returned derivatives checks the forward
// differences against the returned ones.
#include "procedure_support.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qxtest;
using CallType = QX_ProcedureType::CallType;

// A model (or structure) whose equations are those of one procedure call.
template <class Proc, class Base = QX_ModelTypeEx2>
struct Owner : Base {
    Proc *proc = nullptr;
    int group = 7;
    int nonzeros = 0;
    int SetUpEquations() override
    {
        int count = 0;
        nonzeros = proc->NZAndEqnContribution(this, group, count);
        return count;
    }
    int JacPattern(int *&rows, int *&cols, QX_EquationType **) override
    {
        int counter = 0;
        proc->CreateEquationsAndSetGroup(group, 0, rows, cols, counter, this, "call", 0);
        return counter;
    }
};

class Procedures : public ProcedureTest {};

TEST_F(Procedures, ArgumentTableAndIdentity)
{
    const int dims[] = {0, 1, 1, 0, 0}, types[] = {4, 4, 4, 2, 4};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(QXProc_INTERPOLATE::Dimensions(k), dims[k]);
        EXPECT_EQ(QXProc_INTERPOLATE::Type(k), types[k]);
        EXPECT_FALSE(QXProc_INTERPOLATE::IsVariableInput(k));
    }
    EXPECT_TRUE(QXProc_INTERPOLATE::ReturnsDerivatives());
    EXPECT_EQ(QXProc_INTERPOLATE::InputArgs(), 4);
    EXPECT_EQ(QXProc_INTERPOLATE::OutputArgs(), 1);
    EXPECT_EQ(QXProc_INTERPOLATE::TotalArgs(), 5);

    const zidaza::HeapStats before = zidaza::Heap();
    auto *p = new QXProc_INTERPOLATE(true, 3);
    EXPECT_STREQ(p->ProcedureName(), "INTERP");
    EXPECT_STREQ(p->DLLName(), "DOZovOze");
    EXPECT_EQ(p->ProcedureName(), p->ProcedureName());
    EXPECT_EQ(Peer::ArgIndex(*p), -1);
    EXPECT_EQ(Peer::PackSize(*p), 0);
    EXPECT_TRUE(Peer::Counting(*p));
    EXPECT_TRUE(Peer::FreshCall(*p));
    EXPECT_FALSE(p->m_HostFlag);
    EXPECT_EQ(Peer::SavedOutputs(*p), nullptr);
    const zidaza::ProcedureRecord &r = zidaza::ProcedureLog(*p);
    EXPECT_EQ(r.setModeCalls, 1);
    EXPECT_TRUE(r.modeFlag);
    EXPECT_EQ(r.mode, 3);

    auto *copy = new QXProc_INTERPOLATE(*p);
    EXPECT_STREQ(copy->ProcedureName(), "INTERP");
    EXPECT_EQ(zidaza::ProcedureLog(*copy).setModeCalls, 0);
    delete copy;
    delete static_cast<QX_ProcedureType *>(p);  // through the host base
    EXPECT_EQ(zidaza::Heap().live, before.live);
}

TEST_F(Procedures, CallBufferLayout)
{
    Rig<> rig(1.5);
    QXProc_INTERPOLATE &p = *rig.proc;
    const int offsets[] = {0, 1, 5, 9, 10};  // p = q = 4
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.GetOffset(k), offsets[k]) << k;
        EXPECT_EQ(*p.GetOffsets(k), offsets[k]);
    }
    EXPECT_EQ(Peer::PackSize(p), 11);
    EXPECT_EQ(p.m_OutputWord, 10);  // what FinalizeConstruction received
    EXPECT_EQ(p.m_PackWords, 11);
    EXPECT_EQ(Peer::DimSize(p, 0), 4);
    EXPECT_EQ(Peer::DimSize(p, 1), 4);
    EXPECT_EQ(Peer::DimCount(p), 2);
    EXPECT_EQ(Peer::FirstOutputDim(p), 2);
    EXPECT_FALSE(Peer::Counting(p));
    EXPECT_EQ(Peer::ArgIndex(p), 4);
    EXPECT_EQ(p.m_NumInputElements, 10);
    EXPECT_EQ(p.m_NumInputVars, 9);
    EXPECT_EQ(p.m_NumSolverInputs, 9);
    EXPECT_EQ(p.m_NumOutputVars, 1);
    EXPECT_EQ(p.m_NumOutputs, 1);
    EXPECT_EQ(p.m_NumDerivs, 10);
    EXPECT_FALSE(p.ByReference(3));
    EXPECT_TRUE(p.ByReference(0) && p.ByReference(1) && p.ByReference(2) && p.ByReference(4));
    EXPECT_EQ(p.GetIntegerArg(3), 4);
    std::vector<QX_VarParamProp *> expected{rig.x.get()};
    for (auto &v : rig.xs)
        expected.push_back(v.get());
    for (auto &v : rig.ys)
        expected.push_back(v.get());
    expected.push_back(rig.y());
    EXPECT_EQ(std::vector<QX_VarParamProp *>(p.m_Vars, p.m_Vars + 10), expected);

    // The call buffer after packing: x, xs, ys, n in its word.
    p.PackInputVars();
    EXPECT_EQ(p.m_PackBuffer[0], 1.5);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.m_PackBuffer[1 + k], rig.xs0[k]);
        EXPECT_EQ(p.m_PackBuffer[5 + k], rig.ys0[k]);
    }
    int n;
    std::memcpy(&n, &p.m_PackBuffer[9], sizeof n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(Peer::ArgIndex(p), 4);
    EXPECT_EQ(p.m_VarCursor, p.m_Vars + 9);  // at the output variable
}

template <class Base>
void CheckEquations(bool fixedX)
{
    {
        zidaza::Reset();
        Rig<> rig(1.5);
        if (fixedX)
            zidaza::SetSolverVariable(*rig.x, false);  // after counting: the structure pass takes the set without x
        Owner<QXProc_INTERPOLATE, Base> owner;
        owner.proc = rig.proc;
        const zidaza::StructurePass s = zidaza::RunStructurePass(owner);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(owner.nonzeros, fixedX ? 9 : 10);
        EXPECT_EQ(rig.proc->m_NumSolverInputs, fixedX ? 8 : 9);
        ASSERT_EQ(s.equations.size(), 1u);
        EXPECT_EQ(s.equations[0].group, 7);

        const zidaza::ExpressionPass x = zidaza::RunExpressionPass(owner, 16);
        EXPECT_TRUE(x.errors.empty());
        EXPECT_EQ(x.result, 1);
        ASSERT_EQ(x.equations.size(), 1u);
        EXPECT_EQ(x.equations[0].name, "[1]");
        EXPECT_EQ(x.equations[0].group, 7);
        std::vector<const QX_VarParamProp *> terms;
        ASSERT_GE(x.tokens.size(), 1u);
        EXPECT_EQ(x.tokens[0].kind, zidaza::Token::Proc);
        EXPECT_EQ(x.procs[0].procedure, rig.proc);
        EXPECT_EQ(x.procs[0].output, 1);
        for (std::size_t k = 1; k < x.tokens.size(); ++k)
            terms.push_back(zidaza::VarOf(x.tokens[k]));
        std::vector<const QX_VarParamProp *> expected{rig.y()};
        for (QX_REALVARIABLE *v : rig.Inputs())
            if (!fixedX || v != rig.x.get())
                expected.push_back(v);
        EXPECT_EQ(terms, expected);
        EXPECT_EQ(x.written, expected.size());
        for (std::size_t k = 0; k < x.written; ++k)
            EXPECT_EQ(x.rows[k], 0);
        ASSERT_EQ(zidaza::ProcCallLog().size(), 1u);
        EXPECT_EQ(zidaza::ProcCallLog()[0].procedure, rig.proc);
        EXPECT_EQ(zidaza::ProcCallLog()[0].argument, 7);
    }
}

TEST_F(Procedures, EquationsInBothPasses)
{
    for (bool fixedX : {false, true}) {
        CheckEquations<QX_ModelTypeEx2>(fixedX);
        CheckEquations<QX_StructureTypeEx>(fixedX);
    }
}

TEST_F(Procedures, ResidualsInterpolate)
{
    const double points[] = {1.5, 0.0, 3.0, 4.0, -1.0, 5.0, 0.25};
    for (double x0 : points) {
        Rig<> rig(x0);
        rig.y()->SetCurrentValue(2.0);
        const double expected = Interpolate(x0, rig.xs0, rig.ys0);
        EXPECT_DOUBLE_EQ(rig.Residual(), 2.0 - expected) << "x = " << x0;
        EXPECT_EQ(rig.Calls(), 1u);
        // Unchanged inputs: no new call, the same outputs against the new y.
        rig.y()->SetCurrentValue(expected);
        EXPECT_DOUBLE_EQ(rig.Residual(), 0.0);
        EXPECT_EQ(rig.Calls(), 1u);
        // A changed input calls again.
        rig.ys[1]->SetCurrentValue(5.0);
        rig.Residual();
        EXPECT_EQ(rig.Calls(), 2u);
        EXPECT_EQ(zidaza::ProcedureLog(*rig.proc).checks.back().type, 4);
    }
}

// The Jacobian row against central differences of the residual.
template <class Proc>
void CheckJacobianAgainstDifferences(double x0, double tolerance)
{
    Rig<Proc> rig(x0);
    rig.y()->SetCurrentValue(1.0);
    int result = -1;
    const std::vector<double> jac = rig.Jacobian(&result);
    EXPECT_GE(result, 0);
    ASSERT_EQ(jac.size(), 10u);
    EXPECT_EQ(jac[0], 1.0);
    const std::vector<QX_REALVARIABLE *> inputs = rig.Inputs();
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const double v = inputs[k]->Real(), h = 1e-5;
        inputs[k]->SetCurrentValue(v + h);
        const double up = rig.Residual();
        inputs[k]->SetCurrentValue(v - h);
        const double down = rig.Residual();
        inputs[k]->SetCurrentValue(v);
        EXPECT_NEAR(jac[k + 1], (up - down) / (2 * h), tolerance) << "input " << k << " at x = " << x0;
    }
}

TEST_F(Procedures, JacobianMatchesDifferences)
{
    for (double x0 : {0.5, 1.5, 3.0, -0.5, 4.5})
        CheckJacobianAgainstDifferences<QXProc_INTERPOLATE>(x0, 1e-6);
}

TEST_F(Procedures, ForwardDifferencesMatchDifferences)
{
    // One-sided steps of 1e-6: first-order accurate in the table abscissae.
    for (double x0 : {0.5, 1.5, 3.0})
        CheckJacobianAgainstDifferences<DifferencedInterp>(x0, 1e-5);
}

TEST_F(Procedures, ForwardDifferencesServeCacheAndRespectBoundsAndController)
{
    Rig<DifferencedInterp> rig(1.5);
    const std::vector<double> first = rig.Jacobian();
    const std::size_t calls = rig.Calls();
    EXPECT_EQ(calls, 1u + 9u);  // the value call, then one per solver input
    EXPECT_FALSE(Peer::FreshCall(*rig.proc));
    EXPECT_EQ(rig.Jacobian(), first);  // from the cache, no call
    EXPECT_EQ(rig.Calls(), calls);

    // x at its upper bound: stepped downwards, the entry keeps its sign.
    rig.x->SetCurrentValue(1.5 + 1e-9);
    zidaza::SetBounds(*rig.x, 0.0, 1.5 + 1e-9);
    const std::vector<double> bounded = rig.Jacobian();
    EXPECT_NEAR(bounded[1], 1.0, 1e-6);           // slope -1 on [1, 2], negated
    EXPECT_DOUBLE_EQ(rig.x->Real(), 1.5 + 1e-9);  // restored

    // A declined input gets a zero column and no call.
    Controller c;
    c.declined = rig.ys[2].get();
    zidaza::SetUpdateController(*rig.proc, &c);
    rig.x->SetCurrentValue(1.25);
    const std::size_t before = rig.Calls();
    const std::vector<double> declined = rig.Jacobian();
    EXPECT_EQ(declined[1 + 1 + 4 + 2], 0.0);
    EXPECT_EQ(rig.Calls(), before + 1 + 8);
}

// An input pinned by its bounds gets a step of zero: a zero column and no
// call, as for a declined input, never 0/0.
TEST_F(Procedures, ZeroStepGivesAZeroColumn)
{
    Rig<DifferencedInterp> rig(1.5);
    zidaza::SetBounds(*rig.xs[3], 4.0, 4.0);  // x lies in [1, 2]: y does not depend on xs[3]
    zidaza::SetBounds(*rig.xs[1], 1.0, 1.0);  // y does depend on xs[1]
    zidaza::SetBounds(*rig.x, 2.0, 2.0);      // x = 1.5 outside: stepped to the bound
    int result = -1;
    const std::vector<double> j = rig.Jacobian(&result);
    EXPECT_GE(result, 0);
    for (int pinned : {1 + 1 + 3, 1 + 1 + 1}) {
        EXPECT_EQ(j[pinned], 0.0) << pinned;
        EXPECT_FALSE(std::signbit(j[pinned])) << pinned;
    }
    EXPECT_NEAR(j[1], 1.0, 1e-9);          // a step of +0.5 to the bound, slope -1
    EXPECT_EQ(rig.Calls(), 1u + 9u - 2u);  // the value call, then one per input that moves
    for (std::size_t k = 0; k < j.size(); ++k)
        EXPECT_TRUE(std::isfinite(j[k])) << k;
}

TEST_F(Procedures, PrecallAndCallTypes)
{
    Rig<> rig(1.5);
    EXPECT_EQ(rig.proc->Precall(false), 0);
    ASSERT_EQ(rig.Calls(), 1u);
    EXPECT_EQ(zidaza::ProcedureLog(*rig.proc).checks[0].type, 1);
    EXPECT_FALSE(zidaza::ProcedureLog(*rig.proc).checks[0].flag);
    EXPECT_EQ(rig.proc->Precall(true), 0);  // right after a precall: skipped
    EXPECT_EQ(rig.Calls(), 1u);
    rig.Residual();  // after a precall the value call goes ahead
    EXPECT_EQ(rig.Calls(), 2u);
    rig.Jacobian();  // values and derivatives at unchanged inputs: no call
    EXPECT_EQ(rig.Calls(), 2u);
    zidaza::SetProcedureSwitches(true, false);
    rig.Residual();  // always call
    EXPECT_EQ(rig.Calls(), 3u);
}

TEST_F(Procedures, WriteBackWritesNothingForInterpolation)
{
    Rig<> rig(1.5);
    zidaza::SetProcedureSwitches(false, true);
    Controller c;
    zidaza::SetUpdateController(*rig.proc, &c);
    rig.proc->m_PackBuffer[0] = 99.0;  // whatever the buffer holds
    rig.proc->UnpackInputVars();
    EXPECT_EQ(c.notices, 0);
    EXPECT_EQ(rig.x->Real(), 1.5);
    EXPECT_EQ(Peer::DimCount(*rig.proc), 0);
    EXPECT_EQ(Peer::ArgIndex(*rig.proc), 0);
    EXPECT_EQ(rig.proc->m_VarCursor, rig.proc->m_Vars + 9);
    rig.Residual();
    EXPECT_EQ(c.notices, 0);
}

// String arrays: the pointer table holds one full address per string, and the
// strings follow it; a written-back real input takes the buffer's value.
TEST_F(Procedures, StringTablesAndWriteBack)
{
    TextRig rig;
    rig.in.SetCurrentValue(2.0);
    TextProc proc;
    zidaza::DeclareArguments(proc, rig.Arguments());
    const int table = TextRig::kTable;
    EXPECT_EQ(proc.GetOffset(1), table + 15);
    EXPECT_EQ(Peer::PackSize(proc), table + 15 + 2);
    proc.PackInputVars();
    rig.ExpectTables(proc);

    Controller c;
    zidaza::SetUpdateController(proc, &c);
    proc.m_PackBuffer[proc.GetOffset(1)] = 7.0;
    std::memcpy(reinterpret_cast<char *>(proc.m_PackBuffer) + table * 8 + 40, "delta  ", 8);
    proc.UnpackInputVars();
    EXPECT_EQ(rig.in.Real(), 7.0);
    EXPECT_STREQ(rig.words[1]->String(), "beta");  // flag not set for the strings
    EXPECT_EQ(c.notices, 1);
    proc.UnpackInputVars();  // equal now: no write, no notice
    EXPECT_EQ(c.notices, 1);
}

// A written-back string field loses its trailing blanks only.
TEST(ProcedureStrings, TrimmingKeepsLeadingBlanks)
{
    const struct {
        const char *field, *text;
    } cases[] = {{"ab    ", "ab"}, {" ab   ", " ab"}, {"      ", ""}, {"", ""}, {"a b", "a b"}, {" ", ""}};
    for (const auto &c : cases) {
        char field[40];
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, c.field, std::strlen(c.field));
        char text[41];
        qx::TrimField(field, text);
        EXPECT_STREQ(text, c.text) << '"' << c.field << '"';
    }
}

// Faults the procedure does not repeat.
TEST_F(Procedures, FailedCallIsNotServedAsSuccess)
{
    Rig<> rig(1.5, false, 9);  // more points than the table holds
    double r[2] = {0.0, 0.0};
    int count = 0;
    EXPECT_LT(rig.proc->Residuals(r, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_LT(rig.proc->Residuals(r, count), 0);  // called again, fails again
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rig.Calls(), 2u);
    int result = 0;
    rig.Jacobian(&result);
    EXPECT_LT(result, 0);
}

TEST_F(Procedures, MissingLibraryFails)
{
    Rig<> rig(1.5);
    zidaza::SetProcedureLibrary("DOZovOze", "/nonexistent/libDOZovOze.so");
    Peer::FreshCall(*rig.proc) = false;
    double r = 42.0;
    int count = 0;
    EXPECT_LT(rig.proc->Residuals(&r, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r, 42.0);
    EXPECT_TRUE(Peer::FreshCall(*rig.proc));
    EXPECT_EQ(rig.Calls(), 0u);
}

// The filling pass may name more elements than the counting pass counted: the
// slots made for the counted ones are all that is written.
TEST_F(Procedures, FillingPassNeverWritesPastTheCountedSlots)
{
    QXProc_INTERPOLATE p(false, 0);
    QX_REALVARIABLE x(true), extra1(true), extra2(true), y(true);
    p.Argument(x);  // counting: one input variable
    p.LastArgument();
    const int slots = p.m_VarSlots;
    ASSERT_NE(p.m_Vars, nullptr);
    p.Argument(x);  // filling: the counted one and two more
    p.Element(extra1);
    p.Element(extra2);
    p.Argument(y);
    EXPECT_EQ(p.m_Vars[0], &x);
    for (int k = 1; k < slots; ++k)
        EXPECT_NE(p.m_Vars[k], &extra2);  // nothing beyond the counted slots; ASan watches the rest
}

TEST_F(Procedures, DeclarationsOutsideTheProtocolKeepTheLayout)
{
    QXProc_INTERPOLATE p(false, 0);
    QX_REALVARIABLE v(true);
    p.Element(v);  // before any argument: ignored
    EXPECT_EQ(p.m_NumInputVars + p.m_NumOutputVars, 0);
    p.SetOffset(99);  // no argument to place: the members beside the offsets keep their values
    EXPECT_EQ(Peer::PackSize(p), 0);
    p.Argument(1.0);
    p.SetDimensionSize(5);  // a size for a scalar: refused
    p.Argument();
    p.SetDimensionSize(2);
    p.SetDimensionSize(3);  // beyond the declared dimension: refused
    p.SetDimensionSize(4);
    EXPECT_EQ(Peer::DimCount(p), 1);
    EXPECT_EQ(Peer::PackSize(p), 1 + 2);
    for (int k = 0; k < 4; ++k)
        p.Argument(1);  // arguments 2 (no size: no words), 3, 4, then beyond the fifth: ignored
    EXPECT_EQ(Peer::PackSize(p), 1 + 2 + 0 + 1 + 1);
    EXPECT_EQ(Peer::ArgIndex(p), 5);
}

// A packer asked for by itself (not through PackInputVars) packs the
// argument it stands at only when both the variable cursor and the size
// cursor are where input packing has them at that argument; otherwise it
// steps over the argument and packs nothing.
TEST_F(Procedures, APackerAloneStoresOnlyWhereInputPackingStands)
{
    Rig<> rig(1.5);
    QXProc_INTERPOLATE &p = *rig.proc;
    p.PackInputVars();
    rig.ys[0]->SetCurrentValue(9.0);
    struct Case {
        const char *what;
        int cursor, dims;  // the table's values follow x and the 4 abscissae, and 1 size
        bool stores;
    } const cases[] = {
        {"both cursors at the values", 5, 1, true},
        {"the variable cursor one short", 4, 1, false},
        {"the size cursor one short", 5, 0, false},
    };
    for (const Case &c : cases) {
        p.m_PackBuffer[5] = rig.ys0[0];
        Peer::ArgIndex(p) = 2;
        Peer::DimCount(p) = c.dims;
        p.m_VarCursor = p.m_Vars + c.cursor;
        p.PackVarReal();
        EXPECT_EQ(p.m_PackBuffer[5], c.stores ? 9.0 : rig.ys0[0]) << c.what;
        EXPECT_EQ(Peer::ArgIndex(p), 3) << c.what;
    }
}

// A real-array input and a real-array output, for layouts at the size limits.
class GridProc : public QX_ProcedureTemplate<GridProc, 1, 1, 2, QX_ProcedureType_C, 4> {
public:
    static bool IsVariableInput(int) { return false; }
    static int Dimensions(int) { return 1; }
    static int Type(int) { return qx::kTypeReal; }
    static bool ReturnsDerivatives() { return true; }
    void CreateDerivatives() {}
    void NegateDerivatives() {}
    const char *ProcedureName() const override { return "NONE"; }
    const char *DLLName() const override { return "NOWHERE"; }
};

// The derivative grid (outputs times input elements, one word each) may take
// up to the largest byte count of 32 bits: 2^29 - 1 words = 256,999 x 2,089
// is laid out, one input element more is refused (and the host is told of
// no buffer to lay out).
TEST_F(Procedures, TheLargestDerivativeGridIsLaidOut)
{
    constexpr int kOutputs = 2089;
    struct Case {
        int inputs;
        bool valid;
    } const cases[] = {{256999, true}, {257000, false}};
    QX_REALVARIABLE v(true);
    for (const Case &c : cases) {
        GridProc p;
        for (int n : {c.inputs, kOutputs}) {
            p.Argument();
            p.SetDimensionSize(n);
            for (int k = 0; k < n; ++k)
                p.Element(v);
        }
        p.LastArgument();
        EXPECT_EQ(Peer::Valid(p), c.valid) << c.inputs;
        EXPECT_EQ(p.m_OutputWord, c.valid ? c.inputs : 0) << "the host lays out a call buffer only for a valid layout";
    }
}

// One solver input fewer than counted: the block keeps its size, and the
// call fails.
TEST_F(Procedures, JacobianBlockKeepsItsSizeWhenSolverInputsChange)
{
    Rig<> rig(1.5);
    rig.Jacobian();
    zidaza::SetSolverVariable(*rig.xs[0], false);
    int result = 0;
    rig.Jacobian(&result);
    EXPECT_LT(result, 0);
    Rig<DifferencedInterp> fd(1.5);
    zidaza::SetSolverVariable(*fd.xs[0], false);
    fd.Jacobian(&result);
    EXPECT_LT(result, 0);
}

// The heap refuses the derivative slots: the call fails without calling the
// function, and the next call at unchanged inputs is due: it makes the slots
// and brings the derivatives.  (The call succeeded without them, and the
// next Jacobian served zero derivatives with result 0.)
TEST_F(Procedures, RefusedSlotsFailTheCallAndLeaveItDue)
{
    Rig<> rig(1.5);
    zidaza::FailNextAllocations(1);
    double r = 42.0;
    int count = 0;
    EXPECT_LT(rig.proc->Residuals(&r, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r, 42.0);
    EXPECT_EQ(Peer::DerivRows(*rig.proc), nullptr);
    EXPECT_EQ(rig.Calls(), 0u);
    int result = -1;
    const std::vector<double> j = rig.Jacobian(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rig.Calls(), 1u);
    ASSERT_NE(Peer::DerivRows(*rig.proc), nullptr);
    EXPECT_EQ(Peer::DerivRows(*rig.proc)[9], 1);
    EXPECT_EQ(Peer::DerivCols(*rig.proc)[9], 10);
    // On [1, 2]: slope -1 and t = 0.5, negated.
    EXPECT_EQ(j[1], 1.0);
    EXPECT_EQ(j[1 + 1 + 4 + 1], -0.5);
    EXPECT_EQ(j[1 + 1 + 4 + 2], -0.5);
}

}  // namespace
