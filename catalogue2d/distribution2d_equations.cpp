// The equation passes of the two-dimensional distribution: one walk of the
// two-dimensional catalogue, into the structure sink (groups and non-zeros)
// or into the expression sink (named equations and their residuals). Both
// passes walk the same rows under the same guards, so the k-th equation of
// one is the k-th of the other, with the same group and the same variable
// terms in the same order.
#include "catalogue2d/catalogue2d.h"
#include "distributions/host_sinks.h"

QX_DEFINE_EQUATION_PASSES(QX_DISTRIBUTION2D, qx::cat::kCatalogue2D)
