// The one way the library reports a broken precondition that it cannot pass
// back as a result: a typed element reference that cannot exist (the element
// could not be created) or a link that was followed before the host set it.
// Handing out a reference through null would corrupt memory somewhere later;
// stopping at the first bad use, with a message that names it, is the only
// sound way out (the library throws nothing across the host boundary).
// Callers that can handle the case test first (the arrays' Get, the
// wrappers' IsSet/get).
#pragma once

#include "foundation/frame.h"

namespace qx {

[[noreturn]] QX_API void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The host's name of a property, or a stand-in text when it has none.
QX_API const char *NameOf(const QX_PtrVectorObject &object);

}  // namespace qx
