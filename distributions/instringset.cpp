/*
 * Tests set membership through the host's overloaded comparison.
 */
#include "distributions/instringset.h"

// Here >= means "contains", not ordering, so set stays on the left.
int InStringSet(const char *word, const SUValue &set) { return set >= word; }
