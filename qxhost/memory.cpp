// qxhost's own allocations, the stand-in host's among them, count against
// the host's memory budget, each with malloc's own word before it: past the
// budget operator new throws std::bad_alloc, which ends the run with an
// error, and the forms that promise not to throw answer null.
#include "standin.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Null past the budget or when the system has no memory (an alignment
// malloc's meets: 0).
void *TryAllocate(std::size_t size, std::size_t alignment) noexcept
{
    if (size == 0)
        size = 1;
    void *p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, alignment, size) != 0) {
        p = nullptr;
    }
    if (p != nullptr && !zidaza::ChargeHostMemory(malloc_usable_size(p) + sizeof(std::size_t))) {
        std::free(p);
        p = nullptr;
    }
    return p;
}

void *Allocate(std::size_t size, std::size_t alignment)
{
    void *p = TryAllocate(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void Free(void *p) noexcept
{
    if (p == nullptr)
        return;
    zidaza::ReleaseHostMemory(malloc_usable_size(p) + sizeof(std::size_t));
    std::free(p);
}

std::size_t Bytes(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void *operator new(std::size_t size) { return Allocate(size, 0); }
void *operator new[](std::size_t size) { return Allocate(size, 0); }
void *operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, Bytes(alignment)); }
void *operator new[](std::size_t size, std::align_val_t alignment) { return Allocate(size, Bytes(alignment)); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return TryAllocate(size, 0); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return TryAllocate(size, 0); }
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return TryAllocate(size, Bytes(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return TryAllocate(size, Bytes(alignment));
}
void operator delete(void *p) noexcept { Free(p); }
void operator delete[](void *p) noexcept { Free(p); }
void operator delete(void *p, std::size_t) noexcept { Free(p); }
void operator delete[](void *p, std::size_t) noexcept { Free(p); }
void operator delete(void *p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { Free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { Free(p); }
