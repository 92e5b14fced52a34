// Membership of a word in a string set, the one test the distributions make
// on INTEGRALS.  Library-internal: not exported.
#pragma once

#include "host/zidaza.h"

// The host's answer, unchanged: nonzero (1) when word is an element of set,
// 0 when it is not.  Callers use it as a number as well as a truth value.
__attribute__((visibility("hidden"))) int InStringSet(const char *word, const SUValue &set);
