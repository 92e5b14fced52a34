// The library's allocation functions: everything the library's own code
// allocates lives on the host heap.  The link map (qxtypes.map) keeps them
// local, so they serve this library's code only and never take over the
// allocations of the process that loads it.  A null from the host reaches the
// caller as null; the library is built with -fcheck-new, so a new-expression
// then builds nothing.
#include "host/zidaza.h"

#include <cstddef>
#include <new>

void *operator new(std::size_t size) { return MyAllocate(size); }
void *operator new[](std::size_t size) { return MyAllocate(size); }
void operator delete(void *p) noexcept { MyFree(p); }
void operator delete[](void *p) noexcept { MyFree(p); }
// The sized forms the compiler emits for deletions.
void operator delete(void *p, std::size_t) noexcept { MyFree(p); }
void operator delete[](void *p, std::size_t) noexcept { MyFree(p); }
