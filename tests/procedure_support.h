// What the procedure tests share: a look into a procedure object's members,
// procedure classes of the tests' own over the stand-in's "INTERP", a rig of
// named host variables for its arguments, and checks of residuals and
// Jacobian rows against differences.
#pragma once

#include "procedures/interpolate.h"
#include "support.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qx {

// The template's members, for the tests.
struct ProcedurePeer {
    template <class P>
    static int &ArgIndex(P &p)
    {
        return p.m_ArgIndex;
    }
    template <class P>
    static int &PackSize(P &p)
    {
        return p.m_PackSize;
    }
    template <class P>
    static int &DimCount(P &p)
    {
        return p.m_DimCount;
    }
    template <class P>
    static int &FirstOutputDim(P &p)
    {
        return p.m_FirstOutputDim;
    }
    template <class P>
    static int DimSize(P &p, int k)
    {
        return p.m_DimSizes[k];
    }
    template <class P>
    static bool Counting(P &p)
    {
        return p.m_Counting;
    }
    template <class P>
    static bool &FreshCall(P &p)
    {
        return p.m_FreshCall;
    }
    template <class P>
    static double *SavedOutputs(P &p)
    {
        return p.m_SavedOutputs;
    }
    template <class P>
    static int *DerivRows(P &p)
    {
        return p.m_DerivRows;
    }
    template <class P>
    static int *DerivCols(P &p)
    {
        return p.m_DerivCols;
    }
    // The frozen layout is valid (as qx::Valid tells the units).
    template <class P>
    static bool Valid(P &p)
    {
        const auto *r = reinterpret_cast<const qx::CallRecord *>(p.m_SavedOutputs);
        return r && r->state == qx::CallRecord::Valid && !p.m_Counting;
    }
};

}  // namespace qx

namespace qxtest {

using Peer = qx::ProcedurePeer;
using zidaza::ProcedureArgument;

// "INTERP" with NOut scalar outputs (the function writes the first) and its
// derivatives returned or differenced by the template.
template <int NOut, bool Returns>
class InterpFamily : public QX_ProcedureTemplate<InterpFamily<NOut, Returns>, 4, NOut, 2, QX_ProcedureType_C, 4> {
public:
    static bool IsVariableInput(int) { return false; }
    static int Dimensions(int k) { return k < 4 ? QXProc_INTERPOLATE::Dimensions(k) : 0; }
    static int Type(int k) { return k < 4 ? QXProc_INTERPOLATE::Type(k) : qx::kTypeReal; }
    static bool ReturnsDerivatives() { return Returns; }
    void CreateDerivatives() { this->HandleDerivatives(false); }
    void NegateDerivatives() { this->HandleDerivatives(true); }
    const char *ProcedureName() const override { return "INTERP"; }
    const char *DLLName() const override { return "DOZovOze"; }
};
// The same function, differenced by the template.
using DifferencedInterp = InterpFamily<1, false>;

// A procedure with a string-array input and a written-back real input; with
// StringVariable the host also marks the string array a variable input.
template <class Self, bool StringVariable>
class TextProcOf : public QX_ProcedureTemplate<Self, 2, 1, 1, QX_ProcedureType_C, 4> {
public:
    static bool IsVariableInput(int k) { return StringVariable || k == 1; }
    static int Dimensions(int k) { return k == 0 ? 1 : 0; }
    static int Type(int k) { return k == 0 ? qx::kTypeString : qx::kTypeReal; }
    static bool ReturnsDerivatives() { return true; }
    void CreateDerivatives() { this->HandleDerivatives(false); }
    void NegateDerivatives() { this->HandleDerivatives(true); }
    const char *ProcedureName() const override { return "NONE"; }
    const char *DLLName() const override { return "NOWHERE"; }
};

class TextProc : public TextProcOf<TextProc, false> {};

// Three strings as a string-array input of TextProc, then a written-back real
// input and a real output.
struct TextRig {
    std::vector<std::unique_ptr<QX_STRINGPARAMETER>> words;
    QX_REALVARIABLE in{true}, out{true};
    // Words of the strings' pointer table in the call buffer.
    static constexpr int kTable = (3 * static_cast<int>(sizeof(char *)) + 7) / 8;

    TextRig()
    {
        for (const char *w : {"alpha", "beta", "gamma"}) {
            words.push_back(std::make_unique<QX_STRINGPARAMETER>(true));
            words.back()->SetCurrentValue(w);
        }
    }
    std::vector<ProcedureArgument> Arguments()
    {
        return {ProcedureArgument::Array({3}, {words[0].get(), words[1].get(), words[2].get()}),
                ProcedureArgument::Var(in), ProcedureArgument::Var(out)};
    }
    // After packing: table entry j holds the address of string j, in the
    // procedure's own call buffer after the table.
    void ExpectTables(const TextProc &p) const
    {
        const char *base = reinterpret_cast<const char *>(p.m_PackBuffer);
        for (int j = 0; j < 3; ++j) {
            const char *entry;
            std::memcpy(&entry, base + j * sizeof(char *), sizeof entry);
            EXPECT_EQ(entry, base + kTable * 8 + 40 * j);
            EXPECT_STREQ(entry, words[j]->String());
        }
    }
};

struct Controller : QX_IncrementalUpdate {
    const QX_VarParamProp *declined = nullptr;
    int notices = 0;
    bool IncludesVariable(QX_VarParamProp *v) override { return v != declined; }
    long ValueChanged(QX_VarParamProp *, int) override { return ++notices; }
};

inline double Interpolate(double x, const std::vector<double> &xs, const std::vector<double> &ys)
{
    std::size_t i = 0;
    while (i + 2 < xs.size() && xs[i + 1] <= x)
        ++i;
    return ys[i] + (x - xs[i]) * (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
}

// x, the table (xs, ys) and the outputs as variables named x, xs1.., ys1..,
// y (y2, ...), n as a constant or a variable; declared on construction unless
// asked not to.
template <class Proc = QXProc_INTERPOLATE>
struct Rig {
    std::vector<double> xs0{0.0, 1.0, 2.0, 4.0}, ys0{1.0, 3.0, 2.0, 6.0};
    std::unique_ptr<QX_REALVARIABLE> x;
    std::vector<std::unique_ptr<QX_REALVARIABLE>> xs, ys, outputs;
    std::unique_ptr<QX_INTEGERPARAMETER> nVar;
    int n;
    Proc *proc;

    explicit Rig(double x0, bool nAsVariable = false, int points = 4, bool declare = true) : n(points)
    {
        zidaza::SetProcedureLibrary("DOZovOze", QX_DOZOVOZE_PATH);
        x = Make(x0, "x");
        for (std::size_t k = 0; k < xs0.size(); ++k) {
            xs.push_back(Make(xs0[k], "xs" + std::to_string(k + 1)));
            ys.push_back(Make(ys0[k], "ys" + std::to_string(k + 1)));
        }
        for (int k = 0; k < Proc::OutputArgs(); ++k)
            outputs.push_back(Make(0.0, k == 0 ? "y" : "y" + std::to_string(k + 1)));
        if (nAsVariable) {
            nVar = std::make_unique<QX_INTEGERPARAMETER>(true);
            nVar->SetCurrentValue(static_cast<double>(n));
        }
        if constexpr (std::is_same_v<Proc, QXProc_INTERPOLATE>)
            proc = new QXProc_INTERPOLATE(false, 0);
        else
            proc = new Proc;
        if (declare)
            zidaza::DeclareArguments(*proc, Arguments());
    }
    ~Rig() { delete proc; }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    QX_REALVARIABLE *y() const { return outputs[0].get(); }

    std::vector<ProcedureArgument> Arguments() const
    {
        std::vector<ProcedureArgument> a{ProcedureArgument::Var(*x), Array(xs), Array(ys),
                                         nVar ? ProcedureArgument::Var(*nVar) : ProcedureArgument::Int(n)};
        for (auto &o : outputs)
            a.push_back(ProcedureArgument::Var(*o));
        return a;
    }
    static std::unique_ptr<QX_REALVARIABLE> Make(double v, const std::string &name)
    {
        auto p = std::make_unique<QX_REALVARIABLE>(true);
        p->SetCurrentValue(v);
        zidaza::Name(p.get(), name.c_str());
        return p;
    }
    static ProcedureArgument Array(const std::vector<std::unique_ptr<QX_REALVARIABLE>> &vars)
    {
        std::vector<QX_VarParam *> v;
        for (auto &p : vars)
            v.push_back(p.get());
        return ProcedureArgument::Array({static_cast<int>(v.size())}, v);
    }
    // The input variables in m_Vars order.
    std::vector<QX_REALVARIABLE *> Inputs() const
    {
        std::vector<QX_REALVARIABLE *> v{x.get()};
        for (auto &p : xs)
            v.push_back(p.get());
        for (auto &p : ys)
            v.push_back(p.get());
        return v;
    }
    // The residuals of every output; a failed call is a test failure.
    std::vector<double> Residuals()
    {
        std::vector<double> r(outputs.size() + 1, -7.0);
        int count = 0;
        EXPECT_GE(proc->Residuals(r.data(), count), 0);
        EXPECT_EQ(count, static_cast<int>(outputs.size()));
        EXPECT_EQ(r.back(), -7.0) << "written past the residuals";
        r.pop_back();
        return r;
    }
    double Residual() { return Residuals()[0]; }
    // One row per output, with sentinels after the block.
    std::vector<double> Jacobian(int *result = nullptr)
    {
        const int width = proc->m_NumSolverInputs + 1, rows = static_cast<int>(outputs.size());
        std::vector<double> j(rows * width + 4, -7.0);
        int count = 0;
        const int r = proc->Jacobian(j.data(), count);
        if (result)
            *result = r;
        EXPECT_EQ(count, rows * width);
        for (std::size_t k = count; k < j.size(); ++k)
            EXPECT_EQ(j[k], -7.0) << "written past the block at " << k;
        j.resize(count);
        return j;
    }
    std::size_t Calls() const { return zidaza::ProcedureLog(*proc).checks.size(); }
};

// Every row of a run's Jacobian against central differences of its residual
// over the row's own columns (the variables the equation's terms name).
template <class Proc>
void ExpectRowsMatchDifferences(Rig<Proc> &rig, const zidaza::ProcedureRun &run, double tolerance)
{
    ASSERT_EQ(run.jacobian.size(), rig.outputs.size());
    for (std::size_t r = 0; r < run.jacobian.size(); ++r) {
        const zidaza::ProcedureRow &row = run.jacobian[r];
        ASSERT_EQ(row.values.size(), row.columns.size());
        ASSERT_FALSE(row.columns.empty());
        EXPECT_EQ(row.columns[0], zidaza::PathOf(rig.outputs[r].get()));
        EXPECT_EQ(row.values[0], 1.0);
        for (std::size_t c = 1; c < row.columns.size(); ++c) {
            auto *v = dynamic_cast<QX_REALVARIABLE *>(zidaza::Lookup(row.columns[c]));
            ASSERT_NE(v, nullptr) << row.columns[c];
            const double v0 = v->Real(), h = 1e-5;
            v->SetCurrentValue(v0 + h);
            const double up = rig.Residuals()[r];
            v->SetCurrentValue(v0 - h);
            const double down = rig.Residuals()[r];
            v->SetCurrentValue(v0);
            EXPECT_NEAR(row.values[c], (up - down) / (2 * h), tolerance) << row.equation << " " << row.columns[c];
        }
    }
}

// Each test ends with the host heap where it began.
class ProcedureTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        m_Live = zidaza::Heap().live;
    }
    void TearDown() override
    {
        EXPECT_EQ(zidaza::Heap().live, m_Live) << "host heap blocks left behind";
        HostTest::TearDown();
    }

private:
    std::size_t m_Live = 0;
};

}  // namespace qxtest
