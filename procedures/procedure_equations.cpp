// The procedure equations.
#include "procedures/procedure_equations.h"

#include "foundation/fatal.h"
#include "procedures/call_layout.h"
#include "procedures/input_walk.h"

#include <cstdio>

namespace qx {

namespace {

// The solver set is taken here, from the host's answers when it asks for the
// pattern.  A layout that is refused counts no equation, and the pass hears
// of it: a negative result.
template <class Owner>
int Contribution(const ProcedureView &p, Owner *owner, int group, int &count)
{
    owner->SetGroupLimits(group);
    if (!Collected(p) || !TakeSolverSet(p))
        return kRefused;
    const int outputs = DeclaredOutputs(p);
    count += outputs;
    return outputs * (DeclaredSolverInputs(p) + 1);
}

int Clamped(int written, int room) { return written < 0 ? 0 : (written > room ? room : written); }

// Names "[output]" for a scalar output and "[output_element]" for an array's
// elements, built in one buffer whose suffix is rewritten per element.  Each
// equation's terms are its output variable and the solver set's inputs, as
// the structure pass counted them.  An equation the host heap cannot hold
// would leave a counted equation missing, and the pass has no result to say
// so: it is the host's failure report.
template <class Owner>
void Create(const ProcedureView &p, const EquationArguments &a, Owner *owner)
{
    QX_ModelExtensions &x = *owner;
    if (!Collected(p)) {
        owner->AddProcCall(nullptr, a.group);
        return;
    }
    const CallRecord &record = *Record(p);
    QX_ProcedureType *procedure = &p.host;
    QX_VarParamProp **output = p.host.m_Vars + record.inputVars;
    int dim = p.firstOutputDim;
    int element = 1;
    char name[1024];
    name[0] = '[';
    for (int i = p.inputs; i < p.total; ++i) {
        const int length = Clamped(std::snprintf(name + 1, 1023, "%d", i - p.inputs + 1), 1022);
        const int dims = p.Dimensions(i);
        const long long count = SizeProduct(&p.dimSizes[dim], dims);
        dim += dims;
        for (long long k = 1; k <= count; ++k) {
            if (dims != 0)
                std::snprintf(name + 1 + length, static_cast<std::size_t>(1023 - length), "_%lld]", k);
            else
                std::snprintf(name + 1 + length, static_cast<std::size_t>(1023 - length), "]");
            auto *equation =
                new QX_ProcedureEquationType(procedure, element, a.flags, owner, a.text, a.counter, a.mode, name);
            if (!equation)
                Fail("procedure equation %s could not be created", name);
            ++element;
            owner->AddEquation(equation, a.counter, a.group);
            const int index = a.counter - 1;
            x.AddProcExpression(procedure, element - 1, index, a.text);
            x.AddTerm(static_cast<QX_VarParam &>(**output++), a.rows, a.cols, index);
            InputElement e;
            for (InputWalk walk(p); walk.NextSolver(e);)
                x.AddTerm(static_cast<QX_VarParam &>(*e.variable), a.rows, a.cols, index);
        }
    }
    owner->AddProcCall(record.outputVars != 0 ? procedure : nullptr, a.group);
}

}  // namespace

int NZAndEqnContribution(const ProcedureView &p, QX_ModelTypeEx *owner, int group, int &count)
{
    return Contribution(p, owner, group, count);
}

int NZAndEqnContribution(const ProcedureView &p, QX_StructureTypeEx *owner, int group, int &count)
{
    return Contribution(p, owner, group, count);
}

void CreateEquationsAndSetGroup(const ProcedureView &p, const EquationArguments &a, QX_ModelTypeEx *owner)
{
    Create(p, a, owner);
}

void CreateEquationsAndSetGroup(const ProcedureView &p, const EquationArguments &a, QX_StructureTypeEx *owner)
{
    Create(p, a, owner);
}

}  // namespace qx
