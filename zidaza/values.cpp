// Scalar and set values, and their iterators.
//
// An integer set is kept as the closed range m_Lo .. m_Hi while it is one
// (no storage at all, which is what the equation passes build by the million)
// and as an ascending vector otherwise; it returns to the range form as soon
// as its elements are contiguous again. A string set is an ascending vector
// of strings in byte order; membership is exact.

#include "hoststate.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using zidaza::detail::HostError;
using zidaza::detail::IsIntSetKind;

namespace {

bool IsStrSetKind(unsigned short k) { return k == QX_TypeStrIndex; }

long long RangeSize(int lo, int hi) { return hi < lo ? 0 : static_cast<long long>(hi) - lo + 1; }

int ClampToInt(long long n) { return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n); }

const char *SkipBlanks(const char *s) {
    while (*s == ' ' || *s == '\t') ++s;
    return s;
}

// Whole text (blanks around allowed) as an int.
bool ParseWholeInt(const char *s, int &out) {
    if (!s) return false;
    s = SkipBlanks(s);
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    if (*SkipBlanks(end) != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseWholeReal(const char *s, double &out) {
    if (!s) return false;
    s = SkipBlanks(s);
    char *end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *SkipBlanks(end) != '\0') return false;
    out = v;
    return true;
}

bool StrLess(const std::string &a, const char *b) { return a.compare(b) < 0; }

}  // namespace

// The set algorithms, with access to the representation.
struct SUValueOps {
    static SUData &Data(SUValue &v) {
        if (!v.m_Data) v.m_Data = new SUData;
        return *v.m_Data;
    }

    static bool HasPayload(const SUValue &v) {
        if (!v.m_Data) return false;
        if (IsIntSetKind(v.m_Kind)) return !v.m_Range;
        return IsStrSetKind(v.m_Kind) || v.m_Kind == SUValue::KindText;
    }

    static void ClearContents(SUValue &v) {
        v.m_Range = true;
        v.m_Lo = 0;
        v.m_Hi = -1;
        v.m_Int = 0;
        v.m_Real = 0.0;
        if (v.m_Data) {
            v.m_Data->ints.clear();
            v.m_Data->strs.clear();
            v.m_Data->text.clear();
        }
    }

    static void CopyFrom(SUValue &v, const SUValue &o) {
        v.m_Kind = o.m_Kind;
        v.m_Range = o.m_Range;
        v.m_Lo = o.m_Lo;
        v.m_Hi = o.m_Hi;
        v.m_Int = o.m_Int;
        v.m_Real = o.m_Real;
        if (HasPayload(o)) {
            Data(v) = *o.m_Data;
        } else if (v.m_Data) {
            v.m_Data->ints.clear();
            v.m_Data->strs.clear();
            v.m_Data->text.clear();
        }
    }

    // Integer-set view (range or vector), no allocation.
    static int IntSize(const SUValue &v) {
        if (v.m_Range) return ClampToInt(RangeSize(v.m_Lo, v.m_Hi));
        return v.m_Data ? static_cast<int>(v.m_Data->ints.size()) : 0;
    }
    static int IntElement(const SUValue &v, int i) { return v.m_Range ? v.m_Lo + i : v.m_Data->ints[i]; }

    static int StrSize(const SUValue &v) { return v.m_Data ? static_cast<int>(v.m_Data->strs.size()) : 0; }

    // Range form to vector form.
    static void ToVector(SUValue &v) {
        if (!v.m_Range) return;
        std::vector<int> &ints = Data(v).ints;
        ints.clear();
        long long n = RangeSize(v.m_Lo, v.m_Hi);
        ints.reserve(static_cast<std::size_t>(n) + 1);
        for (long long i = 0; i < n; ++i) ints.push_back(static_cast<int>(v.m_Lo + i));
        v.m_Range = false;
    }

    // Back to range form when the elements are contiguous (or there are none).
    static void Normalise(SUValue &v) {
        if (v.m_Range) return;
        std::vector<int> &ints = Data(v).ints;
        if (ints.empty()) {
            v.m_Range = true;
            v.m_Lo = 0;
            v.m_Hi = -1;
        } else if (static_cast<long long>(ints.back()) - ints.front() == static_cast<long long>(ints.size()) - 1) {
            v.m_Range = true;
            v.m_Lo = ints.front();
            v.m_Hi = ints.back();
            ints.clear();
        }
    }

    static void SetResult(SUValue &v, std::vector<int> &result) {
        Data(v).ints.swap(result);
        v.m_Range = false;
        Normalise(v);
    }

    static int FindInt(const SUValue &v, int x, int &position) {
        if (v.m_Range) {
            long long n = RangeSize(v.m_Lo, v.m_Hi);
            if (n == 0 || x < v.m_Lo) {
                position = 0;
                return 0;
            }
            if (x > v.m_Hi) {
                position = ClampToInt(n);
                return 0;
            }
            position = x - v.m_Lo;
            return 1;
        }
        const std::vector<int> &ints = v.m_Data->ints;
        auto it = std::lower_bound(ints.begin(), ints.end(), x);
        position = static_cast<int>(it - ints.begin());
        return it != ints.end() && *it == x;
    }

    static int FindStr(const SUValue &v, const char *s, int &position) {
        if (!v.m_Data) {
            position = 0;
            return 0;
        }
        const std::vector<std::string> &strs = v.m_Data->strs;
        auto it = std::lower_bound(strs.begin(), strs.end(), s, StrLess);
        position = static_cast<int>(it - strs.begin());
        return it != strs.end() && it->compare(s) == 0;
    }

    // Inserts x, known absent, at its ascending position.
    static void InsertInt(SUValue &v, int x, int position) {
        if (v.m_Range) {
            long long n = RangeSize(v.m_Lo, v.m_Hi);
            if (n == 0) {
                v.m_Lo = v.m_Hi = x;
                return;
            }
            if (static_cast<long long>(x) == static_cast<long long>(v.m_Lo) - 1) {
                v.m_Lo = x;
                return;
            }
            if (static_cast<long long>(x) == static_cast<long long>(v.m_Hi) + 1) {
                v.m_Hi = x;
                return;
            }
            ToVector(v);
        }
        std::vector<int> &ints = Data(v).ints;
        ints.insert(ints.begin() + position, x);
        Normalise(v);
    }

    static void InsertStr(SUValue &v, const char *s, int position) {
        std::vector<std::string> &strs = Data(v).strs;
        strs.insert(strs.begin() + position, std::string(s));
    }

    // Turns a value without kind into a set of the given kind; false when the
    // value is something else than a set.
    static bool EnsureSet(SUValue &v, unsigned short kind) {
        if (v.m_Kind == SUValue::KindNone) {
            ClearContents(v);
            v.m_Kind = kind;
        }
        return v.IsSet();
    }

    static void AddInt(SUValue &v, int x) {
        if (!EnsureSet(v, QX_TypeIntSet)) {
            HostError("+= on a value that is not a set");
            return;
        }
        if (IsStrSetKind(v.m_Kind)) {
            AddStr(v, std::to_string(x).c_str());
            return;
        }
        int position;
        if (!FindInt(v, x, position)) InsertInt(v, x, position);
    }

    static void AddStr(SUValue &v, const char *s) {
        if (!s) s = "";
        if (!EnsureSet(v, QX_TypeStrIndex)) {
            HostError("+= on a value that is not a set");
            return;
        }
        if (IsIntSetKind(v.m_Kind)) {
            int x;
            if (ParseWholeInt(s, x)) {
                AddInt(v, x);
            } else {
                HostError(std::string("+= of \"") + s + "\" on an integer set");
            }
            return;
        }
        int position;
        if (!FindStr(v, s, position)) InsertStr(v, s, position);
    }

    static void UniteInts(SUValue &v, const SUValue &o) {
        int no = IntSize(o);
        if (no == 0) return;
        int nv = IntSize(v);
        if (nv == 0) {
            unsigned short kind = v.m_Kind;
            CopyFrom(v, o);
            v.m_Kind = kind;
            return;
        }
        if (v.m_Range && o.m_Range && static_cast<long long>(o.m_Lo) <= static_cast<long long>(v.m_Hi) + 1 &&
            static_cast<long long>(o.m_Hi) + 1 >= static_cast<long long>(v.m_Lo)) {
            v.m_Lo = std::min(v.m_Lo, o.m_Lo);
            v.m_Hi = std::max(v.m_Hi, o.m_Hi);
            return;
        }
        std::vector<int> result;
        result.reserve(static_cast<std::size_t>(nv) + no);
        int i = 0, j = 0;
        while (i < nv || j < no) {
            if (j == no || (i < nv && IntElement(v, i) < IntElement(o, j))) {
                result.push_back(IntElement(v, i++));
            } else if (i == nv || IntElement(o, j) < IntElement(v, i)) {
                result.push_back(IntElement(o, j++));
            } else {
                result.push_back(IntElement(v, i++));
                ++j;
            }
        }
        SetResult(v, result);
    }

    static void IntersectInts(SUValue &v, const SUValue &o) {
        if (v.m_Range && o.m_Range) {
            if (RangeSize(v.m_Lo, v.m_Hi) == 0) return;
            int lo = std::max(v.m_Lo, o.m_Lo), hi = std::min(v.m_Hi, o.m_Hi);
            if (RangeSize(o.m_Lo, o.m_Hi) == 0 || hi < lo) {
                lo = 0;
                hi = -1;
            }
            v.m_Lo = lo;
            v.m_Hi = hi;
            return;
        }
        int nv = IntSize(v), no = IntSize(o);
        std::vector<int> result;
        int i = 0, j = 0;
        while (i < nv && j < no) {
            int a = IntElement(v, i), b = IntElement(o, j);
            if (a < b) {
                ++i;
            } else if (b < a) {
                ++j;
            } else {
                result.push_back(a);
                ++i;
                ++j;
            }
        }
        SetResult(v, result);
    }

    static void UniteStrs(SUValue &v, const SUValue &o) {
        if (StrSize(o) == 0) return;
        std::vector<std::string> &mine = Data(v).strs;
        if (mine.empty()) {
            mine = o.m_Data->strs;
            return;
        }
        std::vector<std::string> result;
        result.reserve(mine.size() + o.m_Data->strs.size());
        std::set_union(mine.begin(), mine.end(), o.m_Data->strs.begin(), o.m_Data->strs.end(),
                       std::back_inserter(result));
        mine.swap(result);
    }

    static void IntersectStrs(SUValue &v, const SUValue &o) {
        if (StrSize(v) == 0) return;
        if (StrSize(o) == 0) {
            v.m_Data->strs.clear();
            return;
        }
        std::vector<std::string> result;
        std::set_intersection(v.m_Data->strs.begin(), v.m_Data->strs.end(), o.m_Data->strs.begin(),
                              o.m_Data->strs.end(), std::back_inserter(result));
        v.m_Data->strs.swap(result);
    }

    static void Unite(SUValue &v, const SUValue &o) {
        if (&v == &o || !o.IsSet()) {
            if (&v != &o && o.m_Kind != SUValue::KindNone) HostError("+= of a value that is not a set");
            return;
        }
        if (!EnsureSet(v, o.m_Kind)) {
            HostError("+= on a value that is not a set");
            return;
        }
        if (IsIntSetKind(v.m_Kind) && IsIntSetKind(o.m_Kind)) {
            UniteInts(v, o);
        } else if (IsStrSetKind(v.m_Kind) && IsStrSetKind(o.m_Kind)) {
            UniteStrs(v, o);
        } else if (IsIntSetKind(o.m_Kind)) {  // integers into a string set
            for (int i = 0, n = IntSize(o); i < n; ++i) AddInt(v, IntElement(o, i));
        } else {  // strings into an integer set
            for (int i = 0, n = StrSize(o); i < n; ++i) AddStr(v, o.m_Data->strs[i].c_str());
        }
    }

    static void Intersect(SUValue &v, const SUValue &o) {
        if (&v == &o || !v.IsSet()) return;
        if (IsIntSetKind(v.m_Kind) && IsIntSetKind(o.m_Kind)) {
            IntersectInts(v, o);
        } else if (IsStrSetKind(v.m_Kind) && IsStrSetKind(o.m_Kind)) {
            IntersectStrs(v, o);
        } else {  // nothing in common with a set of the other family or a non-set
            unsigned short kind = v.m_Kind;
            ClearContents(v);
            v.m_Kind = kind;
        }
    }
};

// ---------------------------------------------------------------------------
// SUValue

SUValue::SUValue() : m_Kind(KindNone), m_Range(true), m_Lo(0), m_Hi(-1), m_Int(0), m_Real(0.0), m_Data(nullptr) {}

SUValue::SUValue(const SUValue &o) : SUValue() { SUValueOps::CopyFrom(*this, o); }

SUValue &SUValue::operator=(const SUValue &o) {
    if (this != &o) SUValueOps::CopyFrom(*this, o);
    return *this;
}

SUValue::~SUValue() { delete m_Data; }

int SUValue::SetSize() const {
    if (IsIntSetKind(m_Kind)) return SUValueOps::IntSize(*this);
    if (IsStrSetKind(m_Kind)) return SUValueOps::StrSize(*this);
    return 0;
}

namespace {
// An integer looked up in a string set, by its text; out of line, so that the
// integer lookup of the equation passes stays small.
[[gnu::noinline]] int ContainsAsText(const SUValue &set, int value, int &position) {
    return SUValueOps::FindStr(set, std::to_string(value).c_str(), position);
}
}  // namespace

int SUValue::SetContains(int value, int &position) const {
    if (IsIntSetKind(m_Kind) || m_Kind == KindNone) return SUValueOps::FindInt(*this, value, position);
    if (IsStrSetKind(m_Kind)) return ContainsAsText(*this, value, position);
    position = 0;
    return 0;
}

int SUValue::SetContains(const char *value, int &position) const {
    if (!value) value = "";
    if (IsStrSetKind(m_Kind) || m_Kind == KindNone) return SUValueOps::FindStr(*this, value, position);
    if (IsIntSetKind(m_Kind)) {
        int x;
        if (ParseWholeInt(value, x)) return SUValueOps::FindInt(*this, x, position);
        position = SetSize();
        return 0;
    }
    position = 0;
    return 0;
}

void SUValue::SetAddAtOffset(int value, int position) {
    if (!SUValueOps::EnsureSet(*this, QX_TypeIntSet)) {
        HostError("SetAddAtOffset on a value that is not a set");
        return;
    }
    if (IsStrSetKind(m_Kind)) {
        SetAddAtOffset(std::to_string(value).c_str(), position);
        return;
    }
    int at;
    if (SUValueOps::FindInt(*this, value, at)) {
        HostError("SetAddAtOffset: " + std::to_string(value) + " is already an element");
        return;
    }
    if (at != position) {
        HostError("SetAddAtOffset: position " + std::to_string(position) + " of " + std::to_string(value) +
                  " breaks the order; inserted at " + std::to_string(at));
    }
    SUValueOps::InsertInt(*this, value, at);
}

void SUValue::SetAddAtOffset(const char *value, int position) {
    if (!value) value = "";
    if (!SUValueOps::EnsureSet(*this, QX_TypeStrIndex)) {
        HostError("SetAddAtOffset on a value that is not a set");
        return;
    }
    if (IsIntSetKind(m_Kind)) {
        int x;
        if (ParseWholeInt(value, x)) {
            SetAddAtOffset(x, position);
        } else {
            HostError(std::string("SetAddAtOffset of \"") + value + "\" on an integer set");
        }
        return;
    }
    int at;
    if (SUValueOps::FindStr(*this, value, at)) {
        HostError(std::string("SetAddAtOffset: \"") + value + "\" is already an element");
        return;
    }
    if (at != position) {
        HostError(std::string("SetAddAtOffset: position ") + std::to_string(position) + " of \"" + value +
                  "\" breaks the order; inserted at " + std::to_string(at));
    }
    SUValueOps::InsertStr(*this, value, at);
}

void SUValue::ResetType(unsigned short code) {
    SUValueOps::ClearContents(*this);
    m_Kind = code;
}

void SUValue::Clear(int) { SUValueOps::ClearContents(*this); }

SUValue &SUValue::operator+=(const SUValue &other) {
    SUValueOps::Unite(*this, other);
    return *this;
}

SUValue &SUValue::operator+=(int value) {
    SUValueOps::AddInt(*this, value);
    return *this;
}

SUValue &SUValue::operator+=(const char *value) {
    SUValueOps::AddStr(*this, value);
    return *this;
}

SUValue &SUValue::operator*=(const SUValue &other) {
    SUValueOps::Intersect(*this, other);
    return *this;
}

int SUValue::operator>=(const char *word) const {
    if (!word || !IsSet()) return 0;
    int position;
    return SetContains(word, position) ? 1 : 0;
}

int SUValue::CompareCI(const char *a, const char *b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

int SUValue::IntAt(int position) const {
    if (!IsIntSetKind(m_Kind) || position < 0 || position >= SetSize()) return 0;
    return SUValueOps::IntElement(*this, position);
}

const char *SUValue::StrAt(int position) const {
    if (!IsStrSetKind(m_Kind) || position < 0 || position >= SetSize()) return "";
    return m_Data->strs[position].c_str();
}

double SUValue::RealValue() const {
    switch (m_Kind) {
    case KindReal: return m_Real;
    case KindInt: return m_Int;
    case KindText: {
        double v = 0.0;
        return ParseWholeReal(TextValue(), v) ? v : 0.0;
    }
    default: return 0.0;
    }
}

int SUValue::IntValue() const {
    switch (m_Kind) {
    case KindInt: return m_Int;
    case KindReal:
        if (std::isnan(m_Real)) return 0;
        return ClampToInt(static_cast<long long>(std::llround(std::max(-1e18, std::min(1e18, m_Real)))));
    case KindText: {
        int v = 0;
        return ParseWholeInt(TextValue(), v) ? v : 0;
    }
    default: return 0;
    }
}

const char *SUValue::TextValue() const { return m_Kind == KindText && m_Data ? m_Data->text.c_str() : ""; }

bool SUValue::SameAs(const SUValue &o) const {
    if (IsIntSetKind(m_Kind) && IsIntSetKind(o.m_Kind)) {
        int n = SUValueOps::IntSize(*this);
        if (n != SUValueOps::IntSize(o)) return false;
        if (m_Range && o.m_Range) return n == 0 || m_Lo == o.m_Lo;
        for (int i = 0; i < n; ++i)
            if (SUValueOps::IntElement(*this, i) != SUValueOps::IntElement(o, i)) return false;
        return true;
    }
    if (m_Kind != o.m_Kind) return false;
    switch (m_Kind) {
    case KindInt: return m_Int == o.m_Int;
    case KindReal: return m_Real == o.m_Real || (std::isnan(m_Real) && std::isnan(o.m_Real));
    case KindText: return std::strcmp(TextValue(), o.TextValue()) == 0;
    case QX_TypeStrIndex:
        if (SUValueOps::StrSize(*this) != SUValueOps::StrSize(o)) return false;
        return SUValueOps::StrSize(*this) == 0 || m_Data->strs == o.m_Data->strs;
    default: return true;
    }
}

void SUValue::SetInt(int v) {
    SUValueOps::ClearContents(*this);
    m_Kind = KindInt;
    m_Int = v;
}

void SUValue::SetReal(double v) {
    SUValueOps::ClearContents(*this);
    m_Kind = KindReal;
    m_Real = v;
}

void SUValue::SetText(const char *v) {
    SUValueOps::ClearContents(*this);
    m_Kind = KindText;
    SUValueOps::Data(*this).text = v ? v : "";
}

void SUValue::SetIntRange(int lo, int hi) {
    unsigned short kind = IsIntSetKind(m_Kind) ? m_Kind : static_cast<unsigned short>(QX_TypeIntSet);
    SUValueOps::ClearContents(*this);
    m_Kind = kind;
    if (hi >= lo) {
        m_Lo = lo;
        m_Hi = hi;
    }
}

void SUValue::SetEmptyStrSet() { ResetType(QX_TypeStrIndex); }

// ---------------------------------------------------------------------------
// Set value classes

QX_SetValue::QX_SetValue() {}
QX_SetValue::QX_SetValue(unsigned short code) { m_Kind = code; }
QX_SetValue::QX_SetValue(const QX_SetValue &o) : SUValue(o) {}
QX_SetValue &QX_SetValue::operator=(const QX_SetValue &o) {
    SUValue::operator=(o);
    return *this;
}
QX_SetValue::~QX_SetValue() {}
int QX_SetValue::Integer(int position) const { return IntAt(position); }
const char *QX_SetValue::String(int position) const { return StrAt(position); }

QX_IntSetValue::QX_IntSetValue(int first, int last) : QX_SetValue(QX_TypeIntSet) {
    if (first == 0 && last == INT_MIN) last = 0;  // the one-element set {0}
    if (last >= first) {
        m_Lo = first;
        m_Hi = last;
    }
}

QX_IntSetValue::QX_IntSetValue(const char *text) : QX_SetValue(QX_TypeIntSet) {
    if (text && !zidaza::detail::ParseValue(text, QX_TypeIntSet, *this))
        HostError(std::string("QX_IntSetValue: cannot read \"") + text + "\"");
}

QX_IntSetValue::QX_IntSetValue(const QX_SetValue &v) : QX_SetValue(v) {}
QX_IntSetValue::~QX_IntSetValue() {}

QX_StrSetValue::QX_StrSetValue(const char *text) : QX_SetValue(QX_TypeStrIndex) {
    if (text && !zidaza::detail::ParseValue(text, QX_TypeStrIndex, *this))
        HostError(std::string("QX_StrSetValue: cannot read \"") + text + "\"");
}

QX_StrSetValue::QX_StrSetValue(const QX_SetValue &v) : QX_SetValue(v) {}
QX_StrSetValue::~QX_StrSetValue() {}

// ---------------------------------------------------------------------------
// QX_Value

QX_Value::QX_Value(int v, unsigned int flags) : QX_Value(v, 0u, 0u, 0) {
    m_Flags = flags;
    m_Tagged = false;
}
QX_Value::QX_Value(double v, unsigned int flags) : QX_Value(v, 0u, 0u, 0) {
    m_Flags = flags;
    m_Tagged = false;
}
QX_Value::QX_Value(const char *v, unsigned int flags) : QX_Value(v, 0u, 0u, 0) {
    m_Flags = flags;
    m_Tagged = false;
}
QX_Value::QX_Value(const QX_SetValue &v, unsigned int flags) : QX_Value(v, 0u, 0u, 0) {
    m_Flags = flags;
    m_Tagged = false;
}

QX_Value::QX_Value(int v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true) {
    SetInt(v);
}
QX_Value::QX_Value(double v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true) {
    SetReal(v);
}
QX_Value::QX_Value(const char *v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true) {
    SetText(v);
}
QX_Value::QX_Value(const QX_SetValue &v, unsigned int context, unsigned int level, int statement)
    : QX_SetValue(v), m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true) {}
QX_Value::QX_Value(const SUValue &v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true) {
    SUValue::operator=(v);
}

QX_Value::QX_Value(const QX_Value &o)
    : QX_SetValue(o), m_Flags(o.m_Flags), m_Context(o.m_Context), m_Level(o.m_Level), m_Statement(o.m_Statement),
      m_Tagged(o.m_Tagged) {}

QX_Value::~QX_Value() {}

void QX_Value::ResetValue(double v) { SetReal(v); }
void QX_Value::ResetValue(const char *v) { SetText(v); }

// ---------------------------------------------------------------------------
// Iterators

QX_SetIter::QX_SetIter(const SUValue &set)
    : m_Set(&set), m_Position(-1), m_Current(0), m_Lo(set.m_Lo), m_Hi(set.m_Hi),
      m_Range(set.m_Range && IsIntSetKind(set.m_Kind)) {}

QX_SetIter::~QX_SetIter() {}

bool QX_SetIter::Next() {
    int next = m_Position + 1;
    if (m_Range) {
        if (static_cast<long long>(m_Lo) + next > m_Hi) return false;
        m_Position = next;
        m_Current = m_Lo + next;
        return true;
    }
    const SUData *data = m_Set->m_Data;
    if (!data) return false;
    if (IsIntSetKind(m_Set->m_Kind)) {
        if (next >= static_cast<int>(data->ints.size())) return false;
        m_Position = next;
        m_Current = data->ints[next];
        return true;
    }
    if (IsStrSetKind(m_Set->m_Kind)) {
        if (next >= static_cast<int>(data->strs.size())) return false;
        m_Position = next;
        m_Current = 0;
        return true;
    }
    return false;
}

const char *QX_SetIter::String() const { return m_Set->StrAt(m_Position); }

QX_IntegerSetIter::QX_IntegerSetIter(const QX_IntSetValue &set) : QX_SetIter(set) {}
QX_IntegerSetIter::QX_IntegerSetIter(const SUValue &set) : QX_SetIter(set) {}
QX_IntegerSetIter::~QX_IntegerSetIter() {}

QX_StringSetIter::QX_StringSetIter(const SUValue &set) : QX_SetIter(set) {}
QX_StringSetIter::~QX_StringSetIter() {}

// ---------------------------------------------------------------------------
// Parsing of value texts (the user's fixed values, set texts)

namespace zidaza {
namespace detail {

namespace {

std::string Trim(const std::string &s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits the host's text form of a string set, every element ended by a
// double quote ("BFD1\"BFD2\""), into its elements.
bool SplitQuoted(const char *text, std::vector<std::string> &items) {
    items.clear();
    const char *start = text;
    for (const char *p = text; *p; ++p) {
        if (*p != '"') continue;
        if (p == start) return false;
        items.emplace_back(start, p);
        start = p + 1;
    }
    return *start == '\0';
}

// Splits "a,b,c" (optionally in braces) into trimmed items; "" is no item.
bool SplitList(const char *text, std::vector<std::string> &items) {
    std::string s = Trim(text);
    if (!s.empty() && s.front() == '{') {
        if (s.back() != '}') return false;
        s = Trim(s.substr(1, s.size() - 2));
    }
    items.clear();
    if (s.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = s.find(',', start);
        std::string item = Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.empty()) return false;
        items.push_back(item);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

bool ParseValue(const char *text, unsigned short kind, SUValue &out) {
    if (!text) text = "";
    switch (kind) {
    case SUValue::KindInt: {
        int v;
        if (!ParseWholeInt(text, v)) return false;
        out.SetInt(v);
        return true;
    }
    case SUValue::KindReal: {
        double v;
        if (!ParseWholeReal(text, v)) return false;
        out.SetReal(v);
        return true;
    }
    case SUValue::KindText: out.SetText(text); return true;
    case QX_TypeIntSet:
    case QX_TypeIntIndex: {
        std::vector<std::string> items;
        if (!SplitList(text, items)) return false;
        SUValue result;
        result.ResetType(kind);
        for (const std::string &item : items) {
            std::size_t dots = item.find("..");
            int lo, hi;
            if (dots == std::string::npos) {
                if (!ParseWholeInt(item.c_str(), lo)) return false;
                result += lo;
            } else {
                if (!ParseWholeInt(item.substr(0, dots).c_str(), lo) ||
                    !ParseWholeInt(item.substr(dots + 2).c_str(), hi))
                    return false;
                SUValue range;
                range.ResetType(kind);
                range.SetIntRange(lo, hi);
                result += range;
            }
        }
        out = result;
        return true;
    }
    case QX_TypeStrIndex: {
        std::vector<std::string> items;
        if (!(std::strchr(text, '"') ? SplitQuoted(text, items) : SplitList(text, items))) return false;
        SUValue result;
        result.ResetType(kind);
        for (const std::string &item : items) result += item.c_str();
        out = result;
        return true;
    }
    default: {
        int i;
        double r;
        if (ParseWholeInt(text, i)) {
            out.SetInt(i);
        } else if (ParseWholeReal(text, r)) {
            out.SetReal(r);
        } else {
            out.SetText(text);
        }
        return true;
    }
    }
}

}  // namespace detail
}  // namespace zidaza
