// Scalar and set values, and their iterators.
//
// An integer set is kept as the closed range m_Lo .. m_Hi while it is one
// (no storage at all, which is what the equation passes build by the million)
// and as ascending runs of consecutive elements otherwise; it returns to the
// range form as soon as one run is left.  Every operation works on runs, so
// union, intersection and insertion take time in the number of runs, and
// extending a set past its last element (how sets are built) takes constant
// time.  A string set is an ascending vector of strings in byte order;
// membership is exact.  Explicit storage is shared by copies and iterators
// and copied only when a value that shares it changes.
//
// No set holds more than INT_MAX elements: a range, union or text that would
// is refused (zidaza::HostFailure), never cut short.

#include "hoststate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using zidaza::ProtocolEvent;
using zidaza::detail::HostError;
using zidaza::detail::IsIntSetKind;

namespace {

bool IsStrSetKind(unsigned short k) { return k == QX_TypeStrIndex; }

// Widened before subtracting, so INT_MIN .. INT_MAX counts 4294967296 instead of overflowing;
// bounds in reverse order count as empty.
long long RangeSize(int lo, int hi) { return hi < lo ? 0 : static_cast<long long>(hi) - lo + 1; }

int ClampToInt(long long n) { return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n); }

const char *SkipBlanks(const char *s)
{
    // Spaces and tabs alone are blanks here, so a line break after a number makes the whole-text
    // parses below fail.
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

// Whole text (blanks around allowed) as an int.
bool ParseWholeInt(const char *s, int &out)
{
    if (!s)
        return false;
    s = SkipBlanks(s);
    char *end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so a value left by an
    // earlier call would look like a range error.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // Where long is wider than int the two comparisons catch values outside int; where they are
    // equally wide ERANGE does. out is written only once every test has passed.
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    if (*SkipBlanks(end) != '\0')
        return false;
    out = static_cast<int>(v);
    return true;
}

// Takes whatever strtod takes, exponents included, as long as nothing but blanks follows. Unlike
// the integer parse it does not test for overflow. out keeps its value on failure.
bool ParseWholeReal(const char *s, double &out)
{
    if (!s)
        return false;
    s = SkipBlanks(s);
    char *end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *SkipBlanks(end) != '\0')
        return false;
    out = v;
    return true;
}

// Lets lower_bound compare stored strings with a C string without building a std::string per step.
// compare orders by byte value, the order in which the vectors are kept.
bool StrLess(const std::string &a, const char *b) { return a.compare(b) < 0; }

[[noreturn]] void RefuseSize(long long size, const char *what)
{
    zidaza::detail::Refuse(std::string(what) + " has " + std::to_string(size) +
                           " elements; a set holds at most 2147483647");
}

void CheckSize(long long size, const char *what)
{
    if (size > INT_MAX)
        RefuseSize(size, what);
}

// The result is 64 bits wide because a run being built may be larger than a set is allowed to be;
// CheckSize needs the true count.
long long RunSize(const IntRun &r) { return static_cast<long long>(r.hi) - r.lo + 1; }

// Appends lo .. hi (not below what runs holds) to ascending runs, joining
// it to the last run when they touch or overlap.
void AppendRun(std::vector<IntRun> &runs, int lo, int hi)
{
    if (!runs.empty()) {
        IntRun &last = runs.back();
        // Touching counts as overlapping: 1..3 followed by 4..6 becomes 1..6. The sum is taken in
        // 64 bits because last.hi may be INT_MAX.
        if (static_cast<long long>(lo) <= static_cast<long long>(last.hi) + 1) {
            // The new piece may lie inside the last run: appending 3..5 to 1..9 must not shorten
            // it.
            if (hi > last.hi)
                last.hi = hi;
            return;
        }
        // before is the number of elements in all earlier runs. After 1..3, the run 7..9 gets
        // before = 0 + 3, so its first element has position 3.
        runs.push_back({lo, hi, last.before + RunSize(last)});
        return;
    }
    runs.push_back({lo, hi, 0});
}

long long RunsSize(const std::vector<IntRun> &runs)
{
    // The last run's before already counts everything ahead of it, so no loop is needed. This
    // holds only while before is kept right after each change (see Renumber).
    return runs.empty() ? 0 : runs.back().before + RunSize(runs.back());
}

// The runs of an integer set, whichever form it is in: the range form as a
// single run, without storage.
struct RunsView {
    const IntRun *begin = nullptr;
    std::size_t size = 0;
    IntRun single{0, -1, 0};

    const IntRun &operator[](std::size_t k) const { return begin[k]; }
    long long Elements() const { return size ? begin[size - 1].before + RunSize(begin[size - 1]) : 0; }
};

}  // namespace

// The set algorithms, with access to the representation.
struct SUValueOps {
    // An integer looked up in a value not held as a range: an explicit
    // integer set, a string set (by the integer's text) or anything else.
    static int ContainsOutsideRange(const SUValue &v, int value, int &position);
    // The size of a value not held as a range that holds elements.
    static int SizeOutsideRange(const SUValue &v);

    // An integer set leaves the range form for its runs: the ends go back to
    // the empty range, as every value's not held as a range are, so that the
    // range tests read the ends alone (SUValue::RangeHolds).
    static void LeaveRange(SUValue &v)
    {
        v.m_Range = false;
        v.m_Lo = 0;
        v.m_Hi = -1;
    }

    // Storage for writing: a value's own, copied first when shared.
    static SUData &Own(SUValue &v)
    {
        if (!v.m_Data) {
            v.m_Data = new SUData;
        } else if (v.m_Data->refs > 1) {
            // The copy constructor copies the reference count too, hence the reset to 1 on the
            // next line. The old storage keeps its other holders, so its count drops without
            // reaching zero.
            SUData *copy = new SUData(*v.m_Data);
            copy->refs = 1;
            --v.m_Data->refs;
            v.m_Data = copy;
        }
        return *v.m_Data;
    }

    static void Share(SUValue &v, SUData *data)
    {
        // Without this return, a value holding the last reference would delete the storage in
        // Release and then take the deleted block back.
        if (data == v.m_Data)
            return;
        Release(v.m_Data);
        v.m_Data = data;
        if (data)
            ++data->refs;
    }

    // Gives up one reference and nulls the caller's pointer, so a second call on the same pointer
    // does nothing. The storage goes with its last holder.
    static void Release(SUData *&data)
    {
        if (data && --data->refs == 0)
            delete data;
        data = nullptr;
    }

    static RunsView Runs(const SUValue &v)
    {
        RunsView view;
        if (v.m_Range) {
            if (v.m_Hi >= v.m_Lo) {
                view.single = {v.m_Lo, v.m_Hi, 0};
                view.begin = &view.single;
                view.size = 1;
            }
        } else if (v.m_Data) {
            // An explicit set lends its own vector, so the view holds good only until that vector
            // changes or is released. Callers finish reading a view before they rewrite the value
            // it came from.
            view.begin = v.m_Data->runs.data();
            view.size = v.m_Data->runs.size();
        }
        return view;
    }

    // Back to the empty range 0 .. -1 with no storage. The kind is left alone: callers either set
    // it next or, as Clear does, rely on it staying.
    static void ClearContents(SUValue &v)
    {
        v.m_Range = true;
        v.m_Lo = 0;
        v.m_Hi = -1;
        v.m_Int = 0;
        v.m_Real = 0.0;
        Release(v.m_Data);
    }

    static void CopyFrom(SUValue &v, const SUValue &o)
    {
        v.m_Kind = o.m_Kind;
        v.m_Range = o.m_Range;
        v.m_Lo = o.m_Lo;
        v.m_Hi = o.m_Hi;
        v.m_Int = o.m_Int;
        v.m_Real = o.m_Real;
        // Explicit elements are shared, not duplicated, so copying a set costs the same whatever
        // its size; Own separates the two when one of them is written.
        Share(v, o.m_Data);
    }

    // Integer-set view (range or runs), no allocation.
    static long long IntSize(const SUValue &v)
    {
        if (v.m_Range)
            return RangeSize(v.m_Lo, v.m_Hi);
        return v.m_Data ? RunsSize(v.m_Data->runs) : 0;
    }

    // The element at position i, which the caller has checked to be within the set. For runs 1..3
    // and 7..9 (before 0 and 3) and i = 4, no run has before above 4, so the step back lands on
    // 7..9 and gives 7 + (4 - 3) = 8.
    static int IntElement(const SUValue &v, int i)
    {
        if (v.m_Range)
            return v.m_Lo + i;
        const std::vector<IntRun> &runs = v.m_Data->runs;
        auto it = std::upper_bound(runs.begin(), runs.end(), static_cast<long long>(i),
                                   [](long long p, const IntRun &r) { return p < r.before; });
        const IntRun &r = *(it - 1);
        return static_cast<int>(r.lo + (i - r.before));
    }

    // A string set gets storage with its first element, so no storage means empty.
    static int StrSize(const SUValue &v) { return v.m_Data ? static_cast<int>(v.m_Data->strs.size()) : 0; }

    // Stores runs as the value's elements: the range form for one run or
    // none, else the runs.
    static void SetRuns(SUValue &v, std::vector<IntRun> &runs, const char *what)
    {
        // Checked before v is touched, so a refused result leaves v with its old elements.
        CheckSize(RunsSize(runs), what);
        if (runs.size() <= 1)
            return ToRange(v, runs);
        SUData &data = Own(v);
        data.runs.swap(runs);
        LeaveRange(v);
    }

    // The runs to extend in place: a copy of the range form, or the value's own.
    static std::vector<IntRun> &OwnRuns(SUValue &v)
    {
        // Callers may leave a single run behind after their change and so end with Normalise,
        // which restores the range form.
        if (v.m_Range) {
            std::vector<IntRun> &runs = Own(v).runs;
            runs.clear();
            if (v.m_Hi >= v.m_Lo)
                runs.push_back({v.m_Lo, v.m_Hi, 0});
            // Comes after the push, since it resets the very ends that were just copied into the
            // run.
            LeaveRange(v);
            return runs;
        }
        return Own(v).runs;
    }

    // Back to the range form when one run is left (or none).
    static void Normalise(SUValue &v)
    {
        if (v.m_Range || !v.m_Data)
            return;
        std::vector<IntRun> &runs = v.m_Data->runs;
        if (runs.size() <= 1)
            ToRange(v, runs);
    }

    // The range form of one run or none (runs may be the value's own).
    static void ToRange(SUValue &v, const std::vector<IntRun> &runs)
    {
        v.m_Range = true;
        v.m_Lo = runs.empty() ? 0 : runs[0].lo;
        v.m_Hi = runs.empty() ? -1 : runs[0].hi;
        // Released last because runs may live in this storage; both ends have been read by now.
        Release(v.m_Data);
    }

    // Recomputes before from the first run whose predecessors changed. Each value builds on the
    // run ahead of it, so everything ahead of from must already be right.
    static void Renumber(std::vector<IntRun> &runs, std::size_t from)
    {
        for (std::size_t k = from; k < runs.size(); ++k)
            runs[k].before = k ? runs[k - 1].before + RunSize(runs[k - 1]) : 0;
    }

    // Returns 1 with the element's position, or 0 with the position x would take if inserted. With
    // runs 1..3 and 7..9, looking up 8 gives 1 and position 4, looking up 5 gives 0 and position
    // 3. A value not in range form must have storage.
    static int FindInt(const SUValue &v, int x, int &position)
    {
        if (v.m_Range) {
            long long n = RangeSize(v.m_Lo, v.m_Hi);
            if (n == 0 || x < v.m_Lo) {
                position = 0;
                return 0;
            }
            if (x > v.m_Hi) {
                position = static_cast<int>(n);
                return 0;
            }
            position = x - v.m_Lo;
            return 1;
        }
        const std::vector<IntRun> &runs = v.m_Data->runs;
        // Finds the first run that starts above x. Runs ascend without overlapping, so the run
        // just ahead of it is the one place where x can be.
        auto it = std::upper_bound(runs.begin(), runs.end(), x, [](int a, const IntRun &r) { return a < r.lo; });
        if (it == runs.begin()) {
            position = 0;
            return 0;
        }
        const IntRun &r = *(it - 1);
        if (x <= r.hi) {
            position = static_cast<int>(r.before + (static_cast<long long>(x) - r.lo));
            return 1;
        }
        // x lies in the gap after r, so its place is behind all elements up to the end of r.
        position = static_cast<int>(r.before + RunSize(r));
        return 0;
    }

    // Same contract as FindInt: position is where s is, or where InsertStr has to put it to keep
    // the order. A value without storage, one without kind included, answers 0 at position 0.
    static int FindStr(const SUValue &v, const char *s, int &position)
    {
        if (!v.m_Data) {
            position = 0;
            return 0;
        }
        const std::vector<std::string> &strs = v.m_Data->strs;
        auto it = std::lower_bound(strs.begin(), strs.end(), s, StrLess);
        position = static_cast<int>(it - strs.begin());
        return it != strs.end() && it->compare(s) == 0;
    }

    // Inserts x, known absent: joins it to the runs it touches, else makes
    // a run of it; past the last element in constant time.
    static void InsertInt(SUValue &v, int x)
    {
        // Since x is absent, the set grows by exactly one; the check comes before any change.
        CheckSize(IntSize(v) + 1, "a set");
        if (v.m_Range) {
            if (v.m_Hi < v.m_Lo) {
                v.m_Lo = v.m_Hi = x;
                return;
            }
            // A neighbour of either end only moves that end, so no storage is created. The 64-bit
            // arithmetic matters at the limits: INT_MIN - 1 and INT_MAX + 1 do not exist as int.
            if (static_cast<long long>(x) == static_cast<long long>(v.m_Lo) - 1) {
                v.m_Lo = x;
                return;
            }
            if (static_cast<long long>(x) == static_cast<long long>(v.m_Hi) + 1) {
                v.m_Hi = x;
                return;
            }
        }
        // A range reaches this point when x leaves a gap: 1..3 plus 7 is turned into the run 1..3
        // here and then gains the run 7..7.
        std::vector<IntRun> &runs = OwnRuns(v);
        auto it = std::upper_bound(runs.begin(), runs.end(), x, [](int a, const IntRun &r) { return a < r.lo; });
        std::size_t k = static_cast<std::size_t>(it - runs.begin());  // first run above x
        const bool joinsBelow = k > 0 && static_cast<long long>(runs[k - 1].hi) + 1 == x;
        const bool joinsAbove = k < runs.size() && static_cast<long long>(x) + 1 == runs[k].lo;
        // x fills the one-element gap between two runs. With 1..2, 4..5 and 9..9, inserting 3
        // makes the first run 1..5 and erases the second; Renumber then raises before of 9..9 from
        // 4 to 5.
        if (joinsBelow && joinsAbove) {
            runs[k - 1].hi = runs[k].hi;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
            Renumber(runs, k);
        } else if (joinsBelow) {
            runs[k - 1].hi = x;
            // Run k - 1 keeps its own before, as the elements ahead of it are the same; only later
            // runs shift. When x extends the last run there is nothing to renumber.
            Renumber(runs, k);
        } else if (joinsAbove) {
            runs[k].lo = x;
            // Starts one further on, because lowering the start of run k does not change how many
            // elements precede it.
            Renumber(runs, k + 1);
        } else {
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(k), IntRun{x, x, 0});
            Renumber(runs, k);
        }
        // Filling the last gap leaves a single run, which has to go back to the range form.
        Normalise(v);
    }

    // position must come from FindStr on the same value with s absent; nothing here checks order
    // or duplicates, and the binary searches depend on both.
    static void InsertStr(SUValue &v, const char *s, int position)
    {
        std::vector<std::string> &strs = Own(v).strs;
        strs.insert(strs.begin() + position, std::string(s));
    }

    // Turns a value without kind into a set of the given kind; false when the
    // value is something else than a set.
    static bool EnsureSet(SUValue &v, unsigned short kind)
    {
        // The first addition decides the family: an integer turns a value without kind into an
        // integer set, a text into a string set.
        if (v.m_Kind == SUValue::KindNone) {
            ClearContents(v);
            v.m_Kind = kind;
        }
        return v.IsSet();
    }

    static void AddInt(SUValue &v, int x)
    {
        if (!EnsureSet(v, QX_TypeIntSet)) {
            HostError("+= on a value that is not a set");
            return;
        }
        // A string set stores the integer's decimal text, so adding 7 adds "7", the same text that
        // looking up an integer searches for.
        if (IsStrSetKind(v.m_Kind)) {
            AddStr(v, std::to_string(x).c_str());
            return;
        }
        int position;
        // An element already present is silently skipped; InsertInt relies on x being absent.
        if (!FindInt(v, x, position))
            InsertInt(v, x);
    }

    static void AddStr(SUValue &v, const char *s)
    {
        // A null pointer counts as the empty text.
        if (!s)
            s = "";
        if (!EnsureSet(v, QX_TypeStrIndex)) {
            HostError("+= on a value that is not a set");
            return;
        }
        if (IsIntSetKind(v.m_Kind)) {
            int x;
            // Text goes into an integer set by its value, so " 12 " adds 12. Text that is not a
            // whole int is reported and the set stays as it was.
            if (ParseWholeInt(s, x)) {
                AddInt(v, x);
            } else {
                HostError(std::string("+= of \"") + s + "\" on an integer set");
            }
            return;
        }
        int position;
        if (!FindStr(v, s, position))
            InsertStr(v, s, position);
    }

    static void UniteInts(SUValue &v, const SUValue &o)
    {
        const RunsView b = Runs(o);
        if (b.size == 0)
            return;
        const RunsView a = Runs(v);
        // An empty v takes over o's form and shares its storage instead of copying runs. v's own
        // kind is put back, since the two operands may be integer sets of different kinds.
        if (a.size == 0) {
            unsigned short kind = v.m_Kind;
            CopyFrom(v, o);
            v.m_Kind = kind;
            return;
        }
        // Everything of o at or past v's last run: extend v in place.
        if (b[0].lo >= a[a.size - 1].lo) {
            CheckSize(a.Elements() + b.Elements(), "a union");
            // Two ranges that touch or overlap need no storage: 1..5 with 4..9 becomes 1..9. With
            // 8..9 there is a gap, as 8 is above 5 + 1, and the runs are used.
            if (v.m_Range && b.size == 1 && static_cast<long long>(b[0].lo) <= static_cast<long long>(v.m_Hi) + 1) {
                v.m_Hi = std::max(v.m_Hi, b[0].hi);
                return;
            }
            if (o.m_Data && o.m_Data == v.m_Data)
                return;  // the same elements: nothing to add
            // From here on the view a is not read again, since OwnRuns may replace v's storage. b
            // stays usable because it does not look into the storage being extended.
            std::vector<IntRun> &runs = OwnRuns(v);
            for (std::size_t k = 0; k < b.size; ++k)
                AppendRun(runs, b[k].lo, b[k].hi);
            // The pieces may vanish inside v's last run: 1..9 united with 2..3 and 5..6 is still
            // the one run 1..9.
            Normalise(v);
            return;
        }
        // General case, a merge of two ascending lists. The run with the lower start goes first,
        // which is the order AppendRun requires: 1..2, 8..9 with 3..4 gives 1..4, 8..9.
        std::vector<IntRun> result;
        result.reserve(a.size + b.size);
        std::size_t i = 0, j = 0;
        while (i < a.size || j < b.size) {
            const IntRun &r = j == b.size || (i < a.size && a[i].lo <= b[j].lo) ? a[i++] : b[j++];
            AppendRun(result, r.lo, r.hi);
        }
        SetRuns(v, result, "a union");
    }

    static void IntersectInts(SUValue &v, const SUValue &o)
    {
        // Walks both run lists side by side and keeps each overlap. For 1..5, 8..12 against 4..9
        // it keeps 4..5, moves past 1..5 because that ends first, keeps 8..9 and stops.
        const RunsView a = Runs(v), b = Runs(o);
        std::vector<IntRun> result;
        std::size_t i = 0, j = 0;
        while (i < a.size && j < b.size) {
            const int lo = std::max(a[i].lo, b[j].lo), hi = std::min(a[i].hi, b[j].hi);
            if (lo <= hi)
                AppendRun(result, lo, hi);
            // The run that ends first cannot meet anything further on in the other list, so it is
            // the one to leave. On equal ends either may go; the other then yields an empty
            // overlap and is passed over.
            if (a[i].hi < b[j].hi) {
                ++i;
            } else {
                ++j;
            }
        }
        // The result is built apart from v because both views are read until the loop ends.
        SetRuns(v, result, "an intersection");
    }

    static void UniteStrs(SUValue &v, const SUValue &o)
    {
        if (StrSize(o) == 0)
            return;
        // An empty v shares o's strings instead of merging; a later change to either set copies
        // them first.
        if (StrSize(v) == 0) {
            Share(v, o.m_Data);
            return;
        }
        if (v.m_Data == o.m_Data)
            return;  // the same elements
        const std::vector<std::string> &theirs = o.m_Data->strs;
        std::vector<std::string> &mine = Own(v).strs;
        std::vector<std::string> result;
        result.reserve(mine.size() + theirs.size());
        // set_union needs both inputs sorted by the same order; operator< on std::string is the
        // byte order that StrLess uses. A string found in both sets appears once.
        std::set_union(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(result));
        mine.swap(result);
    }

    static void IntersectStrs(SUValue &v, const SUValue &o)
    {
        if (StrSize(v) == 0)
            return;
        if (StrSize(o) == 0) {
            // Own comes first so that other values sharing these strings keep theirs.
            Own(v).strs.clear();
            return;
        }
        if (v.m_Data == o.m_Data)
            return;  // the same elements
        const std::vector<std::string> &theirs = o.m_Data->strs;
        std::vector<std::string> &mine = Own(v).strs;
        std::vector<std::string> result;
        std::set_intersection(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(result));
        mine.swap(result);
    }

    static void Unite(SUValue &v, const SUValue &o)
    {
        // Adding a value to itself or adding one without kind is silently nothing; adding a number
        // or a text value is reported.
        if (&v == &o || !o.IsSet()) {
            if (&v != &o && o.m_Kind != SUValue::KindNone)
                HostError("+= of a value that is not a set");
            return;
        }
        // A v without kind becomes a set of o's kind, so that kind, not a fixed default, carries
        // over.
        if (!EnsureSet(v, o.m_Kind)) {
            HostError("+= on a value that is not a set");
            return;
        }
        if (IsIntSetKind(v.m_Kind) && IsIntSetKind(o.m_Kind)) {
            UniteInts(v, o);
        } else if (IsStrSetKind(v.m_Kind) && IsStrSetKind(o.m_Kind)) {
            UniteStrs(v, o);
        } else if (IsIntSetKind(o.m_Kind)) {  // integers into a string set
            CheckSize(IntSize(o) + StrSize(v), "a union");
            const RunsView b = Runs(o);
            // Integers enter a string set one by one, because numeric order is not byte order:
            // "10" sorts ahead of "9". The counter is 64 bits wide so that a run ending at INT_MAX
            // ends the loop.
            for (std::size_t k = 0; k < b.size; ++k)
                for (long long x = b[k].lo; x <= b[k].hi; ++x)
                    AddInt(v, static_cast<int>(x));
        } else {  // strings into an integer set
            const std::vector<std::string> theirs = o.m_Data ? o.m_Data->strs : std::vector<std::string>();
            // Each word is parsed on its own: those that are whole integers are added, the others
            // are reported and passed over.
            for (const std::string &word : theirs)
                AddStr(v, word.c_str());
        }
    }

    static void Intersect(SUValue &v, const SUValue &o)
    {
        // A v that is not a set is left unchanged, without a report.
        if (&v == &o || !v.IsSet())
            return;
        if (IsIntSetKind(v.m_Kind) && IsIntSetKind(o.m_Kind)) {
            IntersectInts(v, o);
        } else if (IsStrSetKind(v.m_Kind) && IsStrSetKind(o.m_Kind)) {
            IntersectStrs(v, o);
        } else {  // nothing in common with a set of the other family or a non-set
            // The set becomes empty but keeps its kind, so later additions still go to the same
            // family.
            unsigned short kind = v.m_Kind;
            ClearContents(v);
            v.m_Kind = kind;
        }
    }

    // Comparing run by run is enough because equal sets have equal runs: touching runs are joined
    // as they are built, and Runs shows a range as one run.
    static bool SameInts(const SUValue &v, const SUValue &o)
    {
        const RunsView a = Runs(v), b = Runs(o);
        if (a.size != b.size)
            return false;
        for (std::size_t k = 0; k < a.size; ++k)
            if (a[k].lo != b[k].lo || a[k].hi != b[k].hi)
                return false;
        return true;
    }
};

// ---------------------------------------------------------------------------
// SUValue

SUValue::SUValue() : m_Kind(KindNone), m_Range(true), m_Lo(0), m_Hi(-1), m_Int(0), m_Real(0.0), m_Data(nullptr) {}

// The default constructor runs first so that m_Data is null when CopyFrom reaches Share, which
// releases whatever pointer it finds there.
SUValue::SUValue(const SUValue &o) : SUValue() { SUValueOps::CopyFrom(*this, o); }

SUValue &SUValue::operator=(const SUValue &o)
{
    if (this != &o)
        SUValueOps::CopyFrom(*this, o);
    return *this;
}

SUValue::~SUValue() { SUValueOps::Release(m_Data); }

bool SUValue::IsSet() const
{
    return m_Kind == QX_TypeIntSet || m_Kind == QX_TypeIntIndex || m_Kind == QX_TypeStrIndex;
}
bool SUValue::IsStringSet() const { return m_Kind == QX_TypeStrIndex; }
unsigned short SUValue::Kind() const { return m_Kind; }

// Only an integer set held as a range that holds elements has its upper end
// at or above its lower: every other value keeps the ends 0 .. -1.  So the
// ends alone answer for a range, the arrays' index sets and the passes' loops
// among them; hi - lo cannot overflow, since no set holds more than INT_MAX
// elements.
int SUValue::SetSize() const
{
    if (m_Hi >= m_Lo)
        return m_Hi - m_Lo + 1;
    return SUValueOps::SizeOutsideRange(*this);
}

int SUValueOps::SizeOutsideRange(const SUValue &v)
{
    if (IsIntSetKind(v.m_Kind))
        return static_cast<int>(IntSize(v));
    if (IsStrSetKind(v.m_Kind))
        return StrSize(v);
    return 0;
}

// An integer is looked up in a string set by its text.  The position is
// written on every path.
int SUValue::SetContains(int value, int &position) const
{
    // A hit in a range is settled here. A miss goes on to FindInt, which also gives a range's
    // insertion position.
    if (RangePosition(value, position))
        return 1;
    return SUValueOps::ContainsOutsideRange(*this, value, position);
}

int SUValueOps::ContainsOutsideRange(const SUValue &v, int value, int &position)
{
    // A value without kind is an empty range, so FindInt answers 0 at position 0 for it.
    if (IsIntSetKind(v.m_Kind) || v.m_Kind == SUValue::KindNone)
        return FindInt(v, value, position);
    if (IsStrSetKind(v.m_Kind)) {
        // to_chars writes no terminator, so one byte is held back for it. The longest text,
        // -2147483648, has 11 characters.
        char text[16];
        *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
        return FindStr(v, text, position);
    }
    position = 0;
    return 0;
}

int SUValue::SetContains(const char *value, int &position) const
{
    if (!value)
        value = "";
    if (IsStrSetKind(m_Kind) || m_Kind == KindNone)
        return SUValueOps::FindStr(*this, value, position);
    if (IsIntSetKind(m_Kind)) {
        int x;
        // An integer set is searched by value, not spelling: "007" finds 7.
        if (ParseWholeInt(value, x))
            return SUValueOps::FindInt(*this, x, position);
        // Text that is no integer has no place in the order, so the position reported is past the
        // last element.
        position = SetSize();
        return 0;
    }
    position = 0;
    return 0;
}

// The given position is checked, not obeyed: the element goes where the order puts it, and a
// mismatch is reported. The position that SetContains returned for the absent value, with no
// change in between, is the one that matches.
void SUValue::SetAddAtOffset(int value, int position)
{
    if (!SUValueOps::EnsureSet(*this, QX_TypeIntSet)) {
        HostError("SetAddAtOffset on a value that is not a set");
        return;
    }
    if (IsStrSetKind(m_Kind)) {
        SetAddAtOffset(std::to_string(value).c_str(), position);
        return;
    }
    int at;
    // An element already present is reported here, unlike in +=, and the set is left as it is.
    if (SUValueOps::FindInt(*this, value, at)) {
        HostError("SetAddAtOffset: " + std::to_string(value) + " is already an element");
        return;
    }
    if (at != position) {
        HostError("SetAddAtOffset: position " + std::to_string(position) + " of " + std::to_string(value) +
                  " breaks the order; inserted at " + std::to_string(at));
    }
    SUValueOps::InsertInt(*this, value);
}

void SUValue::SetAddAtOffset(const char *value, int position)
{
    if (!value)
        value = "";
    if (!SUValueOps::EnsureSet(*this, QX_TypeStrIndex)) {
        HostError("SetAddAtOffset on a value that is not a set");
        return;
    }
    if (IsIntSetKind(m_Kind)) {
        int x;
        if (ParseWholeInt(value, x)) {
            // The integer overload does not come back here: it hands over to the text one only for
            // string sets, and this is an integer set.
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
    // Uses the position found by the search, not the caller's, so the vector stays sorted.
    SUValueOps::InsertStr(*this, value, at);
}

void SUValue::ResetType(unsigned short code)
{
    SUValueOps::ClearContents(*this);
    m_Kind = code;
}

// The argument is ignored. The kind stays, so a cleared set is still a set, and a number becomes 0
// of the same kind.
void SUValue::Clear(int) { SUValueOps::ClearContents(*this); }

SUValue &SUValue::operator+=(const SUValue &other)
{
    // The event stands ahead of the union, at a point where this still has its old elements.
    QX_PROTOCOL(ProtocolEvent::AddSet, this, &other);
    SUValueOps::Unite(*this, other);
    return *this;
}

SUValue &SUValue::operator+=(int value)
{
    QX_PROTOCOL(ProtocolEvent::AddInt, this, nullptr, value);
    SUValueOps::AddInt(*this, value);
    return *this;
}

SUValue &SUValue::operator+=(const char *value)
{
    SUValueOps::AddStr(*this, value);
    return *this;
}

SUValue &SUValue::operator*=(const SUValue &other)
{
    SUValueOps::Intersect(*this, other);
    return *this;
}

// Membership test returning 1 or 0. A null word and a value that is not a set give 0, and on an
// integer set the word is looked up by its integer value.
int SUValue::operator>=(const char *word) const
{
    int position;
    const int found = word && IsSet() && SetContains(word, position) ? 1 : 0;
    QX_PROTOCOL(ProtocolEvent::InStringSet, this, nullptr, found, 0, word ? word : "");
    return found;
}

int zidaza::detail::CompareIgnoringCase(const char *a, const char *b)
{
    for (const char *p = a ? a : "", *q = b ? b : "";; ++p, ++q) {
        // tolower is undefined for negative arguments other than EOF, and plain char may be
        // signed, hence the cast.
        int ca = std::tolower(static_cast<unsigned char>(*p));
        int cb = std::tolower(static_cast<unsigned char>(*q));
        // The terminator takes part in the comparison, so a prefix sorts first: "ab" against "ABC"
        // compares 0 with 'c' and gives -1. Null pointers are read as empty texts.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

int SUValue::CompareCI(const char *a, const char *b)
{
    const int result = zidaza::detail::CompareIgnoringCase(a, b);
    QX_PROTOCOL(ProtocolEvent::CompareCI, nullptr, nullptr, result, 0,
                (std::string(a ? a : "") + "|" + (b ? b : "")).c_str());
    return result;
}

// A position outside the set, or a value that is not an integer set, gives 0. That looks the same
// as the element 0, so callers that care must check SetSize first.
int SUValue::IntAt(int position) const
{
    if (!IsIntSetKind(m_Kind) || position < 0 || position >= SetSize())
        return 0;
    return SUValueOps::IntElement(*this, position);
}

const char *SUValue::StrAt(int position) const
{
    if (!IsStrSetKind(m_Kind) || position < 0 || position >= SetSize())
        return "";
    // The size test has passed, so storage exists. The pointer leads into it and ends with the
    // next change or release of these strings.
    return m_Data->strs[position].c_str();
}

int SUValue::RunCount() const
{
    if (!IsIntSetKind(m_Kind))
        return 0;
    return static_cast<int>(SUValueOps::Runs(*this).size);
}

void SUValue::RunAt(int run, int &lo, int &hi) const
{
    const RunsView runs = SUValueOps::Runs(*this);
    if (!IsIntSetKind(m_Kind) || run < 0 || static_cast<std::size_t>(run) >= runs.size) {
        // An unknown run comes back as 0 .. -1, so a loop from lo to hi does nothing.
        lo = 0;
        hi = -1;
        return;
    }
    lo = runs[run].lo;
    hi = runs[run].hi;
}

double SUValue::RealValue() const
{
    switch (m_Kind) {
    case KindReal:
        return m_Real;
    case KindInt:
        return m_Int;
    case KindText: {
        double v = 0.0;
        return ParseWholeReal(TextValue(), v) ? v : 0.0;
    }
    default:
        return 0.0;
    }
}

int SUValue::IntValue() const
{
    switch (m_Kind) {
    case KindInt:
        return m_Int;
    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The
    // bounds of 1e18 keep llround within long long, infinities included, and ClampToInt then
    // brings 1e12 down to 2147483647. NaN is dealt with first because it has no place in min and
    // max.
    case KindReal:
        if (std::isnan(m_Real))
            return 0;
        return ClampToInt(static_cast<long long>(std::llround(std::max(-1e18, std::min(1e18, m_Real)))));
    // Text counts only if it is a whole integer: "2.5" gives 0 here but 2.5 from RealValue.
    case KindText: {
        int v = 0;
        return ParseWholeInt(TextValue(), v) ? v : 0;
    }
    default:
        return 0;
    }
}

const char *SUValue::TextValue() const { return m_Kind == KindText && m_Data ? m_Data->text.c_str() : ""; }

bool SUValue::SameAs(const SUValue &o) const
{
    // Integer sets are compared by their elements even when their kinds differ. Everything else
    // must agree in kind first, so the integer 1 and the real 1.0 are not the same.
    if (IsIntSetKind(m_Kind) && IsIntSetKind(o.m_Kind))
        return SUValueOps::SameInts(*this, o);
    if (m_Kind != o.m_Kind)
        return false;
    switch (m_Kind) {
    case KindInt:
        return m_Int == o.m_Int;
    case KindReal:
        // NaN differs from itself under ==, so two NaN values are matched explicitly.
        return m_Real == o.m_Real || (std::isnan(m_Real) && std::isnan(o.m_Real));
    case KindText:
        return std::strcmp(TextValue(), o.TextValue()) == 0;
    case QX_TypeStrIndex:
        if (SUValueOps::StrSize(*this) != SUValueOps::StrSize(o))
            return false;
        // The sizes are equal by now, so if one side has strings both have storage. Shared storage
        // settles it without comparing strings.
        return SUValueOps::StrSize(*this) == 0 || m_Data == o.m_Data || m_Data->strs == o.m_Data->strs;
    default:
        return true;
    }
}

void SUValue::SetInt(int v)
{
    SUValueOps::ClearContents(*this);
    m_Kind = KindInt;
    m_Int = v;
}

void SUValue::SetReal(double v)
{
    SUValueOps::ClearContents(*this);
    m_Kind = KindReal;
    m_Real = v;
}

void SUValue::SetText(const char *v)
{
    std::string text = v ? v : "";  // v may lie in the storage released next
    SUValueOps::ClearContents(*this);
    m_Kind = KindText;
    SUValueOps::Own(*this).text.swap(text);
}

void SUValue::SetIntRange(int lo, int hi)
{
    // Refused before ClearContents, so the value keeps its old contents.
    if (RangeSize(lo, hi) > INT_MAX)
        RefuseSize(RangeSize(lo, hi), ("the range " + std::to_string(lo) + ".." + std::to_string(hi)).c_str());
    // An integer set keeps its particular kind; any other value turns into a QX_TypeIntSet.
    unsigned short kind = IsIntSetKind(m_Kind) ? m_Kind : static_cast<unsigned short>(QX_TypeIntSet);
    SUValueOps::ClearContents(*this);
    m_Kind = kind;
    // Bounds in reverse order leave the ends at 0 .. -1 from ClearContents, the one empty form
    // that SetSize and the iterators expect.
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
QX_SetValue &QX_SetValue::operator=(const QX_SetValue &o)
{
    SUValue::operator=(o);
    return *this;
}
QX_SetValue::~QX_SetValue() {}
int QX_SetValue::Integer(int position) const { return IntAt(position); }
const char *QX_SetValue::String(int position) const { return StrAt(position); }

QX_IntSetValue::QX_IntSetValue(int first, int last) : QX_SetValue(QX_TypeIntSet)
{
    QX_PROTOCOL(ProtocolEvent::SetRange, this, nullptr, first, last);
    if (first == 0 && last == INT_MIN)
        last = 0;  // the one-element set {0}
    if (RangeSize(first, last) > INT_MAX)
        RefuseSize(RangeSize(first, last),
                   ("the range " + std::to_string(first) + ".." + std::to_string(last)).c_str());
    // The base constructor has set up the empty range already, so reversed bounds need no further
    // work.
    if (last >= first) {
        m_Lo = first;
        m_Hi = last;
    }
}

QX_IntSetValue::QX_IntSetValue(const char *text) : QX_SetValue(QX_TypeIntSet)
{
    // A null text gives the empty set. When the text cannot be read ParseValue has not written to
    // *this, so the set stays empty after the report.
    if (text && !zidaza::detail::ParseValue(text, QX_TypeIntSet, *this))
        HostError(std::string("QX_IntSetValue: cannot read \"") + text + "\"");
    QX_PROTOCOL(ProtocolEvent::SetEmpty, this, nullptr, SetSize());
}

// The kind is copied along with the elements, so the new object has v's kind whatever this class
// is called.
QX_IntSetValue::QX_IntSetValue(const QX_SetValue &v) : QX_SetValue(v)
{
    QX_PROTOCOL(ProtocolEvent::SetCopy, this, &v, SetSize());
}
QX_IntSetValue::~QX_IntSetValue() { QX_PROTOCOL(ProtocolEvent::SetReleased, this); }

QX_StrSetValue::QX_StrSetValue(const char *text) : QX_SetValue(QX_TypeStrIndex)
{
    if (text && !zidaza::detail::ParseValue(text, QX_TypeStrIndex, *this))
        HostError(std::string("QX_StrSetValue: cannot read \"") + text + "\"");
}

QX_StrSetValue::QX_StrSetValue(const QX_SetValue &v) : QX_SetValue(v) {}
QX_StrSetValue::~QX_StrSetValue() {}

// ---------------------------------------------------------------------------
// QX_Value

QX_Value::QX_Value(int v, unsigned int flags) : QX_Value(v, 0u, 0u, 0)
{
    // The four-argument constructor stores the value but also marks it as tagged; the flags form
    // takes that mark back and leaves context, level and statement at 0.
    m_Flags = flags;
    m_Tagged = false;
}
QX_Value::QX_Value(double v, unsigned int flags) : QX_Value(v, 0u, 0u, 0)
{
    m_Flags = flags;
    m_Tagged = false;
}
QX_Value::QX_Value(const char *v, unsigned int flags) : QX_Value(v, 0u, 0u, 0)
{
    m_Flags = flags;
    m_Tagged = false;
}
QX_Value::QX_Value(const QX_SetValue &v, unsigned int flags) : QX_Value(v, 0u, 0u, 0)
{
    m_Flags = flags;
    m_Tagged = false;
}

QX_Value::QX_Value(int v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true)
{
    SetInt(v);
}
QX_Value::QX_Value(double v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true)
{
    SetReal(v);
}
QX_Value::QX_Value(const char *v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true)
{
    SetText(v);
}
QX_Value::QX_Value(const QX_SetValue &v, unsigned int context, unsigned int level, int statement)
    : QX_SetValue(v), m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true)
{
}
QX_Value::QX_Value(const SUValue &v, unsigned int context, unsigned int level, int statement)
    : m_Flags(0), m_Context(context), m_Level(level), m_Statement(statement), m_Tagged(true)
{
    SUValue::operator=(v);
}

QX_Value::QX_Value(const QX_Value &o)
    : QX_SetValue(o), m_Flags(o.m_Flags), m_Context(o.m_Context), m_Level(o.m_Level), m_Statement(o.m_Statement),
      m_Tagged(o.m_Tagged)
{
}

QX_Value::~QX_Value() {}

// Replaces kind and content only; flags, context, level, statement and the tagged mark stay.
void QX_Value::ResetValue(double v) { SetReal(v); }
void QX_Value::ResetValue(const char *v) { SetText(v); }

// ---------------------------------------------------------------------------
// Iterators: a range by its bounds, an explicit set by a share of its storage.

QX_SetIter::QX_SetIter(const SUValue &set)
    : m_Data(nullptr), m_Position(-1), m_Current(0), m_Lo(set.m_Lo), m_Hi(INT_MIN), m_Run(set.m_Hi), m_Kind(set.m_Kind),
      m_Range(set.m_Range && IsIntSetKind(set.m_Kind))
{
    // For a range, m_Run holds the upper end until the first Next moves it to m_Hi; for explicit
    // runs it is the index of the current run and starts at 0. Other kinds also carry m_Range from
    // ClearContents, which is why the kind is tested with it.
    if (!m_Range) {
        m_Run = 0;
        if (set.m_Data) {
            m_Data = set.m_Data;
            // This extra reference fixes what the iterator walks: if the set changes meanwhile,
            // Own sees more than one holder and copies, and the iterator goes on over the old
            // elements.
            ++set.m_Data->refs;
        }
    }
}

QX_SetIter::QX_SetIter(const QX_SetIter &o)
    : m_Data(o.m_Data), m_Position(o.m_Position), m_Current(o.m_Current), m_Lo(o.m_Lo), m_Hi(o.m_Hi), m_Run(o.m_Run),
      m_Kind(o.m_Kind), m_Range(o.m_Range)
{
    // The storage is held as const, since iterators do not change elements; the cast is there for
    // the count alone.
    if (m_Data)
        ++const_cast<SUData *>(m_Data)->refs;
}

QX_SetIter &QX_SetIter::operator=(const QX_SetIter &o)
{
    if (this == &o)
        return *this;
    // The new share is taken before the old one is given up, so storage held by both iterators
    // cannot drop to zero in between.
    SUData *mine = const_cast<SUData *>(m_Data);
    m_Data = o.m_Data;
    if (m_Data)
        ++const_cast<SUData *>(m_Data)->refs;
    SUValueOps::Release(mine);
    m_Position = o.m_Position;
    m_Current = o.m_Current;
    m_Lo = o.m_Lo;
    m_Hi = o.m_Hi;
    m_Run = o.m_Run;
    m_Kind = o.m_Kind;
    m_Range = o.m_Range;
    return *this;
}

QX_SetIter::~QX_SetIter()
{
    SUData *data = const_cast<SUData *>(m_Data);
    SUValueOps::Release(data);
}

// A range steps from its first element to its last; an explicit integer set
// through its runs; a string set through its positions.
bool QX_SetIter::Next()
{
    zidaza::detail::CheckStop();
    bool moved = false;
    if (m_Range) {
        // For a range m_Position only tells whether iteration has begun: -1 before, 0 after. The
        // range 3..5 yields 3, 4, 5 and then false; m_Current stays at 5, so further calls return
        // false too. Stepping only below m_Hi also keeps it from passing INT_MAX.
        if (m_Position >= 0) {
            moved = m_Current < m_Hi;
            m_Current += moved;
        } else if (m_Lo <= m_Run) {
            moved = true;
            m_Position = 0;
            m_Current = m_Lo;
            m_Hi = m_Run;
        }
    } else if (m_Data && IsIntSetKind(m_Kind)) {
        const std::vector<IntRun> &runs = m_Data->runs;
        if (m_Position < 0) {
            if (!runs.empty()) {
                m_Run = 0;
                m_Current = runs[0].lo;
                moved = true;
            }
        } else if (m_Current < runs[m_Run].hi) {
            ++m_Current;
            moved = true;
        } else if (static_cast<std::size_t>(m_Run) + 1 < runs.size()) {
            ++m_Run;
            m_Current = runs[m_Run].lo;
            moved = true;
        }
        if (moved)
            ++m_Position;
    } else if (m_Data && IsStrSetKind(m_Kind)) {
        // At the end the position stays on the last string, so String still returns it after Next
        // has given false. The integer side is kept at 0 for string sets.
        if (m_Position + 1 < static_cast<int>(m_Data->strs.size())) {
            ++m_Position;
            m_Current = 0;
            moved = true;
        }
    }
    QX_PROTOCOL(ProtocolEvent::Next, this, nullptr, moved, moved ? m_Current : 0);
    return moved;
}

// Gives 0 before the first Next and the last element once an integer set is exhausted, so the
// result of Next has to be checked first.
int QX_SetIter::Integer() const { return m_Current; }

const char *QX_SetIter::String() const
{
    // Before the first Next the position is -1 and the result is the empty text. Otherwise the
    // pointer leads into storage the iterator itself holds a share of.
    if (!m_Data || !IsStrSetKind(m_Kind) || m_Position < 0 || m_Position >= static_cast<int>(m_Data->strs.size()))
        return "";
    return m_Data->strs[m_Position].c_str();
}

QX_IntegerSetIter::QX_IntegerSetIter(const QX_IntSetValue &set) : QX_SetIter(set)
{
    QX_PROTOCOL(ProtocolEvent::IterMade, this, &set);
}
QX_IntegerSetIter::QX_IntegerSetIter(const SUValue &set) : QX_SetIter(set)
{
    QX_PROTOCOL(ProtocolEvent::IterMade, this, &set);
}
QX_IntegerSetIter::~QX_IntegerSetIter() { QX_PROTOCOL(ProtocolEvent::IterReleased, this); }

int QX_IntegerSetIter::v() const
{
    QX_PROTOCOL(ProtocolEvent::ReadV, this, nullptr, m_Current);
    return m_Current;
}

// Returns the same element as v; the two differ in the event they raise.
int QX_IntegerSetIter::fv() const
{
    QX_PROTOCOL(ProtocolEvent::ReadFv, this, nullptr, m_Current);
    return m_Current;
}

QX_StringSetIter::QX_StringSetIter(const SUValue &set) : QX_SetIter(set) {}
QX_StringSetIter::~QX_StringSetIter() {}

// ---------------------------------------------------------------------------
// Parsing of value texts (the user's fixed values, set texts)

namespace zidaza {
namespace detail {

namespace {

std::string Trim(const std::string &s)
{
    // Text that is empty or all blanks has no first non-blank, and e is then not used.
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits the host's text form of a string set, every element ended by a
// double quote ("BFD1\"BFD2\""), into its elements.
bool SplitQuoted(const char *text, std::vector<std::string> &items)
{
    items.clear();
    const char *start = text;
    for (const char *p = text; *p; ++p) {
        if (*p != '"')
            continue;
        // An empty element, from a leading quote or two quotes in a row, makes the text
        // unreadable.
        if (p == start)
            return false;
        items.emplace_back(start, p);
        start = p + 1;
    }
    // Anything after the last quote is an element without its end and fails the split: A"B is
    // refused, A"B" gives A and B.
    return *start == '\0';
}

// Splits "a,b,c" (optionally in braces) into trimmed items; "" is no item.
bool SplitList(const char *text, std::vector<std::string> &items)
{
    std::string s = Trim(text);
    if (!s.empty() && s.front() == '{') {
        // A lone "{" fails here, as its last character is not "}", so at least two characters are
        // left for the substr below.
        if (s.back() != '}')
            return false;
        s = Trim(s.substr(1, s.size() - 2));
    }
    items.clear();
    // Empty text and "{}" are valid and mean no items, whereas an empty item between or after
    // commas fails below.
    if (s.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = s.find(',', start);
        std::string item = Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.empty())
            return false;
        items.push_back(item);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

}  // namespace

// Reads text as a value of the given kind. Every return of false comes before out is written, so
// the caller's value survives a failed parse.
bool ParseValue(const char *text, unsigned short kind, SUValue &out)
{
    if (!text)
        text = "";
    switch (kind) {
    case SUValue::KindInt: {
        int v;
        if (!ParseWholeInt(text, v))
            return false;
        out.SetInt(v);
        return true;
    }
    case SUValue::KindReal: {
        double v;
        if (!ParseWholeReal(text, v))
            return false;
        out.SetReal(v);
        return true;
    }
    case SUValue::KindText:
        out.SetText(text);
        return true;
    case QX_TypeIntSet:
    case QX_TypeIntIndex: {
        std::vector<std::string> items;
        if (!SplitList(text, items))
            return false;
        // Built apart and assigned at the end, since a later item may still fail.
        SUValue result;
        result.ResetType(kind);
        for (const std::string &item : items) {
            // An item is one integer or lo..hi: "3..7" splits at the dots into 3 and 7, with
            // blanks allowed around each. Items may come in any order and overlap, so "5, 1..3, 2"
            // gives 1..3 and 5. A reversed item such as "5..2" is an empty range and adds nothing.
            std::size_t dots = item.find("..");
            int lo, hi;
            if (dots == std::string::npos) {
                if (!ParseWholeInt(item.c_str(), lo))
                    return false;
                SUValueOps::AddInt(result, lo);
            } else {
                if (!ParseWholeInt(item.substr(0, dots).c_str(), lo) ||
                    !ParseWholeInt(item.substr(dots + 2).c_str(), hi))
                    return false;
                SUValue range;
                range.ResetType(kind);
                range.SetIntRange(lo, hi);
                SUValueOps::Unite(result, range);
            }
        }
        out = result;
        return true;
    }
    case QX_TypeStrIndex: {
        std::vector<std::string> items;
        // One double quote anywhere selects the quoted form; without any, the text is read as a
        // comma list. AddStr then sorts the items and drops duplicates.
        if (!(std::strchr(text, '"') ? SplitQuoted(text, items) : SplitList(text, items)))
            return false;
        SUValue result;
        result.ResetType(kind);
        for (const std::string &item : items)
            SUValueOps::AddStr(result, item.c_str());
        out = result;
        return true;
    }
    default: {
        int i;
        double r;
        // For other kinds the text decides, narrowest reading first, because the real parse would
        // accept integers too: "12" becomes an integer, "1.5" a real and "north" a text. An
        // integer too large for int, such as 3000000000, becomes a real.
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
