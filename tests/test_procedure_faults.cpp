// The faults the procedure bridge does not repeat, as a host meets them: call
// layouts that cannot be built or that the filling pass does not repeat, a
// solver set that changes after counting, pinned inputs, failed perturbed
// calls and pre-calls, an exhausted heap, copies; then the host's sequence
// over the hand table, and the argument tables reached by their decorated
// names.
#include "procedure_support.h"
#include "procedures/jacobian_rules.h"

#include <dlfcn.h>
#include <climits>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace qxtest;

// One input of Dims dimensions and one output of one, both real.
template <int Dims>
class GridOf : public QX_ProcedureTemplate<GridOf<Dims>, 1, 1, Dims + 1, QX_ProcedureType_C, 4> {
public:
    static bool IsVariableInput(int) { return false; }
    static int Dimensions(int k) { return k == 0 ? Dims : 1; }
    static int Type(int) { return qx::kTypeReal; }
    static bool ReturnsDerivatives() { return true; }
    void CreateDerivatives() { this->HandleDerivatives(false); }
    void NegateDerivatives() { this->HandleDerivatives(true); }
    const char *ProcedureName() const override { return "INTERP"; }
    const char *DLLName() const override { return "DOZovOze"; }
};
using Grid = GridOf<2>;

// One pass of argument collection, as DeclareArguments makes it.
template <class P>
void Pass(P &p, const std::vector<ProcedureArgument> &arguments)
{
    for (const ProcedureArgument &a : arguments) {
        if (a.kind == ProcedureArgument::Integer || a.kind == ProcedureArgument::Real) {
            a.kind == ProcedureArgument::Integer ? p.Argument(a.integer) : p.Argument(a.real);
            continue;
        }
        p.Argument();
        for (int size : a.sizes)
            p.SetDimensionSize(size);
        for (QX_VarParam *v : a.variables)
            p.Element(*v);
    }
    p.LastArgument();
}

// A refused layout declares no equation, its structure pass says so (a
// negative result where it gave 0 non-zeros as a success), and every call
// fails without packing, loading or calling anything.
template <class P>
void ExpectRefused(P &p)
{
    EXPECT_FALSE(Peer::Valid(p));
    zidaza::ProcedureOwnerFor<P> owner(p);
    const zidaza::ProcedureRun run = zidaza::RunProcedure(p, owner);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_LT(run.nonzeros, 0);
    EXPECT_TRUE(run.equations.empty());
    EXPECT_LT(run.residualsResult, 0);
    EXPECT_LT(run.jacobianResult, 0);
    EXPECT_LT(p.CallFn(static_cast<QX_ProcedureType::CallType>(1), true), 0);  // the pre-call
    const zidaza::ProcedureRecord &log = zidaza::ProcedureLog(p);
    EXPECT_TRUE(log.checks.empty());
    EXPECT_TRUE(log.ensureVersions.empty());
    ASSERT_EQ(zidaza::ProcCallLog().size(), 1u);
    EXPECT_EQ(zidaza::ProcCallLog()[0].procedure, nullptr);
}

// The counting pass as the rig declares it, and a filling pass changed by edit.
template <class Edit>
void RefusedWhenFillingIs(Edit edit)
{
    Rig<> rig(1.5, false, 4, false);
    std::vector<ProcedureArgument> filling = rig.Arguments();
    edit(rig, filling);
    Pass(*rig.proc, rig.Arguments());
    Pass(*rig.proc, filling);
    ExpectRefused(*rig.proc);
}

class ProcedureFaults : public ProcedureTest {};

TEST_F(ProcedureFaults, LayoutsThatCannotBeBuiltOrAreNotRepeatedAreRefused)
{
    const struct {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"one element more in the filling pass",
         [] { RefusedWhenFillingIs([](Rig<> &rig, auto &a) { a[1].variables.push_back(rig.ys[0].get()); }); }},
        {"one element fewer in the filling pass",
         [] { RefusedWhenFillingIs([](Rig<> &, auto &a) { a[1].variables.pop_back(); }); }},
        {"declared size 2 with 4 elements",
         [] {
             Rig<> rig(1.5, false, 2, false);
             std::vector<ProcedureArgument> arguments = rig.Arguments();
             arguments[1].sizes = {2};
             zidaza::DeclareArguments(*rig.proc, arguments);
             ExpectRefused(*rig.proc);
         }},
        {"a vector of 2^29 elements",
         [] {
             Rig<> rig(1.5, false, 4, false);
             std::vector<ProcedureArgument> arguments = rig.Arguments();
             arguments[1].sizes = {1 << 29};
             zidaza::DeclareArguments(*rig.proc, arguments);
             EXPECT_EQ(Peer::PackSize(*rig.proc), 1 + 0 + 4 + 1 + 1);  // the vector took no words
             ExpectRefused(*rig.proc);
         }},
        {"65536 x 65536 sizes",
         [] {
             QX_REALVARIABLE in(true), out(true);
             Grid p;
             zidaza::DeclareArguments(
                 p, {ProcedureArgument::Array({65536, 65536}, {&in}), ProcedureArgument::Array({1}, {&out})});
             ExpectRefused(p);
         }},
        {"three sizes of 2^31 - 1",
         [] {
             QX_REALVARIABLE in(true), out(true);
             GridOf<3> p;
             zidaza::DeclareArguments(p, {ProcedureArgument::Array({INT_MAX, INT_MAX, INT_MAX}, {&in}),
                                          ProcedureArgument::Array({1}, {&out})});
             ExpectRefused(p);
         }},
        {"46341 outputs x 46341 solver inputs",
         [] {
             QX_REALVARIABLE in(true), out(true);
             const int n = 46341;
             Grid p;
             zidaza::DeclareArguments(p, {ProcedureArgument::Array({n, 1}, std::vector<QX_VarParam *>(n, &in)),
                                          ProcedureArgument::Array({n}, std::vector<QX_VarParam *>(n, &out))});
             EXPECT_EQ(p.m_NumSolverInputs, n);
             ExpectRefused(p);
         }},
        {"a filling pass with a constant for a variable",
         [] { RefusedWhenFillingIs([](Rig<> &, auto &a) { a[0] = ProcedureArgument::Dbl(1.5); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zidaza::Reset();
        const std::size_t live = zidaza::Heap().live;
        c.run();
        EXPECT_EQ(zidaza::Heap().live, live);
    }
}

// The solver set is taken by the structure pass: x fixed while counting and
// free when the pattern is asked for is in the pattern, the equations' terms
// and every Jacobian row, and the rows stay in step with the terms for
// several outputs.
template <class Proc>
void CheckSolverSetTakenByTheStructurePass(double tolerance)
{
    zidaza::Reset();
    Rig<Proc> rig(1.5, false, 4, false);
    zidaza::SetSolverVariable(*rig.x, false);
    zidaza::DeclareArguments(*rig.proc, rig.Arguments());
    EXPECT_EQ(rig.proc->m_NumSolverInputs, 8);
    zidaza::SetSolverVariable(*rig.x, true);
    zidaza::ProcedureOwnerFor<Proc> owner(*rig.proc);
    const zidaza::ProcedureRun run = zidaza::RunProcedure(*rig.proc, owner);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    const int rows = Proc::OutputArgs();
    EXPECT_EQ(run.nonzeros, rows * 10);
    EXPECT_EQ(rig.proc->m_NumSolverInputs, 9);
    EXPECT_GE(run.jacobianResult, 0);
    ASSERT_EQ(run.jacobian.size(), static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> columns{zidaza::PathOf(rig.outputs[r].get()), "x"};
        for (int k = 1; k <= 4; ++k)
            columns.push_back("xs" + std::to_string(k));
        for (int k = 1; k <= 4; ++k)
            columns.push_back("ys" + std::to_string(k));
        EXPECT_EQ(run.jacobian[r].columns, columns);
    }
    ExpectRowsMatchDifferences(rig, run, tolerance);
}

TEST_F(ProcedureFaults, SolverSetIsTakenByTheStructurePass)
{
    CheckSolverSetTakenByTheStructurePass<QXProc_INTERPOLATE>(1e-6);
    CheckSolverSetTakenByTheStructurePass<DifferencedInterp>(1e-5);
    CheckSolverSetTakenByTheStructurePass<InterpFamily<2, true>>(1e-6);
    CheckSolverSetTakenByTheStructurePass<InterpFamily<2, false>>(1e-5);
}

// Answers that differ from the set afterwards fail the Jacobian instead of
// serving rows of a stale set, which perturbed an input fixed since and gave
// no column to one freed since; the next structure pass takes the new set.
template <class Proc>
void CheckSolverSetThatChangedFailsTheJacobian()
{
    zidaza::Reset();
    Rig<Proc> rig(1.5);
    zidaza::ProcedureOwnerFor<Proc> owner(*rig.proc);
    zidaza::RunStructurePass(owner);
    int result = -1;
    rig.Jacobian(&result);
    EXPECT_GE(result, 0);

    zidaza::SetSolverVariable(*rig.x, false);  // fixed since
    rig.ys[1]->SetCurrentValue(3.5);           // a fresh call: differences are due
    std::size_t calls = rig.Calls();
    rig.Jacobian(&result);
    EXPECT_LT(result, 0);
    // One value call, and no perturbation of x: its value never changed.
    EXPECT_EQ(rig.Calls() - calls, Proc::ReturnsDerivatives() ? 1u : 1u + 8u);
    EXPECT_EQ(rig.x->Real(), 1.5);
    rig.Jacobian(&result);
    EXPECT_LT(result, 0);  // still differing

    zidaza::RunStructurePass(owner);  // takes the set without x
    EXPECT_EQ(owner.nonzeros, Proc::OutputArgs() * 9);
    const std::vector<double> without = rig.Jacobian(&result);
    EXPECT_GE(result, 0);
    EXPECT_EQ(without.size(), static_cast<std::size_t>(Proc::OutputArgs() * 9));

    zidaza::SetSolverVariable(*rig.x, true);  // freed since: no column for it
    rig.Jacobian(&result);
    EXPECT_LT(result, 0);
}

TEST_F(ProcedureFaults, SolverSetThatChangedFailsTheJacobian)
{
    CheckSolverSetThatChangedFailsTheJacobian<QXProc_INTERPOLATE>();
    CheckSolverSetThatChangedFailsTheJacobian<DifferencedInterp>();
    CheckSolverSetThatChangedFailsTheJacobian<InterpFamily<2, true>>();
    CheckSolverSetThatChangedFailsTheJacobian<InterpFamily<2, false>>();
}

// The heap refuses the derivative matrix (and for the library's procedure
// the slots too, since the host makes the matrix itself once the function
// returns derivatives): the Jacobian fails, where it wrote 1.0 and 0.0
// entries with result 0, and the next Jacobian at unchanged inputs is due:
// it makes them and brings the derivatives.
template <class Proc>
void CheckRefusedMatrixFailsTheJacobian(int refusals)
{
    zidaza::Reset();
    Rig<Proc> rig(1.5);
    zidaza::FailNextAllocations(refusals);
    int result = 0;
    std::vector<double> j = rig.Jacobian(&result);
    EXPECT_LT(result, 0);
    EXPECT_EQ(rig.proc->m_DerivMatrix, nullptr);
    EXPECT_EQ(j[0], 1.0);
    for (std::size_t k = 1; k < j.size(); ++k)
        EXPECT_EQ(j[k], 0.0) << k;
    j = rig.Jacobian(&result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(rig.proc->m_DerivMatrix, nullptr);
    // On [1, 2]: slope -1 and t = 0.5, negated.
    EXPECT_NEAR(j[1], 1.0, 1e-5);
    EXPECT_NEAR(j[1 + 1 + 4 + 1], -0.5, 1e-5);
}

TEST_F(ProcedureFaults, RefusedDerivativeMatrixFailsTheJacobianAndLeavesItDue)
{
    CheckRefusedMatrixFailsTheJacobian<QXProc_INTERPOLATE>(2);
    CheckRefusedMatrixFailsTheJacobian<DifferencedInterp>(1);
}

// A difference that is not a number (outputs that are not finite, which a
// host may let through) fails its column: nothing is written, where the sign
// rule made up -1.797e308 for inf - inf.  A finite difference, or an
// infinite one of finite outputs, keeps its entry.
TEST(ProcedureRules, DifferenceThatIsNotANumberFailsItsColumn)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values(2 * 3, -7.0);  // two rows of the output and two solver inputs
    qx::JacobianBlock block(values.data(), 0, 2, 2);
    const double before[] = {1.0, inf}, after[] = {1.5, inf};
    EXPECT_FALSE(qx::DifferenceColumn(block, 1, after, before, 1e-6));
    EXPECT_EQ(values, std::vector<double>(6, -7.0));
    const double base[] = {1.0, 1.0}, moved[] = {1.5, 3.0};
    EXPECT_TRUE(qx::DifferenceColumn(block, 1, moved, base, 0.5));
    EXPECT_EQ(values, (std::vector<double>{-7.0, -7.0, -1.0, -7.0, -7.0, -4.0}));
    const double low[] = {-1e308, 1e308}, high[] = {1e308, -1e308};
    EXPECT_TRUE(qx::DifferenceColumn(block, 0, high, low, 0.5));
    EXPECT_EQ(values[1], -qx::kClamp);
    EXPECT_EQ(values[4], qx::kClamp);
}

// A perturbed call that fails: its column is 0.0, the result is the failure,
// and the next Jacobian computes again instead of serving the block.
TEST_F(ProcedureFaults, FailedColumnIsComputedAgain)
{
    Rig<DifferencedInterp> rig(0.5);
    rig.xs[2]->SetCurrentValue(1.0 + 1e-7);  // xs[1] stepped by 1e-6 passes it: not increasing
    int result = 0;
    std::vector<double> j = rig.Jacobian(&result);
    EXPECT_LT(result, 0);
    EXPECT_EQ(j[1 + 1 + 1], 0.0);           // xs[1]'s column
    EXPECT_NEAR(j[1], -(3.0 - 1.0), 1e-5);  // the other columns are differenced
    EXPECT_EQ(rig.Calls(), 1u + 9u);
    EXPECT_TRUE(Peer::FreshCall(*rig.proc));

    j = rig.Jacobian(&result);  // computed again, failing again
    EXPECT_LT(result, 0);
    EXPECT_EQ(rig.Calls(), 1u + 9u + 9u);

    rig.xs[2]->SetCurrentValue(2.0);
    j = rig.Jacobian(&result);
    EXPECT_GE(result, 0);
    EXPECT_NEAR(j[1 + 1 + 1], 2.0 * 0.5, 1e-5);  // dy/dxs[1] = -slope * t, negated
    const std::size_t calls = rig.Calls();
    EXPECT_EQ(rig.Jacobian(), j);  // now served from the cache
    EXPECT_EQ(rig.Calls(), calls);
}

// The heap refuses a procedure equation: the structure pass counted it, the
// expression pass has no result to say it is missing, so it is the host's
// failure report (it went missing silently, the pass and the calls
// succeeding).  The host is never handed a null equation.
TEST_F(ProcedureFaults, EquationTheHeapRefusesIsTheHostsFailureReport)
{
    Rig<InterpFamily<2, true>> rig(1.5);
    zidaza::ProcedureOwnerFor<InterpFamily<2, true>> owner(*rig.proc);
    zidaza::RunStructurePass(owner);
    EXPECT_EQ(owner.nonzeros, 2 * 10);
    const std::size_t failed = zidaza::Heap().failed;
    zidaza::LibraryFailuresThrow(true);
    zidaza::FailNextAllocations(1);
    try {
        zidaza::RunExpressionPass(owner, 20);
        ADD_FAILURE() << "the expression pass ended without a report";
    } catch (const zidaza::HostFailure &failure) {
        EXPECT_STREQ(failure.what(), "procedure equation [1] could not be created");
    }
    zidaza::LibraryFailuresThrow(false);
    EXPECT_TRUE(zidaza::ProcCallLog().empty());
    EXPECT_EQ(zidaza::Heap().failed, failed + 1);
}

// The stand-in host refuses a null equation loudly.
TEST_F(ProcedureFaults, HostRefusesANullEquation)
{
    struct NullEquation : QX_ModelTypeEx2 {
        int counter = 0;
        int JacPattern(int *&, int *&, QX_EquationType **) override
        {
            AddEquation(static_cast<QX_EquationType *>(nullptr), counter, 1);
            return counter;
        }
    } owner;
    const zidaza::ExpressionPass x = zidaza::RunExpressionPass(owner, 4);
    EXPECT_EQ(owner.counter, 0);
    EXPECT_TRUE(x.equations.empty());
    ASSERT_EQ(x.errors.size(), 1u);
    EXPECT_EQ(x.errors[0], "AddEquation without an equation");
}

// A failed pre-call is not taken for one made: the next pre-call calls again.
TEST_F(ProcedureFaults, FailedPrecallIsCalledAgain)
{
    Rig<> rig(1.5, true, 9);  // more points than the table holds
    EXPECT_LT(rig.proc->Precall(true), 0);
    EXPECT_LT(rig.proc->Precall(true), 0);
    EXPECT_EQ(rig.Calls(), 2u);
    rig.nVar->SetCurrentValue(4.0);
    EXPECT_EQ(rig.proc->Precall(true), 0);
    EXPECT_EQ(rig.proc->Precall(true), 0);  // right after a pre-call that succeeded: skipped
    EXPECT_EQ(rig.Calls(), 3u);
    for (const zidaza::ProcedureCheck &c : zidaza::ProcedureLog(*rig.proc).checks)
        EXPECT_EQ(c.type, 1);
}

// A copy owns its layout and its string tables point into its own call
// buffer: it works on after its source is gone.
TEST_F(ProcedureFaults, CopyWorksAfterItsSourceIsDeleted)
{
    TextRig text;
    auto *source = new TextProc;
    zidaza::DeclareArguments(*source, text.Arguments());
    auto *copy = new TextProc(*source);
    TextProc assigned;
    assigned = *source;
    delete source;
    for (TextProc *p : {copy, &assigned}) {
        EXPECT_TRUE(Peer::Valid(*p));
        p->PackInputVars();
        text.ExpectTables(*p);
    }
    delete copy;

    Rig<> rig(1.5);
    rig.y()->SetCurrentValue(2.0);
    auto *interpolation = new QXProc_INTERPOLATE(*rig.proc);
    delete rig.proc;
    rig.proc = interpolation;
    EXPECT_DOUBLE_EQ(rig.Residual(), 2.0 - Interpolate(1.5, rig.xs0, rig.ys0));
    const std::vector<double> j = rig.Jacobian();
    EXPECT_NEAR(j[1], 1.0, 1e-12);  // slope -1 on [1, 2], negated
}

// The host's sequence over the hand table X = 0,1,2,4, Y = 0,10,20,0: the
// residual y - f (y = 0), the Jacobian row with its column names, the external
// calls; the forward differences of the twin without returned derivatives
// agree with the returned ones.
TEST_F(ProcedureFaults, HostSequenceOverTheHandTable)
{
    const struct {
        double x;
        int n;
        double f;
    } cases[] = {{3.0, 4, 10.0}, {-1.0, 4, -10.0}, {5.0, 4, -10.0}, {3.0, 3, 30.0}};
    const std::vector<double> X{0, 1, 2, 4}, Y{0, 10, 20, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x) + ", n = " + std::to_string(c.n));
        zidaza::Reset();
        const auto table = [&](auto &rig) {
            for (std::size_t k = 0; k < X.size(); ++k) {
                rig.xs[k]->SetCurrentValue(X[k]);
                rig.ys[k]->SetCurrentValue(Y[k]);
            }
            return zidaza::RunProcedure(*rig.proc, rig.Arguments());
        };
        Rig<> returned(c.x, false, c.n, false);
        const zidaza::ProcedureRun run = table(returned);
        Rig<DifferencedInterp> differenced(c.x, false, c.n, false);  // its variables take the names
        const zidaza::ProcedureRun fd = table(differenced);
        for (const zidaza::ProcedureRun *r : {&run, &fd}) {
            EXPECT_TRUE(r->errors.empty()) << r->errors.front();
            EXPECT_EQ(r->equations, std::vector<std::string>{"[1]"});
            EXPECT_EQ(r->nonzeros, 10);
            EXPECT_EQ(r->residualsResult, 0);
            EXPECT_EQ(r->jacobianResult, 0);
            ASSERT_EQ(r->residuals.size(), 1u);
            EXPECT_NEAR(r->residuals[0], -c.f, 1e-12);
            EXPECT_EQ(r->residualsCalls, 1u);
            ASSERT_EQ(r->jacobian.size(), 1u);
            EXPECT_EQ(r->jacobian[0].columns,
                      (std::vector<std::string>{"y", "x", "xs1", "xs2", "xs3", "xs4", "ys1", "ys2", "ys3", "ys4"}));
            for (const zidaza::ProcedureCheck &check : r->checks)
                EXPECT_EQ(check.result, 0);
        }
        EXPECT_EQ(run.jacobianCalls, 0u);  // the residuals' call returned the derivatives
        EXPECT_EQ(fd.jacobianCalls, 9u);   // one per solver input
        const double slope = c.x < 2.0 ? 10.0 : (c.n == 3 ? 10.0 : -10.0);
        EXPECT_NEAR(run.jacobian[0].values[1], -slope, 1e-12);
        for (std::size_t k = 0; k < run.jacobian[0].values.size(); ++k)
            EXPECT_NEAR(fd.jacobian[0].values[k], run.jacobian[0].values[k], 1e-4) << run.jacobian[0].columns[k];
    }
}

// Non-finite values and a bad point count fail the call with the function's
// failure code; nothing is served.  A finite table can give an infinite value
// or slope (abscissae 5e-324 apart): that fails too, where it succeeded with
// infinite residuals and derivatives.
TEST_F(ProcedureFaults, BadTablesFailTheCall)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *name;
        int n;
        int variable;  // 0 x, 1..4 xs, 5..8 ys
        double value;
        double x;
        int code;
    } cases[] = {{"x not a number", 4, 0, nan, nan, 5},
                 {"x infinite", 4, 0, inf, inf, 5},
                 {"an abscissa infinite", 4, 2, -inf, 1.5, 5},
                 {"an ordinate not a number", 4, 6, nan, 1.5, 5},
                 {"an infinite value from a finite table", 4, 2, 5e-324, -1.0, 5},
                 {"an infinite slope from a finite table", 4, 2, 5e-324, 0.0, 5},
                 {"abscissae not increasing", 4, 3, 0.5, 1.5, 4},
                 {"one point", 1, 0, 1.5, 1.5, 2},
                 {"more points than the table", 5, 0, 1.5, 1.5, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig<> rig(c.x, false, c.n);
        rig.Inputs()[c.variable]->SetCurrentValue(c.value);
        double r = 42.0;
        int count = 0;
        EXPECT_LT(rig.proc->Residuals(&r, count), 0);
        EXPECT_EQ(r, 42.0);
        EXPECT_LT(rig.proc->Residuals(&r, count), 0);  // called again, not served
        int result = 0;
        const std::vector<double> j = rig.Jacobian(&result);
        EXPECT_LT(result, 0);
        EXPECT_EQ(rig.Calls(), 3u);
        for (const zidaza::ProcedureCheck &check : zidaza::ProcedureLog(*rig.proc).checks)
            EXPECT_EQ(check.code, c.code);
    }
}

// The host's judgement of a call: a failure code, or an output that is not
// finite, infinite ones as well as not a number, fails it.
TEST_F(ProcedureFaults, HostRefusesOutputsThatAreNotFinite)
{
    struct Judged : QX_ProcedureType_C {
        const char *ProcedureName() const override { return "INTERP"; }
        const char *DLLName() const override { return "DOZovOze"; }
        using QX_ProcedureType::CheckIFailAndOutputs;
        using QX_ProcedureType_C::FinalizeConstruction;
    } p;
    p.m_NumOutputVars = 1;
    p.FinalizeConstruction(0, 1);
    ASSERT_NE(p.m_PackBuffer, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double output;
        int code, result;
    } cases[] = {{2.5, 0, 0},  {-0.0, 0, 0},  {2.5, 3, -1},
                 {inf, 0, -2}, {-inf, 0, -2}, {std::numeric_limits<double>::quiet_NaN(), 0, -2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        p.m_PackBuffer[0] = c.output;
        EXPECT_EQ(p.CheckIFailAndOutputs(c.code, QX_ProcedureType::CallValuesAndDerivatives, true), c.result);
        EXPECT_EQ(p.CheckIFailAndOutputs(c.code, QX_ProcedureType::CallResiduals, true), c.result);
    }
}

// The argument tables are objects of the library under their decorated
// names, one for the process, holding what the accessors return.
TEST(ProcedureExports, ArgumentTablesByDecoratedName)
{
    const struct {
        const char *symbol;
        int (*accessor)(int);
    } tables[] = {
        {"_ZZN18QXProc_INTERPOLATE10DimensionsEiE5nDims", [](int k) { return QXProc_INTERPOLATE::Dimensions(k); }},
        {"_ZZN18QXProc_INTERPOLATE4TypeEiE6iTypes", [](int k) { return QXProc_INTERPOLATE::Type(k); }},
        {"_ZZN18QXProc_INTERPOLATE15IsVariableInputEiE6bIsVar",
         [](int k) { return static_cast<int>(QXProc_INTERPOLATE::IsVariableInput(k)); }},
    };
    Loaded library;
    ASSERT_NE(library.handle, nullptr);
    for (const auto &t : tables) {
        SCOPED_TRACE(t.symbol);
        const auto *entries = library.Symbol<const unsigned char>(t.symbol);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(dlsym(RTLD_DEFAULT, t.symbol), entries);  // one object for the process
        Dl_info info;
        ASSERT_NE(dladdr(entries, &info), 0);
        EXPECT_STREQ(info.dli_sname, t.symbol);
        for (int k = 0; k < QXProc_INTERPOLATE::TotalArgs(); ++k)
            EXPECT_EQ(entries[k], t.accessor(k)) << k;
    }
}

}  // namespace
