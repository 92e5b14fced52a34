// Private state of the stand-in host: the record kept for every containable,
// the storage behind explicit sets and texts, and the session that collects
// registrations, logs and equation recordings.
#pragma once

#include "standin.h"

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

// What only some records need: registered properties and named objects.
struct QX_RecExtra {
    std::string topName;
    std::string description;
    std::vector<QX_Containable *> properties;
    std::vector<QX_Containable *> dependents;
};

// The host's record of one containable: small, and kept together in creation
// order (an array's elements are made by the million).
struct QX_Rec {
    enum Role : unsigned char { Plain, Virtual, External, Array };

    std::string name;                   // property name, or "(3,4)" for an array element
    QX_Containable *owner = nullptr;    // registering owner, or the array of an element
    QX_Containable *holder = nullptr;   // the virtual member whose object this is
    QX_RecExtra *extra = nullptr;
    bool hasDescription = false;
    bool registered = false;
    bool isElement = false;
    bool named = false;                 // registered as a top-level object under topName
    bool exported = true;
    bool ownsObject = false;            // virtual member: the host made m_Object
    bool userFixed = false;
    bool assigned = false;     // set by Assign / InitialiseInternalIndexSet
    bool fromDefault = false;  // set from a QX_Default... value
    bool notSolver = false;    // a variable the solver does not move (SetSolverVariable)
    Role role = Plain;
    unsigned short valueKind = SUValue::KindNone;  // kind the value is kept in
    QX_Direction direction = QX_DirNone;
    QX_HostPortType hostPortType = QX_PortPlain;
    QX_SetValue value;
    double lower = -1.0e30, upper = 1.0e30;  // bounds of a variable

    QX_Rec() = default;
    QX_Rec(const QX_Rec &) = delete;
    QX_Rec &operator=(const QX_Rec &) = delete;
    ~QX_Rec() { delete extra; }

    QX_RecExtra &More() { return extra ? *extra : *(extra = new QX_RecExtra); }
    const std::vector<QX_Containable *> &Properties() const;
    const std::vector<QX_Containable *> &Dependents() const;
    const char *Description() const { return extra ? extra->description.c_str() : ""; }

    static void *operator new(std::size_t size);
    static void operator delete(void *p) noexcept;
};

// The host's internals are its own: calls among them and reads of its
// globals bind within the host library.
#pragma GCC visibility push(hidden)

namespace zidaza {
namespace detail {

struct Session {
    std::vector<Registration> registrations;
    std::vector<AssignmentRecord> assignments;
    std::vector<IndexSetRecord> indexSets;
    std::vector<ProcCallRecord> procCalls;
    std::vector<BaseAssignmentCall> baseAssignmentCalls;
    std::vector<std::string> hostErrors;
    std::vector<ProtocolEvent> protocol;
    unsigned long changes = 0;
    // While the driver runs a round of assignments: each changed record's value
    // as it was when the round began, so a round that only moves values back
    // and forth counts as settled.
    bool roundActive = false;
    std::unordered_map<QX_Rec *, QX_SetValue> roundStart;

    long baseAssignments = 0;
    int baseSetUpEquations = 0;
    int baseJacPattern = 0;

    StructurePass structure;    // recording in progress
    std::size_t lastStructureEquations = 0;
    ExpressionPass expression;  // recording in progress
    int *rowBegin = nullptr, *rowEnd = nullptr;
    int *colBegin = nullptr, *colEnd = nullptr;

    std::unordered_map<std::string, QX_Containable *> names;
    // Every variable and parameter by its column (m_VarIndex); null once
    // destroyed, its column then taken by the next one made (nextFreeVar
    // links the free columns from freeVar on, -1 ending the list).
    std::vector<const QX_VarParam *> vars;
    std::vector<int> nextFreeVar;
    int freeVar = -1;
    // Equation names, interned; a small cache keyed by the caller's pointer
    // spares the lookup when a model passes the same name text again.
    std::unordered_set<std::string> equationNames;
    struct NameCacheEntry {
        const char *text = nullptr;
        std::string_view name;
    };
    NameCacheEntry nameCache[64];
    std::unordered_set<const QX_Containable *> live;
};

// The session, made on first use and never destroyed (objects may die during
// the process's shutdown).  Inline, without a guard: the expression interface
// asks for it once per token.
extern Session *g_Session;
Session &NewSession();
inline Session &S() { return g_Session ? *g_Session : NewSession(); }

void HostError(const std::string &message);

// A request the host cannot serve: thrown as zidaza::HostFailure.
[[noreturn]] void Refuse(const std::string &message);

// The protocol log is kept while this is set; every logging site tests it
// first, so logging costs one predictable branch when off.
extern bool g_Protocol;
void LogEvent(ProtocolEvent::Kind kind, const void *object, const void *other = nullptr, long long a = 0,
              long long b = 0, const char *text = nullptr);
#define QX_PROTOCOL(...)                                          \
    do {                                                         \
        if (__builtin_expect(::zidaza::detail::g_Protocol, 0))   \
            ::zidaza::detail::LogEvent(__VA_ARGS__);             \
    } while (0)

// While one lives, the heap takes small blocks from spans of the given key
// (an array creating its elements), so they lie together.
class Placement {
public:
    explicit Placement(const void *key);
    ~Placement();
    Placement(const Placement &) = delete;
    Placement &operator=(const Placement &) = delete;

private:
    const void *m_Previous;
};
// The key's spans are dropped (its array is gone).
void ForgetPlacement(const void *key);

// Set by RequestStop (a signal handler may call it): the next loop step
// stops the run, and the heap answers null from then on.
extern volatile int g_StopRequested;
[[noreturn]] void Stop();
inline bool StopRequested() { return __builtin_expect(g_StopRequested != 0, 0); }
inline void CheckStop()
{
    if (StopRequested())
        Stop();
}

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

inline bool IsIntSetKind(unsigned short k) { return k == QX_TypeIntSet || k == QX_TypeIntIndex; }

}  // namespace detail
}  // namespace zidaza

#pragma GCC visibility pop
