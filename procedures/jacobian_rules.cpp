// The rules of the procedure Jacobian.
#include "procedures/jacobian_rules.h"

#include <cmath>

namespace qx {

Step ChooseStep(double x, double lower, double upper)
{
    const double step = std::fabs(x) > 1.0 ? std::fabs(x) * kBaseStep : kBaseStep;
    const auto inside = [&](double y) { return !(lower > y) && !(upper < y); };
    if (inside(x + step))
        return {step, x + step};
    if (inside(x - step))
        return {-step, x - step};
    // Neither full step fits: x = 4e-8 within [0, 1e-7] has 6e-8 of room above and 4e-8 below, so
    // h is 6e-8 and y the upper bound.
    if (x - lower <= upper - x)
        return {upper - x, upper};
    return {lower - x, lower};
}

double DifferenceEntry(double delta, double h)
{
    // Compares by multiplying, so an overflowing quotient is never formed; a step above 1 is
    // accepted first, since its product with kClamp would itself overflow.
    if (std::fabs(h) > 1.0 || std::fabs(h) * kClamp >= std::fabs(delta))
        return -delta / h;
    return (h < 0) == (delta < 0) ? -kClamp : kClamp;
}

bool DifferenceColumn(JacobianBlock &block, int solver, const double *after, const double *before, double h)
{
    // All rows are checked before the first write; two infinite outputs of the same sign, for
    // example, differ by NaN.
    for (int r = 0; r < block.Rows(); ++r)
        if (std::isnan(after[r] - before[r]))
            return false;
    for (int r = 0; r < block.Rows(); ++r)
        block.Entry(r, solver) = DifferenceEntry(after[r] - before[r], h);
    return true;
}

void JacobianBlock::SetLeads()
{
    for (int r = 0; r < m_Rows; ++r)
        m_Values[m_Start + r * m_Width] = 1.0;
}

void JacobianBlock::SetColumn(int solver, double value)
{
    for (int r = 0; r < m_Rows; ++r)
        Entry(r, solver) = value;
}

void JacobianBlock::SetLeadsOnly()
{
    for (long long k = 0; k < m_Rows * m_Width; ++k)
        m_Values[m_Start + k] = 0.0;
    SetLeads();
}

}  // namespace qx
