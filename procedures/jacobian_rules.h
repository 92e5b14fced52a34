// The rules of the procedure Jacobian: the step of a forward difference, the
// entry it gives, and the block of rows the host receives.
#pragma once

#include "procedures/procedure_view.h"

namespace qx QX_INTERNAL {

constexpr double kBaseStep = 1e-6;
// The largest magnitude of a difference entry (not the largest double).
constexpr double kClamp = 1.79769313486231e308;
// The flags of the value object through which perturbed values are assigned.
constexpr unsigned kValueFlags = 0x3E000000u;

// The perturbation of a solver input at x within [lower, upper]: y = x + h.
// The step is 1e-6, relative above |x| = 1; upwards if that stays within the
// bounds, else downwards, else to the bound with more room (the upper one when
// the room is equal).  h is 0 when that bound is x itself.
struct Step {
    double h;
    double y;
};
Step ChooseStep(double x, double lower, double upper);

// The residual's derivative from the output's change over a step h != 0:
// -delta / h, or the clamp magnitude with the quotient's sign where the
// quotient would exceed it (zero counts as not negative).
double DifferenceEntry(double delta, double h);

class JacobianBlock;
// The column of one solver input from the outputs after and before its step
// h != 0.  False, and nothing written, when a difference is not a number
// (outputs that are not finite, which a host may let through): that fails
// the column as a failed call does, where the sign rule would make up an
// entry.
bool DifferenceColumn(JacobianBlock &block, int solver, const double *after, const double *before, double h);

// The host's block of Jacobian entries: one row per output, the output
// variable's entry first, then one per solver input.
class JacobianBlock {
public:
    JacobianBlock(double *values, int start, int rows, int solverInputs)
        : m_Values(values), m_Start(start), m_Rows(rows), m_Width(solverInputs + 1LL)
    {
    }
    int Rows() const { return m_Rows; }
    double &Entry(int row, int solver) { return m_Values[m_Start + row * m_Width + 1 + solver]; }
    // Every row's output entry 1.0.
    void SetLeads();
    void SetColumn(int solver, double value);
    // Leads 1.0 and every other entry 0.0.
    void SetLeadsOnly();
    // The position after the block.
    int End() const { return static_cast<int>(m_Start + m_Rows * m_Width); }

private:
    double *m_Values;
    long long m_Start;
    int m_Rows;
    long long m_Width;
};

}  // namespace QX_INTERNAL
