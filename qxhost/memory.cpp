// qxhost's own allocations, the stand-in host's among them, count against
// the host's memory budget: past it operator new throws std::bad_alloc,
// which ends the run with an error.
#include "standin.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

void *Allocate(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    if (!zidaza::ChargeHostMemory(malloc_usable_size(p))) {
        std::free(p);
        throw std::bad_alloc();
    }
    return p;
}

void Free(void *p) noexcept
{
    if (p == nullptr)
        return;
    zidaza::ReleaseHostMemory(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept { Free(p); }
void operator delete[](void *p) noexcept { Free(p); }
void operator delete(void *p, std::size_t) noexcept { Free(p); }
void operator delete[](void *p, std::size_t) noexcept { Free(p); }
