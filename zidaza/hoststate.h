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

// Explicit elements of a set, or the text of a text value.
struct SUData {
    std::vector<int> ints;          // ascending, distinct
    std::vector<std::string> strs;  // ascending (byte order), distinct
    std::string text;
};

// The host's record of one containable.
struct QX_Rec {
    enum Role : unsigned char { Plain, Virtual, External, Array };

    std::string name;                   // property name, or "(3,4)" for an array element
    QX_Containable *owner = nullptr;    // registering owner, or the array of an element
    QX_Containable *holder = nullptr;   // the virtual member whose object this is
    std::string topName;
    std::string description;
    bool hasDescription = false;
    bool registered = false;
    bool isElement = false;
    bool named = false;                 // registered as a top-level object under topName
    bool exported = true;
    bool ownsObject = false;            // virtual member: the host made m_Object
    Role role = Plain;
    QX_Direction direction = QX_DirNone;
    QX_HostPortType hostPortType = QX_PortPlain;
    std::vector<QX_Containable *> properties;
    std::vector<QX_Containable *> dependents;

    unsigned short valueKind = SUValue::KindNone;  // kind the value is kept in
    QX_SetValue value;
    bool userFixed = false;
    bool assigned = false;     // set by Assign / InitialiseInternalIndexSet
    bool fromDefault = false;  // set from a QX_Default... value
    bool notSolver = false;    // a variable the solver does not move (SetSolverVariable)
    double lower = -1.0e30, upper = 1.0e30;  // bounds of a variable
};

namespace zidaza {
namespace detail {

struct Session {
    std::vector<Registration> registrations;
    std::vector<AssignmentRecord> assignments;
    std::vector<IndexSetRecord> indexSets;
    std::vector<ProcCallRecord> procCalls;
    std::vector<BaseAssignmentCall> baseAssignmentCalls;
    std::vector<std::string> hostErrors;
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
    // Every variable and parameter by its column (m_VarIndex); null once destroyed.
    std::vector<const QX_VarParam *> vars;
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
