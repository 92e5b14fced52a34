// The host heap.  Every block handed out is tracked, so a double free or a
// pointer that never came from here stops the process at once.
//
// Small blocks (up to 256 bytes, the library's parameters; up to 1 KiB for
// the elements of an array) come from an arena: chunks of equal slots, one
// size class per multiple of 8 bytes, with a bit per slot telling whether it
// is live.  While the host
// creates an element of an array (Placement), the array's blocks are taken
// from a span of consecutive slots that belongs to that array, so the
// elements of one array lie next to each other in creation order; freed
// slots serve the requests made outside a placement, and what is left of an
// array's spans joins them when the array goes.  A chunk with no live block
// and no span left in use is carved again from its start before a new chunk
// is taken, so a host that makes and frees models for ever keeps to the
// memory of its largest one.  Larger blocks come from malloc.
//
// The heap keeps to a budget (SetMemoryBudget): past it MyAllocate answers
// null.  A driver may charge its own memory against the same budget.

#include "hoststate.h"

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr std::size_t kLogSize = 1024;
constexpr std::size_t kGrain = 8;
constexpr std::size_t kLargest = 256;                  // larger blocks come from malloc,
constexpr std::size_t kLargestPlaced = 1024;           // but for an array's elements up to this
constexpr std::size_t kClasses = kLargestPlaced / kGrain;  // class c holds blocks of (c + 1) * 8 bytes
constexpr std::size_t kChunk = std::size_t(1) << 20;   // bytes of one chunk, aligned to its size
constexpr std::size_t kSpanSlots = 64;                 // slots an array takes at a time
static_assert(kChunk <= (std::size_t(1) << 20) && kLargestPlaced <= 1024, "a slot is found by its reciprocal");

std::size_t ClassOf(std::size_t size) { return (size ? size - 1 : 0) / kGrain; }
std::size_t ClassSize(std::size_t c) { return (c + 1) * kGrain; }

struct FreeSlot {
    FreeSlot *next;
};

struct Chunk {
    char *base;
    std::size_t slotSize;
    std::size_t slots;
    std::uint64_t reciprocal;   // ceil(2^32 / slotSize): an offset's slot by a multiply
    std::size_t used = 0;       // slots handed to spans so far
    std::size_t liveSlots = 0;  // blocks handed out and not freed
    std::size_t spans = 0;      // spans carved from it and still in use
    FreeSlot *free = nullptr;   // its freed slots
    Chunk *prevWithFree = nullptr, *nextWithFree = nullptr;  // its class's chunks with free slots
    bool withFree = false;
    std::vector<std::uint64_t> live;

    // The slot an offset in the chunk lies in: exact, since offsets are below
    // 2^20 and slot sizes at most 2^10, so the error of the reciprocal
    // (below slotSize / 2^32 per byte) never reaches the next slot.
    std::size_t SlotOf(std::size_t offset) const { return static_cast<std::size_t>((offset * reciprocal) >> 32); }
    bool Live(std::size_t k) const { return (live[k / 64] >> (k % 64)) & 1u; }
    void SetLive(std::size_t k, bool on) {
        if (on) {
            live[k / 64] |= std::uint64_t(1) << (k % 64);
        } else {
            live[k / 64] &= ~(std::uint64_t(1) << (k % 64));
        }
    }
};

struct Span {
    char *next = nullptr, *end = nullptr;
    Chunk *chunk = nullptr;
};

// The lists are linked through the chunks, so freeing never allocates.
struct SizeClass {
    Chunk *current = nullptr;    // the chunk spans are carved from
    Chunk *withFree = nullptr;   // chunks with freed slots, reused first by unplaced requests
    std::vector<Chunk *> empty;  // chunks to carve again, reserved for every chunk of the class
    Span shared;                 // the span of unplaced requests once no slot is free

    void LinkWithFree(Chunk &chunk) {
        if (chunk.withFree) return;
        chunk.withFree = true;
        chunk.prevWithFree = nullptr;
        chunk.nextWithFree = withFree;
        if (withFree) withFree->prevWithFree = &chunk;
        withFree = &chunk;
    }
    void UnlinkWithFree(Chunk &chunk) {
        if (!chunk.withFree) return;
        chunk.withFree = false;
        (chunk.prevWithFree ? chunk.prevWithFree->nextWithFree : withFree) = chunk.nextWithFree;
        if (chunk.nextWithFree) chunk.nextWithFree->prevWithFree = chunk.prevWithFree;
    }
    // A freed slot of the chunk.
    void Free(Chunk &chunk, void *p) {
        auto *slot = static_cast<FreeSlot *>(p);
        slot->next = chunk.free;
        chunk.free = slot;
        ASAN_POISON_MEMORY_REGION(p, chunk.slotSize);
        LinkWithFree(chunk);
    }
    // A chunk with nothing live and no span in use is carved again from its
    // start: at once if it is the one being carved, else after that one.
    void Reclaim(Chunk &chunk) {
        if (chunk.liveSlots != 0 || chunk.spans != 0) return;
        UnlinkWithFree(chunk);
        chunk.free = nullptr;
        chunk.used = 0;
        if (&chunk != current) empty.push_back(&chunk);  // within the capacity reserved
    }
    // The span's chunk no longer serves it.
    void Drop(Span &span) {
        Chunk *chunk = span.chunk;
        span = Span();
        if (chunk) {
            --chunk->spans;
            Reclaim(*chunk);
        }
    }
};

struct HeapState {
    std::unordered_map<void *, std::size_t> large;
    std::unordered_map<std::uintptr_t, Chunk *> chunks;  // by base address
    SizeClass classes[kClasses];
    std::unordered_map<const void *, Span[kClasses]> placements;
    // The spans of the placement met last: an array creates its elements one
    // after another.  Entries of the map keep their place while others come.
    const void *lastPlacement = nullptr;
    Span *lastSpans = nullptr;
    std::size_t chunkCount[kClasses] = {};

    zidaza::HeapStats stats;
    int failNext = 0;
    zidaza::HeapEvent log[kLogSize];
    std::size_t logCount = 0;  // events ever logged

    void Log(zidaza::HeapEvent::Kind kind, const void *block, std::size_t size) {
        log[logCount % kLogSize] = {kind, block, size};
        ++logCount;
    }


    // Null, with nothing kept, when the memory or the chunk's record cannot be had.
    Chunk *NewChunk(std::size_t c) {
        void *memory = std::aligned_alloc(kChunk, kChunk);
        if (!memory) return nullptr;
        try {
            auto chunk = std::make_unique<Chunk>();
            chunk->base = static_cast<char *>(memory);
            chunk->slotSize = ClassSize(c);
            chunk->slots = kChunk / ClassSize(c);
            chunk->reciprocal = ((std::uint64_t(1) << 32) + ClassSize(c) - 1) / ClassSize(c);
            chunk->live.assign((chunk->slots + 63) / 64, 0);
            classes[c].empty.reserve(chunkCount[c] + 1);  // room for every chunk of the class
            chunks.emplace(reinterpret_cast<std::uintptr_t>(memory), chunk.get());
            ++chunkCount[c];
            stats.reservedBytes += kChunk;
            ASAN_POISON_MEMORY_REGION(memory, kChunk);
            return chunk.release();
        } catch (const std::bad_alloc &) {
            std::free(memory);
            return nullptr;
        }
    }

    // A fresh span of up to kSpanSlots slots of class c in place of the
    // spent one: from the current chunk, an emptied one, or a new one.
    bool Carve(std::size_t c, Span &span) {
        SizeClass &k = classes[c];
        k.Drop(span);
        if (!k.current || k.current->used == k.current->slots) {
            Chunk *full = k.current;
            Chunk *next = nullptr;
            if (!k.empty.empty()) {
                next = k.empty.back();
                k.empty.pop_back();
            } else {
                next = NewChunk(c);
            }
            if (!next) return false;
            k.current = next;
            if (full) k.Reclaim(*full);  // not reclaimed while it was being carved
        }
        Chunk &chunk = *k.current;
        std::size_t n = std::min(kSpanSlots, chunk.slots - chunk.used);
        span.next = chunk.base + chunk.used * chunk.slotSize;
        span.end = span.next + n * chunk.slotSize;
        span.chunk = &chunk;
        ++chunk.spans;
        chunk.used += n;
        return true;
    }

    Span *PlacedSpans() {
        const void *placement = zidaza::detail::g_Placed.key;
        if (placement != lastPlacement) {
            lastSpans = placements[placement];
            lastPlacement = placement;
        }
        return lastSpans;
    }

    // A block of class c and the chunk it lies in.
    void *Small(std::size_t c, Chunk *&from) {
        SizeClass &k = classes[c];
        Span *span = &k.shared;
        if (zidaza::detail::g_Placed.key) {
            span = &PlacedSpans()[c];
        } else {
            while (Chunk *chunk = k.withFree) {
                if (FreeSlot *slot = chunk->free) {
                    ASAN_UNPOISON_MEMORY_REGION(slot, ClassSize(c));
                    chunk->free = slot->next;
                    from = chunk;
                    return slot;
                }
                k.UnlinkWithFree(*chunk);
            }
        }
        if (span->next == span->end && !Carve(c, *span)) return nullptr;
        void *p = span->next;
        span->next += ClassSize(c);
        from = span->chunk;
        ASAN_UNPOISON_MEMORY_REGION(p, ClassSize(c));
        return p;
    }
};

// The budget and what counts against it, plain data: a driver charges its
// allocations from its operator new, before and after the heap exists.
std::size_t g_Budget = 0;
std::size_t g_HeapBytes = 0;
std::size_t g_HostBytes = 0;

bool WithinBudget(std::size_t more) { return g_Budget == 0 || g_HeapBytes + g_HostBytes + more <= g_Budget; }

// Never destroyed: objects may be freed during the process's shutdown.
// Made on first use, without a guard: the heap is asked for it several
// times per block.
HeapState *g_Heap = nullptr;
inline HeapState &H() {
    if (__builtin_expect(g_Heap == nullptr, 0)) g_Heap = new HeapState;
    return *g_Heap;
}

[[noreturn]] void NotABlock(void *p) {
    std::fprintf(stderr,
                 "zidaza: MyFree(%p): not a live block of the host heap "
                 "(freed twice, or never allocated by MyAllocate)\n",
                 p);
    std::fflush(stderr);
    std::abort();
}

Chunk *ChunkOf(HeapState &h, void *p) {
    auto it = h.chunks.find(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1));
    return it == h.chunks.end() ? nullptr : it->second;
}

}  // namespace

void *MyAllocate(std::size_t size) {
    HeapState &h = H();
    const bool small = size <= kLargest || (size <= kLargestPlaced && zidaza::detail::g_Placed.key);
    const std::size_t held = small ? ClassSize(ClassOf(size)) : size;
    void *p = nullptr;
    Chunk *chunk = nullptr;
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
            p = small ? h.Small(ClassOf(size), chunk) : std::malloc(size);
            if (p && !small) {
                h.large.emplace(p, size);
                h.stats.reservedBytes += size;
            }
        } catch (const std::bad_alloc &) {
            if (p && !small) std::free(p);
            p = nullptr;
        }
    }
    if (!p) {
        ++h.stats.failed;
        h.Log(zidaza::HeapEvent::Fail, nullptr, size);
        return nullptr;
    }
    if (small) {
        chunk->SetLive(chunk->SlotOf(static_cast<std::size_t>(static_cast<char *>(p) - chunk->base)), true);
        ++chunk->liveSlots;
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

void MyFree(void *p) {
    if (!p) return;
    HeapState &h = H();
    std::size_t held;
    if (Chunk *chunk = ChunkOf(h, p)) {
        const std::size_t offset = static_cast<std::size_t>(static_cast<char *>(p) - chunk->base);
        const std::size_t k = chunk->SlotOf(offset);
        if (k * chunk->slotSize != offset || k >= chunk->slots || !chunk->Live(k)) NotABlock(p);
        chunk->SetLive(k, false);
        --chunk->liveSlots;
        held = chunk->slotSize;
        SizeClass &c = h.classes[ClassOf(held)];
        c.Free(*chunk, p);
        c.Reclaim(*chunk);
    } else {
        auto it = h.large.find(p);
        if (it == h.large.end()) NotABlock(p);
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

// What is left of the key's spans goes to the free slots.
void ForgetPlacement(const void *key) {
    HeapState &h = H();
    auto it = h.placements.find(key);
    if (it == h.placements.end()) return;
    for (std::size_t c = 0; c < kClasses; ++c) {
        Span &span = it->second[c];
        for (char *p = span.next; p != span.end; p += ClassSize(c)) {
            ASAN_UNPOISON_MEMORY_REGION(p, sizeof(FreeSlot));
            h.classes[c].Free(*span.chunk, p);
        }
        h.classes[c].Drop(span);
    }
    h.placements.erase(it);
    h.lastPlacement = nullptr;
    h.lastSpans = nullptr;
}

}  // namespace detail

HeapStats Heap() { return H().stats; }

void FailNextAllocations(int n) { H().failNext = n > 0 ? n : 0; }

void SetMemoryBudget(std::size_t bytes) { g_Budget = bytes; }
std::size_t MemoryBudget() { return g_Budget; }

bool ChargeHostMemory(std::size_t bytes) {
    if (!WithinBudget(bytes)) return false;
    g_HostBytes += bytes;
    return true;
}

void ReleaseHostMemory(std::size_t bytes) { g_HostBytes -= bytes < g_HostBytes ? bytes : g_HostBytes; }

std::size_t MemoryInUse() { return g_HeapBytes + g_HostBytes; }

std::vector<HeapEvent> HeapLog() {
    const HeapState &h = H();
    std::size_t n = h.logCount < kLogSize ? h.logCount : kLogSize;
    std::vector<HeapEvent> out;
    out.reserve(n);
    for (std::size_t i = h.logCount - n; i < h.logCount; ++i) out.push_back(h.log[i % kLogSize]);
    return out;
}

}  // namespace zidaza
