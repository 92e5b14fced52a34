// Output packing of a procedure large enough that the host heap hands its
// call buffer and variable table out of malloc, where the sanitizers see one
// word past either end: exactly the output variables are packed, each into
// its word after the inputs.
#include "procedure_support.h"

#include <memory>
#include <vector>

namespace {

using namespace qxtest;

// A real-array input of 64 elements, a real input and a real output.
class WideProc : public QX_ProcedureTemplate<WideProc, 2, 1, 1, QX_ProcedureType_C, 4> {
public:
    static bool IsVariableInput(int k) { return k == 1; }
    static int Dimensions(int k) { return k == 0 ? 1 : 0; }
    static int Type(int) { return qx::kTypeReal; }
    static bool ReturnsDerivatives() { return true; }
    void CreateDerivatives() { HandleDerivatives(false); }
    void NegateDerivatives() { HandleDerivatives(true); }
    const char *ProcedureName() const override { return "NONE"; }
    const char *DLLName() const override { return "NOWHERE"; }
};

class ProcedureOutputs : public ProcedureTest {};

TEST_F(ProcedureOutputs, OnlyTheOutputVariablesArePacked)
{
    constexpr int kElements = 64;
    std::vector<std::unique_ptr<QX_REALVARIABLE>> elements;
    std::vector<QX_VarParam *> vars;
    for (int k = 0; k < kElements; ++k) {
        elements.push_back(std::make_unique<QX_REALVARIABLE>(true));
        elements.back()->SetCurrentValue(0.5 * k);
        vars.push_back(elements.back().get());
    }
    QX_REALVARIABLE in{true}, out{true};
    in.SetCurrentValue(2.0);
    out.SetCurrentValue(-7.25);
    WideProc proc;
    zidaza::DeclareArguments(
        proc, {ProcedureArgument::Array({kElements}, vars), ProcedureArgument::Var(in), ProcedureArgument::Var(out)});
    proc.PackInputVars();
    proc.PackOutputVars();
    EXPECT_EQ(proc.m_PackBuffer[proc.m_OutputWord], -7.25);
    EXPECT_EQ(proc.m_PackBuffer[proc.GetOffset(1)], 2.0);
    EXPECT_EQ(proc.m_PackBuffer[proc.GetOffset(0) + kElements - 1], 0.5 * (kElements - 1));
    EXPECT_EQ(proc.m_VarCursor, proc.m_Vars + kElements + 2);
}

}  // namespace
