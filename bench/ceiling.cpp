// Recording and replay of ceiling.h.
#include "ceiling.h"

#include "trivial_host.h"

#include <cstring>

namespace qxbench {

// ---------------------------------------------------------------------------
// Recording

void CeilingRecorder::Put16(unsigned v)
{
    // Low byte first, the order Reader::U16 puts together again: 0x1234 is stored as 0x34, 0x12.
    // Every table number written this way has to fit 16 bits.
    Put8(v & 0xff);
    Put8(v >> 8);
}

void CeilingRecorder::Put32(std::uint32_t v)
{
    // Lowest byte first. Reader::U32 copies the four bytes straight into an integer, so writer and
    // reader agree on a little-endian machine. Negative ints arrive here as their unsigned pattern
    // and come back through Reader::I32.
    for (int k = 0; k < 4; ++k)
        Put8((v >> (8 * k)) & 0xff);
}

// The table number of a host object; `integer` is what it answers.
unsigned CeilingRecorder::Object(const void *p, long long integer)
{
    // An object keeps one number for the whole recording, but only its latest answer: each call
    // here overwrites the integer. What the integer means depends on the call that stored it: a
    // value, a size, a text's number or another object's number.
    auto it = m_Objects.find(p);
    unsigned id;
    if (it == m_Objects.end()) {
        id = static_cast<unsigned>(m_R.integers.size());
        m_Objects.emplace(p, id);
        m_R.integers.push_back(0);
    } else {
        id = it->second;
    }
    m_R.integers[id] = static_cast<int>(integer);
    return id;
}

// Numbers an object without touching the answer it already has. Calling Object(p, 0) instead would
// wipe, for instance, the size StoreSize recorded for a store when StoreSlot follows on the same
// object. An object met here for the first time starts with the answer 0.
unsigned CeilingRecorder::Known(const void *p)
{
    auto it = m_Objects.find(p);
    if (it != m_Objects.end())
        return it->second;
    return Object(p, 0);
}

std::uint32_t CeilingRecorder::Element(const void *p)
{
    // The number is the element's position in `columns`, from which the Replay constructor builds
    // its own elements. The column is read once, at the element's first use; later uses return the
    // same number.
    auto it = m_Elements.find(p);
    if (it != m_Elements.end())
        return it->second;
    const auto id = static_cast<std::uint32_t>(m_R.columns.size());
    m_Elements.emplace(p, id);
    m_R.columns.push_back(static_cast<const QX_VarParam *>(p)->m_VarIndex);
    return id;
}

unsigned CeilingRecorder::Text(const char *text)
{
    // A null text and an empty one share one entry, so the replay always has a string to point at.
    const std::string s = text ? text : "";
    auto it = m_Texts.find(s);
    if (it != m_Texts.end())
        return it->second;
    const auto id = static_cast<unsigned>(m_R.texts.size());
    m_Texts.emplace(s, id);
    m_R.texts.push_back(s);
    return id;
}

unsigned CeilingRecorder::Real(double v)
{
    // The key is the bit pattern, not the value: 0.0 and -0.0 stay two constants, and a NaN finds
    // its own entry again, which a comparison of doubles would deny it.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    auto it = m_Reals.find(bits);
    if (it != m_Reals.end())
        return it->second;
    const auto id = static_cast<unsigned>(m_R.reals.size());
    m_Reals.emplace(bits, id);
    m_R.reals.push_back(v);
    return id;
}

// Set values and iterators live on the pass's stack: each takes the lowest
// free slot while it lives.
unsigned CeilingRecorder::Made(const void *p)
{
    // Example: a range made first takes slot 0 and its iterator slot 1; once both are gone, the
    // next set made takes slot 0 again. Reuse keeps the numbers small enough for the single byte
    // they are written in.
    unsigned slot = 0;
    while (slot < m_SlotUsed.size() && m_SlotUsed[slot])
        ++slot;
    if (slot == m_SlotUsed.size())
        m_SlotUsed.push_back(false);
    m_SlotUsed[slot] = true;
    m_Slots[p] = slot;
    // The largest number of slots in use at one time. Sets and iterators share one numbering, so
    // the replay sizes both of its arrays by it.
    if (static_cast<int>(m_SlotUsed.size()) > m_R.slots)
        m_R.slots = static_cast<int>(m_SlotUsed.size());
    return slot;
}

unsigned CeilingRecorder::Slot(const void *p)
{
    auto it = m_Slots.find(p);
    // 0xff stands for an address with no live slot, so real slot numbers have to stay below it.
    return it == m_Slots.end() ? 0xff : it->second;
}

void CeilingRecorder::Gone(const void *p)
{
    auto it = m_Slots.find(p);
    // An address that holds no slot is ignored. Otherwise the slot is free for the next Made, and
    // the address is forgotten because the stack may hand it to another object.
    if (it == m_Slots.end())
        return;
    m_SlotUsed[it->second] = false;
    m_Slots.erase(it);
}

void CeilingRecorder::OnCall(const HostCall &c)
{
    // Each call is one byte for the operation followed by its arguments. The number and order of
    // the argument bytes written in a case must match ArgumentBytes, which Done uses to walk the
    // recording, and the reads in Make. The counters raised along the way size the replay's
    // buffers and are what Run checks its own totals against.
    ++m_R.calls;
    Put8(static_cast<unsigned>(c.op));
    switch (c.op) {
    case HostOp::BaseSetUpEquations:
    case HostOp::BaseJacPattern:
        // The base call's result is kept once for the whole recording and no argument is written;
        // the replay hands it to the trivial model before it starts.
        m_R.baseResult = static_cast<int>(c.result);
        break;
    case HostOp::SetGroupLimits:
        ++m_R.equations;
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    case HostOp::AddNonZero:
        ++m_R.nonzeros;
        Put32(Element(c.object));
        break;
    case HostOp::SetLocalEqnCount:
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    case HostOp::AddEquation:
        ++m_R.equations;
        Put16(Text(c.text));
        Put32(static_cast<std::uint32_t>(c.b));
        break;
    case HostOp::ResetExpressions:
        break;
    case HostOp::AddOp:
        ++m_R.tokens;
        Put8(static_cast<unsigned>(c.a));
        break;
    case HostOp::AddTermReal:
        ++m_R.tokens;
        Put16(Real(c.real));
        break;
    case HostOp::AddTermInt:
        ++m_R.tokens;
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    case HostOp::AddTermVar:
        // A variable term is both a token and a non-zero: the expression pass names its matrix
        // entries through its terms, where the structure pass uses AddNonZero.
        ++m_R.tokens;
        ++m_R.nonzeros;
        Put32(Element(c.object));
        break;
    case HostOp::IntSetRange:
        Put8(Made(c.self));
        Put32(static_cast<std::uint32_t>(c.a));
        Put32(static_cast<std::uint32_t>(c.b));
        break;
    case HostOp::IntSetText:
        // Only the slot is recorded, not the text; the replay makes the set from a null text.
        Put8(Made(c.self));
        break;
    case HostOp::IntSetCopy:
        Put8(Made(c.self));
        // The source is numbered among the host's objects, not among the slots, so three bytes
        // follow: one for the new set's slot and two for the object.
        Put16(Object(c.object, 0));
        break;
    case HostOp::IntSetDestroy:
    case HostOp::IterDestroy:
        // The slot has to be written before Gone, which forgets which slot the address had.
        Put8(Slot(c.self));
        Gone(c.self);
        break;
    case HostOp::AddInt:
        Put8(Slot(c.self));
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    case HostOp::AddSet:
        Put8(Slot(c.self));
        Put8(Slot(c.object));
        break;
    case HostOp::IterMake: {
        // The iterator's slot is written first and the set's second, as Make reads them. A set in
        // slot 0 and an iterator that gets slot 1 give the bytes 1, 0.
        const unsigned set = Slot(c.object);
        Put8(Made(c.self));
        Put8(set);
        break;
    }
    case HostOp::Next:
        Put8(Slot(c.self));
        break;
    case HostOp::IntV:
    case HostOp::IntFv:
    case HostOp::SetSize:
        Put16(Object(c.self, c.result));
        break;
    case HostOp::Text: {
        // The object's answer is the number of its text; the Replay constructor turns that number
        // back into a pointer to the characters.
        const unsigned object = Object(c.self, Text(c.text));
        Put16(object);
        break;
    }
    case HostOp::SetV:
    case HostOp::SetFv:
    case HostOp::VirtualLink:
    case HostOp::ExternalLink: {
        // The object reached gets a number first, and that number becomes the answer of the object
        // asked. The Replay constructor makes a pointer of it, so the trivial link leads to a real
        // record.
        const unsigned target = Object(c.resultObject, 0);
        Put16(Object(c.self, target));
        break;
    }
    case HostOp::FindSection: {
        const unsigned target = Object(c.resultObject, 0);
        Put16(Object(c.self, target));
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    }
    case HostOp::CompareCI:
        Put16(Text(c.text));
        Put16(Text(c.text2));
        break;
    case HostOp::HasWord:
        Put16(Object(c.self, c.result));
        Put16(Text(c.text));
        break;
    case HostOp::SetContains:
        Put16(Object(c.self, 0));
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    case HostOp::StoreSize:
        Put16(Object(c.self, c.result));
        break;
    case HostOp::StoreSlot:
        // Known, not Object: the call has no answer to store, and the one recorded before must
        // survive.
        Put16(Known(c.self));
        Put32(static_cast<std::uint32_t>(c.a));
        break;
    case HostOp::IntStar:
    case HostOp::RealStar:
    case HostOp::IntSetStar:
    case HostOp::StrSetStar:
        Put16(Known(c.self));
        break;
    case HostOp::SetValueOf:
    case HostOp::VirtualRealStar: {
        const unsigned target = Object(c.resultObject, 0);
        Put16(Object(c.self, target));
        break;
    }
    case HostOp::Current:
        Put8(Slot(c.self));
        break;
    default:  // element creation and the like: no warm pass makes them
        // Overwrites the operation byte just written. ArgumentBytes gives -1 for 0xff, which ends
        // the regrouping in Done, and ReadEntries has no entry for it, so the replay reports
        // itself invalid.
        m_R.bytes.back() = 0xff;
        break;
    }
}

// ---------------------------------------------------------------------------
// Groups of calls.  Most calls come in fixed sequences: the look-up of an
// element (a set search and size per index, last index first, then the
// store's size and the slot), a section's step h (domain, section array,
// section, operator* of its ELEMENTLENGTH), each followed by the term or
// non-zero.  The replay takes such a sequence as one entry, so that it
// chooses its next calls once per sequence, not once per call; the calls and
// their arguments stay as recorded.

// The bytes of each call's arguments.
constexpr int ArgumentBytes(HostOp op)
{
    // Has to agree with the bytes OnCall writes, or Done would take an argument for an operation
    // from there on. Examples: IntSetRange has a slot and two ints, 1 + 4 + 4 = 9; FindSection has
    // an object and an index, 2 + 4 = 6. The value -1 marks an operation that is not replayed.
    switch (op) {
    case HostOp::BaseSetUpEquations:
    case HostOp::BaseJacPattern:
    case HostOp::ResetExpressions:
        return 0;
    case HostOp::AddOp:
    case HostOp::IntSetText:
    case HostOp::IntSetDestroy:
    case HostOp::IterDestroy:
    case HostOp::Next:
    case HostOp::Current:
        return 1;
    case HostOp::AddTermReal:
    case HostOp::IntV:
    case HostOp::IntFv:
    case HostOp::SetSize:
    case HostOp::Text:
    case HostOp::SetV:
    case HostOp::SetFv:
    case HostOp::VirtualLink:
    case HostOp::ExternalLink:
    case HostOp::AddSet:
    case HostOp::IterMake:
    case HostOp::StoreSize:
    case HostOp::IntStar:
    case HostOp::RealStar:
    case HostOp::IntSetStar:
    case HostOp::StrSetStar:
    case HostOp::SetValueOf:
    case HostOp::VirtualRealStar:
        return 2;
    case HostOp::IntSetCopy:
        return 3;
    case HostOp::SetGroupLimits:
    case HostOp::AddNonZero:
    case HostOp::SetLocalEqnCount:
    case HostOp::AddTermInt:
    case HostOp::AddTermVar:
    case HostOp::CompareCI:
    case HostOp::HasWord:
        return 4;
    case HostOp::AddInt:
        return 5;
    case HostOp::AddEquation:
    case HostOp::FindSection:
    case HostOp::SetContains:
    case HostOp::StoreSlot:
        return 6;
    case HostOp::IntSetRange:
        return 9;
    default:
        return -1;
    }
}

using H = HostOp;

// The calls of a warm pass.
// clang-format off
#define QX_REPLAY_BASIC(X)                                                                             \
    X(BaseSetUpEquations) X(BaseJacPattern) X(SetGroupLimits) X(AddNonZero) X(SetLocalEqnCount)          \
    X(AddEquation) X(ResetExpressions) X(AddOp) X(AddTermReal) X(AddTermInt) X(AddTermVar) X(IntSetRange) \
    X(IntSetText) X(IntSetCopy) X(IntSetDestroy) X(AddInt) X(AddSet) X(IterMake) X(IterDestroy) X(Next)  \
    X(IntV) X(IntFv) X(Text) X(SetV) X(SetFv) X(CompareCI) X(HasWord) X(VirtualLink) X(ExternalLink)     \
    X(FindSection) X(SetContains) X(SetSize) X(StoreSize) X(StoreSlot) X(IntStar) X(RealStar) X(IntSetStar)   \
    X(StrSetStar) X(SetValueOf) X(Current) X(VirtualRealStar)
// clang-format on

#define QX_LOOKUP3 H::SetContains, H::SetSize, H::SetContains, H::SetSize, H::SetContains, H::StoreSize, H::StoreSlot
// The set searched last, that of the first index, is not asked for its size, so two indices take
// five calls and three take seven. With a link before and a term after, the longest group has
// nine.
#define QX_LOOKUP2 H::SetContains, H::SetSize, H::SetContains, H::StoreSize, H::StoreSlot
// clang-format off
#define QX_CALL_GROUPS(X)                                                                                          \
    X(Term3Value, H::VirtualLink, QX_LOOKUP3, H::AddTermVar)                                                      \
    X(NonZero3Value, H::VirtualLink, QX_LOOKUP3, H::AddNonZero)                                                   \
    X(Term3, QX_LOOKUP3, H::AddTermVar)                                                                           \
    X(NonZero3, QX_LOOKUP3, H::AddNonZero)                                                                        \
    X(Term2Value, H::VirtualLink, QX_LOOKUP2, H::AddTermVar)                                                      \
    X(NonZero2Value, H::VirtualLink, QX_LOOKUP2, H::AddNonZero)                                                   \
    X(Term2, QX_LOOKUP2, H::AddTermVar)                                                                           \
    X(NonZero2, QX_LOOKUP2, H::AddNonZero)                                                                        \
    X(TermStep, H::ExternalLink, H::VirtualLink, H::FindSection, H::RealStar, H::AddTermVar)                      \
    X(NonZeroStep, H::ExternalLink, H::VirtualLink, H::FindSection, H::RealStar, H::AddNonZero)                   \
    X(Term1Value, H::VirtualLink, H::FindSection, H::AddTermVar)                                                 \
    X(NonZero1Value, H::VirtualLink, H::FindSection, H::AddNonZero)                                              \
    X(Term1, H::FindSection, H::AddTermVar)                                                                      \
    X(NonZero1, H::FindSection, H::AddNonZero)                                                                   \
    X(SectionInt, H::ExternalLink, H::VirtualLink, H::FindSection, H::IntStar)                                   \
    X(SectionRead, H::ExternalLink, H::VirtualLink, H::FindSection)
// clang-format on

// The entries of a recording: a call (its HostOp), a group of calls, or the
// end.
constexpr std::uint8_t kEnd = 0xfe;
// Group ids share one byte with the HostOp values, kEnd and the 0xff mark, so all of them must
// stay distinct. kFirstGroup only sets the start: the first group is 0x81, and the sixteen groups
// run up to 0x90.
enum Group : std::uint8_t {
    kFirstGroup = 0x80,
#define QX_GROUP_ID(name, ...) name,
    QX_CALL_GROUPS(QX_GROUP_ID)
#undef QX_GROUP_ID
        kGroupEnd
};

// The calls of a group in order. The array is longer than the longest group, and its unused places
// are zero, which may equal a real operation, so a comparison must stop at `length`.
struct GroupShape {
    Group id;
    int length;
    HostOp ops[10];
};

// Done takes the first shape that matches, so a group that begins another one must come after it.
// SectionRead is the beginning of TermStep, NonZeroStep and SectionInt; placed before them, it
// would hide all three.
const GroupShape kGroups[] = {
#define QX_GROUP_SHAPE(name, ...) \
    {name, static_cast<int>(std::initializer_list<HostOp>{__VA_ARGS__}.size()), {__VA_ARGS__}},
    QX_CALL_GROUPS(QX_GROUP_SHAPE)
#undef QX_GROUP_SHAPE
};

// Splits the bytes into calls, then writes them again with each known sequence folded into one
// entry. The recording is moved out of the recorder, so this is the last call to make on it. The
// count of calls stays that of the single calls, whatever the grouping.
Recording CeilingRecorder::Done()
{
    // The calls as recorded, one (op, first argument byte) each.
    struct Call {
        HostOp op;
        std::size_t at;
    };
    std::vector<Call> calls;
    const std::vector<std::uint8_t> &in = m_R.bytes;
    for (std::size_t p = 0; p < in.size();) {
        const auto op = static_cast<HostOp>(in[p]);
        const int bytes = ArgumentBytes(op);
        if (bytes < 0) {  // a call no warm pass makes: the replay will say so
            // The 0xff entry stays in the bytes, ungrouped like the rest, so a replay stops at it
            // and returns false before it gets to this end mark.
            m_R.bytes.push_back(kEnd);
            return std::move(m_R);
        }
        calls.push_back({op, p + 1});
        p += 1 + static_cast<std::size_t>(bytes);
    }
    std::vector<std::uint8_t> out;
    // Grouping can only shorten the calls, since it drops operation bytes and keeps all arguments.
    out.reserve(in.size());
    for (std::size_t k = 0; k < calls.size();) {
        const GroupShape *found = nullptr;
        for (const GroupShape &g : kGroups) {
            // A group that would run past the last call cannot match; without this test the
            // comparison would read beyond the vector.
            if (k + static_cast<std::size_t>(g.length) > calls.size())
                continue;
            bool match = true;
            for (int j = 0; match && j < g.length; ++j)
                match = calls[k + j].op == g.ops[j];
            if (match) {
                found = &g;
                break;
            }
        }
        // A call that starts no group becomes an entry of its own under its HostOp value.
        const int length = found ? found->length : 1;
        out.push_back(found ? static_cast<std::uint8_t>(found->id) : static_cast<std::uint8_t>(calls[k].op));
        // The arguments follow one after another in call order, without the operation bytes
        // between them. Term3Value takes 9 + 36 = 45 bytes as single calls and 1 + 36 = 37 as a
        // group.
        for (int j = 0; j < length; ++j) {
            const Call &c = calls[k + j];
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(c.at),
                       in.begin() + static_cast<std::ptrdiff_t>(c.at + ArgumentBytes(c.op)));
        }
        k += static_cast<std::size_t>(length);
    }
    // The reader has no length to check, so this mark is what ends a replay.
    out.push_back(kEnd);
    m_R.bytes = std::move(out);
    return std::move(m_R);
}

// ---------------------------------------------------------------------------
// Replay

struct Replay::Host {
    std::vector<trivial::Element> elements;
    std::vector<trivial::Object> objects;
    // Sets and iterators are found by slot number, and a slot is made anew each time the recording
    // reuses it.
    std::vector<trivial::Object> sets;
    std::vector<trivial::Iterator> iterators;
    std::vector<int> groups;
    // Filled by a structure pass's non-zeros; an expression pass writes `rows` and `cols` instead.
    // Both kinds have room for the full count, whichever pass was recorded.
    std::vector<const trivial::Element *> nonzeros;
    std::vector<std::uint64_t> tokens;
    std::vector<int> rows, cols;
    trivial::Model model;
    std::uint64_t decoded = 0;
    bool valid = false;
};

// Builds all records and buffers up front, so that a run allocates nothing here. The objects'
// texts point into the strings of `r`, which therefore has to outlive the replay unchanged.
Replay::Replay(const Recording &r) : m_R(r), m_Host(new Host)
{
    Host &h = *m_Host;
    h.elements.resize(r.columns.size());
    for (std::size_t k = 0; k < r.columns.size(); ++k)
        h.elements[k].column = r.columns[k];
    // Sized once, before pointers into it are taken; a later resize would leave the targets
    // dangling.
    h.objects.resize(r.integers.size());
    for (std::size_t k = 0; k < r.integers.size(); ++k) {
        trivial::Object &o = h.objects[k];
        o.integer = r.integers[k];
        o.lo = 0;
        o.hi = r.integers[k] - 1;
        // The recording does not say what an answer means, so each reading of it is prepared. An
        // answer of 50 gives the range 0 to 49, and also object 50 and text 50 where they exist. A
        // number outside a table, a negative one included because the cast makes it huge, falls
        // back to the object itself and to an empty text.
        const auto target = static_cast<std::size_t>(r.integers[k]);
        o.target = target < h.objects.size() ? &h.objects[target] : &h.objects[k];
        o.text = target < r.texts.size() ? r.texts[target].c_str() : "";
    }
    h.sets.resize(static_cast<std::size_t>(r.slots));
    h.iterators.resize(static_cast<std::size_t>(r.slots));
    h.groups.resize(r.equations);
    h.nonzeros.resize(r.nonzeros);
    h.tokens.resize(r.tokens);
    h.rows.resize(r.nonzeros);
    h.cols.resize(r.nonzeros);
}

Replay::~Replay() = default;

namespace {

// Takes the arguments off the recording and moves on; it checks no bounds and relies on the
// entries being well formed and closed by kEnd.
struct Reader {
    const std::uint8_t *p;
    unsigned U8() { return *p++; }
    unsigned U16()
    {
        const unsigned v = p[0] | (p[1] << 8);
        p += 2;
        return v;
    }
    std::uint32_t U32()
    {
        // The entries are packed, so an int may start at any address; copying the bytes avoids a
        // misaligned read.
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    int I32() { return static_cast<int>(U32()); }
};

// What a replay works on.
struct ReplayState {
    trivial::Model *m;
    trivial::Object *objects;
    trivial::Object *sets;
    trivial::Iterator *iterators;
    const trivial::Element *elements;
    const std::string *texts;
    const double *reals;
    // Write positions for the matrix entries, not the starts of the arrays: Run measures how far
    // `rows` has moved to count the terms.
    int *rows;
    int *cols;
    // The running equation number. It starts as the base call's result and rises with each
    // SetGroupLimits; operators and terms are filed under count - 1.
    int count;
};

// One recorded call: its arguments from the recording, then the call.  This
// and the visitors below are inlined by force: the entries are long (an
// element's look-up and its term are up to nine calls), and past GCC's
// limits on a function's growth they would stay calls of their own inside
// ReadEntries, in the replay and in its reading alike.
template <HostOp Op>
[[gnu::always_inline]] inline void Make(ReplayState &r, Reader &in)
{
    namespace t = trivial;
    // The branches are chosen at compile time, so an entry holds only the code of its own call.
    // Results are dropped: the replay follows the recording, not the answers.
    if constexpr (Op == H::BaseSetUpEquations)
        r.count = t::SetUpEquations(*r.m);
    else if constexpr (Op == H::BaseJacPattern)
        r.count = t::JacPattern(*r.m, r.rows, r.cols);
    else if constexpr (Op == H::SetGroupLimits) {
        t::SetGroupLimits(*r.m, in.I32());
        ++r.count;
    } else if constexpr (Op == H::AddNonZero)
        t::AddNonZero(*r.m, r.elements[in.U32()]);
    else if constexpr (Op == H::SetLocalEqnCount)
        t::SetLocalEqnCount(*r.m, in.I32());
    else if constexpr (Op == H::AddEquation) {
        // The name is read in a statement of its own because C++ does not fix the order in which a
        // call's arguments are evaluated; with both reads in the argument list, the count could be
        // taken from the name's bytes. The other calls with two or more reads are split for the
        // same reason.
        const char *name = r.texts[in.U16()].c_str();
        t::AddEquation(*r.m, name, r.count, in.I32());
    } else if constexpr (Op == H::ResetExpressions)
        t::ResetExpressions(*r.m);
    else if constexpr (Op == H::AddOp)
        t::AddOp(*r.m, static_cast<int>(in.U8()), r.count - 1);
    else if constexpr (Op == H::AddTermReal)
        t::AddTermReal(*r.m, r.reals[in.U16()], r.count - 1);
    else if constexpr (Op == H::AddTermInt)
        t::AddTermInt(*r.m, in.I32(), r.count - 1);
    else if constexpr (Op == H::AddTermVar)
        t::AddTermVar(*r.m, r.elements[in.U32()], r.rows, r.cols, r.count - 1);
    else if constexpr (Op == H::IntSetRange) {
        t::Object &set = r.sets[in.U8()];
        // The lower bound has to be taken off the recording before the upper one.
        const int lo = in.I32();
        t::MakeRange(set, lo, in.I32());
    } else if constexpr (Op == H::IntSetText)
        t::MakeText(r.sets[in.U8()], nullptr);
    else if constexpr (Op == H::IntSetCopy) {
        t::Object &set = r.sets[in.U8()];
        t::MakeCopy(set, r.objects[in.U16()]);
    } else if constexpr (Op == H::IntSetDestroy)
        t::DestroySet(r.sets[in.U8()]);
    else if constexpr (Op == H::AddInt) {
        t::Object &set = r.sets[in.U8()];
        t::AddInt(set, in.I32());
    } else if constexpr (Op == H::AddSet) {
        t::Object &set = r.sets[in.U8()];
        t::AddSet(set, r.sets[in.U8()]);
    } else if constexpr (Op == H::IterMake) {
        t::Iterator &it = r.iterators[in.U8()];
        t::MakeIterator(it, r.sets[in.U8()]);
    } else if constexpr (Op == H::IterDestroy)
        t::DestroyIterator(r.iterators[in.U8()]);
    else if constexpr (Op == H::Next)
        t::Next(r.iterators[in.U8()]);
    else if constexpr (Op == H::IntV)
        t::IntV(r.objects[in.U16()]);
    else if constexpr (Op == H::IntFv)
        t::IntFv(r.objects[in.U16()]);
    else if constexpr (Op == H::SetSize)
        t::SetSize(r.objects[in.U16()]);
    else if constexpr (Op == H::Text)
        t::Text(r.objects[in.U16()]);
    else if constexpr (Op == H::SetV)
        t::SetV(r.objects[in.U16()]);
    else if constexpr (Op == H::SetFv)
        t::SetFv(r.objects[in.U16()]);
    else if constexpr (Op == H::VirtualLink || Op == H::ExternalLink)
        t::Link(r.objects[in.U16()]);
    else if constexpr (Op == H::FindSection) {
        t::Object &sections = r.objects[in.U16()];
        t::FindSection(sections, in.I32());
    } else if constexpr (Op == H::CompareCI) {
        const char *a = r.texts[in.U16()].c_str();
        t::CompareCI(a, r.texts[in.U16()].c_str());
    } else if constexpr (Op == H::HasWord) {
        const t::Object &set = r.objects[in.U16()];
        t::HasWord(set, r.texts[in.U16()].c_str());
    } else if constexpr (Op == H::StoreSize)
        t::StoreSize(r.objects[in.U16()]);
    else if constexpr (Op == H::StoreSlot) {
        const t::Object &store = r.objects[in.U16()];
        t::StoreSlot(store, in.U32());
    } else if constexpr (Op == H::IntStar || Op == H::RealStar || Op == H::IntSetStar || Op == H::StrSetStar)
        t::Self(r.objects[in.U16()]);
    else if constexpr (Op == H::SetValueOf)
        t::SetFv(r.objects[in.U16()]);
    else if constexpr (Op == H::VirtualRealStar)
        t::Link(r.objects[in.U16()]);
    else if constexpr (Op == H::Current)
        t::Current(r.iterators[in.U8()]);
    else {
        // An operation added to QX_REPLAY_BASIC without a branch above stops the build here
        // instead of being replayed as a set search.
        static_assert(Op == H::SetContains, "a call the warm passes make");
        const t::Object &set = r.objects[in.U16()];
        int position;
        t::SetContains(set, in.I32(), position);
    }
}

// The reading of one call's arguments, summed instead of passed.
template <HostOp Op>
[[gnu::always_inline]] inline void Skip(Reader &in, std::uint64_t &sum)
{
    // Cuts the size into reads of 4, 2 and 1 bytes: 9 is 4 + 4 + 1, 6 is 4 + 2, 3 is 2 + 1. The
    // order may differ from that in Make, but the reader ends at the same place. The tests cover
    // the sizes 0 to 7 and 9; a call with 8 argument bytes would need a further case.
    constexpr int bytes = ArgumentBytes(Op);
    if constexpr (bytes >= 4)
        sum += in.U32();
    if constexpr (bytes == 9)
        sum += in.U32();
    if constexpr (bytes % 4 >= 2)
        sum += in.U16();
    if constexpr (bytes % 2 == 1)
        sum += in.U8();
}

// The entries of a recording in order, each handed to `visit` call by call
// (visit.template Call<Op>(in)); false at an entry no warm pass makes.  Each
// entry ends by choosing the next one itself (threaded dispatch), so that
// the choice is predicted from the entry before it, as a pass's calls follow
// each other from fixed places.
template <class Visit>
bool ReadEntries(const std::uint8_t *bytes, Visit &out)
{
    Visit visit = out;  // a copy of its own, which the compiler keeps in registers
    // One target for each value a byte can have, so no range check is needed before a jump. Values
    // without an entry, 0xff among them, lead to `invalid`. Taking the address of a label is a GNU
    // extension.
    const void *next[256];
    for (const void *&target : next)
        target = &&invalid;
    next[kEnd] = &&done;
// The labels here and the code below are made from the same two lists, so an operation or group
// added to a list gets both its target and its body.
#define QX_ENTRY_TARGET(op) next[static_cast<unsigned>(H::op)] = &&call_##op;
    QX_REPLAY_BASIC(QX_ENTRY_TARGET)
#undef QX_ENTRY_TARGET
#define QX_ENTRY_TARGET(name, ...) next[name] = &&group_##name;
    QX_CALL_GROUPS(QX_ENTRY_TARGET)
#undef QX_ENTRY_TARGET
    Reader in{bytes};
    goto *next[in.U8()];
// The jump is repeated in the text of each entry on purpose; one shared jump at the top of a loop
// would give the branch predictor a single place for all choices.
#define QX_ENTRY_CALL(op)                       \
    call_##op : visit.template Call<H::op>(in); \
    goto *next[in.U8()];
    QX_REPLAY_BASIC(QX_ENTRY_CALL)
#undef QX_ENTRY_CALL
#define QX_ENTRY_GROUP(name, ...)                         \
    group_##name : visit.template Group<__VA_ARGS__>(in); \
    goto *next[in.U8()];
    QX_CALL_GROUPS(QX_ENTRY_GROUP)
#undef QX_ENTRY_GROUP
invalid:
    // The work was done on the copy, so its state goes back to the caller on this way out too.
    out = visit;
    return false;
done:
    out = visit;
    return true;
}

// Every call into the trivial host.
struct Calls {
    // Read by Run afterwards: the positions in it tell how many terms were written.
    ReplayState r;
    template <HostOp Op>
    [[gnu::always_inline]] void Call(Reader &in)
    {
        Make<Op>(r, in);
    }
    // The fold over the comma operator runs the calls strictly from left to right, which keeps the
    // reads in step with the order in which Done laid out the arguments.
    template <HostOp... Ops>
    [[gnu::always_inline]] void Group(Reader &in)
    {
        (Make<Ops>(r, in), ...);
    }
};

// The arguments alone.
struct Arguments {
    // Adding up what is read gives the reads a result that depends on all of them, so the compiler
    // cannot drop them.
    std::uint64_t sum = 0;
    template <HostOp Op>
    [[gnu::always_inline]] void Call(Reader &in)
    {
        Skip<Op>(in, sum);
    }
    template <HostOp... Ops>
    [[gnu::always_inline]] void Group(Reader &in)
    {
        (Skip<Ops>(in, sum), ...);
    }
};

}  // namespace

void Replay::Run()
{
    // Equation count and write positions go back to the start, so each run fills the same buffers
    // again and the replay can be repeated any number of times.
    Host &h = *m_Host;
    trivial::Model &m = h.model;
    m.baseResult = m_R.baseResult;
    m.groups = h.groups.data();
    m.equations = 0;
    m.nonzeros = h.nonzeros.data();
    m.tokens = h.tokens.data();
    ReplayState r{&m,
                  h.objects.data(),
                  h.sets.data(),
                  h.iterators.data(),
                  h.elements.data(),
                  m_R.texts.data(),
                  m_R.reals.data(),
                  h.rows.data(),
                  h.cols.data(),
                  0};
    // This holds its own copy of the state; after the reading, the moved positions are in calls.r,
    // while `r` still has the starting ones.
    Calls calls{r};
    const bool read = ReadEntries(m_R.bytes.data(), calls);
    // A replay counts only if it reached the end mark and produced as many equations, tokens and
    // non-zeros as were recorded. The non-zeros are the sum of both ways to write them: five
    // AddNonZero give 5 + 0, five variable terms 0 + 5.
    h.valid =
        read && static_cast<std::size_t>(m.equations) == m_R.equations &&
        static_cast<std::size_t>(m.tokens - h.tokens.data()) == m_R.tokens &&
        static_cast<std::size_t>((m.nonzeros - h.nonzeros.data()) + (calls.r.rows - h.rows.data())) == m_R.nonzeros;
}

// The same reading and choosing of the calls, without making them.
void Replay::DecodeOnly()
{
    // Goes through the same ReadEntries as Run, so the jumps and the bytes consumed are the same
    // and the difference in time is that of the calls. The result of the last Run stays as it was.
    Arguments arguments;
    ReadEntries(m_R.bytes.data(), arguments);
    // Stored in the host so that the sum is used and the reading has an effect.
    m_Host->decoded = arguments.sum;
}

// Speaks for the latest Run and is false before the first one, so ask only after a run.
bool Replay::Valid() const { return m_Host->valid; }

}  // namespace qxbench
