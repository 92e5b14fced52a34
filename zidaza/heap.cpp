// The host heap.  Every block handed out is tracked, so a double free or a
// pointer that never came from here stops the process at once.
//
// Small blocks (up to 256 bytes, the library's parameters; up to 1 KiB for
// the elements of an array) come from an arena: a slab (slab.h) per multiple
// of 8 bytes, whose blocks are chunks of 1 MiB aligned to their size, with a
// bit per slot telling whether it is live.  While the host creates an
// element of an array (Placement), the array's blocks are taken from runs of
// 64 consecutive slots that belong to that array, so the elements of one
// array lie next to each other in creation order; freed slots serve the
// requests made outside a placement, and what is left of an array's runs
// joins them when the array goes.  A chunk with nothing out is carved again
// from its start before a new chunk is taken, so a host that makes and frees
// models for ever keeps to the memory of its largest one.  Larger blocks come
// from malloc.
//
// The heap keeps to a budget (SetMemoryBudget): past it MyAllocate answers
// null.  The host's own stores (records, array slot stores) take their
// memory through TakeMemory, charged to the same budget, and a driver may
// charge its own memory against it too.  The heap's state lies in static
// storage and is set up without allocating, so that no request can fail in
// it.

#include "hoststate.h"
#include "slab.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

using zidaza::detail::Slab;
using zidaza::detail::SlabBlock;
using zidaza::detail::SlabRun;

constexpr std::size_t kLogSize = 1024;
constexpr std::size_t kGrain = 8;
constexpr std::size_t kLargest = 256;                      // larger blocks come from malloc,
constexpr std::size_t kLargestPlaced = 1024;               // but for an array's elements up to this
constexpr std::size_t kClasses = kLargestPlaced / kGrain;  // class c holds blocks of (c + 1) * 8 bytes
constexpr std::size_t kChunk = std::size_t(1) << 20;       // bytes of one chunk, aligned to its size
constexpr std::size_t kRunSlots = 64;                      // slots an array takes at a time
static_assert(kChunk <= (std::size_t(1) << 20) && kLargestPlaced <= 1024, "a slot is found by its reciprocal");

std::size_t ClassOf(std::size_t size) { return (size ? size - 1 : 0) / kGrain; }
std::size_t ClassSize(std::size_t c) { return (c + 1) * kGrain; }

// A chunk of one size class, with a bit per slot telling whether it is live.
struct Chunk : SlabBlock {
    std::size_t slotSize;
    std::uint64_t reciprocal;  // ceil(2^32 / slotSize): an offset's slot by a multiply
    std::vector<std::uint64_t> live;

    // The slot an offset in the chunk lies in: exact, since offsets are below
    // 2^20 and slot sizes at most 2^10, so the error of the reciprocal
    // (below slotSize / 2^32 per byte) never reaches the next slot.
    std::size_t SlotOf(std::size_t offset) const { return static_cast<std::size_t>((offset * reciprocal) >> 32); }
    bool Live(std::size_t k) const { return (live[k / 64] >> (k % 64)) & 1u; }
    void SetLive(std::size_t k, bool on)
    {
        if (on) {
            live[k / 64] |= std::uint64_t(1) << (k % 64);
        } else {
            live[k / 64] &= ~(std::uint64_t(1) << (k % 64));
        }
    }
};

SlabBlock *NewChunk(std::size_t slotSize);

struct HeapState {
    std::unordered_map<void *, std::size_t> large;
    std::unordered_map<std::uintptr_t, Chunk *> chunks;  // by base address
    Slab classes[kClasses];
    zidaza::detail::SlabPlacements placements;  // runs by size class

    zidaza::HeapStats stats;
    int failNext = 0;
    zidaza::HeapEvent log[kLogSize];
    std::size_t logCount = 0;  // events ever logged

    // Allocates nothing: the maps take their first node when first filled.
    HeapState()
    {
        for (std::size_t c = 0; c < kClasses; ++c)
            classes[c] = Slab(ClassSize(c), kRunSlots, kRunSlots, NewChunk);
    }

    void Log(zidaza::HeapEvent::Kind kind, const void *block, std::size_t size)
    {
        log[logCount % kLogSize] = {kind, block, size};
        ++logCount;
    }

    // A block of class c and the chunk it lies in.
    void *Small(std::size_t c, SlabBlock *&from)
    {
        Slab &k = classes[c];
        if (const void *key = zidaza::detail::g_Placed.key)
            return k.TakeFrom(placements.Run(key, c), from);
        return k.Take(from);
    }
};

// The budget and what counts against it, plain data: a driver charges its
// allocations from its operator new, before and after the heap exists.
std::size_t g_Budget = 0;
std::size_t g_HeapBytes = 0;
std::size_t g_HostBytes = 0;

bool WithinBudget(std::size_t more) { return g_Budget == 0 || g_HeapBytes + g_HostBytes + more <= g_Budget; }

// Made on first use in static storage, without a guard (the heap is asked
// for it several times per block), and never destroyed: objects may be freed
// during the process's shutdown.
HeapState *g_Heap = nullptr;
alignas(HeapState) unsigned char g_HeapStorage[sizeof(HeapState)];
inline HeapState &H()
{
    if (g_Heap == nullptr)
        g_Heap = new (g_HeapStorage) HeapState;
    return *g_Heap;
}

// Null, with nothing kept, when the memory or the chunk's record cannot be had.
SlabBlock *NewChunk(std::size_t slotSize)
{
    void *memory = std::aligned_alloc(kChunk, kChunk);
    if (!memory)
        return nullptr;
    HeapState &h = H();
    try {
        auto chunk = std::make_unique<Chunk>();
        chunk->base = static_cast<char *>(memory);
        chunk->slots = kChunk / slotSize;
        chunk->slotSize = slotSize;
        chunk->reciprocal = ((std::uint64_t(1) << 32) + slotSize - 1) / slotSize;
        chunk->live.assign((chunk->slots + 63) / 64, 0);
        h.chunks.emplace(reinterpret_cast<std::uintptr_t>(memory), chunk.get());
        h.stats.reservedBytes += kChunk;
        ASAN_POISON_MEMORY_REGION(memory, kChunk);
        return chunk.release();
    } catch (const std::bad_alloc &) {
        std::free(memory);
        return nullptr;
    }
}

[[noreturn]] void NotABlock(void *p)
{
    std::fprintf(stderr,
                 "zidaza: MyFree(%p): not a live block of the host heap "
                 "(freed twice, or never allocated by MyAllocate)\n",
                 p);
    std::fflush(stderr);
    std::abort();
}

Chunk *ChunkOf(HeapState &h, void *p)
{
    auto it = h.chunks.find(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1));
    return it == h.chunks.end() ? nullptr : it->second;
}

}  // namespace

void *MyAllocate(std::size_t size)
{
    HeapState &h = H();
    const bool small = size <= kLargest || (size <= kLargestPlaced && zidaza::detail::g_Placed.key);
    const std::size_t held = small ? ClassSize(ClassOf(size)) : size;
    void *p = nullptr;
    SlabBlock *from = nullptr;
    if (zidaza::detail::StopRequested()) {
        // A run asked to stop gets no more memory.  The heap answers null
        // rather than throwing, since allocation functions that promise not
        // to throw call it; the run stops at its next loop step, or the
        // library's failure report reaches the driver.
    } else if (h.failNext > 0) {
        --h.failNext;
    } else if (WithinBudget(held)) {
        // The heap's own records take memory too: when they cannot have it,
        // the heap answers null as for the block itself.
        try {
            p = small ? h.Small(ClassOf(size), from) : std::malloc(size);
            if (p && !small) {
                h.large.emplace(p, size);
                h.stats.reservedBytes += size;
            }
        } catch (const std::bad_alloc &) {
            if (p && !small)
                std::free(p);
            p = nullptr;
        }
    }
    if (!p) {
        ++h.stats.failed;
        h.Log(zidaza::HeapEvent::Fail, nullptr, size);
        return nullptr;
    }
    if (small) {
        Chunk *chunk = static_cast<Chunk *>(from);
        chunk->SetLive(chunk->SlotOf(static_cast<std::size_t>(static_cast<char *>(p) - chunk->base)), true);
    }
    zidaza::detail::Placed &placed = zidaza::detail::g_Placed;
    if (placed.key && !placed.block) {
        placed.block = p;
        placed.size = size;
    }
    ++h.stats.allocations;
    ++h.stats.live;
    h.stats.liveBytes += held;
    h.stats.totalBytes += held;
    g_HeapBytes += held;
    h.Log(zidaza::HeapEvent::Allocate, p, held);
    return p;
}

void MyFree(void *p)
{
    if (!p)
        return;
    HeapState &h = H();
    std::size_t held;
    if (Chunk *chunk = ChunkOf(h, p)) {
        const std::size_t offset = static_cast<std::size_t>(static_cast<char *>(p) - chunk->base);
        const std::size_t k = chunk->SlotOf(offset);
        if (k * chunk->slotSize != offset || k >= chunk->slots || !chunk->Live(k))
            NotABlock(p);
        chunk->SetLive(k, false);
        held = chunk->slotSize;
        h.classes[ClassOf(held)].Give(*chunk, p);
    } else {
        auto it = h.large.find(p);
        if (it == h.large.end())
            NotABlock(p);
        held = it->second;
        h.large.erase(it);
        h.stats.reservedBytes -= held;
        std::free(p);
    }
    ++h.stats.frees;
    --h.stats.live;
    h.stats.liveBytes -= held;
    g_HeapBytes -= held;
    h.Log(zidaza::HeapEvent::Free, p, held);
}

namespace zidaza {

namespace detail {

Placed g_Placed;

// What is left of the key's runs goes to the free slots.
void ForgetPlacement(const void *key)
{
    HeapState &h = H();
    h.placements.Forget(key, [&h](std::size_t c, SlabRun &run) { h.classes[c].GiveRest(run); });
}

void *TakeMemory(std::size_t bytes, std::size_t alignment)
{
    if (!ChargeHostMemory(bytes))
        return nullptr;
    void *p = alignment ? std::aligned_alloc(alignment, bytes) : std::malloc(bytes);
    if (!p)
        ReleaseHostMemory(bytes);
    return p;
}

// The old block and the new one are both held while the block moves.
void *ResizeMemory(void *p, std::size_t bytes, std::size_t newBytes)
{
    if (!ChargeHostMemory(newBytes))
        return nullptr;
    void *q = std::realloc(p, newBytes);
    ReleaseHostMemory(q ? bytes : newBytes);
    return q;
}

void GiveMemory(void *p, std::size_t bytes)
{
    if (!p)
        return;
    std::free(p);
    ReleaseHostMemory(bytes);
}

}  // namespace detail

HeapStats Heap() { return H().stats; }

void FailNextAllocations(int n) { H().failNext = n > 0 ? n : 0; }

void SetMemoryBudget(std::size_t bytes) { g_Budget = bytes; }
std::size_t MemoryBudget() { return g_Budget; }

bool ChargeHostMemory(std::size_t bytes)
{
    if (!WithinBudget(bytes))
        return false;
    g_HostBytes += bytes;
    return true;
}

void ReleaseHostMemory(std::size_t bytes) { g_HostBytes -= bytes < g_HostBytes ? bytes : g_HostBytes; }

std::size_t MemoryInUse() { return g_HeapBytes + g_HostBytes; }

std::vector<HeapEvent> HeapLog()
{
    const HeapState &h = H();
    std::size_t n = h.logCount < kLogSize ? h.logCount : kLogSize;
    std::vector<HeapEvent> out;
    out.reserve(n);
    for (std::size_t i = h.logCount - n; i < h.logCount; ++i)
        out.push_back(h.log[i % kLogSize]);
    return out;
}

}  // namespace zidaza
