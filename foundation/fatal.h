// The one way the library reports a broken precondition that it cannot pass
// back as a result: a typed element reference that cannot exist (the element
// could not be created) or a link that was followed before the host set it.
// Handing out a reference through null would corrupt memory somewhere later,
// so the operation never returns.
//
// The library writes no message of its own.  It hands the report to the host
// through the optional host entry QX_HostFatal, when the loading host has
// one: that host decides how to meet it (the stand-in writes it out and stops
// the process, or throws it to its driver, which ends the run with an error).
// A host without the entry gets a plain abort.  Callers that can handle the
// case test first (the arrays' Get, the wrappers' IsSet/get).
#pragma once

#include "foundation/frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Resolved at load time when the host defines it, else null.
extern "C" void QX_HostFatal(const char *report) __attribute__((weak));

namespace qx {

// Inline: the host builds two instances of the wrappers itself and must not
// depend on the library for them.
[[noreturn]] inline __attribute__((format(printf, 1, 2))) void Fail(const char *format, ...)
{
    if (&QX_HostFatal != nullptr) {
        char report[512];
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(report, sizeof report, format, args);
        va_end(args);
        QX_HostFatal(report);
    }
    std::abort();
}

// The host's name of a property, or a stand-in text when it has none.
inline const char *NameOf(const QX_PtrVectorObject &object)
{
    const char *name = object.Name();
    return name != nullptr && *name != '\0' ? name : "(unnamed)";
}

}  // namespace qx
