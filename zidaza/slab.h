// The stand-in's slab: blocks of equal slots, carved from their start in
// runs of consecutive slots.  The heap keeps one per size class of its small
// blocks, the records one of their own.
//
// A run is kept for each member of an array's elements being created (its
// placement), so that the elements of one array lie next to each other in
// creation order; other requests take a slot given back first, then one of
// a run shared by them.  A block none of whose slots is out (handed out, or
// kept in a run) is carved again from its start, so that a host that makes
// and frees models for ever keeps to the memory of its largest one.  Giving
// back never allocates.
//
// The owner makes the blocks (NewBlock), placing the accounting where it
// likes, and finds the block of a slot it gives back.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace zidaza {
namespace detail {

// One block's accounting.
struct SlabBlock {
    struct FreeSlot {
        FreeSlot *next;
    };
    char *base = nullptr;      // its first slot
    std::size_t slots = 0;     // slots it holds
    std::size_t used = 0;      // slots carved so far
    std::size_t out = 0;       // slots handed out or kept in runs
    FreeSlot *free = nullptr;  // slots given back
    SlabBlock *prevWithFree = nullptr, *nextWithFree = nullptr;
    bool withFree = false;  // listed among the blocks with given-back slots
};

// Consecutive slots kept for one kind of request.
struct SlabRun {
    char *next = nullptr, *end = nullptr;
    SlabBlock *block = nullptr;
    std::size_t length = 0;  // slots it was asked for
};

class Slab {
public:
    // A block for slots of the size, its memory poisoned; null, with nothing
    // kept, when the memory cannot be had (it may throw std::bad_alloc too).
    using NewBlock = SlabBlock *(*)(std::size_t slotSize);

    // Runs start at firstRun slots and double up to longestRun.
    Slab(std::size_t slotSize, std::size_t firstRun, std::size_t longestRun, NewBlock newBlock)
        : m_SlotSize(slotSize), m_FirstRun(firstRun), m_LongestRun(longestRun), m_NewBlock(newBlock)
    {
    }
    // A table of them is made unset and then set, while none is carved:
    // neither allocates.
    Slab() = default;
    Slab &operator=(Slab &&) = default;
    Slab(const Slab &) = delete;
    Slab &operator=(const Slab &) = delete;

    std::size_t SlotSize() const { return m_SlotSize; }
    std::size_t Blocks() const { return m_Blocks; }  // made so far

    // A slot given back, else one of the shared run; null when no block can be had.
    void *Take(SlabBlock *&from)
    {
        while (SlabBlock *b = m_WithFree) {
            if (SlabBlock::FreeSlot *slot = b->free) {
                ASAN_UNPOISON_MEMORY_REGION(slot, m_SlotSize);
                b->free = slot->next;
                ++b->out;
                from = b;
                return slot;
            }
            Unlink(*b);
        }
        return TakeFrom(m_Shared, from);
    }
    // The next slot of the run, carving it again once spent.
    void *TakeFrom(SlabRun &run, SlabBlock *&from)
    {
        if (run.next == run.end && !Carve(run))
            return nullptr;
        void *p = run.next;
        run.next += m_SlotSize;
        from = run.block;
        ASAN_UNPOISON_MEMORY_REGION(p, m_SlotSize);
        return p;
    }
    // A slot handed out from block b comes back.
    void Give(SlabBlock &b, void *p)
    {
        ASAN_UNPOISON_MEMORY_REGION(p, sizeof(SlabBlock::FreeSlot));
        auto *slot = static_cast<SlabBlock::FreeSlot *>(p);
        slot->next = b.free;
        b.free = slot;
        ASAN_POISON_MEMORY_REGION(p, m_SlotSize);
        if (--b.out == 0)
            return Reclaim(b);
        if (!b.withFree)
            Link(b);
    }
    // What is left of the run comes back.
    void GiveRest(SlabRun &run);

private:
    bool Carve(SlabRun &run);
    void Reclaim(SlabBlock &b);
    void Link(SlabBlock &b);
    void Unlink(SlabBlock &b);

    std::size_t m_SlotSize = 0, m_FirstRun = 0, m_LongestRun = 0;
    NewBlock m_NewBlock = nullptr;
    SlabBlock *m_Current = nullptr;      // the block runs are carved from
    SlabBlock *m_WithFree = nullptr;     // blocks with given-back slots, the last listed first
    std::vector<SlabBlock *> m_Emptied;  // blocks to carve again, room reserved for every block
    std::size_t m_Blocks = 0;            // made so far, kept for the process's life
    SlabRun m_Shared;                    // the run of requests outside a placement
};

// The runs of each placement, by an index the owner gives them (a size
// class, a member's offset); the placement met last is found at once, since
// an array creates its elements one after another.
class SlabPlacements {
public:
    SlabRun &Run(const void *key, std::size_t index)
    {
        if (key != m_LastKey || index >= m_LastSize)
            return Meet(key, index);
        return m_Last[index];
    }
    // The key's runs go, what is left of each handed to giveRest(index, run).
    template <class GiveRest>
    void Forget(const void *key, GiveRest giveRest)
    {
        auto it = m_Runs.find(key);
        if (it == m_Runs.end())
            return;
        for (std::size_t i = 0; i < it->second.size(); ++i)
            giveRest(i, it->second[i]);
        m_Runs.erase(it);
        m_LastKey = nullptr;
        m_LastSize = 0;
    }

private:
    SlabRun &Meet(const void *key, std::size_t index);

    // Entries of the map keep their place while others come.
    std::unordered_map<const void *, std::vector<SlabRun>> m_Runs;
    const void *m_LastKey = nullptr;
    SlabRun *m_Last = nullptr;  // the runs of m_LastKey
    std::size_t m_LastSize = 0;
};

}  // namespace detail
}  // namespace zidaza
