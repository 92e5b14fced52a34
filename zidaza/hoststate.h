// Private state of the stand-in host: the record kept for every containable,
// the storage behind explicit sets and texts, and the session that collects
// registrations, logs and equation recordings.
#pragma once

#include "standin.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A run of consecutive integers lo .. hi of an explicit integer set, with
// the number of elements of the runs before it (a position is found by one
// binary search).
struct IntRun {
    int lo, hi;
    long long before;
};

// Explicit elements of a set, or the text of a text value; shared by the
// copies of a value and by its iterators until one of the values changes.
struct SUData {
    int refs = 1;
    std::vector<IntRun> runs;       // ascending, neither overlapping nor touching; two or more
    std::vector<std::string> strs;  // ascending (byte order), distinct
    std::string text;
};

// A record's name: in place up to 14 bytes (an element's "(100,100,100)"),
// else interned, so that the records of many objects named alike hold one
// copy of a long text.  Interned texts stay for the process's life.
class RecName {
public:
    RecName() : m_Bytes{} {}
    RecName &operator=(const std::string &text) { return Set(text.data(), text.size()); }
    RecName &operator=(const char *text) { return Set(text, std::char_traits<char>::length(text)); }
    RecName &operator=(std::string_view text) { return Set(text.data(), text.size()); }
    const char *c_str() const { return m_Bytes[kTag] ? Interned()->c_str() : m_Bytes; }
    std::string_view view() const { return m_Bytes[kTag] ? std::string_view(*Interned()) : std::string_view(m_Bytes); }
    operator std::string_view() const { return view(); }
    bool empty() const { return m_Bytes[0] == 0 && !m_Bytes[kTag]; }
    friend bool operator==(const RecName &a, const char *b) { return a.view() == b; }
    friend std::string operator+(const char *a, const RecName &b) { return std::string(a).append(b.view()); }

private:
    static constexpr std::size_t kTag = 15;  // non-zero: the first bytes hold an interned text's address
    RecName &Set(const char *text, std::size_t size);
    const std::string *Interned() const
    {
        const std::string *text;
        std::memcpy(&text, m_Bytes, sizeof text);
        return text;
    }
    char m_Bytes[16];
};

// What only some records need: registered properties, named objects, the
// virtual member a held object belongs to and bounds other than the default.
struct QX_RecExtra {
    std::string topName;
    std::string description;
    std::vector<QX_Containable *> properties;
    std::vector<QX_Containable *> dependents;
    QX_Containable *holder = nullptr;
    double lower = -1.0e30, upper = 1.0e30;
};

// The host's record of one containable: one cache line, kept together in
// creation order (an array's elements are made by the million).  What only
// some records need lies in a table beside them.
struct QX_Rec {
    enum Role : unsigned char { Plain, Virtual, External, Array };

    QX_SetValue value;
    RecName name;                     // property name, or "(3,4)" for an array element
    QX_Containable *owner = nullptr;  // registering owner, or the array of an element
    std::uint32_t extraAt = 0;        // position of its QX_RecExtra in the table; 0: none
    unsigned short valueKind : 4;     // kind the value is kept in (at most 13)
    bool hasDescription : 1;
    bool registered : 1;
    bool isElement : 1;
    bool named : 1;  // registered as a top-level object under topName
    bool exported : 1;
    bool ownsObject : 1;  // virtual member: the host made m_Object
    bool userFixed : 1;
    bool assigned : 1;     // set by Assign / InitialiseInternalIndexSet
    bool fromDefault : 1;  // set from a QX_Default... value
    bool notSolver : 1;    // a variable the solver does not move (SetSolverVariable)
    Role role : 2;
    QX_Direction direction : 4;
    QX_HostPortType hostPortType : 4;

    QX_Rec()
        : valueKind(SUValue::KindNone), hasDescription(false), registered(false), isElement(false), named(false),
          exported(true), ownsObject(false), userFixed(false), assigned(false), fromDefault(false), notSolver(false),
          role(Plain), direction(QX_DirNone), hostPortType(QX_PortPlain)
    {
    }
    QX_Rec(const QX_Rec &) = delete;
    QX_Rec &operator=(const QX_Rec &) = delete;
    ~QX_Rec();

    QX_RecExtra *Extra() const { return extraAt ? ExtraAt(extraAt) : nullptr; }
    QX_RecExtra &More();
    const std::vector<QX_Containable *> &Properties() const;
    const std::vector<QX_Containable *> &Dependents() const;
    const char *Description() const { return extraAt ? ExtraAt(extraAt)->description.c_str() : ""; }
    // The virtual member whose object this is.
    QX_Containable *Holder() const { return extraAt ? ExtraAt(extraAt)->holder : nullptr; }
    double Lower() const { return extraAt ? ExtraAt(extraAt)->lower : -1.0e30; }
    double Upper() const { return extraAt ? ExtraAt(extraAt)->upper : 1.0e30; }
    void SetBounds(double lower, double upper);
    static QX_RecExtra *ExtraAt(std::uint32_t at);

    // The record of the containable at `object`: a member of an array's
    // element gets its record beside the same member's record of the
    // element before, so that a walk over one member of many elements reads
    // consecutive records.
    struct For {
        const void *object;
    };
    static void *operator new(std::size_t size, For where);
    static void operator delete(void *p, For where) noexcept;
    static void operator delete(void *p) noexcept;
};
static_assert(sizeof(QX_Rec) == 64, "a record fills one cache line");

// The range tests of a set, in line wherever the host reads them (the
// arrays' lookups and SetContains); the host's header explains them.
inline bool SUValue::RangeHolds(int value) const { return value >= m_Lo && value <= m_Hi; }

inline bool SUValue::RangePosition(int value, int &position) const
{
    if (!RangeHolds(value))
        return false;
    position = static_cast<int>(static_cast<unsigned int>(value) - static_cast<unsigned int>(m_Lo));
    return true;
}

// The host's internals are its own: calls among them and reads of its
// globals bind within the host library.
#pragma GCC visibility push(hidden)

namespace zidaza {
namespace detail {

// A set of object addresses, each pointer-aligned: one bit per aligned
// address, in bitmaps of 64 KiB of address space each.  The objects of a model
// come from the heap's arena in creation order, so consecutive members share a
// bitmap and a member costs about one bit where a hash table takes several
// words at a random place.  A bitmap goes when its last member goes.
class AddressSet {
public:
    void insert(const void *p);
    void erase(const void *p);
    bool count(const void *p) const;

private:
    static constexpr unsigned kPageShift = 16;
    static constexpr unsigned kGrainShift = 3;  // addresses are multiples of 8
    static constexpr std::size_t kWords = (std::size_t(1) << (kPageShift - kGrainShift)) / 64;
    struct Page {
        std::size_t members = 0;
        std::uint64_t bits[kWords] = {};
    };
    // The page of p and the position of p's bit in it.
    static std::uintptr_t PageOf(const void *p) { return reinterpret_cast<std::uintptr_t>(p) >> kPageShift; }
    static std::size_t BitOf(const void *p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & ((std::uintptr_t(1) << kPageShift) - 1)) >> kGrainShift;
    }
    Page *Find(std::uintptr_t page) const;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Page>> m_Pages;
    // The page met last: a run of creations or destructions stays on it.
    mutable std::uintptr_t m_LastPage = 0;
    mutable Page *m_Last = nullptr;
};

// The columns of variables and parameters.  A destroyed variable's column
// is taken again, the lowest first, so that a model made after another gets
// its columns in creation order and writes the table from front to back.  The
// free columns are one bit each beside the table.
class VarColumns {
public:
    int Take(const QX_VarParam *v);  // the lowest free column, else the next
    void Give(int column);           // never allocates
    const QX_VarParam *At(std::size_t column) const { return column < m_Slots.size() ? m_Slots[column] : nullptr; }
    std::size_t size() const { return m_Slots.size(); }

private:
    std::vector<const QX_VarParam *> m_Slots;  // null: free
    std::vector<std::uint64_t> m_Free;         // bit c: column c is free; covers every column
    std::size_t m_FreeCount = 0;
    std::size_t m_FirstWord = 0;  // no free column lies in a word before it
};

constexpr std::int64_t kNoEquation = INT64_MIN;  // no int is equal to it

struct Session {
    std::vector<Registration> registrations;
    std::vector<AssignmentRecord> assignments;
    std::vector<IndexSetRecord> indexSets;
    std::vector<ProcCallRecord> procCalls;
    std::vector<BaseAssignmentCall> baseAssignmentCalls;
    std::vector<std::string> hostErrors;
    std::vector<ProtocolEvent> protocol;
    bool logAssignments = false;  // LogAssignments
    unsigned long changes = 0;
    // While the driver runs a round of assignments: each changed record's value
    // as it was when the round began, so a round that only moves values back
    // and forth counts as settled.
    bool roundActive = false;
    std::unordered_map<QX_Rec *, QX_SetValue> roundStart;

    long baseAssignments = 0;
    int baseSetUpEquations = 0;
    int baseJacPattern = 0;

    StructurePass structure;  // recording in progress
    std::size_t lastStructureEquations = 0;
    ExpressionPass expression;  // recording in progress
    // The index of the equation the recording's tokens go to (the one
    // declared last), kept beside the buffers a term writes; kNoEquation
    // while the recording has none.
    std::int64_t openEquation = kNoEquation;
    int *rowBegin = nullptr, *rowEnd = nullptr;
    int *colBegin = nullptr, *colEnd = nullptr;

    std::unordered_map<std::string, QX_Containable *> names;
    // Every variable and parameter by its column (m_VarIndex); null once
    // destroyed, its column then taken by the next one made.
    VarColumns vars;
    // Equation names, interned for the process's life (the texts in a deque,
    // which never moves them), and the one met last.
    std::deque<std::string> equationTexts;
    std::unordered_set<std::string_view> equationNames;
    std::string_view lastEquationName;
    AddressSet live;
};

// The session, made when the host is loaded (before any object) and never
// destroyed: objects may die during the process's shutdown.
extern Session *const g_Session;
inline Session &S() { return *g_Session; }

// The host's reports (errors.cpp).  Misuse noticed outside the equation
// passes:
void HostError(const std::string &message);
// An error of a pass's recording, a token for an equation other than the
// one declared last, a variable term without Jacobian buffers (missing) or
// past them:
void PassError(std::vector<std::string> &errors, std::string_view message);
void MisplacedToken(ExpressionPass &x, int equation);
void JacobianBufferError(ExpressionPass &x, bool missing, int equation);

// A request the host cannot serve: thrown as zidaza::HostFailure.
[[noreturn]] void Refuse(const std::string &message);

// The protocol log is kept while this is set; every logging site tests it
// first.
extern bool g_Protocol;
void LogEvent(ProtocolEvent::Kind kind, const void *object, const void *other = nullptr, long long a = 0,
              long long b = 0, const char *text = nullptr);
#define QX_PROTOCOL(...)                             \
    do {                                             \
        if (::zidaza::detail::g_Protocol)            \
            ::zidaza::detail::LogEvent(__VA_ARGS__); \
    } while (0)

// The innermost placement: its key and the first block taken within it (the
// element being created).  Plain data, read inline by every record made.
struct Placed {
    const void *key = nullptr;
    const void *block = nullptr;
    std::size_t size = 0;
};
extern Placed g_Placed;

// While one lives, the heap takes small blocks from runs of the given key
// (an array creating its elements), so they lie together.
class Placement {
public:
    explicit Placement(const void *key) : m_Outer(g_Placed) { g_Placed = Placed{key, nullptr, 0}; }
    ~Placement() { g_Placed = m_Outer; }
    Placement(const Placement &) = delete;
    Placement &operator=(const Placement &) = delete;

private:
    Placed m_Outer;
};
// What is left of the key's runs goes back to the free slots (its array is gone).
void ForgetPlacement(const void *key);
// Whether object lies in the first block taken within the innermost
// placement (the element being created): its key and the object's offset in it.
inline bool PlacedIn(const void *object, const void *&key, std::size_t &offset)
{
    const auto at = reinterpret_cast<std::uintptr_t>(object), base = reinterpret_cast<std::uintptr_t>(g_Placed.block);
    if (!g_Placed.block || at < base || at - base >= g_Placed.size)
        return false;
    key = g_Placed.key;
    offset = at - base;
    return true;
}
// The key's runs of records go to the free ones (objects.cpp).
void ForgetPlacedRecords(const void *key);

// Set by RequestStop (a signal handler may call it): the next loop step
// stops the run, and the heap answers null from then on.
extern volatile int g_StopRequested;
[[noreturn]] void Stop();
inline bool StopRequested() { return g_StopRequested != 0; }
inline void CheckStop()
{
    if (StopRequested())
        Stop();
}

// Memory of the host's own stores (records, array slot stores), taken from
// the system and charged to the memory budget: null, with nothing charged,
// past the budget or when the system has none (alignment 0: malloc's).
// ResizeMemory keeps the block where it was when it answers null.
void *TakeMemory(std::size_t bytes, std::size_t alignment = 0);
void *ResizeMemory(void *p, std::size_t bytes, std::size_t newBytes);
void GiveMemory(void *p, std::size_t bytes);

// Forgets the procedure records and switches (procedures.cpp).
void ResetProcedures();
// Keeps a procedure equation handed to AddEquation until its procedure is
// destroyed (procedures.cpp); other equations are not the host's to keep.
void KeepProcedureEquation(QX_EquationType *equation);

// Stores src into a record's value, converted to the record's value kind.
// Returns true when the value changed.
bool StoreValue(QX_Rec &rec, const SUValue &src);

// Parses text into a value of the given kind; false when it does not parse.
bool ParseValue(const char *text, unsigned short kind, SUValue &out);

// Negative, 0 or positive as a sorts before, with or after b ignoring the case
// of ASCII letters (null as ""): SUValue::CompareCI without its log entry.
int CompareIgnoringCase(const char *a, const char *b);

inline bool IsIntSetKind(unsigned short k) { return k == QX_TypeIntSet || k == QX_TypeIntIndex; }

}  // namespace detail
}  // namespace zidaza

#pragma GCC visibility pop
