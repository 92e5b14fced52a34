// Trivial bodies of the host calls the equation passes make, for the ceiling
// (ceiling.h).  Each is a real call (trivial_host.cpp, never inlined into the
// replay) with the host function's arguments, its object first, and does the
// least the host must do with them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxbench {
namespace trivial {

// A packed element: its column, in 32 bytes like the host's.
struct Element {
    int column;
    int pad[7];
};
static_assert(sizeof(Element) == 32, "elements as large as the host's");

// Any other host object: a parameter (its int), a set value (range and
// size), a link (its target), a text parameter, an element store (its size
// and its slots).
struct Object {
    int integer = 0;
    int lo = 0, hi = -1;
    Object *target = nullptr;
    const char *text = nullptr;
    const Element *const *slots = nullptr;
};

struct Iterator {
    int current = 0;
    int last = -1;
};

// What the model keeps of a pass: one group per equation, the non-zeros, the
// tokens and the Jacobian entries.
struct Model {
    int lastGroup = 0;
    int baseResult = 0;
    int *groups = nullptr;
    int equations = 0;
    const Element **nonzeros = nullptr;
    std::uint64_t *tokens = nullptr;
    int *rows = nullptr;
    int *cols = nullptr;
};

int SetUpEquations(Model &m);
int JacPattern(Model &m, int *&rows, int *&cols);
void SetGroupLimits(Model &m, int group);
void AddNonZero(Model &m, const Element &e);
int SetLocalEqnCount(Model &m, int count);
void AddEquation(Model &m, const char *name, int &count, int group);
void ResetExpressions(Model &m);
void AddOp(Model &m, int op, int eq);
void AddTermReal(Model &m, double value, int eq);
void AddTermInt(Model &m, int value, int eq);
void AddTermVar(Model &m, const Element &e, int *&rows, int *&cols, int eq);

void MakeRange(Object &set, int lo, int hi);
void MakeText(Object &set, const char *text);
void MakeCopy(Object &set, const Object &from);
void DestroySet(Object &set);
Object &AddInt(Object &set, int value);
Object &AddSet(Object &set, const Object &other);
void MakeIterator(Iterator &it, const Object &set);
void DestroyIterator(Iterator &it);
bool Next(Iterator &it);

int IntV(Object &p);
int IntFv(const Object &p);
const char *Text(const Object &p);
const Object &SetV(Object &p);
const Object &SetFv(const Object &p);
int CompareCI(const char *a, const char *b);
int HasWord(const Object &set, const char *word);
Object *Link(Object &link);
Object *FindSection(Object &sections, int s);
int SetContains(const Object &set, int value, int &position);
int SetSize(const Object &set);
unsigned StoreSize(const Object &store);
const Element *const *StoreSlot(const Object &store, unsigned i);
Object &Self(Object &p);
int Current(const Iterator &it);

}  // namespace trivial
}  // namespace qxbench
