// The equation passes of the one-dimensional distribution: one walk of the
// one-dimensional catalogue, into the structure sink (groups and non-zeros)
// or into the expression sink (named equations and their residuals).  Both
// passes walk the same rows under the same guards, so the k-th equation of
// one is the k-th of the other, with the same group and the same variable
// terms in the same order.
//
// A distribution whose domain link is not set, or whose VALUE array the host
// has not supplied, declares no equation: both passes then pass the base's
// count through.
#include "distributions/host_sinks.h"

namespace {

bool ReadyForEquations(QX_DISTRIBUTION1D &d) { return qx::DomainsLinked(d) && d.VALUE.IsSet(); }

}  // namespace

int QX_DISTRIBUTION1D::SetUpEquations()
{
    return qx::StructurePass(*this, [this] { return QX_ModelType::SetUpEquations(); }, [this](int count) {
        if (!ReadyForEquations(*this))
            return count;
        qx::StructureSink sink(*this, m_GroupBase, count);
        qx::Walk1D<qx::ReadForStructure>(*this, sink);
        return sink.Count();
    });
}

// A negative base result is a failure: it goes back at once and unchanged
// (qx::ExpressionPass), as in the structure pass, instead of being counted on
// from as if it were an equation number.
int QX_DISTRIBUTION1D::JacPattern(int *&rows, int *&cols, QX_EquationType **equations)
{
    return qx::ExpressionPass(*this, rows, [&] { return QX_ModelType::JacPattern(rows, cols, equations); },
                              [&](int count) {
                                  if (!ReadyForEquations(*this))
                                      return count;
                                  qx::ExpressionSink sink(*this, m_GroupBase, count, rows, cols);
                                  qx::Walk1D<qx::ReadForExpression>(*this, sink);
                                  return sink.Count();
                              });
}
