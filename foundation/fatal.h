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

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qx {

// Inline: the host builds two instances of the wrappers itself and must not
// depend on the library for them.
[[noreturn]] inline __attribute__((format(printf, 1, 2))) void Fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("qxtypes: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

// The host's name of a property, or a stand-in text when it has none.
inline const char *NameOf(const QX_PtrVectorObject &object)
{
    const char *name = object.Name();
    return name != nullptr && *name != '\0' ? name : "(unnamed)";
}

}  // namespace qx
