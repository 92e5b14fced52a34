// The trivial host bodies of trivial_host.h.  noinline keeps every one a real
// call, as a host call is.
#include "trivial_host.h"

// Stands in for the host's calls with small bodies working on memory the caller owns; nothing here
// allocates or checks a bound. The declaring calls write through the cursors and the equation
// counter in Model, so its arrays must be large enough for a whole pass. A set is just the range
// lo..hi, empty when hi is below lo, and an iterator is made from a set before Next steps it.
#define QX_TRIVIAL __attribute__((noinline))

namespace qxbench {
namespace trivial {

QX_TRIVIAL int SetUpEquations(Model &m) { return m.baseResult; }
QX_TRIVIAL int JacPattern(Model &m, int *&, int *&) { return m.baseResult; }
// Shares the equations index with AddEquation, so the two passes overwrite the same groups array
// unless the count is reset between them.
QX_TRIVIAL void SetGroupLimits(Model &m, int group) { m.groups[m.equations++] = group; }
QX_TRIVIAL void AddNonZero(Model &m, const Element &e) { *m.nonzeros++ = &e; }
QX_TRIVIAL int SetLocalEqnCount(Model &, int count) { return count; }
QX_TRIVIAL void AddEquation(Model &m, const char *, int &count, int group)
{
    m.groups[m.equations++] = group;
    ++count;
}
// Rewinds only the equation index; the token cursor stays where the last write left it.
QX_TRIVIAL void ResetExpressions(Model &m) { m.equations = 0; }
QX_TRIVIAL void AddOp(Model &m, int op, int) { *m.tokens++ = static_cast<std::uint64_t>(op); }
QX_TRIVIAL void AddTermReal(Model &m, double value, int)
{
    *m.tokens++ = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}
QX_TRIVIAL void AddTermInt(Model &m, int value, int) { *m.tokens++ = static_cast<std::uint64_t>(value); }
QX_TRIVIAL void AddTermVar(Model &m, const Element &e, int *&rows, int *&cols, int eq)
{
    *rows++ = eq;
    *cols++ = e.column;
    *m.tokens++ = static_cast<std::uint64_t>(e.column);
}

QX_TRIVIAL void MakeRange(Object &set, int lo, int hi)
{
    set.lo = lo;
    set.hi = hi;
}
QX_TRIVIAL void MakeText(Object &set, const char *)
{
    set.lo = 0;
    set.hi = -1;
}
QX_TRIVIAL void MakeCopy(Object &set, const Object &from)
{
    set.lo = from.lo;
    set.hi = from.hi;
}
QX_TRIVIAL void DestroySet(Object &set) { set.hi = set.lo - 1; }
QX_TRIVIAL Object &AddInt(Object &set, int value)
{
    // An empty set takes both ends from the value: 0..-1 plus 5 becomes 5..5, and adding 6 then
    // gives 5..6.
    if (set.hi < set.lo)
        set.lo = value;
    set.hi = value;
    return set;
}
QX_TRIVIAL Object &AddSet(Object &set, const Object &other)
{
    if (other.hi > set.hi)
        set.hi = other.hi;
    return set;
}
QX_TRIVIAL void MakeIterator(Iterator &it, const Object &set)
{
    // Starts one before the first element because Next increments before it tests: 2..4 yields 2,
    // 3, 4 and then false, and the empty 0..-1 fails at once.
    it.current = set.lo - 1;
    it.last = set.hi;
}
QX_TRIVIAL void DestroyIterator(Iterator &it) { it.last = it.current; }
QX_TRIVIAL bool Next(Iterator &it) { return ++it.current <= it.last; }

QX_TRIVIAL int IntV(Object &p) { return p.integer; }
QX_TRIVIAL int IntFv(const Object &p) { return p.integer; }
QX_TRIVIAL const char *Text(const Object &p) { return p.text; }
QX_TRIVIAL const Object &SetV(Object &p) { return *p.target; }
QX_TRIVIAL const Object &SetFv(const Object &p) { return *p.target; }
QX_TRIVIAL int CompareCI(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const int x = *a >= 'a' && *a <= 'z' ? *a - 32 : *a;
        const int y = *b >= 'a' && *b <= 'z' ? *b - 32 : *b;
        // Equal characters that are both zero end the loop with 0, so neither string is read past
        // its terminator.
        if (x != y || x == 0)
            return x - y;
    }
}
QX_TRIVIAL int HasWord(const Object &set, const char *) { return set.integer; }
QX_TRIVIAL Object *Link(Object &link) { return link.target; }
// Sections count from 1, so s = 1 is target itself.
QX_TRIVIAL Object *FindSection(Object &sections, int s) { return sections.target + (s - 1); }
QX_TRIVIAL int SetContains(const Object &set, int value, int &position)
{
    // Written even when the value is outside the range; for 2..4, value 4 gives position 2.
    position = value - set.lo;
    return value >= set.lo && value <= set.hi;
}
QX_TRIVIAL int SetSize(const Object &set) { return set.hi - set.lo + 1; }
QX_TRIVIAL unsigned StoreSize(const Object &store) { return static_cast<unsigned>(store.integer); }
// The slot's address only: the replay reads no element.
QX_TRIVIAL const Element *const *StoreSlot(const Object &store, unsigned i)
{
    return reinterpret_cast<const Element *const *>(reinterpret_cast<std::uintptr_t>(store.slots) +
                                                    sizeof(const Element *) * i);
}
QX_TRIVIAL Object &Self(Object &p) { return p; }
QX_TRIVIAL int Current(const Iterator &it) { return it.current; }

}  // namespace trivial
}  // namespace qxbench
