// The input-element walk: the input arguments in order, each constant as one
// element without a variable, each variable argument's elements with their
// variables in m_Vars order.  Every variable element is asked whether it is
// a solver input now, and is told against the solver set (taken by the
// counting pass, again by each structure pass): the equations, the stored
// derivatives, the forward differences and their cache all walk the inputs
// with it, so their rows and columns follow the set, and a walk whose
// answers differ from it says so.
#pragma once

#include "procedures/call_layout.h"

namespace qx QX_INTERNAL {

struct InputElement {
    int column = -1;                      // the element's index: its column in the derivative matrix
    QX_VarParamProp *variable = nullptr;  // null for a constant
    int solver = -1;                      // its index in the solver set; -1 when it is not in it
    bool solverNow = false;               // the host's answer now: a solver input
};

// Over a collected layout only.
class InputWalk {
public:
    explicit InputWalk(const ProcedureView &p);
    // The next input element, or the next solver input; false past the last.
    bool Next(InputElement &e)
    {
        if (m_Left == 0 && !NextArgument())
            return false;
        --m_Left;
        e.column = m_Column;
        e.variable = m_Constant ? nullptr : m_Vars[m_Variable++];
        const bool inSet = !m_Constant && m_Record.Solver(m_Column);
        e.solverNow = e.variable && e.variable->IsSolverVariable();
        m_Drifted = m_Drifted || e.solverNow != inSet;
        e.solver = inSet ? m_Solver++ : -1;
        ++m_Column;
        return true;
    }
    bool NextSolver(InputElement &e)
    {
        while (Next(e))
            if (e.solver >= 0)
                return true;
        return false;
    }
    // Whether an answer so far differed from the solver set.
    bool Drifted() const { return m_Drifted; }

private:
    // Moves to the next argument with elements; false past the inputs.
    bool NextArgument();

    const ProcedureView &m_P;
    const CallRecord &m_Record;
    QX_VarParamProp *const *m_Vars;
    int m_Argument = -1;
    int m_Dimension = 0;   // next entry of dimSizes
    long long m_Left = 0;  // elements left in the current argument
    bool m_Constant = false;
    int m_Column = 0;
    int m_Variable = 0;  // next entry of m_Vars
    int m_Solver = 0;
    bool m_Drifted = false;
};

}  // namespace QX_INTERNAL
