// The library's allocation functions: everything the library's own code
// allocates lives on the host heap.  They are hidden (and kept local by the
// link map), so they serve this library's code only and never take over the
// allocations of the process that loads it.  A null from the host reaches the
// caller as null; the library is built with -fcheck-new, so a new-expression
// then builds nothing.
#include "host/zidaza.h"

#include <cstddef>
#include <new>

#define QX_LOCAL __attribute__((visibility("hidden")))

QX_LOCAL void *operator new(std::size_t size) { return MyAllocate(size); }
QX_LOCAL void *operator new[](std::size_t size) { return MyAllocate(size); }
QX_LOCAL void operator delete(void *p) noexcept { MyFree(p); }
QX_LOCAL void operator delete[](void *p) noexcept { MyFree(p); }
// The sized forms the compiler emits for deletions.
QX_LOCAL void operator delete(void *p, std::size_t) noexcept { MyFree(p); }
QX_LOCAL void operator delete[](void *p, std::size_t) noexcept { MyFree(p); }
