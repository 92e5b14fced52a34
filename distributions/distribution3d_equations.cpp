// The equation passes of the 3-dimensional distribution.  Until its
// equation catalogue is in, both passes are the frame's bare ones: the
// structure pass stores its group base and declares nothing, the expression
// pass returns a negative base result at once and otherwise writes nothing.
// A catalogue declares its equations in the passes' declare step, and none
// while qx::DomainsLinked(*this) is false.
#include "distributions/distribution.h"

QX_DEFINE_BARE_PASSES(QX_DISTRIBUTION3D, QX_ModelTypeEx2)
