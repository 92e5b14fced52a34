#include "slab.h"

#include <algorithm>

namespace zidaza {
namespace detail {

void Slab::GiveRest(SlabRun &run)
{
    for (char *p = run.next; p != run.end; p += m_SlotSize)
        Give(*run.block, p);
    run.next = run.end;
}

// A fresh run in place of the spent one: from the current block, an emptied
// one, or a new one; shorter than asked where the block ends.
bool Slab::Carve(SlabRun &run)
{
    if (!m_Current || m_Current->used == m_Current->slots) {
        // A block being carved has a slot out: one with none is carved again
        // from its start at once (Reclaim).
        SlabBlock *next = nullptr;
        if (!m_Emptied.empty()) {
            next = m_Emptied.back();
            m_Emptied.pop_back();
        } else {
            m_Emptied.reserve(m_Blocks + 1);  // room for every block, so that giving back never allocates
            next = m_NewBlock(m_SlotSize);
            if (!next)
                return false;
            ++m_Blocks;
        }
        m_Current = next;
    }
    SlabBlock &b = *m_Current;
    const std::size_t length = run.length ? std::min(run.length * 2, m_LongestRun) : m_FirstRun;
    const std::size_t n = std::min(length, b.slots - b.used);
    run.next = b.base + b.used * m_SlotSize;
    run.end = run.next + n * m_SlotSize;
    run.block = &b;
    run.length = length;
    b.used += n;
    b.out += n;
    return true;
}

// Nothing of the block is out: its given-back slots are dropped and it is
// carved again from its start, at once if it is the one being carved, else
// after that one.
void Slab::Reclaim(SlabBlock &b)
{
    if (b.withFree)
        Unlink(b);
    b.free = nullptr;
    b.used = 0;
    if (&b != m_Current)
        m_Emptied.push_back(&b);  // within the room reserved
}

void Slab::Link(SlabBlock &b)
{
    b.withFree = true;
    b.prevWithFree = nullptr;
    b.nextWithFree = m_WithFree;
    if (m_WithFree)
        m_WithFree->prevWithFree = &b;
    m_WithFree = &b;
}

void Slab::Unlink(SlabBlock &b)
{
    b.withFree = false;
    (b.prevWithFree ? b.prevWithFree->nextWithFree : m_WithFree) = b.nextWithFree;
    if (b.nextWithFree)
        b.nextWithFree->prevWithFree = b.prevWithFree;
}

// A placement met anew, or a run it has not had yet.
SlabRun &SlabPlacements::Meet(const void *key, std::size_t index)
{
    std::vector<SlabRun> &runs = m_Runs[key];
    if (index >= runs.size())
        runs.resize(index + 1);
    m_LastKey = key;
    m_Last = runs.data();
    m_LastSize = runs.size();
    return runs[index];
}

}  // namespace detail
}  // namespace zidaza
