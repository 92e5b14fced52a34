/*
 * Matches container ids ignoring case, testing for null before strcasecmp reads the name.
 */
#include "foundation/frame.h"

#include <strings.h>

namespace qx {

bool IdMatches(const char *name, const char *id)
{
    return name != nullptr && strcasecmp(name, id) == 0;
}

}  // namespace qx
