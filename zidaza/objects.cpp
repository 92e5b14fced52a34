// Host objects: reference counting, the record of every containable,
// property registration, values of parameters, variables and sets, and the
// virtual and external member wrappers.

#include "hoststate.h"
#include "slab.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

namespace zidaza {
namespace detail {

Session *const g_Session = new Session;

bool g_Protocol = false;

void LogEvent(ProtocolEvent::Kind kind, const void *object, const void *other, long long a, long long b,
              const char *text)
{
    S().protocol.push_back({kind, object, other, a, b, text ? text : ""});
}

volatile int g_StopRequested = 0;
namespace {
// Only the pointer is kept, so the text given to RequestStop must outlive the request. The pointer
// itself is volatile because a signal handler may write it.
const char *volatile g_StopReason = "";
bool g_LibraryFailuresThrow = false;
}  // namespace

// Leaves the stop flag set: each later CheckStop throws again until ClearStop is called.
void Stop() { throw HostFailure(g_StopReason); }

namespace {

// Converts src into the kind a record keeps its value in.
void Convert(const SUValue &src, unsigned short kind, SUValue &dst)
{
    switch (kind) {
    case SUValue::KindInt:
        dst.SetInt(src.IntValue());
        break;
    case SUValue::KindReal:
        dst.SetReal(src.RealValue());
        break;
    case SUValue::KindText:
        // Text and the absent value go through TextValue unchanged; numbers and sets are written
        // out by FormatValue first.
        if (src.Kind() == SUValue::KindText || src.Kind() == SUValue::KindNone) {
            dst.SetText(src.TextValue());
        } else {
            dst.SetText(FormatValue(src).c_str());
        }
        break;
    case QX_TypeIntSet:
    case QX_TypeIntIndex:
    case QX_TypeStrIndex:
        // A set is assigned whole, without being rebuilt for the kind asked for.
        if (src.IsSet()) {
            dst = src;
        } else if (src.Kind() == SUValue::KindText) {
            // Text that does not parse is reported and leaves a freshly reset value of the kind,
            // so the record never keeps a half-read set.
            if (!ParseValue(src.TextValue(), kind, dst)) {
                HostError(std::string("cannot read \"") + src.TextValue() + "\" as a set");
                dst.ResetType(kind);
            }
        } else {
            // A number becomes a set of one element: 7 gives the reset value with 7 added. An
            // absent value stops at the reset value.
            dst.ResetType(kind);
            if (src.Kind() != SUValue::KindNone)
                dst += src.IntValue();
        }
        break;
    default:
        dst = src;
        break;
    }
}

// A default value: taken unless the user or an assignment has set one.
void ApplyDefault(QX_Rec &rec, const QX_Value *value)
{
    // A null default leaves what the constructor stored. The record's valueKind must be set before
    // this runs, because StoreValue converts the default to it.
    if (!value || rec.userFixed || rec.assigned)
        return;
    StoreValue(rec, *value);
    rec.fromDefault = true;
}

// Shared by the AddProperty methods of types, virtual members and external links. Each call is
// logged and overwrites the record's name, owner, description and direction, so the last call
// wins; the owner's property list gets the pointer just once while the owner stays the same.
void Register(QX_Containable *owner, QX_Containable *property, const char *name, const char *description,
              QX_Direction direction, bool flag, Form form)
{
    Session &s = S();
    s.registrations.push_back({owner, property, name ? name : "", description ? description : "",
                               description != nullptr, direction, flag, form});
    QX_Rec &r = *property->m_Rec;
    // Read before owner and registered are overwritten below; taken later it would be true for a
    // first registration too, and the property would never reach its owner's list.
    bool already = r.registered && r.owner == owner;
    r.name = name ? name : "";
    r.owner = owner;
    // Extras are made only for a text to keep; a record that already has them is written even for
    // a null description, to clear an older text.
    if (description || r.extraAt)
        r.More().description = description ? description : "";
    // Keeps a null description apart from an empty one: QX_DESCRIPTIONValue falls back to the
    // default text only for null.
    r.hasDescription = description != nullptr;
    r.direction = direction;
    r.registered = true;
    if (!owner) {
        HostError("AddProperty of \"" + r.name + "\" without an owner");
    } else if (!already) {
        owner->m_Rec->More().properties.push_back(property);
    }
}

// Passing through a signed 32-bit type keeps the code negative where long has 64 bits: 0x80004002
// becomes -2147467262 instead of 2147500034, so a test for a result below zero sees the failure.
long ComResult(std::uint32_t code) { return static_cast<long>(static_cast<std::int32_t>(code)); }

const long kNoInterface = ComResult(0x80004002u);
const long kNotImplemented = ComResult(0x80004001u);

}  // namespace

bool StoreValue(QX_Rec &rec, const SUValue &src)
{
    // The comparison is made after conversion, in the record's own kind, so a source of another
    // kind that converts to the value already held is no change.
    QX_SetValue converted;
    Convert(src, rec.valueKind, converted);
    if (rec.value.Kind() == converted.Kind() && rec.value.SameAs(converted))
        return false;
    Session &s = S();
    // Must come before the value is overwritten. emplace leaves an existing entry alone, so a
    // value going 1, 2, 3 within one round keeps 1 as its start.
    if (s.roundActive)
        s.roundStart.emplace(&rec, rec.value);
    rec.value = converted;
    return true;
}

}  // namespace detail

void LogProtocol(bool on) { detail::g_Protocol = on; }
const std::vector<ProtocolEvent> &ProtocolLog() { return detail::S().protocol; }

void RequestStop(const char *reason)
{
    // The reason is stored before the flag, so that code which sees the flag set finds the reason
    // already there.
    detail::g_StopReason = reason ? reason : "stopped";
    detail::g_StopRequested = 1;
}

void ClearStop() { detail::g_StopRequested = 0; }

// The reason text outlives ClearStop, so the flag decides whether there is one to report.
const char *StopReason() { return detail::g_StopRequested ? detail::g_StopReason : nullptr; }

void LibraryFailuresThrow(bool on) { detail::g_LibraryFailuresThrow = on; }

}  // namespace zidaza

// The library's report of a failure it cannot pass back as a result (an
// element that could not be created, a link followed before it was set).
// The library writes no message itself: the host decides what to do with it.
extern "C" QX_HOST_API void QX_HostFatal(const char *report)
{
    // Control does not return to the library either way: the report is thrown when
    // LibraryFailuresThrow is on, else printed before the process aborts.
    if (zidaza::detail::g_LibraryFailuresThrow)
        throw zidaza::HostFailure(report ? report : "");
    std::fprintf(stderr, "qxtypes: %s\n", report ? report : "");
    // abort need not flush open streams, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}

using namespace zidaza::detail;

// ---------------------------------------------------------------------------
// Records: from a slab (slab.h) of their own, in creation order; a member of
// an array's elements takes its records from runs of its own, so that a walk
// over one member of many elements reads consecutive records.

namespace {

struct RecPool {
    // A block of slots, aligned to its size so that a slot finds its block;
    // its first slot holds the block's own accounting.
    struct Slot {
        alignas(QX_Rec) unsigned char bytes[sizeof(QX_Rec)];
    };
    // With 64-byte slots a block has 4096 * 64 = 262144 bytes. The product must stay a power of
    // two, since BlockOf finds the block by masking.
    static constexpr std::size_t kPerBlock = 4096;
    static constexpr std::size_t kBlockBytes = kPerBlock * sizeof(Slot);
    static constexpr std::size_t kFirstRun = 4, kLongestRun = 256;
    static_assert(sizeof(SlabBlock) <= sizeof(Slot), "a block's accounting fits its first slot");

    Slab slab{sizeof(Slot), kFirstRun, kLongestRun, NewBlock};
    SlabPlacements placed;  // runs by the member's offset in the element

    static SlabBlock *NewBlock(std::size_t);
    static SlabBlock &BlockOf(void *slot)
    {
        // Clears the low 18 bits: a slot at 0x43080 belongs to the block at 0x40000. This holds
        // only for addresses inside a block that NewBlock made.
        return *reinterpret_cast<SlabBlock *>(reinterpret_cast<std::uintptr_t>(slot) & ~(kBlockBytes - 1));
    }

    void *TakeFor(const void *object)
    {
        const void *key;
        std::size_t offset;
        SlabBlock *from;
        // An object outside the element being created, or made while no placement is active, takes
        // the next record of the plain slab.
        if (!PlacedIn(object, key, offset))
            return slab.Take(from);
        // The offset in pointer-sized units picks the run: with 8-byte pointers the member at
        // offset 16 of every element draws from run 2 of the array's key. Null comes back when no
        // block can be had.
        return slab.TakeFrom(placed.Run(key, offset / alignof(void *)), from);
    }
    // A slot goes back the same way whether it came from a run or from the plain slab, since its
    // address alone gives its block.
    void Give(void *p) { slab.Give(BlockOf(p), p); }
    void Forget(const void *key)
    {
        // Only the slots the runs have not handed out are given back; records in use keep theirs
        // until they are deleted.
        placed.Forget(key, [this](std::size_t, SlabRun &run) { slab.GiveRest(run); });
    }
};

// Made on first use and never destroyed: records outlive statics.
RecPool &Pool()
{
    static RecPool *pool = new RecPool;
    return *pool;
}

// Null past the memory budget.
SlabBlock *RecPool::NewBlock(std::size_t)
{
    // The size serves as alignment too, which BlockOf depends on.
    void *memory = TakeMemory(kBlockBytes, kBlockBytes);
    if (!memory)
        return nullptr;
    auto *b = new (memory) SlabBlock;
    // Slot 0 holds the SlabBlock itself, so the usable slots start one further on and 4095 remain.
    b->base = static_cast<char *>(memory) + sizeof(Slot);
    b->slots = kPerBlock - 1;
    // Under AddressSanitizer, touching a slot that has not been handed out is reported instead of
    // passing unnoticed.
    ASAN_POISON_MEMORY_REGION(b->base, b->slots * sizeof(Slot));
    return b;
}

// Gives Properties and Dependents something to refer to when a record has no extras, so that
// reading them allocates nothing.
const std::vector<QX_Containable *> kNoProperties;

}  // namespace

void *QX_Rec::operator new(std::size_t, For where)
{
    void *p = Pool().TakeFor(where.object);
    // The pool answers null when refused; this operator turns that into an exception, so the
    // expression that makes a record never yields null.
    if (!p)
        throw std::bad_alloc();
    return p;
}
// Called by the language when the record's constructor throws after its slot was taken; deleting a
// finished record uses the form below.
void QX_Rec::operator delete(void *p, For) noexcept { Pool().Give(p); }
void QX_Rec::operator delete(void *p) noexcept
{
    if (p)
        Pool().Give(p);
}

void zidaza::detail::ForgetPlacedRecords(const void *key) { Pool().Forget(key); }
// Counts whole blocks, free slots and the accounting slot included, so it does not fall when
// single records are deleted.
std::size_t zidaza::RecordBytes() { return Pool().slab.Blocks() * RecPool::kBlockBytes; }
void QX_Rec::SetBounds(double low, double high)
{
    // Default bounds on a record without extras need no storage, as Lower and Upper answer them
    // anyway. Once extras exist even the defaults are written, to replace earlier bounds.
    if (extraAt || low != -1.0e30 || high != 1.0e30) {
        More().lower = low;
        More().upper = high;
    }
}

RecName &RecName::Set(const char *text, std::size_t size)
{
    m_Bytes[kTag] = 0;
    // At most 14 bytes stay in place: the terminator then lies at index 14 at the latest and never
    // reaches the tag at 15. A text of 15 bytes is interned.
    if (size < kTag) {
        // memmove rather than memcpy, since the text may come from this name's own bytes.
        std::memmove(m_Bytes, text, size);
        m_Bytes[size] = 0;
        return *this;
    }
    static auto *texts = new std::unordered_set<std::string>;  // never destroyed: records outlive statics
    // The elements of an unordered_set keep their address when the table grows, which is what lets
    // a name hold a bare pointer to one.
    const std::string *interned = &*texts->emplace(text, size).first;
    // Copied bytewise because m_Bytes has no pointer's alignment; Interned reads it back the same
    // way.
    std::memcpy(m_Bytes, &interned, sizeof interned);
    m_Bytes[kTag] = 1;
    return *this;
}

namespace zidaza {
namespace detail {

// Changes the remembered page even from const callers. A miss leaves it as it was, so a lookup
// elsewhere does not spoil the next hit.
AddressSet::Page *AddressSet::Find(std::uintptr_t page) const
{
    if (m_Last && m_LastPage == page)
        return m_Last;
    auto it = m_Pages.find(page);
    if (it == m_Pages.end())
        return nullptr;
    m_LastPage = page;
    m_Last = it->second.get();
    return m_Last;
}

void AddressSet::insert(const void *p)
{
    const std::uintptr_t page = PageOf(p);
    Page *bits = Find(page);
    if (!bits) {
        // The page is held by a unique_ptr, so its address survives a growing map and m_Last stays
        // usable.
        bits = (m_Pages[page] = std::make_unique<Page>()).get();
        m_LastPage = page;
        m_Last = bits;
    }
    // An address whose low 16 bits are 0x0218 has bit 0x218 / 8 = 67, that is bit 3 of word 1.
    const std::size_t k = BitOf(p);
    const std::uint64_t mask = std::uint64_t(1) << (k % 64);
    // A second insert must not raise the member count, or the page would outlive its last member.
    if (bits->bits[k / 64] & mask)
        return;
    bits->bits[k / 64] |= mask;
    ++bits->members;
}

bool AddressSet::count(const void *p) const
{
    // Any pointer may be asked about. BitOf drops the low 3 bits, so without this test 0x1004
    // would be taken for the object at 0x1000.
    if (!p || reinterpret_cast<std::uintptr_t>(p) & ((std::uintptr_t(1) << kGrainShift) - 1))
        return false;
    const Page *bits = Find(PageOf(p));
    const std::size_t k = BitOf(p);
    return bits && (bits->bits[k / 64] >> (k % 64)) & 1u;
}

void AddressSet::erase(const void *p)
{
    const std::uintptr_t page = PageOf(p);
    Page *bits = Find(page);
    const std::size_t k = BitOf(p);
    const std::uint64_t mask = std::uint64_t(1) << (k % 64);
    // An address that is not in the set is ignored; the copy constructor of QX_Containable relies
    // on this when the insert itself failed.
    if (!bits || !(bits->bits[k / 64] & mask))
        return;
    bits->bits[k / 64] &= ~mask;
    if (--bits->members > 0)
        return;
    // Find has just made this page the remembered one, so it is forgotten before the page is
    // freed.
    m_Last = nullptr;
    m_Pages.erase(page);
}

}  // namespace detail
}  // namespace zidaza

const std::vector<QX_Containable *> &QX_Rec::Properties() const
{
    return extraAt ? Extra()->properties : kNoProperties;
}
const std::vector<QX_Containable *> &QX_Rec::Dependents() const
{
    return extraAt ? Extra()->dependents : kNoProperties;
}

namespace {
// The records' extras by position; position 0 stands for none.  Freed
// positions are taken again first.
struct ExtraTable {
    std::vector<QX_RecExtra *> extras{nullptr};
    std::vector<std::uint32_t> freed;
};
ExtraTable &Extras()
{
    static ExtraTable *table = new ExtraTable;  // never destroyed: records outlive statics
    return *table;
}
}  // namespace

// No range check: the position must come from a record's non-zero extraAt.
QX_RecExtra *QX_Rec::ExtraAt(std::uint32_t at) { return Extras().extras[at]; }

// Makes the extras on first request. The table holds pointers, so the reference stays good while
// the record lives, even when the table grows. Callers that only read should test extraAt first,
// as this allocates.
QX_RecExtra &QX_Rec::More()
{
    if (extraAt)
        return *Extra();
    ExtraTable &t = Extras();
    // Made before the table is touched, so a failed allocation leaves no position taken.
    auto extra = std::make_unique<QX_RecExtra>();
    std::uint32_t at;
    if (!t.freed.empty()) {
        at = t.freed.back();
        t.freed.pop_back();
    } else {
        // The next position equals the table's size and must fit in 32 bits; the highest that can
        // be given is 4294967295.
        if (t.extras.size() > UINT32_MAX)
            throw std::bad_alloc();
        // Room for every position to be freed, so that a record's
        // destruction never allocates.
        if (t.freed.capacity() < t.extras.size() + 1)
            t.freed.reserve(2 * (t.extras.size() + 1));
        t.extras.push_back(nullptr);
        at = static_cast<std::uint32_t>(t.extras.size() - 1);
    }
    // Ownership passes to the table only here, after the last step that can throw.
    t.extras[at] = extra.release();
    extraAt = at;
    return *t.extras[at];
}

QX_Rec::~QX_Rec()
{
    if (!extraAt)
        return;
    ExtraTable &t = Extras();
    delete t.extras[extraAt];
    t.extras[extraAt] = nullptr;
    t.freed.push_back(extraAt);
}

// ---------------------------------------------------------------------------
// QX_PtrVectorObject

QX_PtrVectorObject::QX_PtrVectorObject() : m_RefCount(0) {}
// A copy starts without references: the count belongs to the object, not to its value. Assignment
// leaves the target's count alone for the same reason.
QX_PtrVectorObject::QX_PtrVectorObject(const QX_PtrVectorObject &) : IDispatch(), m_RefCount(0) {}
QX_PtrVectorObject &QX_PtrVectorObject::operator=(const QX_PtrVectorObject &) { return *this; }
QX_PtrVectorObject::~QX_PtrVectorObject() {}

long QX_PtrVectorObject::QueryInterface(const _GUID &, void **out)
{
    // The out pointer is cleared even on failure, so a caller that ignores the result does not
    // follow a stale pointer.
    if (out)
        *out = nullptr;
    return kNoInterface;
}

unsigned long QX_PtrVectorObject::AddRef() { return ++m_RefCount; }

unsigned long QX_PtrVectorObject::Release()
{
    // A new object starts at 0 and counts as held only after AddRef, so a Release before that is
    // reported and the object stays alive.
    if (m_RefCount == 0) {
        HostError("Release on an object that holds no reference");
        return 0;
    }
    // After two AddRefs the first Release answers 1 and the second deletes the object. The 0 is
    // returned as a literal because no member may be read any more.
    if (--m_RefCount == 0) {
        delete this;
        return 0;
    }
    return m_RefCount;
}

long QX_PtrVectorObject::GetTypeInfoCount(unsigned *count)
{
    if (count)
        *count = 0;
    return 0;
}
long QX_PtrVectorObject::GetTypeInfo(unsigned, unsigned long, ITypeInfo **info)
{
    if (info)
        *info = nullptr;
    return kNotImplemented;
}
long QX_PtrVectorObject::GetIDsOfNames(const _GUID &, wchar_t **, unsigned, unsigned long, long *)
{
    return kNotImplemented;
}
long QX_PtrVectorObject::Invoke(long, const _GUID &, unsigned long, unsigned short, tagDISPPARAMS *, tagVARIANT *,
                                tagEXCEPINFO *, unsigned *)
{
    return kNotImplemented;
}

// Deletes without looking at the reference count, so no holder may use the object afterwards.
void QX_PtrVectorObject::Destroy() { delete this; }
const char *QX_PtrVectorObject::Name() const { return ""; }

// Being noexcept, a null from here makes the whole new expression yield null without running the
// constructor; code creating these objects has to test the result.
void *QX_PtrVectorObject::operator new(std::size_t size) noexcept { return MyAllocate(size); }
void *QX_PtrVectorObject::operator new[](std::size_t size) noexcept { return MyAllocate(size); }
void QX_PtrVectorObject::operator delete(void *p) noexcept { MyFree(p); }
void QX_PtrVectorObject::operator delete[](void *p) noexcept { MyFree(p); }
void *QX_PtrVectorObject::operator new(std::size_t, void *where) noexcept { return where; }

// ---------------------------------------------------------------------------
// QX_Containable

// The live set keeps one bit per 8-byte address.
static_assert(alignof(QX_Containable) >= 8, "a containable's address is a multiple of 8");

// The record is held by a plain pointer: a constructor whose memory is
// refused gives it back, and leaves no address in the live set, itself.
QX_Containable::QX_Containable() : m_Rec(new (QX_Rec::For{this}) QX_Rec)
{
    try {
        S().live.insert(this);
    } catch (...) {
        delete m_Rec;
        throw;
    }
}

// The copy takes value, kind, role, description, direction and port settings. Name, owner,
// properties, bounds and the userFixed and assigned marks stay at their defaults, so it begins as
// an unregistered object.
QX_Containable::QX_Containable(const QX_Containable &o) : QX_Update(o), m_Rec(new (QX_Rec::For{this}) QX_Rec)
{
    try {
        S().live.insert(this);
        const QX_Rec &src = *o.m_Rec;
        m_Rec->role = src.role;
        m_Rec->valueKind = src.valueKind;
        m_Rec->value = src.value;
        if (src.extraAt)
            m_Rec->More().description = src.Extra()->description;
        m_Rec->hasDescription = src.hasDescription;
        m_Rec->direction = src.direction;
        m_Rec->exported = src.exported;
        m_Rec->hostPortType = src.hostPortType;
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the address and
        // the record are given back by hand.
        S().live.erase(this);
        delete m_Rec;
        throw;
    }
}

QX_Containable &QX_Containable::operator=(const QX_Containable &o)
{
    if (this == &o)
        return *this;
    QX_Update::operator=(o);
    // A value fixed by the user survives assignment. Otherwise it is copied directly, without
    // StoreValue, so it is neither converted nor noted in roundStart.
    if (!m_Rec->userFixed)
        m_Rec->value = o.m_Rec->value;
    // Extras on the target alone are reason enough: its old description has to be replaced by the
    // source's empty one.
    if (o.m_Rec->extraAt || m_Rec->extraAt)
        m_Rec->More().description = o.m_Rec->Description();
    m_Rec->hasDescription = o.m_Rec->hasDescription;
    return *this;
}

QX_Containable::~QX_Containable()
{
    Session &s = S();
    if (m_Rec->named) {
        auto it = s.names.find(m_Rec->Extra()->topName);  // a named record has its extras
        // The name may have passed to another object since, whose entry must stay.
        if (it != s.names.end() && it->second == this)
            s.names.erase(it);
    }
    s.live.erase(this);
    // The entry is keyed by the record's address, which the pool hands out again; left behind, it
    // would be taken for the start value of a later record.
    s.roundStart.erase(m_Rec);
    delete m_Rec;
}

const char *QX_Containable::Name() const { return m_Rec->name.c_str(); }
bool QX_Containable::IsTopObject() const { return !m_Rec->owner && !m_Rec->Holder(); }

void QX_Containable::SetDescription(const char *text)
{
    if (text || m_Rec->extraAt)
        m_Rec->More().description = text ? text : "";
    m_Rec->hasDescription = text != nullptr;
}

// An object held by a virtual member answers with the member's own containment: for object H held
// by member V of owner O the result is O, not V. A top object answers null.
QX_Containable *QX_Containable::Containment() const
{
    if (m_Rec->owner)
        return m_Rec->owner;
    return m_Rec->Holder() ? m_Rec->Holder()->Containment() : nullptr;
}

int QX_Containable::ContainedObjects() const { return static_cast<int>(m_Rec->Properties().size()); }

QX_Containable *QX_Containable::ContainedObject(int index) const
{
    if (index < 0 || index >= ContainedObjects())
        return nullptr;
    return m_Rec->Properties()[index];
}

// Ignores case and searches in registration order, so of two names that differ only in case the
// one registered first is found.
QX_Containable *QX_Containable::FindProperty(const char *name)
{
    if (!name)
        return nullptr;
    for (QX_Containable *p : m_Rec->Properties())
        if (SUValue::CompareCI(p->m_Rec->name.c_str(), name) == 0)
            return p;
    return nullptr;
}

// Tells whether the type keeps a value at all, not whether one was assigned: a new real parameter
// at 0.0 answers true.
bool QX_Containable::HasValue() const { return m_Rec->valueKind != SUValue::KindNone; }

// ---------------------------------------------------------------------------
// QX_VarParamProp

QX_VarParamProp::~QX_VarParamProp() {}

// Unlike SetCurrentValue, this marks the record as assigned and counts changes. A value the user
// fixed is left alone and the caller is told so.
QX_AssignStatus QX_VarParamProp::Assign(QX_Value *value)
{
    Session &s = S();
    if (!value) {
        HostError("Assign without a value");
        return QX_AssignDone;
    }
    QX_Rec &r = *m_Rec;
    bool kept = r.userFixed;
    // Logged before the userFixed test returns, so the log also shows assignments that had no
    // effect; kept tells them apart.
    if (s.logAssignments)
        s.assignments.push_back({this, *value, value->m_Context, value->m_Level, value->m_Statement, kept});
    if (kept)
        return QX_AssignKeptUserValue;
    // Assigning the value already held does not count, so repeated rounds can come to rest.
    if (StoreValue(r, *value))
        ++s.changes;
    // Set even when the value stayed the same, since it keeps ApplyDefault from overwriting the
    // result later.
    r.assigned = true;
    r.fromDefault = false;
    return QX_AssignDone;
}

void QX_VarParamProp::AddDependent(QX_Containable *dependent)
{
    std::vector<QX_Containable *> &d = m_Rec->More().dependents;
    // Null and repeated dependents are dropped, so each is listed once, in the order first added.
    if (dependent && std::find(d.begin(), d.end(), dependent) == d.end())
        d.push_back(dependent);
}

double QX_VarParamProp::Real() const { return m_Rec->value.RealValue(); }
int QX_VarParamProp::Integer() const { return m_Rec->value.IntValue(); }
const char *QX_VarParamProp::String() const { return m_Rec->value.TextValue(); }
// Goes by what is absent, not by fromDefault: the constructor's initial value counts as a default
// too.
bool QX_VarParamProp::IsDefaultAssignment() const { return !m_Rec->assigned && !m_Rec->userFixed; }

// Changes the value without marking it assigned or raising the change count, so ApplyDefault may
// still replace it. A value fixed by the user stays.
void QX_VarParamProp::SetCurrentValue(double v)
{
    if (m_Rec->userFixed)
        return;
    QX_Value value(v, 0u);
    StoreValue(*m_Rec, value);
}

void QX_VarParamProp::SetCurrentValue(const char *v)
{
    if (m_Rec->userFixed)
        return;
    QX_Value value(v, 0u);
    StoreValue(*m_Rec, value);
}

// ---------------------------------------------------------------------------
// QX_Type

QX_Type *QX_Type::AddProperty(QX_Containable *owner, const char *name, const char *description, QX_Direction direction,
                              bool flag)
{
    Register(owner, this, name, description, direction, flag, zidaza::Form::Type);
    return this;
}

const char *QX_Type::QX_DESCRIPTIONValue()
{
    return m_Rec->hasDescription ? m_Rec->Description() : QX_DefaultDESCRIPTION();
}

void QX_Type::SetDims() {}
void QX_Type::SetDirection(QX_Direction direction) { m_Rec->direction = direction; }
QX_Direction QX_Type::Direction() { return m_Rec->direction; }
bool QX_Type::IsToBeExported() const { return m_Rec->exported; }

QX_Type *QX_Type::UnsetIsToBeExported()
{
    m_Rec->exported = false;
    return this;
}

QX_Type *QX_Type::HostPortType(QX_HostPortType type)
{
    m_Rec->hostPortType = type;
    return this;
}

int QX_Type::JacPattern(int *&, int *&, QX_EquationType **) { return S().baseJacPattern; }

// Ports: a port is one, an array's are its elements' in the store's order
// (the first index most significant, each index's values in its set's
// order), anything else has none.  Asked for exported ones only, a property
// that is not to be exported counts none, its elements' included.  GetPort
// takes one from the index for each port it passes (never below the least
// int) and answers the port at which the index goes below 0, leaving it there.
namespace {

bool Counted(const QX_Type &t, bool exportedOnly) { return !exportedOnly || t.IsToBeExported(); }

}  // namespace

int QX_Type::PortCount(bool exportedOnly) const
{
    // GetPort makes the same test at each level, so the indexes it accepts agree with this count.
    if (!Counted(*this, exportedOnly))
        return 0;
    if (!IsAnArray())
        return IsAPort() ? 1 : 0;
    // The cast relies on IsAnArray answering true only for a QX_Matrix.
    const QX_LongPtrVectorOwnsData &elements = static_cast<const QX_Matrix *>(this)->m_Elements;
    int count = 0;
    // Elements may be arrays themselves, hence the recursion; an empty slot counts nothing.
    for (unsigned int k = 0; k < elements.Elements(); ++k)
        if (const QX_Type *element = elements[k])
            count += element->PortCount(exportedOnly);
    return count;
}

QX_Type *QX_Type::GetPort(int &index, bool exportedOnly)
{
    if (!Counted(*this, exportedOnly))
        return nullptr;
    if (!IsAnArray()) {
        if (!IsAPort())
            return nullptr;
        // Index 2 in an array of four ports falls to 1, 0 and then -1, so the third port is
        // answered. The guard avoids overflowing a signed int.
        if (index > INT_MIN)
            --index;
        return index < 0 ? this : nullptr;
    }
    const QX_LongPtrVectorOwnsData &elements = static_cast<QX_Matrix *>(this)->m_Elements;
    for (unsigned int k = 0; k < elements.Elements(); ++k)
        if (QX_Type *element = elements[k])
            if (QX_Type *port = element->GetPort(index, exportedOnly))
                return port;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Sets

QX_Set::QX_Set()
{
    // valueKind and the value's own kind are set together: StoreValue converts later sources to
    // the first and compares against the second.
    m_Rec->valueKind = QX_TypeIntSet;
    m_Rec->value.ResetType(QX_TypeIntSet);
}
QX_Set::QX_Set(const QX_Set &o) : QX_Type(o) {}
QX_Set &QX_Set::operator=(const QX_Set &o)
{
    QX_Type::operator=(o);
    return *this;
}
QX_Set::~QX_Set() {}
const QX_SetValue &QX_Set::v()
{
    // The macro evaluates its arguments only while the log is kept, so the set is not counted on
    // ordinary reads.
    QX_PROTOCOL(zidaza::ProtocolEvent::ReadV, this, nullptr, m_Rec->value.SetSize());
    return m_Rec->value;
}
const QX_SetValue &QX_Set::fv() const
{
    QX_PROTOCOL(zidaza::ProtocolEvent::ReadFv, this, nullptr, m_Rec->value.SetSize());
    return m_Rec->value;
}
// Goes through fv, so an implicit conversion leaves the same log entry as an explicit read.
QX_Set::operator const QX_SetValue &() const { return fv(); }

QX_INTEGERSET::QX_INTEGERSET() {}
QX_INTEGERSET &QX_INTEGERSET::operator=(const QX_INTEGERSET &o)
{
    QX_Set::operator=(o);
    return *this;
}
QX_INTEGERSET::~QX_INTEGERSET() {}
QX_INTEGERSET &QX_INTEGERSET::operator*() { return *this; }

QX_STRINGSET::QX_STRINGSET(bool)
{
    // The QX_Set base has already set up an integer set; both kinds are replaced here.
    m_Rec->valueKind = QX_TypeStrIndex;
    m_Rec->value.ResetType(QX_TypeStrIndex);
}
QX_STRINGSET &QX_STRINGSET::operator=(const QX_STRINGSET &o)
{
    QX_Set::operator=(o);
    return *this;
}
QX_STRINGSET::~QX_STRINGSET() {}
QX_STRINGSET &QX_STRINGSET::operator*() { return *this; }

QX_COMPONENTLISTNAME::QX_COMPONENTLISTNAME()
{
    m_Rec->valueKind = SUValue::KindText;
    m_Rec->value.SetText("");
}
QX_COMPONENTLISTNAME &QX_COMPONENTLISTNAME::operator=(const QX_COMPONENTLISTNAME &o)
{
    QX_Type::operator=(o);
    return *this;
}
QX_COMPONENTLISTNAME::~QX_COMPONENTLISTNAME() {}
void QX_COMPONENTLISTNAME::BeginPropertiesCall() {}
void QX_COMPONENTLISTNAME::EndPropertiesCall() {}

// ---------------------------------------------------------------------------
// Parameters and variables

namespace zidaza {
namespace detail {

int VarColumns::Take(const QX_VarParam *v)
{
    if (m_FreeCount > 0) {
        // Ends within the table: a free column exists and none lies before m_FirstWord.
        while (m_Free[m_FirstWord] == 0)
            ++m_FirstWord;
        std::uint64_t &word = m_Free[m_FirstWord];
        // With word 1 holding binary 101000 the lowest set bit is 3, giving column 64 + 3 = 67;
        // the next line clears just that bit and leaves 100000.
        const std::size_t column = m_FirstWord * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
        word &= word - 1;
        --m_FreeCount;
        m_Slots[column] = v;
        return static_cast<int>(column);
    }
    // Columns are handed out as int, so the table stops growing there.
    if (m_Slots.size() >= static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    // Grown ahead of the slots: with 64 columns and one word, 64 <= 64 adds the word that column
    // 64 needs. Give can then set a bit without allocating, as it runs in a destructor.
    if (m_Free.size() * 64 <= m_Slots.size())
        m_Free.push_back(0);
    m_Slots.push_back(v);
    return static_cast<int>(m_Slots.size() - 1);
}

void VarColumns::Give(int column)
{
    // The column must come from Take and be given back once; a second time would raise the free
    // count without adding a free bit.
    const auto c = static_cast<std::size_t>(column);
    m_Slots[c] = nullptr;
    m_Free[c / 64] |= std::uint64_t(1) << (c % 64);
    ++m_FreeCount;
    // Moves back only, so that Take finds this column again before any higher one.
    m_FirstWord = std::min(m_FirstWord, c / 64);
}

}  // namespace detail
}  // namespace zidaza

QX_VarParam::QX_VarParam() : m_VarIndex(S().vars.Take(this)) {}
// A copy takes a column of its own, as a column stands for one object; assignment likewise leaves
// the target's column unchanged.
QX_VarParam::QX_VarParam(const QX_VarParam &o) : QX_Type(o), m_VarIndex(S().vars.Take(this)) {}
QX_VarParam &QX_VarParam::operator=(const QX_VarParam &o)
{
    QX_Type::operator=(o);
    return *this;
}
QX_VarParam::~QX_VarParam() { S().vars.Give(m_VarIndex); }

QX_FalseLOGICALPARAMETER::QX_FalseLOGICALPARAMETER(bool)
{
    m_Rec->valueKind = SUValue::KindInt;
    m_Rec->value.SetInt(0);
}
QX_FalseLOGICALPARAMETER &QX_FalseLOGICALPARAMETER::operator=(const QX_FalseLOGICALPARAMETER &o)
{
    QX_VarParam::operator=(o);
    return *this;
}
QX_FalseLOGICALPARAMETER::~QX_FalseLOGICALPARAMETER() {}

QX_REALPARAMETER::QX_REALPARAMETER(bool construct)
{
    // Set before the default is applied, which is converted to this kind. Without a default the
    // 0.0 below remains.
    m_Rec->valueKind = SUValue::KindReal;
    m_Rec->value.SetReal(0.0);
    if (construct)
        InitializeSystemAttributes();
}
QX_REALPARAMETER &QX_REALPARAMETER::operator=(const QX_REALPARAMETER &o)
{
    QX_VarParam::operator=(o);
    return *this;
}
QX_REALPARAMETER::~QX_REALPARAMETER() {}
QX_REALPARAMETER &QX_REALPARAMETER::operator*() { return *this; }
// Reads here leave no protocol entry, unlike those of integer and string parameters.
double QX_REALPARAMETER::v() { return m_Rec->value.RealValue(); }
double QX_REALPARAMETER::fv() const { return m_Rec->value.RealValue(); }
void QX_REALPARAMETER::InitializeSystemAttributes() { ApplyDefault(*m_Rec, QX_DefaultVALUE()); }
const char *QX_REALPARAMETER::QX_ContainerId() { return "Parameter REALPARAMETER\tV7.2"; }

QX_INTEGERPARAMETER::QX_INTEGERPARAMETER(bool construct)
{
    m_Rec->valueKind = SUValue::KindInt;
    m_Rec->value.SetInt(0);
    if (construct)
        InitializeSystemAttributes();
}
QX_INTEGERPARAMETER &QX_INTEGERPARAMETER::operator=(const QX_INTEGERPARAMETER &o)
{
    QX_VarParam::operator=(o);
    return *this;
}
QX_INTEGERPARAMETER::~QX_INTEGERPARAMETER() {}
QX_INTEGERPARAMETER &QX_INTEGERPARAMETER::operator*() { return *this; }
int QX_INTEGERPARAMETER::v()
{
    const int value = m_Rec->value.IntValue();
    QX_PROTOCOL(zidaza::ProtocolEvent::ReadV, this, nullptr, value);
    return value;
}
int QX_INTEGERPARAMETER::fv() const
{
    const int value = m_Rec->value.IntValue();
    QX_PROTOCOL(zidaza::ProtocolEvent::ReadFv, this, nullptr, value);
    return value;
}
void QX_INTEGERPARAMETER::InitializeSystemAttributes() { ApplyDefault(*m_Rec, QX_DefaultVALUE()); }
const char *QX_INTEGERPARAMETER::QX_ContainerId() { return "Parameter INTEGERPARAMETER\tV7.2"; }

QX_STRINGPARAMETER::QX_STRINGPARAMETER(bool construct)
{
    m_Rec->valueKind = SUValue::KindText;
    m_Rec->value.SetText("");
    // QX_VirtualBase and QX_GlobalStructureRefBase pass false; QX_Virtual<QX_REALPARAMETER> then
    // applies the default from its own constructor.
    if (construct)
        InitializeSystemAttributes();
}
QX_STRINGPARAMETER &QX_STRINGPARAMETER::operator=(const QX_STRINGPARAMETER &o)
{
    QX_VarParam::operator=(o);
    return *this;
}
QX_STRINGPARAMETER::~QX_STRINGPARAMETER() {}
QX_STRINGPARAMETER &QX_STRINGPARAMETER::operator*() { return *this; }
QX_STRINGPARAMETER::operator const char *() const { return m_Rec->value.TextValue(); }
// Answers the parameter, not its text; the text comes from the conversion to const char *, which
// logs nothing itself.
QX_STRINGPARAMETER &QX_STRINGPARAMETER::v()
{
    QX_PROTOCOL(zidaza::ProtocolEvent::ReadV, this);
    return *this;
}
const QX_STRINGPARAMETER &QX_STRINGPARAMETER::fv() const
{
    QX_PROTOCOL(zidaza::ProtocolEvent::ReadFv, this);
    return *this;
}
void QX_STRINGPARAMETER::InitializeSystemAttributes() { ApplyDefault(*m_Rec, QX_DefaultVALUE()); }
const char *QX_STRINGPARAMETER::QX_ContainerId() { return "Parameter STRINGPARAMETER\tV7.2"; }

QX_Variable::QX_Variable()
{
    m_Rec->valueKind = SUValue::KindReal;
    m_Rec->value.SetReal(0.0);
}
QX_Variable::~QX_Variable() {}
double QX_Variable::QX_LOWERValue() { return m_Rec->Lower(); }
double QX_Variable::QX_UPPERValue() { return m_Rec->Upper(); }
// A value fixed by the user takes the variable away from the solver, whatever notSolver says.
bool QX_Variable::IsSolverVariable() const { return !m_Rec->userFixed && !m_Rec->notSolver; }

QX_REALVARIABLE::QX_REALVARIABLE(bool construct)
{
    // The QX_Variable base has already set the real kind and 0.0, so the default is converted to a
    // real.
    if (construct)
        ApplyDefault(*m_Rec, QX_DefaultVALUE());
}
QX_REALVARIABLE::~QX_REALVARIABLE() {}

QX_PARTIALDERIVATIVE::QX_PARTIALDERIVATIVE(bool construct)
{
    if (construct)
        ApplyDefault(*m_Rec, QX_DefaultVALUE());
}
QX_PARTIALDERIVATIVE::~QX_PARTIALDERIVATIVE() {}

// ---------------------------------------------------------------------------
// Virtual members: the host supplies the object and owns it.

QX_VirtualBase::QX_VirtualBase(QX_Type *object) : QX_STRINGPARAMETER(false), m_Object(object)
{
    m_Rec->role = QX_Rec::Virtual;
    // The link back lets Containment and IsTopObject see through the member. ownsObject stays
    // false, so an object passed in here is not deleted with the member.
    if (object)
        object->m_Rec->More().holder = this;
}

QX_VirtualBase &QX_VirtualBase::operator=(const QX_VirtualBase &o)
{
    // Copies the value and description only; each member keeps its own object.
    QX_STRINGPARAMETER::operator=(o);
    return *this;
}

QX_VirtualBase::~QX_VirtualBase()
{
    // The record can still be read here, as the QX_Containable base that deletes it is destroyed
    // later.
    if (m_Rec->ownsObject)
        delete m_Object;
}

QX_Type *QX_VirtualBase::AddProperty(QX_Containable *owner, const char *name, const char *description,
                                     QX_Direction direction, bool flag)
{
    Register(owner, this, name, description, direction, flag, zidaza::Form::Virtual);
    // The object is made at registration because NewDefaultVirtual is the derived class's and
    // cannot be reached from the base constructor. Registering again keeps the object already
    // there.
    if (!m_Object) {
        m_Object = NewDefaultVirtual();
        if (m_Object) {
            m_Rec->ownsObject = true;
            // Set after creation, so that the new object reports the member's owner as its
            // containment and does not pass for a top object.
            m_Object->m_Rec->More().holder = this;
        } else {
            HostError("virtual member \"" + m_Rec->name + "\" got no object");
        }
    }
    return this;
}

// Null until an object was passed in or made by AddProperty; QX_Virtual's get casts it without a
// check, so it has to be of the template's type.
QX_Type *QX_VirtualBase::VirtualLink() { return m_Object; }

QX_GlobalStructureRefBase::QX_GlobalStructureRefBase(QX_ModelType *structure)
    : QX_STRINGPARAMETER(false), m_Structure(structure)
{
}
QX_GlobalStructureRefBase &QX_GlobalStructureRefBase::operator=(const QX_GlobalStructureRefBase &o)
{
    QX_STRINGPARAMETER::operator=(o);
    // The structure is shared, not owned: copies refer to the same one and the destructor leaves
    // it alone.
    m_Structure = o.m_Structure;
    return *this;
}
QX_GlobalStructureRefBase::~QX_GlobalStructureRefBase() {}
QX_ModelType *QX_GlobalStructureRefBase::Dereference() { return m_Structure; }

// ---------------------------------------------------------------------------
// External links

QX_ExternalBase::QX_ExternalBase(QX_Containable *link) : m_Link(link) { m_Rec->role = QX_Rec::External; }
// The copy points to the same object as the source. A link owns nothing, so the target has to
// outlive its use through either.
QX_ExternalBase::QX_ExternalBase(const QX_ExternalBase &o) : QX_Containable(o), m_Link(o.m_Link) {}
QX_ExternalBase &QX_ExternalBase::operator=(const QX_ExternalBase &o)
{
    // The base assignment keeps a user-fixed value, but the link below is replaced in every case.
    QX_Containable::operator=(o);
    m_Link = o.m_Link;
    return *this;
}
QX_ExternalBase::~QX_ExternalBase() {}

QX_ExternalBase *QX_ExternalBase::AddProperty(QX_Containable *owner, const char *name, const char *description,
                                              QX_Direction direction, bool flag)
{
    Register(owner, this, name, description, direction, flag, zidaza::Form::External);
    return this;
}

// The stored pointer as it is, null while unset. QX_External casts it to its own type unchecked,
// and its operator* reports a null.
QX_Containable *QX_ExternalBase::ExternalLink() { return m_Link; }

// ---------------------------------------------------------------------------
// Equations and procedures

QX_EquationType::QX_EquationType() {}
QX_EquationType::~QX_EquationType() {}

// The procedure machinery is in procedures.cpp.
