// The stand-in host's own interface: naming and navigation, values fixed by
// the user, logs, knobs, and the drivers of the assignment and equation
// passes with the renderer and evaluator of recorded residuals.

#include "hoststate.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace zidaza {

using detail::S;
using detail::Session;

namespace {

// A virtual member stands for its object, an external link for its target.
QX_Containable *Through(QX_Containable *c)
{
    // At most 64 hops are followed, so links that lead back to one another end the walk at
    // whichever object it has then reached instead of looping for ever.
    for (int guard = 0; c && guard < 64; ++guard) {
        if (c->m_Rec->role == QX_Rec::Virtual) {
            QX_Containable *object = static_cast<QX_VirtualBase *>(c)->m_Object;
            // A member with no object yet stands for itself, so a caller that passes a non-null
            // object never gets null back.
            if (!object)
                return c;
            c = object;
        } else if (c->m_Rec->role == QX_Rec::External) {
            QX_Containable *target = static_cast<QX_ExternalBase *>(c)->m_Link;
            // The next turn of the loop reads the target's record, so a target that is no longer
            // live must stop the walk here; the link then stands for itself.
            if (!target || !IsLive(target))
                return c;
            c = target;
        } else {
            return c;
        }
    }
    return c;
}

// The terminating zero counts as a stop too, which lets the scans in Lookup run over a C string
// without a length.
bool IsPathNameChar(char c) { return c != '.' && c != '(' && c != ')' && c != '\0'; }

}  // namespace

// ---------------------------------------------------------------------------
// Naming and navigation

// Whatever allocation fails on the way, the object is either named or not at
// all, so that Forget (called on every way out, from destructors) never
// allocates.
void Name(QX_Containable *object, const char *name)
{
    if (!object || !name)
        return;
    Session &s = S();
    // The old name has to go first: Forget finds the map entry through topName, which is
    // overwritten just below.
    Forget(object);
    std::string &top = object->m_Rec->More().topName;
    top = name;
    // The map or the string may throw up to this point. The object is still marked unnamed then,
    // so a later Forget returns at once and leaves the map alone.
    const auto [it, fresh] = s.names.try_emplace(top, object);
    if (!fresh) {
        // A name already in use passes to the newcomer. The former bearer only loses its mark; the
        // text left in its topName is not read while named is false.
        it->second->m_Rec->named = false;
        it->second = object;
    }
    object->m_Rec->named = true;
}

void Forget(QX_Containable *object)
{
    if (!object || !object->m_Rec->named)
        return;
    Session &s = S();
    auto it = s.names.find(object->m_Rec->Extra()->topName);
    // Only an entry that still points to this object is erased, so that a name another object has
    // taken over stays with that object.
    if (it != s.names.end() && it->second == object)
        s.names.erase(it);
    object->m_Rec->named = false;
    object->m_Rec->Extra()->topName.clear();
}

std::string PathOf(const QX_Containable *object)
{
    std::string out;
    AppendPath(out, object);
    return out;
}

// Climbs by recursion until it meets a named object or one without an owner, then adds the names
// on the way back down. With m named, its property x gives "m.x". An element's name follows its
// array's path without a dot, and a held object gets the path of its holder with nothing added.
void AppendPath(std::string &out, const QX_Containable *object)
{
    if (!object) {
        out += "<null>";
        return;
    }
    // The order of the tests decides the path: an object's own name wins over its holder, and the
    // holder over the owner. PathCache::OwnerPath repeats this order and has to change with it.
    const QX_Rec &r = *object->m_Rec;
    if (r.named) {
        out += r.Extra()->topName;
    } else if (QX_Containable *holder = r.Holder()) {
        AppendPath(out, holder);
    } else if (r.owner) {
        AppendPath(out, r.owner);
        if (!r.isElement)
            out += '.';
        out += r.name;
    } else {
        out += r.name.empty() ? "<unnamed>" : r.name.c_str();
    }
}

// Makes room for at least more further characters. The new capacity is the largest of one and a
// half times the old, 256, and what is needed: a full buffer of 256 asked for 10 grows to 384,
// asked for 1000 to 1256.
void TextBuffer::Grow(std::size_t more)
{
    const std::size_t size = Size(), capacity = static_cast<std::size_t>(m_End - m_Begin);
    std::size_t grown = std::max<std::size_t>(capacity + capacity / 2, 256);
    // Tested before the sum is formed below, which could otherwise wrap round to a small number
    // and give too little storage.
    if (more > SIZE_MAX - size)
        throw std::length_error("text buffer past the address space");
    grown = std::max(grown, size + more);
    // The new storage is had before the old is freed, so a failed allocation leaves the buffer as
    // it was.
    char *storage = new char[grown];
    // memcpy must not be given a null source, even for zero bytes.
    if (size != 0)
        std::memcpy(storage, m_Begin, size);
    delete[] m_Begin;
    m_Begin = storage;
    m_At = storage + size;
    m_End = storage + grown;
}

// Returns the owner's path when the object's own path is just that plus its name, else null: for a
// null, named, held or ownerless object, which AppendPath treats in other ways. The string belongs
// to the cache and holds good only until another owner takes its slot.
const std::string *PathCache::OwnerPath(const QX_Containable *object)
{
    const QX_Rec *r = object ? object->m_Rec : nullptr;
    if (!r || !r->owner || r->named || r->Holder())
        return nullptr;
    // Aligned addresses agree in their low bits, so the multiplication spreads the differing bits
    // upwards and the top four are taken, giving a slot from 0 to 15.
    const std::size_t slot = (reinterpret_cast<std::uintptr_t>(r->owner) * 0x9E3779B97F4A7C15ull) >> 60;
    static_assert(kSlots == 16, "the slot is the product's top four bits");
    // Two owners that share a slot evict each other, which costs a new path but gives no wrong
    // one. The owner's address is the whole key: a cache must not be used across a renaming or the
    // destruction of an owner.
    if (m_Owners[slot] != r->owner) {
        m_Owners[slot] = r->owner;
        m_Paths[slot].clear();
        AppendPath(m_Paths[slot], r->owner);
    }
    return &m_Paths[slot];
}

// Must write exactly what AppendPath would; the gain is that many elements of one array share a
// single climb to the root.
void PathCache::Append(TextBuffer &out, const QX_Containable *object)
{
    const std::string *owner = OwnerPath(object);
    if (!owner) {
        // The scratch string keeps its capacity between calls, so objects outside the cache's
        // reach seldom cost an allocation.
        m_Scratch.clear();
        AppendPath(m_Scratch, object);
        out.Append(m_Scratch);
        return;
    }
    out.Append(*owner);
    if (!object->m_Rec->isElement)
        out.Put('.');
    out.Append(object->m_Rec->name);
}

// Reads the path from left to right: "m.x(1,2)" finds m among the names, then asks it for property
// x, then asks that array for element "1,2". An unknown name, a malformed path or a missing step
// gives null. Looking up an element may create it, so this is not a pure query.
QX_Containable *Lookup(const std::string &path)
{
    const char *p = path.c_str();
    std::size_t n = 0;
    while (IsPathNameChar(p[n]))
        ++n;
    auto it = S().names.find(std::string(p, n));
    if (it == S().names.end())
        return nullptr;
    QX_Containable *current = it->second;
    p += n;
    while (*p) {
        // Each step starts from the object that a virtual member or external link stands for,
        // since that is where the properties and elements are. The last result is passed through
        // in the same way on return.
        current = Through(current);
        if (*p == '.') {
            ++p;
            n = 0;
            while (IsPathNameChar(p[n]))
                ++n;
            // An empty name, as in "m..x" or "m.", is refused rather than handed to FindProperty.
            if (n == 0)
                return nullptr;
            current = current->FindProperty(std::string(p, n).c_str());
            p += n;
        } else if (*p == '(') {
            // The index runs to the first closing bracket, so brackets cannot nest in it.
            const char *close = std::strchr(p, ')');
            // The role is tested before the cast to QX_Matrix below, which has no check of its
            // own.
            if (!close || current->m_Rec->role != QX_Rec::Array)
                return nullptr;
            std::string index(p + 1, close);
            auto *array = static_cast<QX_Matrix *>(current);
            current = array->ElementAt(index.c_str());
            if (!current) {
                // The two calls want different texts: for element 3, ElementAt takes "3" while
                // CreateMissingArrayElement takes "3)". The element is then asked for again, and
                // if it is still not there the lookup fails below.
                array->CreateMissingArrayElement((index + ")").c_str());
                current = array->ElementAt(index.c_str());
            }
            p = close + 1;
        } else {
            // Reached by a stray closing bracket, or by a name that follows an index directly, as
            // in "x(1)y".
            return nullptr;
        }
        if (!current)
            return nullptr;
    }
    return Through(current);
}

std::vector<QX_Containable *> Properties(const QX_Containable *owner)
{
    return owner ? owner->m_Rec->Properties() : std::vector<QX_Containable *>();
}

QX_Containable *OwnerOf(const QX_Containable *object) { return object ? object->m_Rec->owner : nullptr; }

std::vector<QX_Containable *> Dependents(const QX_Containable *object)
{
    return object ? object->m_Rec->Dependents() : std::vector<QX_Containable *>();
}

// The pointer is only looked up, not followed, so the question may be asked of an object already
// destroyed.
bool IsLive(const QX_Containable *object) { return object && S().live.count(object) != 0; }

// ---------------------------------------------------------------------------
// Registrations

const std::vector<Registration> &Registrations() { return S().registrations; }
bool IsExported(const QX_Containable *property) { return property && property->m_Rec->exported; }
QX_HostPortType PortTypeOf(const QX_Containable *property)
{
    return property ? property->m_Rec->hostPortType : QX_PortPlain;
}
QX_Direction DirectionOf(const QX_Containable *property) { return property ? property->m_Rec->direction : QX_DirNone; }

// ---------------------------------------------------------------------------
// Values

namespace {

void FixParsed(QX_Rec &r, const SUValue &value)
{
    // The change count moves only when StoreValue returns true; the marks below are set either
    // way, so a repeated fix still holds the value as the user's.
    if (detail::StoreValue(r, value))
        ++S().changes;
    r.userFixed = true;
    r.fromDefault = false;
}

// What a value of the kind is written as, for a text that does not parse.
const char *KindName(unsigned short kind)
{
    switch (kind) {
    case SUValue::KindInt:
        return "an integer";
    case SUValue::KindReal:
        return "a number";
    case QX_TypeStrIndex:
        return "a set of words such as idx,idxdy";
    default:
        return "a set of integers such as 1,2,5 or 0..9";  // the other kind a text can fail
    }
}

// Why a host refuses the value for the object, or empty: a word outside the
// valid set that the object's type registers (compared ignoring case), a
// number outside its bounds.
std::string Refusal(QX_Containable *object, const SUValue &value)
{
    // Words and numbers are judged apart: a string parameter is settled wholly within this branch.
    // Without a registered set of words, any word is accepted.
    if (auto *parameter = dynamic_cast<QX_STRINGPARAMETER *>(object)) {
        const QX_Value *valid = parameter->QX_DefaultVALID();
        if (!valid || !valid->IsStringSet())
            return std::string();
        std::string words;
        for (int k = 0, n = valid->SetSize(); k < n; ++k) {
            // The first match accepts the value at once; the list gathered in words is of use only
            // to the message when none matches.
            if (detail::CompareIgnoringCase(valid->StrAt(k), value.TextValue()) == 0)
                return std::string();
            words += (k ? ", " : "") + std::string(valid->StrAt(k));
        }
        return "it must be one of " + words + " (in any letter case)";
    }
    // An object that is neither an integer nor a real parameter leaves both bounds null, and its
    // value passes.
    const QX_Value *lower = nullptr, *upper = nullptr;
    if (auto *parameter = dynamic_cast<QX_INTEGERPARAMETER *>(object)) {
        lower = parameter->QX_DefaultLOWER();
        upper = parameter->QX_DefaultUPPER();
    } else if (auto *parameter = dynamic_cast<QX_REALPARAMETER *>(object)) {
        lower = parameter->QX_DefaultLOWER();
        upper = parameter->QX_DefaultUPPER();
    }
    // Written so that NaN is outside any bound.
    const double v = value.RealValue();
    // A missing bound counts as met. With bounds 0 and 10, the value 12 passes the first half and
    // fails the second, so a message follows.
    if ((!lower || v >= lower->RealValue()) && (!upper || v <= upper->RealValue()))
        return std::string();
    if (lower && upper)
        return "it must be from " + FormatValue(*lower) + " to " + FormatValue(*upper);
    // One bound at least is set here, since without any the test above has already returned; the
    // upper one may therefore be read when lower is null.
    return lower ? "it must be at least " + FormatValue(*lower) : "it must be at most " + FormatValue(*upper);
}

}  // namespace

bool Fix(const std::string &path, const std::string &text) { return Fix(Lookup(path), text); }

// False means that there is no object, that it holds no value, or that the text does not parse as
// its kind. Valid words and bounds are not consulted here; FixChecked does that.
bool Fix(QX_Containable *object, const std::string &text)
{
    if (!object)
        return false;
    QX_Rec &r = *object->m_Rec;
    if (r.valueKind == SUValue::KindNone)
        return false;
    QX_SetValue parsed;
    if (!detail::ParseValue(text.c_str(), r.valueKind, parsed))
        return false;
    FixParsed(r, parsed);
    return true;
}

// An empty string means success; otherwise it is a message for the user. Nothing is stored until
// every check has passed, so a refused text leaves the object as it was.
std::string FixChecked(const std::string &path, const std::string &text)
{
    QX_Containable *object = Lookup(path);
    if (!object)
        return "unknown path '" + path + "'";
    const std::string refused = "cannot set " + path + " to '" + text + "': ";
    QX_Rec &r = *object->m_Rec;
    if (r.valueKind == SUValue::KindNone)
        return refused + "it holds no value";
    QX_SetValue parsed;
    if (!detail::ParseValue(text.c_str(), r.valueKind, parsed))
        return refused + "it takes " + KindName(r.valueKind);
    const std::string why = Refusal(object, parsed);
    if (!why.empty())
        return refused + why;
    FixParsed(r, parsed);
    return std::string();
}

// Only the mark goes; the value that was fixed stays in place.
void Unfix(QX_Containable *object)
{
    if (object)
        object->m_Rec->userFixed = false;
}

bool IsFixed(const QX_Containable *object) { return object && object->m_Rec->userFixed; }

// Points into the object's record rather than to a copy, so it shows later changes and must not be
// kept beyond the object's life.
const QX_SetValue *ValueOf(const QX_Containable *object)
{
    if (!object || object->m_Rec->valueKind == SUValue::KindNone)
        return nullptr;
    return &object->m_Rec->value;
}

// Null takes the role Plain and so comes out as Other.
Kind KindOf(const QX_Containable *object)
{
    switch (object ? object->m_Rec->role : QX_Rec::Plain) {
    case QX_Rec::Virtual:
        return Kind::Virtual;
    case QX_Rec::External:
        return Kind::External;
    case QX_Rec::Array:
        return Kind::Array;
    default:
        return Kind::Other;
    }
}

namespace {

// The shortest round-trip form of value at at, with ".0" when it shows
// neither a '.' nor an exponent; at has room for kRealRoom characters.
constexpr std::size_t kRealRoom = 64;
char *WriteReal(char *at, double value)
{
    // Two characters are held back for the ".0" that may be added after the number.
    char *end = std::to_chars(at, at + kRealRoom - 2, value).ptr;
    // The letters n and i catch nan and inf, which must not gain a ".0". So 3 becomes "3.0", while
    // 0.5 and 1e+30 stay as they are.
    for (const char *c = at; c != end; ++c)
        if (*c == '.' || *c == 'e' || *c == 'n' || *c == 'i')
            return end;
    *end++ = '.';
    *end++ = '0';
    return end;
}

}  // namespace

std::string FormatReal(double value)
{
    char buffer[kRealRoom];
    return std::string(buffer, WriteReal(buffer, value));
}

// The number is written straight into the buffer's reserved room, and Commit then moves the end to
// the last character written.
void AppendReal(TextBuffer &out, double value) { out.Commit(WriteReal(out.Reserve(kRealRoom), value)); }
void AppendInt(TextBuffer &out, long long value)
{
    // A 64-bit integer needs at most 20 characters with its sign, so the conversion cannot run out
    // of room.
    constexpr std::size_t kRoom = 24;
    char *at = out.Reserve(kRoom);
    out.Commit(std::to_chars(at, at + kRoom, value).ptr);
}

std::string FormatValue(const SUValue &value)
{
    switch (value.Kind()) {
    case SUValue::KindNone:
        return "<none>";
    case SUValue::KindInt:
        return std::to_string(value.IntValue());
    case SUValue::KindReal:
        return FormatReal(value.RealValue());
    case SUValue::KindText:
        return value.TextValue();
    default:
        break;
    }
    // Kinds without a written form are shown by their number, so that a message can still name
    // them.
    if (!value.IsSet())
        return "<kind " + std::to_string(value.Kind()) + ">";
    // An integer set by its runs, never element by element: a run of three
    // or more as lo..hi, shorter ones by their elements ("{1,2,5..9}").
    std::string text = "{";
    if (value.IsStringSet()) {
        for (int i = 0, n = value.SetSize(); i < n; ++i) {
            if (i)
                text += ',';
            text += value.StrAt(i);
        }
    } else {
        for (int k = 0, n = value.RunCount(); k < n; ++k) {
            int lo, hi;
            value.RunAt(k, lo, hi);
            if (k)
                text += ',';
            text += std::to_string(lo);
            // Runs 1 to 2 and 5 to 9 give "1,2" and "5..9"; a run of one element has hi equal to
            // lo and is already complete.
            if (hi != lo)
                text += (hi - lo == 1 ? "," : "..") + std::to_string(hi);
        }
    }
    return text + "}";
}

// The target is kept as a plain pointer and not owned; Through asks whether it is live before each
// use.
void Link(QX_ExternalBase &external, QX_Containable *target) { external.m_Link = target; }

// ---------------------------------------------------------------------------
// Logs and knobs

void LogAssignments(bool on) { S().logAssignments = on; }
// This and the other log accessors return the session's own vectors: a reference keeps up with new
// records and is emptied by ClearLogs.
const std::vector<AssignmentRecord> &AssignmentLog() { return S().assignments; }
const std::vector<IndexSetRecord> &IndexSetLog() { return S().indexSets; }
const std::vector<ProcCallRecord> &ProcCallLog() { return S().procCalls; }
const std::vector<BaseAssignmentCall> &BaseAssignmentCalls() { return S().baseAssignmentCalls; }
const std::vector<std::string> &HostErrors() { return S().hostErrors; }

void ClearLogs()
{
    Session &s = S();
    s.assignments.clear();
    s.indexSets.clear();
    s.procCalls.clear();
    s.baseAssignmentCalls.clear();
    s.hostErrors.clear();
    s.protocol.clear();
}

unsigned long ChangeCount() { return S().changes; }

void SetBaseResults(long assignments, int setUpEquations, int jacPattern)
{
    Session &s = S();
    s.baseAssignments = assignments;
    s.baseSetUpEquations = setUpEquations;
    s.baseJacPattern = jacPattern;
}

void SetLastGroup(int group) { QX_ModelType::m_stLastGroup = group; }

// ---------------------------------------------------------------------------
// Passes

StructurePass RunStructurePass(QX_ModelType &obj)
{
    StructurePass out;
    RunStructurePass(obj, out);
    return out;
}

// The pass is recorded into the caller's vectors, swapped into the session for the length of the
// run. Calling again with the same object thus reuses their capacity.
void RunStructurePass(QX_ModelType &obj, StructurePass &into)
{
    Session &s = S();
    into.result = 0;
    into.equations.clear();
    into.nonzeros.clear();
    into.errors.clear();
    s.structure = StructurePass();
    std::swap(s.structure, into);  // record into the caller's buffers
    // The last equation's non-zeros end where the recording ends.
    const auto close = [&] {
        // An equation's end is known only when recording stops: if the last one's non-zeros begin
        // at 7 and 10 were recorded in all, its nzEnd becomes 10.
        if (!s.structure.equations.empty())
            s.structure.equations.back().nzEnd = static_cast<std::uint32_t>(s.structure.nonzeros.size());
    };
    try {
        s.structure.result = obj.SetUpEquations();
    } catch (...) {  // a host failure: the caller keeps what was recorded
        close();
        std::swap(s.structure, into);
        throw;
    }
    close();
    // Kept only after a pass that ran to its end; RunExpressionPass reserves its equations by it.
    s.lastStructureEquations = s.structure.equations.size();
    std::swap(s.structure, into);
}

ExpressionPass RunExpressionPass(QX_ModelType &obj, std::size_t nonzeroCapacity)
{
    ExpressionPass out;
    RunExpressionPass(obj, nonzeroCapacity, out);
    return out;
}

// Row and column indices go into two buffers of nonzeroCapacity entries that JacPattern fills
// through raw pointers, while equations and tokens are recorded in the session. Both are brought
// together in into at the end.
void RunExpressionPass(QX_ModelType &obj, std::size_t nonzeroCapacity, ExpressionPass &into)
{
    Session &s = S();
    std::vector<int> rows = std::move(into.rows), cols = std::move(into.cols);
    into.result = 0;
    into.equations.clear();
    into.tokens.clear();
    into.reals.clear();
    into.procs.clear();
    into.errors.clear();
    into.written = 0;
    into.resetCount = 0;
    into.equations.reserve(s.lastStructureEquations);
    // Room for about four tokens per non-zero: a capacity of 100 asks for 1424, unless the limit
    // is lower. The inner minimum caps the count before it is multiplied, the outer one caps the
    // sum.
    into.tokens.reserve(std::min(4 * std::min(nonzeroCapacity, kMaxPassPositions) + 1024, kMaxPassPositions));
    rows.resize(nonzeroCapacity);
    cols.resize(nonzeroCapacity);
    s.expression = ExpressionPass();
    std::swap(s.expression, into);  // record into the caller's buffers
    s.openEquation = detail::kNoEquation;
    // The session knows the buffers' bounds only while JacPattern runs. They are cleared on both
    // ways out, since the vectors are then resized or freed and the pointers would dangle.
    s.rowBegin = rows.data();
    s.rowEnd = rows.data() + nonzeroCapacity;
    s.colBegin = cols.data();
    s.colEnd = cols.data() + nonzeroCapacity;
    int *r = rows.data(), *c = cols.data();
    int result;
    try {
        result = obj.JacPattern(r, c, nullptr);
    } catch (...) {  // a host failure: no buffer stays handed out
        s.rowBegin = s.rowEnd = s.colBegin = s.colEnd = nullptr;
        s.openEquation = detail::kNoEquation;
        std::swap(s.expression, into);
        throw;
    }
    s.rowBegin = s.rowEnd = s.colBegin = s.colEnd = nullptr;
    s.openEquation = detail::kNoEquation;
    std::swap(s.expression, into);
    if (!into.equations.empty())
        into.equations.back().tokenEnd = static_cast<std::uint32_t>(into.tokens.size());

    into.result = result;
    std::ptrdiff_t written = r - rows.data();
    // Both pointers must have advanced equally and within the capacity. If r moved by 4 and c by
    // 3, the counts disagree, and no entry is kept because the pairing cannot be relied on.
    if (written < 0 || static_cast<std::size_t>(written) > nonzeroCapacity || c - cols.data() != written) {
        into.errors.push_back("row and column pointers came back out of step or out of their buffers");
        written = 0;
    }
    into.written = static_cast<std::size_t>(written);
    rows.resize(into.written);
    cols.resize(into.written);
    into.rows = std::move(rows);
    into.cols = std::move(cols);
}

namespace {

// Render and Eval use one stack frame per level of nesting; the limit turns an expression that
// would exhaust the stack into an error.
constexpr int kMaxDepth = 10000;

// Zero marks an operator that is not known; Render and Eval both report it as an error.
int Arity(int op)
{
    switch (op) {
    case EOp_Add:
    case EOp_Sub:
    case EOp_Mul:
    case EOp_Div:
        return 2;
    case EOp_Sqr:
    case EOp_Op1:
        return 1;
    default:
        return 0;
    }
}

// Every symbol is three characters: " + ", "sqr", ...
std::string_view Symbol(int op)
{
    switch (op) {
    case EOp_Add:
        return " + ";
    case EOp_Sub:
        return " - ";
    case EOp_Mul:
        return " * ";
    case EOp_Div:
        return " / ";
    case EOp_Sqr:
        return "sqr";
    default:
        return "op1";
    }
}

// Walks one prefix expression from tokens[at], advancing at. Visitor gets
// the tokens and combines the results of operands.
struct Walker {
    const ExpressionPass &pass;
    const Token *tokens;
    // The end of this equation's tokens, not of the whole stream, so that a missing operand is
    // reported instead of being taken from the next equation.
    std::size_t end;
    std::string error;
    PathCache *paths;  // rendering: the variables of residuals are elements or properties of a few objects

    bool Check(std::size_t at, int depth)
    {
        if (at >= end) {
            error = "incomplete expression";
            return false;
        }
        if (depth > kMaxDepth) {
            error = "expression nested too deeply";
            return false;
        }
        return true;
    }

    // Tokens are in prefix order: add, x, multiply, 2, 3 comes out as "(x + (2 * 3))". Every
    // binary operation gets its own brackets, so the text needs no rules of precedence.
    bool Render(std::size_t &at, int depth, TextBuffer &out)
    {
        if (!Check(at, depth))
            return false;
        // Stepping past the token before its operands are read leaves at, after each recursive
        // call, on the first token of what comes next.
        const Token &t = tokens[at++];
        switch (t.kind) {
        case Token::Int:
            AppendInt(out, t.code);
            return true;
        case Token::Real:
            // For an integer the code is the value itself; for reals and procedures it is an index
            // into the pass's tables.
            AppendReal(out, pass.reals[t.code]);
            return true;
        case Token::Var:
            // A token with a negative code yields no variable and is written as "<null>".
            paths->Append(out, VarOf(t));
            return true;
        case Token::Proc: {
            const ProcTerm &p = pass.procs[t.code];
            out.Append(p.procedure ? p.procedure->ProcedureName() : "<procedure>");
            out.Put('[');
            AppendInt(out, p.output);
            out.Put(']');
            return true;
        }
        case Token::Op:
            break;
        default:
            error = "unsupported term";
            return false;
        }
        int arity = Arity(t.code);
        if (arity == 2) {
            out.Put('(');
            if (!Render(at, depth + 1, out))
                return false;
            out.Append(Symbol(t.code));
            if (!Render(at, depth + 1, out))
                return false;
            out.Put(')');
            return true;
        }
        if (arity == 1) {
            out.Append(Symbol(t.code));
            out.Put('(');
            if (!Render(at, depth + 1, out))
                return false;
            out.Put(')');
            return true;
        }
        error = "unknown operator " + std::to_string(t.code);
        return false;
    }

    // Follows the same walk as Render, but has no case for procedure terms: an expression with one
    // can be rendered and not evaluated. The callback is asked again at every occurrence of a
    // variable.
    bool Eval(std::size_t &at, int depth, const std::function<double(const QX_VarParam *)> &value, double &out)
    {
        if (!Check(at, depth))
            return false;
        const Token &t = tokens[at++];
        switch (t.kind) {
        case Token::Int:
            out = t.code;
            return true;
        case Token::Real:
            out = pass.reals[t.code];
            return true;
        case Token::Var:
            out = value(VarOf(t));
            return true;
        case Token::Op:
            break;
        default:
            error = "term that cannot be evaluated";
            return false;
        }
        int arity = Arity(t.code);
        double a = 0.0, b = 0.0;
        if (arity == 0) {
            error = "unknown operator " + std::to_string(t.code);
            return false;
        }
        // The first operand in the stream is the left one, which matters for subtraction and
        // division.
        if (!Eval(at, depth + 1, value, a))
            return false;
        if (arity == 2 && !Eval(at, depth + 1, value, b))
            return false;
        switch (t.code) {
        case EOp_Add:
            out = a + b;
            break;
        case EOp_Sub:
            out = a - b;
            break;
        case EOp_Mul:
            out = a * b;
            break;
        case EOp_Div:
            // Division by zero is not an error here; with IEEE arithmetic it gives an infinity or
            // NaN, which spreads through the result.
            out = a / b;
            break;
        case EOp_Sqr:
            out = a * a;
            break;
        default:
            out = a;
            break;  // op1
        }
        return true;
    }
};

bool EquationRange(const ExpressionPass &pass, std::size_t k, std::size_t &begin, std::size_t &end, std::string &error)
{
    if (k >= pass.equations.size()) {
        error = "no equation " + std::to_string(k);
        return false;
    }
    begin = pass.equations[k].tokenBegin;
    end = pass.equations[k].tokenEnd;
    // Walker indexes the tokens without a check against the stream's size, so a range outside it
    // must be refused here.
    if (begin > end || end > pass.tokens.size()) {
        error = "token range out of the stream";
        return false;
    }
    if (begin == end) {
        error = "empty expression";
        return false;
    }
    return true;
}

// Appends the rendering of equation k to out; false with the reason in error
// (out then holds part of the rendering).
bool TryRender(const ExpressionPass &pass, std::size_t k, TextBuffer &out, PathCache &paths, std::string &error)
{
    std::size_t begin, end;
    if (!EquationRange(pass, k, begin, end, error))
        return false;
    Walker w{pass, pass.tokens.data(), end, {}, &paths};
    std::size_t at = begin;
    if (!w.Render(at, 0, out)) {
        error = std::move(w.error);
        return false;
    }
    // The expression has to use up its whole range: the two tokens 1 and 2 render as "1" and leave
    // one over, which is an error.
    if (at != end) {
        error = "over-long expression: " + std::to_string(end - at) + " token(s) after its end";
        return false;
    }
    return true;
}

}  // namespace

// The string serves both outcomes: the rendering on true, the reason on false.
bool TryRender(const ExpressionPass &pass, std::size_t k, std::string &out)
{
    TextBuffer text;
    PathCache paths;
    const bool rendered = TryRender(pass, k, text, paths, out);
    if (rendered)
        out.assign(text.View());
    return rendered;
}

void RenderInto(const ExpressionPass &pass, std::size_t k, TextBuffer &out, PathCache &paths)
{
    // What the buffer already holds is kept. On failure only the partial rendering after this
    // point is cut off, and a note such as "<error: empty expression>" takes its place.
    const std::size_t start = out.Size();
    std::string error;
    if (!TryRender(pass, k, out, paths, error)) {
        out.Truncate(start);
        out.Append("<error: ");
        out.Append(error);
        out.Put('>');
    }
}

std::string Render(const ExpressionPass &pass, std::size_t k)
{
    TextBuffer out;
    // This cache lasts for one equation only; a caller rendering many gains by keeping one and
    // calling RenderInto.
    PathCache paths;
    RenderInto(pass, k, out, paths);
    return std::string(out.View());
}

bool Evaluate(const ExpressionPass &pass, std::size_t k, const std::function<double(const QX_VarParam *)> &value,
              double &out)
{
    std::size_t begin, end;
    std::string error;
    if (!EquationRange(pass, k, begin, end, error))
        return false;
    Walker w{pass, pass.tokens.data(), end, {}, nullptr};
    std::size_t at = begin;
    double result = 0.0;
    // Leftover tokens fail here as they do in TryRender. The caller's out is written only on
    // success.
    if (!w.Eval(at, 0, value, result) || at != end)
        return false;
    out = result;
    return true;
}

// Runs the objects in their given order until a round changes nothing, and counts that last round
// too: one round of changes and a quiet one return 2. A result equal to maxRounds does not tell
// whether the values settled, and a limit of zero runs nothing.
int RunAssignments(const std::vector<QX_Container *> &objects, int level, int context, int maxRounds)
{
    Session &s = S();
    int rounds = 0;
    while (rounds < maxRounds) {
        s.roundStart.clear();
        s.roundActive = true;
        for (QX_Container *object : objects)
            if (object)
                object->ExecuteAssignments(level, context);
        s.roundActive = false;
        ++rounds;
        // Settled when every value ends the round where it began it.
        bool changed = false;
        // Only the values at both ends of the round are compared, so one that changed and came
        // back counts as settled.
        for (const auto &[rec, start] : s.roundStart)
            if (rec->value.Kind() != start.Kind() || !rec->value.SameAs(start)) {
                changed = true;
                break;
            }
        s.roundStart.clear();
        if (!changed)
            break;
    }
    return rounds;
}

const QX_VarParam *VarOf(const Token &token)
{
    // A negative code means no variable; it must be caught before the cast, which would turn it
    // into a huge index.
    return token.code >= 0 ? S().vars.At(static_cast<std::size_t>(token.code)) : nullptr;
}

void Reset()
{
    // Clears records and counters, not the objects: the names and the set of live objects stay, so
    // an object that still exists can be found by its path afterwards. The switch set by
    // LogAssignments stays as well.
    Session &s = S();
    ClearLogs();
    s.registrations.clear();
    s.structure = StructurePass();
    s.lastStructureEquations = 0;
    s.expression = ExpressionPass();
    s.openEquation = detail::kNoEquation;
    s.rowBegin = s.rowEnd = s.colBegin = s.colEnd = nullptr;
    s.changes = 0;
    SetBaseResults(0, 0, 0);
    SetLastGroup(0);
    detail::ResetProcedures();
}

}  // namespace zidaza
