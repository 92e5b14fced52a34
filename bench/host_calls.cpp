// The recording wrappers of host_calls.h and the import-table patching that
// puts them in place.  Each wrapper has the host function's own signature (a
// member function takes its object as the first argument), calls the real
// function found in the host library and reports the call.
#include "host_calls.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qxbench {
namespace {

// Both globals are shared by the wrappers, so one HostCallHooks can be active at a time. The
// listener is set at the end of a successful constructor and cleared in the destructor.
HostCallListener *g_Listener = nullptr;
// Indexed by HostOp and filled by dlsym in the HostCallHooks constructor. An entry is null if the
// host library doesn't export the function, and then no slot is patched to its wrapper.
void *g_Real[kHostOpCount] = {};

// The cast is unchecked, so F must match the host function's real signature exactly. On this ABI a
// member function takes its object as an ordinary first pointer argument, and a reference travels
// as a pointer, which is why plain function types serve for members.
template <class F>
F Real(HostOp op)
{
    return reinterpret_cast<F>(g_Real[static_cast<int>(op)]);
}

// There is no null check: a wrapped call may come only between the end of the HostCallHooks
// constructor and its destructor.
void Report(const HostCall &call) { g_Listener->OnCall(call); }

// Fields the wrapper doesn't fill afterwards keep HostCall's defaults, so a listener should read
// just those that belong to the op.
HostCall Call(HostOp op, const void *self)
{
    HostCall c;
    c.op = op;
    c.self = self;
    return c;
}

// --- QX_ModelType and QX_ModelTypeEx

int BaseSetUpEquations(void *self)
{
    // The real function runs first and the report follows, so a wrapped call that the library
    // makes while this one is still running reaches the listener before it.
    const int r = Real<int (*)(void *)>(HostOp::BaseSetUpEquations)(self);
    HostCall c = Call(HostOp::BaseSetUpEquations, self);
    c.result = r;
    Report(c);
    return r;
}
// The pointers go through by reference, so whatever the host does to them reaches the library. The
// report carries the return value alone.
int BaseJacPattern(void *self, int *&rows, int *&cols, QX_EquationType **eqns)
{
    const int r =
        Real<int (*)(void *, int *&, int *&, QX_EquationType **)>(HostOp::BaseJacPattern)(self, rows, cols, eqns);
    HostCall c = Call(HostOp::BaseJacPattern, self);
    c.result = r;
    Report(c);
    return r;
}
void SetGroupLimits(void *self, int group)
{
    Real<void (*)(void *, int)>(HostOp::SetGroupLimits)(self, group);
    HostCall c = Call(HostOp::SetGroupLimits, self);
    c.a = group;
    Report(c);
}
void AddNonZero(void *self, QX_VarParam &v)
{
    Real<void (*)(void *, QX_VarParam &)>(HostOp::AddNonZero)(self, v);
    HostCall c = Call(HostOp::AddNonZero, self);
    c.object = &v;
    Report(c);
}
int SetLocalEqnCount(void *self, int count)
{
    const int r = Real<int (*)(void *, int)>(HostOp::SetLocalEqnCount)(self, count);
    HostCall c = Call(HostOp::SetLocalEqnCount, self);
    c.a = count;
    c.result = r;
    Report(c);
    return r;
}
// The host gets count by reference and may change it, so the value passed in is stored in a before
// the call and the value left behind in result after it. If the host raises 4 to 5, the report
// says a = 4, result = 5.
void AddEquation(void *self, const char *name, int &count, int group)
{
    HostCall c = Call(HostOp::AddEquation, self);
    c.text = name;
    c.a = count;
    c.b = group;
    Real<void (*)(void *, const char *, int &, int)>(HostOp::AddEquation)(self, name, count, group);
    c.result = count;
    Report(c);
}
void ResetExpressions(void *self)
{
    Real<void (*)(void *)>(HostOp::ResetExpressions)(self);
    Report(Call(HostOp::ResetExpressions, self));
}
// The library reaches ResetExpressions through the virtual table of its
// QX_ModelExtensions interface, whose slot holds the host's adjusting thunk.
void *g_RealResetThunk = nullptr;
// The self that arrives here points at the interface part, 24 bytes into the object, and must
// reach the thunk unchanged because the thunk itself subtracts the 24. For an object at 0x1000
// both the thunk and the report get 0x1018.
void ResetExpressionsThunk(void *self)
{
    reinterpret_cast<void (*)(void *)>(g_RealResetThunk)(self);
    Report(Call(HostOp::ResetExpressions, self));
}
// The equation number goes in b, as in the AddTerm wrappers, which leaves a free for the operator
// or an integer value.
void AddOp(void *self, EOp op, int eq)
{
    Real<void (*)(void *, EOp, int)>(HostOp::AddOp)(self, op, eq);
    HostCall c = Call(HostOp::AddOp, self);
    c.a = op;
    c.b = eq;
    Report(c);
}
void AddTermReal(void *self, double value, int eq)
{
    Real<void (*)(void *, double, int)>(HostOp::AddTermReal)(self, value, eq);
    HostCall c = Call(HostOp::AddTermReal, self);
    c.real = value;
    c.b = eq;
    Report(c);
}
void AddTermInt(void *self, int value, int eq)
{
    Real<void (*)(void *, int, int)>(HostOp::AddTermInt)(self, value, eq);
    HostCall c = Call(HostOp::AddTermInt, self);
    c.a = value;
    c.b = eq;
    Report(c);
}
// rows and cols must stay references to the library's own pointers, so that any advance the host
// makes is seen by the next call. They are not reported; the variable's address and the equation
// number are.
void AddTermVar(void *self, QX_VarParam &v, int *&rows, int *&cols, int eq)
{
    Real<void (*)(void *, QX_VarParam &, int *&, int *&, int)>(HostOp::AddTermVar)(self, v, rows, cols, eq);
    HostCall c = Call(HostOp::AddTermVar, self);
    c.object = &v;
    c.b = eq;
    Report(c);
}

// --- Sets and iterators

void IntSetRange(void *self, int lo, int hi)
{
    Real<void (*)(void *, int, int)>(HostOp::IntSetRange)(self, lo, hi);
    HostCall c = Call(HostOp::IntSetRange, self);
    c.a = lo;
    c.b = hi;
    Report(c);
}
void IntSetText(void *self, const char *text)
{
    Real<void (*)(void *, const char *)>(HostOp::IntSetText)(self, text);
    HostCall c = Call(HostOp::IntSetText, self);
    c.text = text;
    Report(c);
}
void IntSetCopy(void *self, const QX_SetValue &from)
{
    Real<void (*)(void *, const QX_SetValue &)>(HostOp::IntSetCopy)(self, from);
    HostCall c = Call(HostOp::IntSetCopy, self);
    c.object = &from;
    Report(c);
}
// Reported before the real destructor runs, unlike the constructors, which report afterwards. The
// listener thus sees the object while it still exists, and its address is given up before another
// object can be made there.
void IntSetDestroy(void *self)
{
    Report(Call(HostOp::IntSetDestroy, self));
    Real<void (*)(void *)>(HostOp::IntSetDestroy)(self);
}
// The host's returned reference is handed back as it is and its address reported, so a chained
// call works on the same object it would without the wrapper.
SUValue &AddInt(SUValue *self, int value)
{
    SUValue &r = Real<SUValue &(*)(SUValue *, int)>(HostOp::AddInt)(self, value);
    HostCall c = Call(HostOp::AddInt, self);
    c.a = value;
    c.resultObject = &r;
    Report(c);
    return r;
}
SUValue &AddSet(SUValue *self, const SUValue &other)
{
    SUValue &r = Real<SUValue &(*)(SUValue *, const SUValue &)>(HostOp::AddSet)(self, other);
    HostCall c = Call(HostOp::AddSet, self);
    c.object = &other;
    c.resultObject = &r;
    Report(c);
    return r;
}
void IterMake(void *self, const QX_IntSetValue &set)
{
    Real<void (*)(void *, const QX_IntSetValue &)>(HostOp::IterMake)(self, set);
    HostCall c = Call(HostOp::IterMake, self);
    c.object = &set;
    Report(c);
}
// Reported ahead of the destruction for the same reason as in IntSetDestroy: the iterator's
// address may be reused once it is gone.
void IterDestroy(void *self)
{
    Report(Call(HostOp::IterDestroy, self));
    Real<void (*)(void *)>(HostOp::IterDestroy)(self);
}
bool Next(QX_SetIter *self)
{
    const bool r = Real<bool (*)(QX_SetIter *)>(HostOp::Next)(self);
    HostCall c = Call(HostOp::Next, self);
    c.result = r;
    // The integer is read after the step, and not at all when the step fails, since there is then
    // no current element. A step onto 7 reports result 1 and c = 7; a failed one reports result 0
    // and c = 0, where the 0 is no element.
    c.c = r ? self->Integer() : 0;
    Report(c);
    return r;
}

// --- Values

int IntV(void *self)
{
    const int r = Real<int (*)(void *)>(HostOp::IntV)(self);
    HostCall c = Call(HostOp::IntV, self);
    c.result = r;
    Report(c);
    return r;
}
int IntFv(const void *self)
{
    const int r = Real<int (*)(const void *)>(HostOp::IntFv)(self);
    HostCall c = Call(HostOp::IntFv, self);
    c.result = r;
    Report(c);
    return r;
}
const char *Text(const void *self)
{
    const char *r = Real<const char *(*)(const void *)>(HostOp::Text)(self);
    HostCall c = Call(HostOp::Text, self);
    c.text = r;
    Report(c);
    return r;
}
const QX_SetValue &SetV(void *self)
{
    const QX_SetValue &r = Real<const QX_SetValue &(*)(void *)>(HostOp::SetV)(self);
    HostCall c = Call(HostOp::SetV, self);
    c.resultObject = &r;
    Report(c);
    return r;
}
const QX_SetValue &SetFv(const void *self)
{
    const QX_SetValue &r = Real<const QX_SetValue &(*)(const void *)>(HostOp::SetFv)(self);
    HostCall c = Call(HostOp::SetFv, self);
    c.resultObject = &r;
    Report(c);
    return r;
}
// A free function, so there is no object and self is null. Both texts are reported in argument
// order, which matters for the sign of the result.
int CompareCI(const char *a, const char *b)
{
    const int r = Real<int (*)(const char *, const char *)>(HostOp::CompareCI)(a, b);
    HostCall c = Call(HostOp::CompareCI, nullptr);
    c.text = a;
    c.text2 = b;
    c.result = r;
    Report(c);
    return r;
}
int HasWord(const void *self, const char *word)
{
    const int r = Real<int (*)(const void *, const char *)>(HostOp::HasWord)(self, word);
    HostCall c = Call(HostOp::HasWord, self);
    c.text = word;
    c.result = r;
    Report(c);
    return r;
}
// The answer goes in real, the field that AddTermReal uses for its argument.
double RealV(void *self)
{
    const double r = Real<double (*)(void *)>(HostOp::RealV)(self);
    HostCall c = Call(HostOp::RealV, self);
    c.real = r;
    Report(c);
    return r;
}

// --- Links and arrays

void *VirtualLink(void *self)
{
    void *r = Real<void *(*)(void *)>(HostOp::VirtualLink)(self);
    HostCall c = Call(HostOp::VirtualLink, self);
    c.resultObject = r;
    Report(c);
    return r;
}
void *ExternalLink(void *self)
{
    void *r = Real<void *(*)(void *)>(HostOp::ExternalLink)(self);
    HostCall c = Call(HostOp::ExternalLink, self);
    c.resultObject = r;
    Report(c);
    return r;
}
void *FindSection(void *self, int index)
{
    void *r = Real<void *(*)(void *, int)>(HostOp::FindSection)(self, index);
    HostCall c = Call(HostOp::FindSection, self);
    c.a = index;
    c.resultObject = r;
    Report(c);
    return r;
}
// position is an output of the host, so b is read after the call. When the result is 0 it holds
// whatever the host left there, and should not be taken for a found position.
int SetContains(const void *self, int value, int &position)
{
    const int r = Real<int (*)(const void *, int, int &)>(HostOp::SetContains)(self, value, position);
    HostCall c = Call(HostOp::SetContains, self);
    c.a = value;
    c.b = position;
    c.result = r;
    Report(c);
    return r;
}
int SetSize(const void *self)
{
    const int r = Real<int (*)(const void *)>(HostOp::SetSize)(self);
    HostCall c = Call(HostOp::SetSize, self);
    c.result = r;
    Report(c);
    return r;
}
void SetAddAtOffset(void *self, int value, int position)
{
    Real<void (*)(void *, int, int)>(HostOp::SetAddAtOffset)(self, value, position);
    HostCall c = Call(HostOp::SetAddAtOffset, self);
    c.a = value;
    c.b = position;
    Report(c);
}
// Here the position is in a, whereas SetAddAtOffset and AddIndexToString put the value in a and
// the position in b.
void AddNullEntries(void *self, int position, int count, int stride)
{
    Real<void (*)(void *, int, int, int)>(HostOp::AddNullEntries)(self, position, count, stride);
    HostCall c = Call(HostOp::AddNullEntries, self);
    c.a = position;
    c.b = count;
    c.c = stride;
    Report(c);
}
void AddIndexToString(void *self, int value, int position)
{
    Real<void (*)(void *, int, int)>(HostOp::AddIndexToString)(self, value, position);
    HostCall c = Call(HostOp::AddIndexToString, self);
    c.a = value;
    c.b = position;
    Report(c);
}
void *AddElement(void *self)
{
    void *r = Real<void *(*)(void *)>(HostOp::AddElement)(self);
    HostCall c = Call(HostOp::AddElement, self);
    c.resultObject = r;
    Report(c);
    return r;
}

// --- Elements the library creates

void *ObjectNew(std::size_t size)
{
    void *r = Real<void *(*)(std::size_t)>(HostOp::ObjectNew)(size);
    HostCall c = Call(HostOp::ObjectNew, nullptr);
    c.a = static_cast<long long>(size);
    c.result = r != nullptr;
    Report(c);
    return r;
}
// Runs on memory that already exists, and reports once the host's constructor has finished. The
// flag is passed through and recorded in a as 1 or 0.
void RealVariableMake(void *self, bool construct)
{
    Real<void (*)(void *, bool)>(HostOp::RealVariableMake)(self, construct);
    HostCall c = Call(HostOp::RealVariableMake, self);
    c.a = construct;
    Report(c);
}
void PartialDerivativeMake(void *self, bool construct)
{
    Real<void (*)(void *, bool)>(HostOp::PartialDerivativeMake)(self, construct);
    HostCall c = Call(HostOp::PartialDerivativeMake, self);
    c.a = construct;
    Report(c);
}

// --- The accessors

unsigned StoreSize(const void *self)
{
    const unsigned r = Real<unsigned (*)(const void *)>(HostOp::StoreSize)(self);
    HostCall c = Call(HostOp::StoreSize, self);
    c.result = r;
    Report(c);
    return r;
}
// r has to be a reference: the library may store through the slot it gets back, so it must be the
// store's own slot and not a local copy. resultObject is accordingly the address of the slot, not
// the element it points to.
QX_Type *&StoreSlot(const void *self, unsigned i)
{
    QX_Type *&r = Real<QX_Type *&(*)(const void *, unsigned)>(HostOp::StoreSlot)(self, i);
    HostCall c = Call(HostOp::StoreSlot, self);
    c.a = i;
    c.resultObject = &r;
    Report(c);
    return r;
}
// operator* of a parameter or set (the object itself) and the virtual real
// parameter's (its object).
template <HostOp Op>
void *Star(void *self)
{
    void *r = Real<void *(*)(void *)>(Op)(self);
    HostCall c = Call(Op, self);
    c.resultObject = r;
    Report(c);
    return r;
}
const QX_SetValue &SetValueOf(const void *self)
{
    const QX_SetValue &r = Real<const QX_SetValue &(*)(const void *)>(HostOp::SetValueOf)(self);
    HostCall c = Call(HostOp::SetValueOf, self);
    c.resultObject = &r;
    Report(c);
    return r;
}
int Current(const void *self)
{
    const int r = Real<int (*)(const void *)>(HostOp::Current)(self);
    HostCall c = Call(HostOp::Current, self);
    c.result = r;
    Report(c);
    return r;
}
// The hook table forms each wrapper's address from the same identifier as its HostOp, so these
// named functions are needed; an instance of Star could not be written that way.
void *IntStar(void *self) { return Star<HostOp::IntStar>(self); }
void *RealStar(void *self) { return Star<HostOp::RealStar>(self); }
void *IntSetStar(void *self) { return Star<HostOp::IntSetStar>(self); }
void *StrSetStar(void *self) { return Star<HostOp::StrSetStar>(self); }
void *VirtualRealStar(void *self) { return Star<HostOp::VirtualRealStar>(self); }

// Ties a symbol name in the library's relocations to the wrapper that replaces it and to the place
// where the real address is kept.
struct Hook {
    const char *mangled;
    void *wrapper;
    // Points at the storage instead of being derived from op, because the ResetExpressions thunk
    // shares its op with the plain function yet needs an address of its own.
    void **real;
    HostOp op;
    bool accessor;
};

// Every function of QX_HOST_CALLS, the thunk of ResetExpressions, and the
// accessors.
const Hook kHooks[] = {
#define QX_HOOK(op, mangled, shown) \
    {mangled, reinterpret_cast<void *>(&op), &g_Real[static_cast<int>(HostOp::op)], HostOp::op, false},
    QX_HOST_CALLS(QX_HOOK)
#undef QX_HOOK
        {"_ZThn24_N14QX_ModelTypeEx16ResetExpressionsEv", reinterpret_cast<void *>(&ResetExpressionsThunk),
         &g_RealResetThunk, HostOp::ResetExpressions, false},
#define QX_HOOK(op, mangled, shown) \
    {mangled, reinterpret_cast<void *>(&op), &g_Real[static_cast<int>(HostOp::op)], HostOp::op, true},
    QX_HOST_ACCESSORS(QX_HOOK)
#undef QX_HOOK
};

// Indexed by HostOp, so the enumerators must follow the same order as these lists: the calls
// first, then the accessors.
const char *const kShown[kHostOpCount] = {
#define QX_SHOWN(op, mangled, shown) shown,
    QX_HOST_CALLS(QX_SHOWN) QX_HOST_ACCESSORS(QX_SHOWN)
#undef QX_SHOWN
};

// The loaded object whose file name holds `part`.
struct Loaded {
    const char *part = nullptr;
    const dl_phdr_info *found = nullptr;
    // The load bias: the amount to add to an address in the file to get the address in memory.
    ElfW(Addr) base = 0;
    const ElfW(Dyn) *dynamic = nullptr;
    // Stays empty until a match is found, which the constructor uses as its test for the host
    // library.
    std::string path;
};

// Callback for dl_iterate_phdr. Returning 0 goes on to the next object and 1 stops, so the first
// object whose path contains the text wins. The main program usually has an empty name and so
// doesn't match.
int FindLoaded(dl_phdr_info *info, size_t, void *data)
{
    Loaded &l = *static_cast<Loaded *>(data);
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, l.part))
        return 0;
    l.base = info->dlpi_addr;
    l.path = info->dlpi_name;
    for (int k = 0; k < info->dlpi_phnum; ++k)
        if (info->dlpi_phdr[k].p_type == PT_DYNAMIC)
            l.dynamic = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[k].p_vaddr);
    return 1;
}

// A dynamic-section address: the loader has relocated some entries in place.
template <class T>
T *At(const Loaded &l, ElfW(Addr) value)
{
    // A value below the load base can't be an address inside the loaded object, so it is still an
    // offset. With base 0x7f0000000000, 0x3c8 becomes 0x7f00000003c8, while 0x7f00000003c8 is
    // returned unchanged.
    return reinterpret_cast<T *>(value < l.base ? value + l.base : value);
}

bool Writable(void *slot)
{
    const long page = sysconf(_SC_PAGESIZE);
    // mprotect needs a page-aligned start, so the low bits are masked off: with 4096-byte pages a
    // slot at 0x5fd8 gives 0x5000. An aligned pointer slot never crosses a page, so one page is
    // enough.
    void *start = reinterpret_cast<void *>(reinterpret_cast<ElfW(Addr)>(slot) & ~static_cast<ElfW(Addr)>(page - 1));
    return mprotect(start, static_cast<size_t>(page), PROT_READ | PROT_WRITE) == 0;
}

}  // namespace

const char *NameOf(HostOp op) { return kShown[static_cast<int>(op)]; }

// Finds both libraries, looks up the real functions, then walks the library's relocations and
// swaps in the wrappers. The early returns come before the first patch, so they leave the library
// as it was. Just the library's own slots change; calls the host makes through its own tables are
// not recorded.
HostCallHooks::HostCallHooks(HostCallListener &listener, bool accessors)
{
    // A second instance while one is active installs nothing, and would otherwise save the first
    // one's wrappers as originals.
    if (g_Listener)
        return;
    Loaded library;
    library.part = "libqxtypes";
    Loaded host;
    host.part = "libzidaza";
    dl_iterate_phdr(FindLoaded, &library);
    dl_iterate_phdr(FindLoaded, &host);
    if (!library.dynamic || host.path.empty())
        return;
    // RTLD_NOLOAD gives a handle to the copy already in the process and fails if there is none, so
    // the addresses looked up belong to the host the library is really using.
    void *hostHandle = dlopen(host.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!hostHandle)
        return;
    for (const Hook &h : kHooks)
        *h.real = dlsym(hostHandle, h.mangled);
    // This drops the reference that dlopen added. The host stays loaded through the reference it
    // had before, so the addresses in g_Real remain valid.
    dlclose(hostHandle);

    const ElfW(Sym) *symbols = nullptr;
    const char *strings = nullptr;
    // Index 0 is the table for calls through the PLT, index 1 the general relocations. Sizes are
    // in bytes, and a table the library lacks stays null and is skipped.
    const ElfW(Rela) * tables[2] = {};
    size_t sizes[2] = {};
    for (const ElfW(Dyn) *d = library.dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symbols = At<const ElfW(Sym)>(library, d->d_un.d_ptr);
            break;
        case DT_STRTAB:
            strings = At<const char>(library, d->d_un.d_ptr);
            break;
        case DT_JMPREL:
            tables[0] = At<const ElfW(Rela)>(library, d->d_un.d_ptr);
            break;
        case DT_PLTRELSZ:
            sizes[0] = d->d_un.d_val;
            break;
        case DT_RELA:
            tables[1] = At<const ElfW(Rela)>(library, d->d_un.d_ptr);
            break;
        case DT_RELASZ:
            sizes[1] = d->d_un.d_val;
            break;
        }
    }
    if (!symbols || !strings)
        return;
    bool seen[kHostOpCount] = {};
    for (int t = 0; t < 2; ++t) {
        // An Elf64_Rela is 24 bytes, so a table of 240 bytes has 10 entries.
        for (size_t r = 0; tables[t] && r < sizes[t] / sizeof(ElfW(Rela)); ++r) {
            const ElfW(Rela) &rel = tables[t][r];
            const auto type = ELF64_R_TYPE(rel.r_info);
            // These three kinds write a symbol's address into a word: a PLT call's slot, a global
            // offset table entry, and a pointer in data such as a virtual table.
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT && type != R_X86_64_64)
                continue;
            const char *name = strings + symbols[ELF64_R_SYM(rel.r_info)].st_name;
            for (const Hook &h : kHooks) {
                if ((h.accessor && !accessors) || std::strcmp(name, h.mangled) != 0 || !*h.real)
                    continue;
                // Import slots and virtual-table slots alike hold the address.
                void **slot = reinterpret_cast<void **>(library.base + rel.r_offset);
                // A pointer in data is replaced only if it holds the host function itself. Import
                // slots are exempt from the test: under lazy binding a slot not yet called still
                // points into the library's PLT, not at the real function.
                if (*slot != *h.real && type == R_X86_64_64)
                    continue;
                if (!Writable(slot))
                    continue;
                // Saved before the overwrite. For a lazily bound slot this is the PLT address,
                // which resolves normally again once restored.
                m_Saved.push_back({slot, *slot});
                *slot = h.wrapper;
                // Marked per op, so patching either the plain ResetExpressions or its thunk counts
                // as found.
                seen[static_cast<int>(h.op)] = true;
            }
        }
    }
    // Without accessors the check stops at kHostCallCount, which relies on the accessors coming
    // last in HostOp. What is listed here had no slot patched, so its calls would be absent from a
    // recording.
    for (int k = 0; k < (accessors ? kHostOpCount : kHostCallCount); ++k)
        if (!seen[k])
            m_Missing.push_back(kShown[k]);
    g_Listener = &listener;
    m_Installed = true;
}

HostCallHooks::~HostCallHooks()
{
    if (!m_Installed)
        return;
    // Undone in reverse, so that if a slot was saved twice its earliest value is the one that
    // remains.
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
        *it->first = it->second;
    // Cleared after the slots are restored, because a wrapper still in place would call through a
    // null listener. It also lets another HostCallHooks install itself.
    g_Listener = nullptr;
}

}  // namespace qxbench
