// The typed arrays over the host's element types, and their wrappers.
#include "foundation/arrays.h"

#define QX_INSTANTIATE_ARRAY(...) \
    template class __VA_ARGS__;   \
    QX_INSTANTIATE_WRAPPERS(__VA_ARGS__)
QX_HOST_ELEMENT_ARRAYS(QX_INSTANTIATE_ARRAY)
