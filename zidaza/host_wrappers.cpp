// The two instances of the library's wrapper templates that belong to the
// host: the link to an integer parameter and the virtual real parameter.
#include "foundation/wrappers.h"

template class QX_External<QX_INTEGERPARAMETER>;
template class QX_Virtual<QX_REALPARAMETER>;
