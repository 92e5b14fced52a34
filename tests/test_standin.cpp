// Tests of the stand-in host runtime: values and sets, the heap, registration
// and navigation, assignments, arrays and the two equation passes.

#include "standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using zidaza::ExpressionPass;

// Drains a fresh iterator into a vector, so that a test compares the contents and the order of a
// set in one step. An iterator starts before the first element, so Next() has to succeed before
// v() is read, and an empty set gives an empty vector.
std::vector<int> Elements(const SUValue &v)
{
    std::vector<int> out;
    QX_IntegerSetIter it(v);
    while (it.Next())
        out.push_back(it.v());
    return out;
}

// The string counterpart of Elements(). String() is copied into a std::string at each step, so the
// result does not depend on the iterator, which is gone on return. The words come in the order the
// iterator meets them, which the tests expect to be sorted.
std::vector<std::string> Words(const SUValue &v)
{
    std::vector<std::string> out;
    QX_StringSetIter it(v);
    while (it.Next())
        out.push_back(it.String());
    return out;
}

// Shows whether an integer set keeps any storage of its own.
struct PeekSet : QX_IntSetValue {
    PeekSet(int first, int last) : QX_IntSetValue(first, last) {}
    // A null m_Data means that the set is held by its bounds alone, which is what the range tests
    // look for after each union.
    bool Stored() const { return m_Data != nullptr; }
    bool IsRange() const { return m_Range; }
};

// ---------------------------------------------------------------------------
// Test types built the way the library builds its own

struct DefaultedReal : QX_REALPARAMETER {
    // The base is built with false and the attributes are initialised here instead. While a base
    // constructor runs, a virtual call reaches the base's own functions; from this body it reaches
    // the QX_DefaultVALUE below, so the default 4 is seen.
    DefaultedReal() : QX_REALPARAMETER(false) { InitializeSystemAttributes(); }
    QX_Value *QX_DefaultVALUE() const override
    {
        // The caller gets a pointer, so the value is static and outlives the call; one object
        // serves all instances. It is written as the integer 4 and a real parameter reads it as
        // 4.0.
        static QX_Value value(4, 0u);
        return &value;
    }
};

struct RealVirtual : QX_VirtualBase {
    RealVirtual() : QX_VirtualBase(nullptr) {}
    // Makes the object that stands behind the virtual. The virtual owns it:
    // VirtualObjectIsOwnedAndDefaulted counts one more live block while a Model exists and none
    // once it is gone.
    QX_Type *NewDefaultVirtual() override { return new DefaultedReal; }
    const char *VirtualBaseType() override { return "REALPARAMETER"; }
};

// A link to another model, which holds no value of its own: Fix() on it answers false. Once
// zidaza::Link() has set its target, a path goes on through it, so M.X.B is property B of the
// linked model.
struct ModelLink : QX_ExternalBase {
    ModelLink() : QX_ExternalBase(nullptr) {}
    const char *ExternalTypeName() override { return "Model"; }
};

// An array over one integer index. Find() calls NewElement() for an index it does not hold yet and
// returns the existing element otherwise. The elements are variables, so the equation passes can
// name them.
struct VarArray : QX_BASE_I {
    QX_Type *NewElement() override { return new QX_REALVARIABLE(true); }
};

// The same array keyed by a string; its elements are kept in the sorted order of their words.
struct WordArray : QX_BASE_S {
    QX_Type *NewElement() override { return new QX_REALVARIABLE(true); }
};

// Two indices (integer, string) on the host's generic lookup; records the
// slot of every element it creates.
struct Matrix2 : QX_Matrix {
    // The base class is constructed before these members, so the address it is given in the
    // initialiser list points at sets that do not exist yet. Their kinds are therefore set in the
    // constructor's body, once both have been built.
    QX_SetValue values[2];
    std::vector<int> createdAt;
    Matrix2() : QX_Matrix(2, values)
    {
        // The order of the kinds fixes the text form of an index: an integer, a comma, a word and
        // a closing bracket, as in "10,x)".
        values[0].ResetType(QX_TypeIntIndex);
        values[1].ResetType(QX_TypeStrIndex);
    }
    QX_Type *NewElement() override
    {
        // The lookup has to set m_ElementOffset before it asks for the element, since the slot is
        // read here. For (10,z) as the third column of the first row the recorded slot is 2.
        createdAt.push_back(m_ElementOffset);
        return new QX_REALVARIABLE(true);
    }
    // Writes the store as text, slot by slot, with '-' for an empty slot. The last index runs
    // fastest: with rows 10 and 30 and columns x, y, z, slot 5 is (30,z).
    std::string Layout() const
    {
        std::string out;
        for (unsigned i = 0; i < m_Elements.Elements(); ++i) {
            if (i)
                out += ' ';
            out += m_Elements[i] ? m_Elements[i]->Name() : "-";
        }
        return out;
    }
};

// The model that most tests share. It registers eleven properties of different kinds, and its two
// hooks let a test supply assignments or residuals without a model type of its own. Both hooks
// start empty, which leaves the base behaviour plus the fixed structure pass.
struct Model : QX_ModelTypeEx2 {
    QX_REALPARAMETER A, B, C;
    QX_INTEGERPARAMETER N;
    QX_STRINGPARAMETER METHOD;
    QX_STRINGSET INTEGRALS;
    QX_INTEGERSET QX_VALUE_SET1;
    VarArray VALUE;
    RealVirtual V;
    ModelLink X;
    QX_REALVARIABLE P;

    // Takes the two Jacobian pointers and the equation count by reference, because AddEquation and
    // AddTerm move them on as the hook sends its residuals.
    std::function<void(Model &, int *&, int *&, int &)> expressions;
    std::function<void(Model &)> assignments;

    Model()
    {
        // The order of these calls is the order in which Registrations() and Properties() list
        // them: A is entry 0, V is 8, X is 9 and P is 10. The tests address entries by these
        // numbers, and also rely on which descriptions are null, so a new property belongs at the
        // end and changes the expected count of 11.
        A.AddProperty(this, "A", "first", QX_DirNone, false);
        B.AddProperty(this, "B", nullptr, QX_DirNone, false);
        C.AddProperty(this, "C", nullptr, QX_DirNone, false);
        N.AddProperty(this, "N", nullptr, QX_DirNone, false);
        METHOD.AddProperty(this, "METHOD", nullptr, QX_DirNone, false);
        INTEGRALS.AddProperty(this, "INTEGRALS", "integrals", QX_DirNone, false);
        QX_VALUE_SET1.AddProperty(this, "QX_VALUE_SET1", nullptr, QX_DirNone, false);
        VALUE.AddProperty(this, "VALUE", nullptr, QX_DirNone, false);
        V.AddProperty(this, "V", "virtual", QX_DirInput, false);
        X.AddProperty(this, "X", nullptr, QX_DirOutput, false);
        P.AddProperty(this, "P", nullptr, QX_DirNone, false);
    }

    // Returns VALUE(i), creating it on first use; later calls give the same object, so its address
    // and m_VarIndex can be compared across passes. The cast holds because VarArray makes nothing
    // but QX_REALVARIABLE elements.
    QX_REALVARIABLE &Value(int i) { return *static_cast<QX_REALVARIABLE *>(VALUE.Find(i)); }

    long ExecuteAssignments(int level, int context) override
    {
        // The base runs first and one level lower, then the hook. The result is the base's alone:
        // what the hook assigns shows in the values and in ChangeCount(), not in the number
        // returned.
        long r = QX_ModelTypeEx2::ExecuteAssignments(level - 1, context);
        if (assignments)
            assignments(*this);
        return r;
    }

    // The shape of a generated structure pass: one equation in group base+1
    // naming VALUE(1), VALUE(2); one in base+2 naming VALUE(1).
    int SetUpEquations() override
    {
        // The base result is the number of equations already there, and a negative one is passed
        // on at once, before an equation is declared.
        int r = QX_ModelType::SetUpEquations();
        if (r < 0)
            return r;
        // The last group is read after the base call, so that the numbering goes on from where the
        // base left it. With a last group of 40 and a base result of 4, the groups are 41 and 42
        // and the result is 6.
        int base = m_stLastGroup, count = r;
        // SetGroupLimits opens an equation and the non-zeros that follow belong to it, so the
        // order of these calls decides the recording: entries 0 and 1 go to the first equation and
        // entry 2 to the second.
        SetGroupLimits(base + 1);
        ++count;
        AddNonZero(Value(1));
        AddNonZero(Value(2));
        SetGroupLimits(base + 2);
        ++count;
        AddNonZero(Value(1));
        return SetLocalEqnCount(count);
    }

    int JacPattern(int *&rows, int *&cols, QX_EquationType **equations) override
    {
        // Called once per pass, ahead of the base and the hook; the expression test checks that
        // the pass counted exactly one reset.
        ResetExpressions();
        // The count starts from the base result, so the first equation of the hook gets that
        // number as its index: 10 when the base answers 10.
        int count = QX_ModelType::JacPattern(rows, cols, equations);
        // An empty std::function throws when called, so a model without a hook skips it and sends
        // no equations of its own.
        if (expressions)
            expressions(*this, rows, cols, count);
        return count;
    }
};

// Gives each of its tests a fresh session with assignment logging on. The death tests and
// StandinLogs are plain tests outside it, so they do their own set-up.
class Standin : public ::testing::Test {
protected:
    void SetUp() override
    {
        zidaza::Reset();
        // Tests that read AssignmentLog() or IndexSetLog() depend on this switch: as StandinLogs
        // shows, both stay empty without it.
        zidaza::LogAssignments(true);
    }
    // Cancels failures that were asked for but not used up. TearDown also runs after a failed
    // ASSERT, so a test that stops early does not make the next one's allocations fail.
    void TearDown() override { zidaza::FailNextAllocations(0); }
};

// ---------------------------------------------------------------------------
// Sets

TEST_F(Standin, IntegerRangesHoldTheirElements)
{
    struct Case {
        int lo, hi;
        std::vector<int> elements;
    };
    // A last element below the first gives an empty set, as for 5..1 and 0..-1, with one
    // exception: INT_MIN as the last element means the single element given first, so (0, INT_MIN)
    // is {0}.
    const Case cases[] = {
        {1, 5, {1, 2, 3, 4, 5}}, {3, 3, {3}}, {5, 1, {}}, {0, -1, {}}, {0, INT_MIN, {0}}, {-2, 1, {-2, -1, 0, 1}},
    };
    for (const Case &c : cases) {
        QX_IntSetValue s(c.lo, c.hi);
        EXPECT_EQ(Elements(s), c.elements) << c.lo << ".." << c.hi;
        EXPECT_EQ(s.SetSize(), static_cast<int>(c.elements.size()));
    }
}

TEST_F(Standin, RangesStayRangesWithoutStorage)
{
    // Each union touches the range before it: {0} and 1..8 make 0..8, and 9 makes 0..9. The set
    // can therefore stay a pair of bounds, with no storage.
    PeekSet cross(0, INT_MIN);  // {0}
    cross += QX_IntSetValue(1, 8);
    cross += 9;
    EXPECT_TRUE(cross.IsRange());
    EXPECT_FALSE(cross.Stored());
    EXPECT_EQ(Elements(cross), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // 7 leaves 4, 5 and 6 out, so the bounds no longer describe the set. Adding 4..6 closes the
    // gap, and the set has to turn back into the range form by itself.
    PeekSet gap(1, 3);
    gap += 7;  // no longer one range
    EXPECT_FALSE(gap.IsRange());
    gap += QX_IntSetValue(4, 6);  // contiguous again
    EXPECT_TRUE(gap.IsRange());
    EXPECT_EQ(Elements(gap), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Standin, BuiltEmptyAndExtendedAscending)
{
    // A null pointer builds an empty integer set. The five insertions come out of order and name 3
    // twice, so four elements remain, in ascending order.
    QX_IntSetValue s(nullptr);
    EXPECT_EQ(s.SetSize(), 0);
    for (int x : {9, 3, 7, 1, 3})
        s += x;
    EXPECT_EQ(Elements(s), (std::vector<int>{1, 3, 7, 9}));

    QX_SetValue empty(QX_TypeIntSet);
    // Clear(0) drops the elements but keeps the kind, so the value is still an integer set that
    // can be iterated.
    empty.Clear(0);
    EXPECT_EQ(empty.SetSize(), 0);
    EXPECT_EQ(empty.Kind(), QX_TypeIntSet);
    EXPECT_EQ(Elements(empty), std::vector<int>{});
}

TEST_F(Standin, UnionAndIntersection)
{
    QX_IntSetValue a(1, 3);
    a += QX_IntSetValue(7, 9);
    EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 3, 7, 8, 9}));

    // A range cut by a set of two runs: 2..8 and {1..3,7..9} share 2, 3, 7 and 8, so the result
    // cannot stay one range.
    QX_IntSetValue b(2, 8);
    b *= a;
    EXPECT_EQ(Elements(b), (std::vector<int>{2, 3, 7, 8}));

    // A range cut by a range is a range again, here 5..10. The second cut shares nothing with it
    // and has to leave an empty set rather than bounds turned round.
    QX_IntSetValue c(1, 10);
    c *= QX_IntSetValue(5, 20);
    EXPECT_EQ(Elements(c), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    c *= QX_IntSetValue(20, 30);
    EXPECT_EQ(c.SetSize(), 0);

    // The union keeps one copy of idx. The words are ordered by character, with a prefix first:
    // idx, then idxdy, then idy, because x comes before y.
    QX_StrSetValue w("idx,idy");
    w += QX_StrSetValue("idxdy,idx");
    EXPECT_EQ(Words(w), (std::vector<std::string>{"idx", "idxdy", "idy"}));
    // "none" is not in the left set, so an intersection does not bring it in; idxdy goes because
    // the right set lacks it.
    w *= QX_StrSetValue("idy,none,idx");
    EXPECT_EQ(Words(w), (std::vector<std::string>{"idx", "idy"}));
}

// An iterator keeps what it iterates: the set value may change or go first.
TEST_F(Standin, IteratorsOutliveTheirSetValues)
{
    struct Case {
        std::function<QX_IntSetValue *()> make;
        std::vector<int> elements;
    };
    // One case for each form an iterator may have to keep: a plain range, a single element added
    // to an empty set, and three separate runs.
    const Case cases[] = {
        {[] { return new QX_IntSetValue(3, 6); }, {3, 4, 5, 6}},
        {[] {
             auto *s = new QX_IntSetValue(nullptr);
             *s += 9;
             return s;
         },
         {9}},
        {[] {
             auto *s = new QX_IntSetValue(0, INT_MIN);
             *s += QX_IntSetValue(4, 5);
             *s += 8;
             return s;
         },
         {0, 4, 5, 8}},
    };
    for (const Case &c : cases) {
        QX_IntSetValue *set = c.make();
        QX_IntegerSetIter it(*set);
        *set += 100;  // changed, then released, before the first Next()
        delete set;
        std::vector<int> seen;
        while (it.Next())
            seen.push_back(it.v());
        EXPECT_EQ(seen, c.elements);
        EXPECT_FALSE(it.Next());
    }
    QX_StrSetValue *words = new QX_StrSetValue("b,a");
    QX_StringSetIter w(*words);
    delete words;
    ASSERT_TRUE(w.Next());
    EXPECT_STREQ(w.String(), "a");
    // The copy is taken while the original stands on "a", so it goes on with "b" and not from the
    // start.
    QX_StringSetIter copy(w);
    ASSERT_TRUE(copy.Next());
    EXPECT_STREQ(copy.String(), "b");
    EXPECT_FALSE(copy.Next());
}

// A range iterator stops at its last element, also at the ends of the int
// range, and stays stopped; a copy or an assignment made part-way goes on
// from the element the original is at.
TEST_F(Standin, RangeIteratorsStopAtTheirLastElement)
{
    struct Case {
        int lo, hi;
        std::vector<int> elements;
    };
    // At INT_MAX there is no next integer: a loop that steps first and compares afterwards would
    // overflow, which is undefined for int. The end therefore has to be recognised while standing
    // on the last element.
    const Case cases[] = {
        {3, 5, {3, 4, 5}},
        {7, 7, {7}},
        {5, 4, {}},
        {0, INT_MIN, {0}},
        {INT_MAX - 2, INT_MAX, {INT_MAX - 2, INT_MAX - 1, INT_MAX}},
        {INT_MIN, INT_MIN + 1, {INT_MIN, INT_MIN + 1}},
    };
    for (const Case &c : cases) {
        // The set is a temporary and is gone at the end of this statement, so the steps below use
        // what the iterator holds itself.
        QX_IntegerSetIter it(QX_IntSetValue(c.lo, c.hi));
        std::vector<int> seen;
        while (it.Next())
            seen.push_back(it.v());
        EXPECT_EQ(seen, c.elements) << c.lo << " .. " << c.hi;
        // Asked twice, because an iterator that kept counting after its end could start to answer
        // true again.
        EXPECT_FALSE(it.Next());
        EXPECT_FALSE(it.Next());
    }

    QX_IntegerSetIter it(QX_IntSetValue(1, 4));
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.Next());
    QX_IntegerSetIter copy(it);
    // Starts on another set, {9}, so that the assignment has to replace both the elements and the
    // position.
    QX_IntegerSetIter assigned(QX_IntSetValue(9, 9));
    assigned = it;
    // The three are drained one after another. Each still stands on 2 when its turn comes, which
    // shows that draining one does not move the others.
    for (QX_IntegerSetIter *i : {&copy, &assigned, &it}) {
        EXPECT_EQ(i->v(), 2);
        std::vector<int> rest;
        while (i->Next())
            rest.push_back(i->fv());
        EXPECT_EQ(rest, (std::vector<int>{3, 4}));
    }
}

// With the protocol kept, a step records whether it moved and to which
// element, and a read the value it returns: an iterator's v() and fv(), an
// integer parameter's v() and fv().
TEST_F(Standin, StepsAndReadsAreLogged)
{
    using Event = zidaza::ProtocolEvent;
    QX_INTEGERPARAMETER n(true);
    // Fixed before the logs are cleared, so that nothing from the set-up is among the events
    // compared below.
    ASSERT_TRUE(zidaza::Fix(&n, "42"));
    QX_IntegerSetIter it(QX_IntSetValue(5, 6));
    zidaza::ClearLogs();
    zidaza::LogProtocol(true);
    // The elements of a braced list are evaluated from left to right, so the calls happen, and are
    // logged, in the order written. The third Next() finds no element and gives 0.
    const int reads[] = {it.Next(), it.v(), it.Next(), it.fv(), it.Next(), n.v(), n.fv()};
    zidaza::LogProtocol(false);
    EXPECT_EQ(std::vector<int>(std::begin(reads), std::end(reads)), (std::vector<int>{1, 5, 1, 6, 0, 42, 42}));

    struct Expected {
        Event::Kind kind;
        const void *object;
        long long a, b;
    };
    // For a step, a tells whether it moved and b is the element reached; a step that fails records
    // 0 and 0. For a read, a is the value returned and b is 0. The object is the address of the
    // iterator or parameter itself.
    const Expected expected[] = {
        {Event::Next, &it, 1, 5}, {Event::ReadV, &it, 5, 0}, {Event::Next, &it, 1, 6},   {Event::ReadFv, &it, 6, 0},
        {Event::Next, &it, 0, 0}, {Event::ReadV, &n, 42, 0}, {Event::ReadFv, &n, 42, 0},
    };
    const std::vector<Event> &log = zidaza::ProtocolLog();
    ASSERT_EQ(log.size(), std::size(expected));
    for (std::size_t k = 0; k < log.size(); ++k) {
        EXPECT_EQ(log[k].kind, expected[k].kind) << k;
        EXPECT_EQ(log[k].object, expected[k].object) << k;
        EXPECT_EQ(log[k].a, expected[k].a) << k;
        EXPECT_EQ(log[k].b, expected[k].b) << k;
    }
    zidaza::ClearLogs();
}

// A range started before the protocol is switched on records every step
// taken after, the last one too.
TEST_F(Standin, StepsAfterTheProtocolIsSwitchedOnAreLogged)
{
    using Event = zidaza::ProtocolEvent;
    // Two of the three elements are taken unrecorded, so the log has to begin with the step to 3
    // and end with the step that finds nothing.
    QX_IntegerSetIter it(QX_IntSetValue(1, 3));
    ASSERT_TRUE(it.Next());
    ASSERT_TRUE(it.Next());
    zidaza::ClearLogs();
    zidaza::LogProtocol(true);
    const bool moved[] = {it.Next(), it.Next()};
    zidaza::LogProtocol(false);
    EXPECT_TRUE(moved[0]);
    EXPECT_FALSE(moved[1]);
    const std::vector<Event> &log = zidaza::ProtocolLog();
    ASSERT_EQ(log.size(), 2u);
    for (std::size_t k = 0; k < log.size(); ++k) {
        EXPECT_EQ(log[k].kind, Event::Next) << k;
        EXPECT_EQ(log[k].object, &it) << k;
    }
    EXPECT_EQ(log[0].a, 1);
    EXPECT_EQ(log[0].b, 3);
    EXPECT_EQ(log[1].a, 0);
    zidaza::ClearLogs();
}

// Runs of consecutive elements: positions, unions out of order, insertions
// that join runs, intersections.
TEST_F(Standin, SetsAreKeptAsRuns)
{
    // Eight insertions out of order, which settle into four runs: 5, 10..12, 14 and 20..22. 12
    // comes before 11, so the middle run is closed by a later insertion.
    QX_IntSetValue s(nullptr);
    for (int x : {10, 12, 11, 20, 21, 5, 22, 14})
        s += x;
    EXPECT_EQ(zidaza::FormatValue(s), "{5,10..12,14,20..22}");
    EXPECT_EQ(s.SetSize(), 8);
    EXPECT_EQ(s.RunCount(), 4);
    // Positions count elements across the runs, not runs: 5 is at 0, 10..12 at 1 to 3, 14 at 4 and
    // 20 at 5, so 21 is at 6. For the absent 13 the answer is the position it would take, 4, where
    // 14 stands now.
    int position = -1;
    EXPECT_EQ(s.SetContains(21, position), 1);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(s.SetContains(13, position), 0);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(s.IntAt(4), 14);
    s += 13;  // joins two runs
    EXPECT_EQ(zidaza::FormatValue(s), "{5,10..14,20..22}");
    // 6..19 covers the middle run and touches 5 on one side and 20 on the other, so four pieces
    // become one.
    s += QX_IntSetValue(6, 19);
    EXPECT_EQ(zidaza::FormatValue(s), "{5..22}");
    QX_IntSetValue t(0, 30);
    // The multiples of 3 from 0 to 30 are eleven runs of one element each. The intersection with
    // 0..30 has to give them back unchanged, with 30 at position 10.
    QX_IntSetValue holes(nullptr);
    for (int x = 0; x <= 30; x += 3)
        holes += x;
    t *= holes;
    EXPECT_EQ(t.SetSize(), 11);
    EXPECT_EQ(t.IntAt(10), 30);
}

// Built by appending, a set of n runs takes time linear in n: a million
// appended runs are well within a test's time.
TEST_F(Standin, AppendingRunsIsLinear)
{
    QX_SetValue all(QX_TypeIntSet);
    all.Clear(0);
    // The runs are {1,2}, {4,5}, {7,8} and so on. The missing multiples of 3 keep them from
    // joining, so a million unions give a million runs. The last element, at position 1999999, is
    // 3 * 999999 + 2 = 2999999.
    for (int k = 0; k < 1000000; ++k)
        all += QX_IntSetValue(3 * k + 1, 3 * k + 2);
    EXPECT_EQ(all.SetSize(), 2000000);
    EXPECT_EQ(all.RunCount(), 1000000);
    EXPECT_EQ(all.IntAt(1999999), 2999999);
}

// No set holds more than INT_MAX elements: what would is refused whole.
TEST_F(Standin, SetsPastIntMaxAreRefused)
{
    // 1..INT_MAX holds exactly INT_MAX elements, the largest size an int can report. 0..INT_MAX
    // and INT_MIN..-1 hold one more each.
    EXPECT_EQ(QX_IntSetValue(1, INT_MAX).SetSize(), INT_MAX);
    EXPECT_THROW(QX_IntSetValue(0, INT_MAX), zidaza::HostFailure);
    EXPECT_THROW(QX_IntSetValue(INT_MIN, -1), zidaza::HostFailure);
    // The set is already full, so one further element is too many. The union throws before it
    // changes the set, and the size read afterwards is the old one.
    QX_IntSetValue most(1, INT_MAX);
    EXPECT_THROW(most += -5, zidaza::HostFailure);
    EXPECT_THROW(most += QX_IntSetValue(-3, -2), zidaza::HostFailure);
    EXPECT_EQ(most.SetSize(), INT_MAX);  // unchanged
    Model m;
    zidaza::Name(&m, "M");
    // 0..2000000000 has 2000000001 elements and the single one makes 2000000002. Stored one by one
    // they would take gigabytes; as two runs they cost next to nothing.
    EXPECT_TRUE(zidaza::Fix("M.QX_VALUE_SET1", "0..2000000000,2000000002"));  // runs: nothing materialised
    EXPECT_EQ(zidaza::ValueOf(&m.QX_VALUE_SET1)->SetSize(), 2000000002);
    EXPECT_THROW(zidaza::Fix("M.QX_VALUE_SET1", "0..2147483647"), zidaza::HostFailure);
    // Each part fits by itself, with 2000000011 and 147483646 elements, but together they make
    // 2147483657, ten more than INT_MAX. The limit therefore applies to the whole set, and Fix()
    // throws here instead of answering false.
    EXPECT_THROW(zidaza::Fix("M.QX_VALUE_SET1", "-10..2000000000,2000000002..2147483647"), zidaza::HostFailure);
}

TEST_F(Standin, StringSetTextForms)
{
    struct Case {
        const char *text;
        std::vector<std::string> words;
        bool readable;
    };
    // Text with a quote in it is read as words that each end in a quote, other text as words
    // between commas. If the last word lacks its quote, no word is kept, not even those before it,
    // and an error is recorded. Empty text is a readable empty set.
    const Case cases[] = {
        {"BFD1\"BFD2\"CFD2\"", {"BFD1", "BFD2", "CFD2"}, true},  // every element ended by a quote
        {"idxdy,idx", {"idx", "idxdy"}, true},
        {"", {}, true},
        {"BFD1\"BFD2", {}, false},  // last element not ended
        {"\"", {}, false},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that an error recorded for one text is not counted against the
        // next.
        zidaza::ClearLogs();
        QX_StrSetValue s(c.text);
        EXPECT_EQ(Words(s), c.words) << c.text;
        EXPECT_EQ(zidaza::HostErrors().empty(), c.readable) << c.text;
    }
}

TEST_F(Standin, MultiportAnswersToItsContainerId)
{
    QX_MULTIPORT_BaseType port;
    EXPECT_STREQ(port.QX_DefaultDESCRIPTION(), QX_MULTIPORT_BaseType::QX_ContainerId());
    // The letter case of the argument does not matter but its extent does: the name without the
    // part from the tab on is not accepted, and neither is null.
    EXPECT_TRUE(port.ContainerDerivesFrom("port multiport\tv7.2"));
    EXPECT_FALSE(port.ContainerDerivesFrom("Port MULTIPORT"));
    EXPECT_FALSE(port.ContainerDerivesFrom(nullptr));
    EXPECT_TRUE(port.IsAMultiport());
}

TEST_F(Standin, MembershipIsExactlyOneOrZero)
{
    QX_StrSetValue s("idx,idxdy");
    struct Case {
        const char *word;
        int expected;
    };
    // The match is on the whole word and on letter case: "id" and "idxd" are parts of a stored
    // word and do not count, and "IDX" is another word. The result is compared as a number, so any
    // non-zero value other than 1 would fail.
    for (Case c : {Case{"idx", 1}, Case{"idxdy", 1}, Case{"IDX", 0}, Case{"id", 0}, Case{"idxd", 0}, Case{"", 0}}) {
        EXPECT_EQ(s >= c.word, c.expected) << c.word;
    }
    EXPECT_EQ(s >= nullptr, 0);
}

TEST_F(Standin, CompareCaseInsensitive)
{
    struct Case {
        const char *a, *b;
        int sign;
    };
    // A null pointer compares like an empty string: equal to "" and less than "x".
    const Case cases[] = {{"BFD1", "bfd1", 0}, {"ocfe3", "OCFE3", 0}, {"a", "b", -1},   {"B", "a", 1},
                          {"abc", "ab", 1},    {"", "", 0},           {nullptr, "", 0}, {"x", nullptr, 1}};
    for (const Case &c : cases) {
        int r = SUValue::CompareCI(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since the table states the sign alone and not the size
        // of the difference.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

TEST_F(Standin, ContainsAlwaysWritesThePosition)
{
    QX_StrSetValue words("b,d");
    QX_IntSetValue ints(nullptr);
    for (int x : {2, 4, 8})
        ints += x;
    QX_IntSetValue range(10, 12);
    struct IntCase {
        const SUValue *set;
        int value, found, position;
    };
    // When the value is absent, the position is the number of elements below it, which is where it
    // would be inserted: 5 in {2,4,8} gives 2, and 9 gives 3, the size. A range answers the same
    // way without storage: 13 against 10..12 gives 3.
    const IntCase intCases[] = {{&ints, 5, 0, 2},  {&ints, 8, 1, 2},   {&ints, 1, 0, 0},  {&ints, 9, 0, 3},
                                {&range, 9, 0, 0}, {&range, 11, 1, 1}, {&range, 13, 0, 3}};
    for (const IntCase &c : intCases) {
        // -7 is no valid position, so a lookup that fails without writing one shows up.
        int position = -7;
        EXPECT_EQ(c.set->SetContains(c.value, position), c.found) << c.value;
        EXPECT_EQ(position, c.position) << c.value;
    }
    struct StrCase {
        const char *word;
        int found, position;
    };
    for (StrCase c :
         {StrCase{"a", 0, 0}, StrCase{"b", 1, 0}, StrCase{"c", 0, 1}, StrCase{"d", 1, 1}, StrCase{"e", 0, 2}}) {
        int position = -7;
        EXPECT_EQ(words.SetContains(c.word, position), c.found) << c.word;
        EXPECT_EQ(position, c.position) << c.word;
    }
}

// The lookups answer from the kind and form a value is in: only an integer
// set held as a range is answered from its bounds.
TEST_F(Standin, SizeAndContainsFollowTheKind)
{
    QX_IntSetValue range(3, 7), empty(5, 4), runs(nullptr), grown(nullptr);
    for (int x : {2, 3, 4, 8})
        runs += x;
    for (int x : {6, 7})
        grown += x;
    QX_SetValue index(QX_TypeIntIndex), none;
    index.SetIntRange(3, 7);
    QX_StrSetValue words("5,7");
    SUValue integer, real, text;
    integer.SetInt(5);
    real.SetReal(5.0);
    text.SetText("5");
    // Values that were ranges once: cut to runs, given another kind.
    QX_IntSetValue cut(1, 10), retyped(1, 10), rewritten(1, 10);
    // Leaves {2,3,4,8}, the same elements as runs, so both must give the same answers: 6 is absent
    // at position 3 although it lies inside the old bounds 1..10. The two lines below leave 5
    // outside any set, though the old bounds contain it.
    cut *= runs;
    retyped.ResetType(QX_TypeStrIndex);
    rewritten.SetInt(5);
    struct Case {
        const char *what;
        const SUValue *set;
        int size, value, found, position;
    };
    // An integer asked of a string set is looked up as its digits, so 7 is found in "5,7" at
    // position 1. Values that are no set answer 0 for the size, the membership and the position,
    // even when the number they hold is the one asked for.
    const Case cases[] = {
        {"range", &range, 5, 5, 1, 2},       {"range above", &range, 5, 8, 0, 5},   {"range below", &range, 5, 2, 0, 0},
        {"index range", &index, 5, 7, 1, 4}, {"empty", &empty, 0, 5, 0, 0},         {"runs", &runs, 4, 8, 1, 3},
        {"runs gap", &runs, 4, 6, 0, 3},     {"one run", &grown, 2, 7, 1, 1},       {"no kind", &none, 0, 0, 0, 0},
        {"words", &words, 2, 7, 1, 1},       {"integer", &integer, 0, 5, 0, 0},     {"real", &real, 0, 5, 0, 0},
        {"text", &text, 0, 5, 0, 0},         {"cut to runs", &cut, 4, 6, 0, 3},     {"cut, kept", &cut, 4, 8, 1, 3},
        {"retyped", &retyped, 0, 5, 0, 0},   {"rewritten", &rewritten, 0, 5, 0, 0},
    };
    for (const Case &c : cases) {
        int position = -7;
        EXPECT_EQ(c.set->SetSize(), c.size) << c.what;
        EXPECT_EQ(c.set->SetContains(c.value, position), c.found) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }
}

// Ranges at the ends of the integers: sizes, positions and a one-index
// array's elements, none of them wrapping.
TEST_F(Standin, RangesAtTheIntegerLimits)
{
    struct Case {
        int first, last, value, found, position;
    };
    // The value asked for may lie at the far end of the integers. INT_MIN is below a range that
    // ends at INT_MAX, so the position is 0, but a difference worked out in int would wrap and
    // could look like a place inside or above the range.
    const Case cases[] = {
        {INT_MAX - 2, INT_MAX, INT_MAX, 1, 2},
        {INT_MAX - 2, INT_MAX, INT_MIN, 0, 0},
        {INT_MAX - 2, INT_MAX, INT_MAX - 3, 0, 0},
        {INT_MIN, INT_MIN + 2, INT_MIN, 1, 0},
        {INT_MIN, INT_MIN + 2, INT_MAX, 0, 3},
        {INT_MIN, INT_MIN + 2, INT_MIN + 3, 0, 3},
        {-1, 1, 0, 1, 1},
        {5, 4, 0, 0, 0},
        {5, 4, -1, 0, 0},
    };
    for (const Case &c : cases) {
        const std::string what =
            std::to_string(c.first) + ".." + std::to_string(c.last) + " " + std::to_string(c.value);
        QX_IntSetValue range(c.first, c.last);
        int position = -7;
        EXPECT_EQ(range.SetContains(c.value, position), c.found) << what;
        EXPECT_EQ(position, c.position) << what;
        EXPECT_EQ(range.SetSize(), c.last < c.first ? 0 : c.last - c.first + 1) << what;

        VarArray a;
        // Fills the array with the elements of the range; an empty range such as 5..4 makes no
        // turn. The break is needed because after INT_MAX the increment would overflow before the
        // condition could end the loop.
        for (int v = c.first; v <= c.last; ++v) {
            a.Find(v);
            if (v == INT_MAX)
                break;
        }
        const unsigned before = a.m_Elements.Elements();
        // Find() adds an element when the value is outside the range, so the store grows by one
        // just then. The second Find() below has to return the same object and grow nothing.
        QX_Type *element = a.Find(c.value);
        ASSERT_NE(element, nullptr) << what;
        EXPECT_EQ(a.m_Elements.Elements(), before + (c.found ? 0u : 1u)) << what;
        EXPECT_EQ(a.Find(c.value), element) << what;
        int at;
        // With a single index, the position of the value in the index set is the slot of its
        // element, and the lookup leaves that number in m_ElementOffset.
        ASSERT_EQ(a.IndexValues()[0].SetContains(c.value, at), 1) << what;
        EXPECT_EQ(a.m_ElementOffset, at) << what;
        EXPECT_EQ(a.m_Elements[static_cast<unsigned>(at)], element) << what;
    }
    EXPECT_TRUE(zidaza::HostErrors().empty());
}

TEST_F(Standin, AddAtOffsetInsertsAndCopiesText)
{
    QX_SetValue s;
    s.ResetType(QX_TypeStrIndex);
    char buffer[16];
    // The position comes from SetContains and is handed on to SetAddAtOffset: m goes in at 0, c at
    // 0 before it, and x at 2. One buffer serves all three words and is overwritten at the end, so
    // the set has to keep copies of the text.
    for (const char *w : {"m", "c", "x"}) {
        std::strcpy(buffer, w);
        int position;
        ASSERT_EQ(s.SetContains(buffer, position), 0);
        s.SetAddAtOffset(buffer, position);
    }
    std::strcpy(buffer, "zzz");
    EXPECT_EQ(Words(s), (std::vector<std::string>{"c", "m", "x"}));

    QX_SetValue i;
    i.ResetType(QX_TypeIntIndex);
    for (int x : {5, 1, 3}) {
        int position;
        i.SetContains(x, position);
        i.SetAddAtOffset(x, position);
    }
    EXPECT_EQ(Elements(i), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(zidaza::HostErrors().empty());

    // 4 does not belong at position 0 of {1,3,5}. It still goes in, at the place its order gives
    // it, and one error is recorded.
    i.SetAddAtOffset(4, 0);  // a position that breaks the order is refused as given
    EXPECT_EQ(Elements(i), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(zidaza::HostErrors().size(), 1u);
}

TEST_F(Standin, CopiesAreDeep)
{
    QX_StrSetValue a("p,q");
    QX_StrSetValue b(a);
    // Each source is changed after it was copied, so storage shared between the two would show in
    // the copy.
    a += "r";
    EXPECT_EQ(Words(b), (std::vector<std::string>{"p", "q"}));
    QX_IntSetValue x(1, 2);
    x += 9;
    QX_SetValue y;
    y = x;
    x += 5;
    EXPECT_EQ(Elements(y), (std::vector<int>{1, 2, 9}));
    // After the set come the context, the level and the statement, in this order. The set is
    // copied in with 5 already added, so it has four elements.
    QX_Value tagged(QX_SetValue(x), 3u, 2u, 17);
    EXPECT_EQ(Elements(tagged), (std::vector<int>{1, 2, 5, 9}));
    EXPECT_EQ(tagged.m_Context, 3u);
    EXPECT_EQ(tagged.m_Level, 2u);
    EXPECT_EQ(tagged.m_Statement, 17);
}

// ---------------------------------------------------------------------------
// Heap

TEST_F(Standin, HeapCountsBlocksAndFailsOnRequest)
{
    // The counters are compared with a snapshot, because blocks from elsewhere may be live when
    // the test starts.
    zidaza::HeapStats before = zidaza::Heap();
    void *p = MyAllocate(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zidaza::Heap().live, before.live + 1);
    EXPECT_EQ(zidaza::Heap().liveBytes, before.liveBytes + 24);

    // The count covers both MyAllocate and the new-expressions of the library's types: the first
    // two requests below fail, one of each sort, and the third succeeds.
    zidaza::FailNextAllocations(2);
    EXPECT_EQ(MyAllocate(8), nullptr);
    EXPECT_EQ(new QX_REALVARIABLE(true), nullptr);  // no constructor runs on a null block
    void *q = MyAllocate(8);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(zidaza::Heap().failed, before.failed + 2);

    MyFree(p);
    MyFree(q);
    MyFree(nullptr);
    EXPECT_EQ(zidaza::Heap().live, before.live);
    // The null pointer was freed last, yet the last event is the release of q, so freeing null
    // leaves no trace in the log.
    std::vector<zidaza::HeapEvent> log = zidaza::HeapLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().kind, zidaza::HeapEvent::Free);
    EXPECT_EQ(log.back().block, q);
}

TEST_F(Standin, ReferenceCountDeletesAtZero)
{
    std::size_t live = zidaza::Heap().live;
    // A new object starts with no reference, so the first AddRef() gives 1. Release() returns what
    // is left, and the call that returns 0 has already deleted the object: v must not be used
    // after it.
    auto *v = new QX_REALVARIABLE(true);
    EXPECT_EQ(zidaza::Heap().live, live + 1);
    EXPECT_EQ(v->AddRef(), 1u);
    EXPECT_EQ(v->AddRef(), 2u);
    EXPECT_EQ(v->Release(), 1u);
    EXPECT_EQ(v->Release(), 0u);
    EXPECT_EQ(zidaza::Heap().live, live);
}

TEST(StandinDeathTest, DoubleAndForeignFreesStopTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Each statement runs in a process of its own, since it is meant to end it; the text is
    // matched against what that process writes to standard error. The heap of this process is not
    // touched.
    EXPECT_DEATH(
        {
            void *p = MyAllocate(8);
            MyFree(p);
            MyFree(p);
        },
        "not a live block");
    // A static variable has a valid address that the heap did not hand out, so it has to be
    // refused too.
    EXPECT_DEATH(
        {
            static int local;
            MyFree(&local);
        },
        "not a live block");
    EXPECT_DEATH(
        {
            char *p = static_cast<char *>(MyAllocate(32));
            MyFree(p + 8);  // inside a block of the arena, not a block
        },
        "not a live block");
}

TEST_F(Standin, SmallBlocksOfOneArrayLieTogether)
{
    // Two arrays grow in turn. If slots were handed out in the order of the calls, the elements of
    // a and b would alternate and the distances below would be twice as large; each array
    // therefore has to draw on a run of slots of its own.
    VarArray a, b;
    std::vector<char *> as, bs;
    for (int i = 0; i < 40; ++i) {  // interleaved, as the equation passes create them
        as.push_back(reinterpret_cast<char *>(a.Find(i)));
        bs.push_back(reinterpret_cast<char *>(b.Find(i)));
    }
    for (int i = 1; i < 40; ++i) {
        EXPECT_EQ(as[i] - as[i - 1], static_cast<std::ptrdiff_t>(sizeof(QX_REALVARIABLE))) << i;
        EXPECT_EQ(bs[i] - bs[i - 1], static_cast<std::ptrdiff_t>(sizeof(QX_REALVARIABLE))) << i;
    }
    // Freed slots are used again.
    const zidaza::HeapStats before = zidaza::Heap();
    // The slot freed last is handed out first for the same size, so the second request gets the
    // same address back.
    void *p = MyAllocate(32);
    MyFree(p);
    EXPECT_EQ(MyAllocate(32), p);
    MyFree(p);
    EXPECT_EQ(zidaza::Heap().live, before.live);
}

// A host that makes and frees models for ever keeps to the memory of its
// largest: emptied chunks and record blocks are carved again, destroyed
// variables' columns taken again.
TEST_F(Standin, MemoryAndColumnsAreReusedOnceFreed)
{
    std::size_t reserved = 0, records = 0;
    int lastColumn = 0;
    for (int round = 0; round < 5; ++round) {
        // Owned by the loop's body, so the arrays and their elements are freed at the end of each
        // round, before the next one asks for memory.
        auto arrays = std::make_unique<VarArray[]>(8);
        // 20000 elements dealt out over 8 arrays, 2500 to each. 19999 % 8 is 7, so the lookup
        // below finds the element made last, with the column it was given, and creates nothing.
        for (int i = 0; i < 20000; ++i)
            arrays[i % 8].Find(i);
        lastColumn = std::max(lastColumn, static_cast<QX_VarParam *>(arrays[7].Find(19999))->m_VarIndex);
        // The first model may take one chunk more than the rest: it starts
        // where the chunks being carved stood.
        if (round == 1) {
            reserved = zidaza::Heap().reservedBytes;
            records = zidaza::RecordBytes();
        }
        if (round > 1) {
            EXPECT_EQ(zidaza::Heap().reservedBytes, reserved) << "round " << round;
            EXPECT_EQ(zidaza::RecordBytes(), records) << "round " << round;
        }
    }
    // All earlier variables are gone by now, so a new one has to get one of their columns and not
    // a number above the highest seen.
    auto *v = new QX_REALVARIABLE(true);
    EXPECT_LE(v->m_VarIndex, lastColumn) << "a destroyed variable's column";
    delete v;
}

TEST_F(Standin, TheBudgetAnswersNullAndCountsTheHostsMemory)
{
    const std::size_t inUse = zidaza::MemoryInUse();
    // Leaves room for 1000 bytes. The first block takes 995, so 600 more are refused. Of the two
    // charges of 4 the first makes 999 and passes; the second would make 1003.
    zidaza::SetMemoryBudget(inUse + 1000);
    void *big = MyAllocate(995);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(MyAllocate(600), nullptr);
    EXPECT_EQ(new QX_REALVARIABLE(true), nullptr);  // the library's new-expressions see null
    // Memory the host charges for itself counts together with the blocks. A charge that answered
    // true has to be given back with ReleaseHostMemory; the refused one has not been counted.
    EXPECT_TRUE(zidaza::ChargeHostMemory(4));
    EXPECT_FALSE(zidaza::ChargeHostMemory(4));
    EXPECT_EQ(MyAllocate(8), nullptr);
    zidaza::ReleaseHostMemory(4);
    MyFree(big);
    void *again = MyAllocate(995);
    EXPECT_NE(again, nullptr);
    MyFree(again);
    // 0 lifts the limit. The use is then what it was at the start, so blocks and charges have been
    // given back in full.
    zidaza::SetMemoryBudget(0);
    EXPECT_EQ(zidaza::MemoryInUse(), inUse);
}

// The host's own stores count against the same budget.  A slot store grown
// past it is refused (std::bad_alloc) and stays as it was; a store grown a
// slot at a time doubles its room, so it grows a number of times that goes
// with the log of its size.  A record taken past it (a new block) is refused
// before the object joins the live set.
TEST_F(Standin, TheHostsOwnStoresKeepToTheBudget)
{
    QX_LongPtrVectorOwnsData store;
    store.AddNullEntries(0, 0, 4);
    const std::size_t inUse = zidaza::MemoryInUse();
    EXPECT_GE(inUse, 4 * sizeof(QX_Type *));
    // 8 bytes more than is in use is too little for the store to grow. The failed call throws and
    // has to leave both the number of slots and the charged memory as they were, so that the same
    // call succeeds once the limit is lifted.
    zidaza::SetMemoryBudget(inUse + 8);
    EXPECT_THROW(store.AddNullEntries(4, 4, 1), std::bad_alloc);
    EXPECT_EQ(store.Elements(), 4u);
    EXPECT_EQ(zidaza::MemoryInUse(), inUse);
    zidaza::SetMemoryBudget(0);
    store.AddNullEntries(4, 4, 1);
    EXPECT_EQ(store.Elements(), 5u);
    EXPECT_GT(zidaza::MemoryInUse(), inUse);

    QX_LongPtrVectorOwnsData grown;
    grown.AddNullEntries(0, 0, 1);
    int growths = 0;
    for (int n = 1; n < 100000; ++n) {
        // The charged memory changes just when the store takes more room, so comparing it before
        // and after each append counts the growths. Doubling from 1, 17 growths give room for
        // 131072 slots, enough for 100000.
        const std::size_t charged = zidaza::MemoryInUse();
        grown.AddNullEntries(n, n, 1);  // a slot appended to the one group
        growths += zidaza::MemoryInUse() != charged;
    }
    EXPECT_EQ(grown.Elements(), 100000u);
    EXPECT_LE(growths, 17);

    // Sets in storage of the test's own (not the host heap), made until the
    // records' free slots are spent and a new block is asked for.
    struct Storage {
        // Raw bytes with the size and alignment of a set. The sets are built in them by placement
        // new, so that their own memory is not drawn from the host heap and the records are what
        // meets the budget.
        alignas(QX_INTEGERSET) unsigned char bytes[sizeof(QX_INTEGERSET)];
    };
    std::vector<std::unique_ptr<Storage[]>> blocks;
    std::vector<QX_INTEGERSET *> sets;
    constexpr std::size_t kPerBlock = 4096;
    // The budget is exactly what is in use, so any further block is refused, while record slots
    // that are already there can still be filled. The limit of 2^22 sets below ends the loop if no
    // refusal comes.
    zidaza::SetMemoryBudget(zidaza::MemoryInUse());
    QX_INTEGERSET *refused = nullptr;
    while (!refused && sets.size() < (std::size_t(1) << 22)) {
        if (sets.size() % kPerBlock == 0)
            blocks.push_back(std::make_unique<Storage[]>(kPerBlock));
        void *at = blocks.back()[sets.size() % kPerBlock].bytes;
        try {
            sets.push_back(new (at) QX_INTEGERSET);
        } catch (const std::bad_alloc &) {
            // The constructor threw, so there is no object at this address: it is not added to
            // sets, is not destroyed below, and serves only as an address to ask IsLive() about.
            refused = static_cast<QX_INTEGERSET *>(at);
        }
    }
    ASSERT_NE(refused, nullptr) << "a record block past the budget";
    EXPECT_FALSE(zidaza::IsLive(refused));
    zidaza::SetMemoryBudget(0);
    // Objects made by placement new are not destroyed with their storage, so the destructors are
    // called by hand while blocks still holds the bytes.
    for (QX_INTEGERSET *set : sets)
        set->~QX_INTEGERSET();
}

// Test parameter types that register a valid set and bounds, as the
// library's parameter types do.
struct Bounded : QX_INTEGERPARAMETER {
    Bounded() : QX_INTEGERPARAMETER(true) {}
    // Both bounds belong to the allowed values: 1 and 10 can be fixed, 0 and 11 cannot.
    QX_Value *QX_DefaultLOWER() const override
    {
        static QX_Value value(1, 0u);
        return &value;
    }
    QX_Value *QX_DefaultUPPER() const override
    {
        static QX_Value value(10, 0u);
        return &value;
    }
};

struct AtMost : QX_REALPARAMETER {
    AtMost() : QX_REALPARAMETER(true) {}
    // Registers an upper bound alone, so any lower number passes, down to -1e300, and the message
    // says "at most" instead of naming a range.
    QX_Value *QX_DefaultUPPER() const override
    {
        static QX_Value value(2.5, 0u);
        return &value;
    }
};

struct Worded : QX_STRINGPARAMETER {
    Worded() : QX_STRINGPARAMETER(true) {}
    QX_Value *QX_DefaultVALID() const override
    {
        // The text is in the form with a quote after each word and gives ab and CD. The value
        // below is built from this set, so the set has to come first.
        static QX_StrSetValue words("ab\"CD\"");
        static QX_Value value(words, 0u);
        return &value;
    }
};

// A value the user fixes is checked as a host checks it: against the valid
// set (words in any case, as CompareCI compares, without its log entry) and
// the bounds its type registers.  A refused value leaves the property as it
// was and unfixed; the library's own assignments are not checked.
TEST_F(Standin, FixCheckedHoldsValuesToTheValidSetAndBounds)
{
    Bounded b;
    AtMost r;
    Worded w;
    QX_INTEGERPARAMETER free(true);
    zidaza::Name(&b, "B");
    zidaza::Name(&r, "R");
    zidaza::Name(&w, "W");
    zidaza::Name(&free, "F");
    struct Case {
        const char *path, *text;
        const char *refused;  // null: fixed
    };
    // The message depends on what is registered: a range, an upper bound alone, or the list of
    // words. The list shows CD before ab because capitals sort first. NaN is refused although it
    // is not greater than 2.5, and a path that names nothing gets a message of its own.
    const Case cases[] = {
        {"B", "1", nullptr},
        {"B", "10", nullptr},
        {"B", "0", "cannot set B to '0': it must be from 1 to 10"},
        {"B", "11", "cannot set B to '11': it must be from 1 to 10"},
        {"B", "x", "cannot set B to 'x': it takes an integer"},
        {"R", "2.5", nullptr},
        {"R", "-1e300", nullptr},
        {"R", "2.6", "cannot set R to '2.6': it must be at most 2.5"},
        {"R", "nan", "cannot set R to 'nan': it must be at most 2.5"},
        {"W", "cd", nullptr},
        {"W", "Ab", nullptr},
        {"W", "abc", "cannot set W to 'abc': it must be one of CD, ab (in any letter case)"},
        {"W", "", "cannot set W to '': it must be one of CD, ab (in any letter case)"},
        {"F", "-2147483648", nullptr},
        {"Q", "1", "unknown path 'Q'"},
    };
    zidaza::LogProtocol(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + "=" + c.text);
        QX_Containable *object = zidaza::Lookup(c.path);
        if (object)
            zidaza::Unfix(object);
        const std::string before = object ? zidaza::FormatValue(*zidaza::ValueOf(object)) : "";
        const std::string refused = zidaza::FixChecked(c.path, c.text);
        // An empty answer means that the value was fixed; otherwise the answer is the message to
        // show.
        EXPECT_EQ(refused, c.refused ? c.refused : "");
        if (!object)
            continue;
        EXPECT_EQ(zidaza::IsFixed(object), c.refused == nullptr);
        if (c.refused) {
            EXPECT_EQ(zidaza::FormatValue(*zidaza::ValueOf(object)), before);
        }
    }
    zidaza::LogProtocol(false);
    EXPECT_TRUE(zidaza::ProtocolLog().empty());
    // With the user's value out of the way, an assignment by the library puts 0 into a parameter
    // bounded by 1 and 10, and it is taken.
    zidaza::Unfix(&b);
    QX_Value zero(0, 0u, 1u, 1);
    b.Assign(&zero);
    EXPECT_EQ(b.v(), 0);
    // The four objects have different types, so each pointer is converted to the common base: a
    // braced list in a loop needs one element type.
    for (QX_Containable *object : {static_cast<QX_Containable *>(&b), static_cast<QX_Containable *>(&r),
                                   static_cast<QX_Containable *>(&w), static_cast<QX_Containable *>(&free)})
        zidaza::Forget(object);
}

TEST_F(Standin, LibraryFailureReportsReachTheDriver)
{
    // With the switch on, a failure reported by the library becomes an exception that a test can
    // catch. With it off, the process ends with the message behind the prefix "qxtypes: ". The
    // brackets are escaped because the expected text is a regular expression.
    zidaza::LibraryFailuresThrow(true);
    EXPECT_THROW(QX_HostFatal("element (1) could not be created"), zidaza::HostFailure);
    zidaza::LibraryFailuresThrow(false);
    EXPECT_DEATH(QX_HostFatal("element (2) could not be created"), "qxtypes: element \\(2\\) could not be created");
}

TEST_F(Standin, AStopRequestEndsTheNextLoopStep)
{
    QX_IntSetValue set(1, 1000);
    QX_IntegerSetIter it(set);
    EXPECT_TRUE(it.Next());
    // The request does not interrupt anything by itself. It is noticed by the next step of a loop,
    // which throws with the text given here.
    zidaza::RequestStop("time is up");
    try {
        it.Next();
        ADD_FAILURE() << "no stop";
    } catch (const zidaza::HostFailure &f) {
        EXPECT_STREQ(f.what(), "time is up");
    }
    EXPECT_EQ(MyAllocate(8), nullptr) << "a stopped run gets no memory";
    // The step that threw did not move the iterator: once the request is withdrawn, the next step
    // goes from 1 to 2, with no element lost.
    zidaza::ClearStop();
    EXPECT_TRUE(it.Next());
    EXPECT_EQ(it.v(), 2);
}

// ---------------------------------------------------------------------------
// Registration and navigation

TEST_F(Standin, RegistrationsAreRecordedInOrder)
{
    // The constructor does the registering, so all eleven entries exist before the model is given
    // its name.
    Model m;
    zidaza::Name(&m, "M");
    const auto &regs = zidaza::Registrations();
    ASSERT_EQ(regs.size(), 11u);
    EXPECT_EQ(regs[0].name, "A");
    EXPECT_EQ(regs[0].description, "first");
    // A null description is recorded as missing, apart from one with text; A has a text and B
    // passes null.
    EXPECT_TRUE(regs[0].hasDescription);
    EXPECT_FALSE(regs[1].hasDescription);
    EXPECT_EQ(regs[8].form, zidaza::Form::Virtual);
    EXPECT_EQ(regs[8].direction, QX_DirInput);
    EXPECT_EQ(regs[9].form, zidaza::Form::External);
    EXPECT_EQ(regs[9].direction, QX_DirOutput);
    EXPECT_EQ(regs[0].form, zidaza::Form::Type);
    for (const auto &r : regs)
        EXPECT_EQ(r.owner, &m);

    std::vector<QX_Containable *> props = zidaza::Properties(&m);
    ASSERT_EQ(props.size(), 11u);
    EXPECT_EQ(props[0], &m.A);
    EXPECT_EQ(props[10], &m.P);
    EXPECT_STREQ(m.B.Name(), "B");
    EXPECT_STREQ(m.INTEGRALS.QX_DESCRIPTIONValue(), "integrals");

    // The settings are chained through the pointer that the first call returns. They change V
    // alone: A is still exported.
    m.V.UnsetIsToBeExported()->HostPortType(QX_PortConnection);
    EXPECT_FALSE(zidaza::IsExported(&m.V));
    EXPECT_TRUE(zidaza::IsExported(&m.A));
    EXPECT_EQ(zidaza::PortTypeOf(&m.V), QX_PortConnection);
    m.A.SetDirection(QX_DirOutput);
    EXPECT_EQ(m.A.Direction(), QX_DirOutput);
}

TEST_F(Standin, PathsAndLookupThroughVirtualsAndArrays)
{
    Model m;
    zidaza::Name(&m, "M");
    ASSERT_NE(m.V.VirtualLink(), nullptr);
    EXPECT_EQ(zidaza::PathOf(&m.A), "M.A");
    // The object behind a virtual answers to the path of the virtual itself, and the lookup of
    // that path gives the object and not V.
    EXPECT_EQ(zidaza::PathOf(m.V.VirtualLink()), "M.V");
    EXPECT_EQ(zidaza::Lookup("M.V"), m.V.VirtualLink());
    // Property names are found in any letter case. A wrong property and a wrong model name both
    // give null.
    EXPECT_EQ(zidaza::Lookup("M.a"), &m.A);
    EXPECT_EQ(zidaza::Lookup("M.NOPE"), nullptr);
    EXPECT_EQ(zidaza::Lookup("Q.A"), nullptr);

    QX_Containable *e = zidaza::Lookup("M.VALUE(3)");  // created on the way
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, m.VALUE.Find(3));
    EXPECT_EQ(zidaza::PathOf(e), "M.VALUE(3)");
    // The array takes integers, so an index that is not one gives null and creates no element.
    EXPECT_EQ(zidaza::Lookup("M.VALUE(x)"), nullptr);

    Model other;
    zidaza::Name(&other, "O");
    zidaza::Link(m.X, &other);
    EXPECT_EQ(zidaza::Lookup("M.X.B"), &other.B);
}

TEST_F(Standin, VirtualObjectIsOwnedAndDefaulted)
{
    std::size_t live = zidaza::Heap().live;
    {
        Model m;
        // The parameters, sets and the array are members of the model on the stack, so the object
        // behind V is the one block taken from the heap; VALUE has no elements yet.
        EXPECT_EQ(zidaza::Heap().live, live + 1);  // the virtual's object
        auto *object = static_cast<QX_REALPARAMETER *>(m.V.VirtualLink());
        EXPECT_DOUBLE_EQ(object->v(), 4.0);  // the derived default is seen
        EXPECT_TRUE(object->IsDefaultAssignment());
    }
    EXPECT_EQ(zidaza::Heap().live, live);
}

// ---------------------------------------------------------------------------
// Values and assignments

TEST_F(Standin, FixWinsOverAssign)
{
    Model m;
    zidaza::Name(&m, "M");
    // After the value come the context 7, the level 3 and the statement 1, which the log repeats
    // for each assignment.
    QX_Value two(2.0, 7u, 3u, 1);
    EXPECT_EQ(m.A.Assign(&two), QX_AssignDone);
    EXPECT_DOUBLE_EQ(m.A.v(), 2.0);
    // Counts values that changed, not calls: assigning 2.0 again leaves it alone, although that
    // call is still logged.
    unsigned long changes = zidaza::ChangeCount();
    m.A.Assign(&two);  // same value: no change
    EXPECT_EQ(zidaza::ChangeCount(), changes);

    ASSERT_TRUE(zidaza::Fix("M.A", "5.5"));
    QX_Value three(3.0, 7u, 3u, 2);
    EXPECT_EQ(m.A.Assign(&three), QX_AssignKeptUserValue);
    EXPECT_DOUBLE_EQ(m.A.fv(), 5.5);

    const auto &log = zidaza::AssignmentLog();
    // Three calls of Assign make three entries; Fix() makes none. The last entry is marked as kept
    // and shows the 3.0 that was offered, while the parameter still reads 5.5.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].target, &m.A);
    EXPECT_TRUE(log[2].kept);
    EXPECT_FALSE(log[0].kept);
    EXPECT_EQ(log[2].context, 7u);
    EXPECT_EQ(log[2].level, 3u);
    EXPECT_EQ(log[2].statement, 2);
    EXPECT_DOUBLE_EQ(log[2].value.RealValue(), 3.0);
}

// Unless asked for, no assignment is kept in the logs, and every one still
// takes effect.
TEST(StandinLogs, AssignmentsAreLoggedOnlyWhenAsked)
{
    // This test does not use the fixture, so the session is reset here and logging starts in the
    // state the loop sets.
    zidaza::Reset();
    Model m;
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        zidaza::ClearLogs();
        zidaza::LogAssignments(logged);
        // The two rounds assign different values and ranges, so the second cannot pass on what the
        // first left behind: 3.0 and 0..2 with three elements, then 2.0 and 0..4 with five.
        QX_Value two(logged ? 2.0 : 3.0, 7u, 3u, 1);
        EXPECT_EQ(m.A.Assign(&two), QX_AssignDone);
        EXPECT_DOUBLE_EQ(m.A.v(), logged ? 2.0 : 3.0);
        QX_Value range(QX_IntSetValue(0, logged ? 4 : 2), 1u, 2u, 0);
        m.InitialiseInternalIndexSet(m.QX_VALUE_SET1, &range, 0);
        EXPECT_EQ(m.QX_VALUE_SET1.fv().SetSize(), logged ? 5 : 3);
        EXPECT_EQ(zidaza::AssignmentLog().size(), logged ? 1u : 0u);
        EXPECT_EQ(zidaza::IndexSetLog().size(), logged ? 1u : 0u);
    }
    // The switch outlives this test, so it is put back to off.
    zidaza::LogAssignments(false);
}

TEST_F(Standin, FixParsesByKind)
{
    Model m;
    zidaza::Name(&m, "M");
    struct Case {
        const char *path, *text, *shown;
    };
    // The text is read according to what the property holds: "4" becomes the real 4.0, while a set
    // takes single numbers, ranges or both. Blanks after a comma are skipped, and M.V passes the
    // text on to the object behind it.
    const Case cases[] = {{"M.N", "12", "12"},
                          {"M.A", "4", "4.0"},
                          {"M.METHOD", "OCFE3", "OCFE3"},
                          {"M.QX_VALUE_SET1", "1,2,5", "{1,2,5}"},
                          {"M.QX_VALUE_SET1", "0..3", "{0..3}"},
                          {"M.QX_VALUE_SET1", "0..3,5,7..9", "{0..3,5,7..9}"},
                          {"M.QX_VALUE_SET1", "", "{}"},
                          {"M.INTEGRALS", "idxdy, idx", "{idx,idxdy}"},
                          {"M.V", "0.25", "0.25"}};
    for (const Case &c : cases) {
        ASSERT_TRUE(zidaza::Fix(c.path, c.text)) << c.path;
        EXPECT_EQ(zidaza::FormatValue(*zidaza::ValueOf(zidaza::Lookup(c.path))), c.shown) << c.path;
    }
    // Text that does not fit answers false and changes nothing: N still reads 12 from the first
    // case.
    EXPECT_FALSE(zidaza::Fix("M.N", "1.5"));
    EXPECT_FALSE(zidaza::Fix("M.QX_VALUE_SET1", "1,,2"));
    EXPECT_FALSE(zidaza::Fix("M.X", "1"));  // a link holds no value
    EXPECT_EQ(m.N.v(), 12);
    EXPECT_STREQ(static_cast<const char *>(m.METHOD), "OCFE3");
    EXPECT_EQ(m.INTEGRALS.fv() >= "idx", 1);
}

TEST_F(Standin, IndexSetInitialisationIsLoggedAndSet)
{
    Model m;
    QX_Value v(QX_IntSetValue(0, 4), 1u, 2u, 0);
    m.InitialiseInternalIndexSet(m.QX_VALUE_SET1, &v, 0);
    // The same set is initialised once per pass, with the pass number last. Both calls are logged,
    // and the elements are the same after the second.
    m.InitialiseInternalIndexSet(m.QX_VALUE_SET1, &v, 1);
    ASSERT_EQ(zidaza::IndexSetLog().size(), 2u);
    EXPECT_EQ(zidaza::IndexSetLog()[1].pass, 1);
    EXPECT_EQ(zidaza::IndexSetLog()[0].set, &m.QX_VALUE_SET1);
    EXPECT_EQ(Elements(m.QX_VALUE_SET1.fv()), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Standin, AssignmentsRunUntilNothingChanges)
{
    Model m;
    zidaza::Name(&m, "M");
    m.assignments = [](Model &self) {  // C from B before B from A: settles in the second round
        QX_Value c(self.B.v() + 1.0, 0u, 1u, 1);
        self.C.Assign(&c);
        QX_Value b(self.A.v() * 2.0, 0u, 1u, 2);
        self.B.Assign(&b);
    };
    zidaza::Fix("M.A", "3");
    // Round 1 sets C from the old B and then B to 6; round 2 sets C to 7; round 3 changes nothing
    // and ends the loop. The quiet round is counted, so the answer is 3, and 1 when all has
    // settled before. The last argument limits the rounds: with 0 none is run.
    EXPECT_EQ(zidaza::RunAssignments({&m}, 1, 0, 10), 3);
    EXPECT_DOUBLE_EQ(m.B.v(), 6.0);
    EXPECT_DOUBLE_EQ(m.C.v(), 7.0);
    EXPECT_EQ(zidaza::RunAssignments({&m}, 1, 0, 10), 1);
    EXPECT_EQ(zidaza::RunAssignments({&m}, 1, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Arrays

std::string StoreText(const QX_LongPtrVectorOwnsData &store, const std::map<const QX_Type *, char> &names)
{
    // One letter per slot and '-' for an empty one. at() throws for a pointer that is not in the
    // map, so a slot holding anything but a known element fails the test.
    std::string out;
    for (unsigned i = 0; i < store.Elements(); ++i)
        out += store[i] ? names.at(store[i]) : '-';
    return out;
}

TEST_F(Standin, AddNullEntriesKeepsElementsAtTheirPositions)
{
    struct Case {
        const char *before;
        int position, count, stride;
        const char *after;
    };
    // The arguments are the position of the new index value, the number of values before it was
    // added, and the slots each value takes. "abcd" with (2, 2, 1) is two groups of two and each
    // gets an empty slot at its end. In the refused case, three slots do not divide into groups of
    // 2 * 1.
    const Case cases[] = {
        {"", 0, 0, 3, "---"},              // first fill
        {"abcd", 2, 2, 1, "ab-cd-"},       // new last-index value at the end
        {"ab-cd-", 1, 2, 3, "ab----cd-"},  // new first-index value in the middle
        {"abcd", 0, 2, 1, "-ab-cd"},       // new last-index value first
        {"abcd", 2, 2, 2, "abcd--"},       // new first-index value last
        {"abcdef", 1, 3, 2, "ab--cdef"},   // 3 x 2 grows to 4 x 2
        {"abc", 1, 2, 1, "abc"},           // not whole groups: refused
    };
    for (const Case &c : cases) {
        QX_LongPtrVectorOwnsData store;
        std::map<const QX_Type *, char> names;
        std::size_t n = std::strlen(c.before);
        if (n)
            store.AddNullEntries(0, 0, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            if (c.before[i] == '-')
                continue;
            QX_Type *e = new QX_REALVARIABLE(true);
            names[e] = c.before[i];
            store[static_cast<unsigned>(i)] = e;
        }
        zidaza::ClearLogs();
        store.AddNullEntries(c.position, c.count, c.stride);
        EXPECT_EQ(StoreText(store, names), c.after)
            << c.before << " (" << c.position << "," << c.count << "," << c.stride << ")";
        // An error is expected exactly where the store had elements and stayed as it was, that is,
        // in the refused case.
        EXPECT_EQ(zidaza::HostErrors().empty(), std::strcmp(c.before, c.after) != 0 || n == 0) << c.before;
    }
}

TEST_F(Standin, TwoIndexLookupGrowsTheStore)
{
    Matrix2 m;
    zidaza::Name(&m, "G");
    for (const char *t : {"10,x)", "10,y)", "30,x)", "30,y)"})
        m.CreateMissingArrayElement(t);
    EXPECT_EQ(m.Layout(), "(10,x) (10,y) (30,x) (30,y)");
    // z is new for the last index, so each row gets one more slot: 2 x 2 becomes 2 x 3. Just the
    // slot asked for is filled, and (30,z) stays empty.
    m.CreateMissingArrayElement("10,z)");
    EXPECT_EQ(m.Layout(), "(10,x) (10,y) (10,z) (30,x) (30,y) -");
    EXPECT_EQ(m.createdAt.back(), 2);
    // 20 sorts between 10 and 30, so a row of three empty slots goes in at slot 3 and the row of
    // 30 moves up to slot 6.
    m.CreateMissingArrayElement("20,x)");
    EXPECT_EQ(m.Layout(), "(10,x) (10,y) (10,z) (20,x) - - (30,x) (30,y) -");
    EXPECT_EQ(m.createdAt.back(), 3);
    EXPECT_EQ(zidaza::PathOf(m.ElementAt("20,x")), "G(20,x)");
    // ElementAt does not create: 20 and y are both known index values, but their slot is empty and
    // the answer is null.
    EXPECT_EQ(m.ElementAt("20,y"), nullptr);

    std::size_t created = m.createdAt.size();
    m.CreateMissingArrayElement("30,y)");  // existing: nothing changes
    EXPECT_EQ(m.createdAt.size(), created);
    // The lookup of an existing element still sets the offset: 30 is the third row and y the
    // second column, so 2 * 3 + 1 = 7.
    EXPECT_EQ(m.m_ElementOffset, 7);

    // (40,z) is new in both indices at once. The store grows from 2 x 2 to 3 x 3 in one call, and
    // the element lands in the last slot, 2 * 3 + 2 = 8.
    Matrix2 both;
    for (const char *t : {"10,x)", "10,y)", "30,x)", "30,y)", "40,z)"})
        both.CreateMissingArrayElement(t);
    EXPECT_EQ(both.Layout(), "(10,x) (10,y) - (30,x) (30,y) - - - (40,z)");
    EXPECT_EQ(both.createdAt.back(), 8);
    EXPECT_TRUE(zidaza::HostErrors().empty());
}

TEST_F(Standin, NewElementsFillsMissingSlotsBackwards)
{
    Matrix2 m;
    // The index values and the slots are set up by hand: two integers and three words need exactly
    // 2 * 3 = 6 slots, and the lookup relies on the two agreeing.
    m.values[0] += 1;
    m.values[0] += 2;
    for (const char *w : {"p", "q", "r"})
        m.values[1] += w;
    m.m_Elements.AddNullEntries(0, 0, 6);
    m.CreateMissingArrayElement("1,p)");
    m.createdAt.clear();
    // Slot 0 is taken already, so five elements are made, from the last slot down. The offset ends
    // at 0 and the second call finds nothing to do. Each name comes from its slot: slot 5 is the
    // second integer with the third word.
    EXPECT_EQ(m.NewElements(), 5);
    EXPECT_EQ(m.createdAt, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(m.m_ElementOffset, 0);
    EXPECT_STREQ(m.m_Elements[5]->Name(), "(2,r)");
    EXPECT_EQ(m.NewElements(), 0);
}

TEST_F(Standin, CopiesOfArraysUseTheirOwnIndexValues)
{
    Matrix2 m;
    for (const char *t : {"10,x)", "30,y)"})
        m.CreateMissingArrayElement(t);
    Matrix2 copy(m);
    // The copy has to point at its own index sets. With the pointer of the source copied over, a
    // new index value in the copy would change the source.
    EXPECT_EQ(copy.IndexValues(), copy.values);
    EXPECT_EQ(copy.Layout(), "- - - -");  // elements stay with the source
    // The copy took over the index values 10, 30 and x, y, so (30,x) needs no growth and goes into
    // slot 2; the source's slot 2 stays empty.
    copy.CreateMissingArrayElement("30,x)");
    EXPECT_EQ(copy.Layout(), "- - (30,x) -");
    EXPECT_EQ(m.Layout(), "(10,x) - - (30,y)");

    Matrix2 assigned;
    // Gives the target an index value and an element of its own first. The assignment replaces
    // them: the layout afterwards has the 2 x 2 shape of m, with no trace of (5,q).
    assigned.CreateMissingArrayElement("5,q)");
    assigned = m;
    EXPECT_EQ(assigned.IndexValues(), assigned.values);
    assigned.CreateMissingArrayElement("10,y)");
    EXPECT_EQ(assigned.Layout(), "- (10,y) - -");

    VarArray a;
    a.Find(4);
    VarArray b(a);
    b.Find(6);
    EXPECT_EQ(b.m_Elements.Elements(), 2u);
    EXPECT_EQ(a.m_Elements.Elements(), 1u);
    EXPECT_TRUE(zidaza::HostErrors().empty());
}

TEST_F(Standin, OneIndexArrays)
{
    Model m;
    zidaza::Name(&m, "M");
    QX_Type *five = m.VALUE.Find(5);
    // The elements follow the order of their index, not of their creation: 2 goes into slot 0 and
    // moves 5 to slot 1, while the pointer to 5 stays valid.
    QX_Type *two = m.VALUE.Find(2);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(m.VALUE.Find(5), five);
    EXPECT_EQ(m.VALUE.m_Elements.Elements(), 2u);
    EXPECT_EQ(m.VALUE.m_Elements[0], two);
    EXPECT_EQ(zidaza::PathOf(five), "M.VALUE(5)");

    // Of the three texts just the first is complete, so the store grows from two elements to
    // three. ElementAt below takes the index without the closing bracket.
    m.VALUE.CreateMissingArrayElement("9)");
    m.VALUE.CreateMissingArrayElement("7");   // no terminator
    m.VALUE.CreateMissingArrayElement("x)");  // not an integer
    EXPECT_EQ(m.VALUE.m_Elements.Elements(), 3u);
    EXPECT_NE(m.VALUE.ElementAt("9"), nullptr);

    // Records that the array depends on this set. Setting the same dimension again does not list
    // the array twice.
    m.VALUE.SetDim(m.QX_VALUE_SET1);
    EXPECT_EQ(zidaza::Dependents(&m.QX_VALUE_SET1), std::vector<QX_Containable *>{&m.VALUE});
    m.VALUE.SetDim(m.QX_VALUE_SET1);
    EXPECT_EQ(zidaza::Dependents(&m.QX_VALUE_SET1).size(), 1u);

    WordArray w;
    zidaza::Name(&w, "W");
    w.Find("idy");
    w.Find("idx");
    EXPECT_STREQ(w.m_Elements[0]->Name(), "(idx)");
    // 127 characters are the most an index word may have, since it is read into 128 with the
    // closing zero. The longer word is refused whole and not cut short.
    std::string long128(128, 'a');
    w.CreateMissingArrayElement((long128 + ")").c_str());
    EXPECT_EQ(w.m_Elements.Elements(), 2u);
    std::string long127(127, 'a');
    w.CreateMissingArrayElement((long127 + ")").c_str());
    EXPECT_EQ(w.m_Elements.Elements(), 3u);
}

TEST_F(Standin, ReadIndexReadsOneValue)
{
    const char *text = " 12 ,-4)";
    int a = 0, b = 0;
    // The text pointer is passed by reference and left just behind the terminator, so the second
    // call goes on with "-4)". Blanks on either side of the number are skipped.
    ASSERT_TRUE(QX_Matrix::ReadIndex(text, a, ','));
    ASSERT_TRUE(QX_Matrix::ReadIndex(text, b, ')'));
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, -4);
    EXPECT_EQ(*text, '\0');

    struct Case {
        const char *text;
        char terminator;
    };
    // A wrong terminator, no number, nothing at all, and a number too large for an int. Each
    // leaves the pointer and the variable as they were, so the caller can still use both.
    for (Case c : {Case{"12)", ','}, Case{"abc,", ','}, Case{",", ','}, Case{"99999999999,", ','}}) {
        const char *p = c.text;
        int v = 77;
        EXPECT_FALSE(QX_Matrix::ReadIndex(p, v, c.terminator)) << c.text;
        EXPECT_EQ(p, c.text);
        EXPECT_EQ(v, 77);
    }
}

TEST_F(Standin, ReadIndexRefusesOverLongStrings)
{
    // The guard lies directly behind the buffer, so a write past the 128 characters would change
    // its '#' signs.
    struct Guarded {
        char buffer[128];
        char guard[16];
    } g;
    for (std::size_t length : {1u, 127u, 128u, 300u}) {
        std::memset(&g, '#', sizeof g);
        std::string text = std::string(length, 'w') + ",rest";
        const char *p = text.c_str();
        bool ok = QX_Matrix::ReadIndex(p, g.buffer, ',');
        EXPECT_EQ(ok, length <= 127) << length;
        EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(16, '#')) << length;
        if (ok) {
            EXPECT_EQ(std::strlen(g.buffer), length);
            EXPECT_STREQ(p, "rest");
        } else {
            EXPECT_EQ(p, text.c_str());
            // A refused read does not even begin to write: the first character still holds its
            // filling.
            EXPECT_EQ(g.buffer[0], '#');
        }
    }
}

// ---------------------------------------------------------------------------
// Equation passes

TEST_F(Standin, StructurePassRecordsGroupsAndNonZeros)
{
    Model m;
    // The three numbers are what the base class answers from ExecuteAssignments, SetUpEquations
    // and JacPattern, in this order. With 4 for the second, the two equations of the model make 6.
    zidaza::SetBaseResults(0, 4, 0);
    zidaza::SetLastGroup(40);
    zidaza::StructurePass s = zidaza::RunStructurePass(m);
    EXPECT_EQ(s.result, 6);
    ASSERT_EQ(s.equations.size(), 2u);
    EXPECT_EQ(s.equations[0].group, 41);
    EXPECT_EQ(s.equations[1].group, 42);
    EXPECT_EQ(QX_ModelType::m_stLastGroup, 42);
    ASSERT_EQ(s.nonzeros.size(), 3u);
    // nzBegin and nzEnd bound a half-open stretch of the common list of non-zeros: 0 to 2 for the
    // first equation, which names VALUE(1) and VALUE(2).
    EXPECT_EQ(s.equations[0].nzEnd - s.equations[0].nzBegin, 2u);
    EXPECT_EQ(s.nonzeros[1], m.VALUE.Find(2));
    EXPECT_TRUE(s.errors.empty());
}

// A model that sends a non-zero before its first equation, and more
// non-zeros to one equation than a fresh recording holds.
struct StrayNonZero : Model {
    int SetUpEquations() override
    {
        AddNonZero(Value(1));
        SetGroupLimits(1);
        // Alternates between VALUE(1) and VALUE(2), starting with the first, so the list has to
        // grow in the middle of an equation.
        for (int k = 0; k < 100; ++k)
            AddNonZero(Value(1 + k % 2));
        SetGroupLimits(2);
        AddNonZero(Value(2));
        return 2;
    }
};

// The stray non-zero is reported and never recorded: on a cold pass, on a
// warm one whose buffers have room from the last, and after a non-zero sent
// outside any pass.
TEST_F(Standin, StructurePassRejectsANonZeroBeforeItsFirstEquation)
{
    StrayNonZero m;
    // One recording serves all three runs, so the later ones start with room left over, where a
    // misplaced write would not run out of space and show itself.
    zidaza::StructurePass into;
    for (int run = 0; run < 3; ++run) {
        // Sent outside a pass, so it must not count as part of the next one: the recording below
        // has the same 101 entries and the same single error.
        if (run == 2)
            m.AddNonZero(m.Value(1));
        zidaza::RunStructurePass(m, into);
        ASSERT_EQ(into.equations.size(), 2u) << run;
        EXPECT_EQ(into.equations[0].nzBegin, 0u) << run;
        EXPECT_EQ(into.equations[0].nzEnd, 100u) << run;
        EXPECT_EQ(into.equations[1].nzEnd, 101u) << run;
        ASSERT_EQ(into.nonzeros.size(), 101u) << run;
        EXPECT_EQ(into.nonzeros[0], m.VALUE.Find(1)) << run;
        EXPECT_EQ(into.nonzeros[100], m.VALUE.Find(2)) << run;
        EXPECT_EQ(into.errors, std::vector<std::string>{"AddNonZero before any SetGroupLimits"}) << run;
    }
}

// Sends three residuals in prefix order: an operator first, then its operands, each of which may
// start with an operator again. The number of operands an operator takes closes the expression, so
// no brackets are sent.
void SendResiduals(Model &m, int *&rows, int *&cols, int &count)
{
    // (VALUE(1) - (0.08333333333333333 * VALUE(2)))
    m.AddEquation("QX_Eqn1", count, 41);
    // AddEquation has advanced the count, so the equation just declared is one below it. Tokens
    // are accepted for the equation declared last, hence e is set anew after each declaration.
    int e = count - 1;
    m.AddOp(EOp_Sub, e);
    m.AddTerm(m.Value(1), rows, cols, e);
    m.AddOp(EOp_Mul, e);
    m.AddTerm(1.0 / 12.0, e);
    m.AddTerm(m.Value(2), rows, cols, e);
    // (2 * sqr((VALUE(1) + -3)))
    m.AddEquation("QX_Eqn2", count, 42);
    e = count - 1;
    m.AddOp(EOp_Mul, e);
    // An integer and a real constant use different overloads and are shown differently: 2 stays
    // "2", while 4.0 further down is written "4.0". Constants take no pointers, since they add
    // nothing to the Jacobian.
    m.AddTerm(2, e);
    m.AddOp(EOp_Sqr, e);
    m.AddOp(EOp_Add, e);
    m.AddTerm(m.Value(1), rows, cols, e);
    m.AddTerm(-3, e);
    // (op1(VALUE(2)) / 4.0)
    m.AddEquation("QX_Eqn3", count, 42);
    e = count - 1;
    m.AddOp(EOp_Div, e);
    m.AddOp(EOp_Op1, e);
    m.AddTerm(m.Value(2), rows, cols, e);
    m.AddTerm(4.0, e);
}

TEST_F(Standin, ExpressionPassRendersAndEvaluates)
{
    Model m;
    zidaza::Name(&m, "M");
    m.expressions = SendResiduals;
    // The third base result starts the count at 10, so the indices are 10, 11 and 12 and the pass
    // returns 13. Render() and Evaluate() take the position in the recording instead, from 0.
    zidaza::SetBaseResults(0, 0, 10);
    ExpressionPass x = zidaza::RunExpressionPass(m, 16);
    EXPECT_TRUE(x.errors.empty());
    EXPECT_EQ(x.result, 13);
    EXPECT_EQ(x.resetCount, 1);
    ASSERT_EQ(x.equations.size(), 3u);
    EXPECT_EQ(x.equations[0].name, "QX_Eqn1");
    EXPECT_EQ(x.equations[0].index, 10);
    EXPECT_EQ(x.equations[2].group, 42);
    EXPECT_EQ(zidaza::Render(x, 0), "(M.VALUE(1) - (0.08333333333333333 * M.VALUE(2)))");
    EXPECT_EQ(zidaza::Render(x, 1), "(2 * sqr((M.VALUE(1) + -3)))");
    EXPECT_EQ(zidaza::Render(x, 2), "(op1(M.VALUE(2)) / 4.0)");

    const int v1 = m.Value(1).m_VarIndex, v2 = m.Value(2).m_VarIndex;
    // One entry for each variable term, in the order sent: the row is the index of the equation
    // and the column the variable's m_VarIndex. The constants write none.
    EXPECT_EQ(x.written, 4u);
    EXPECT_EQ(x.rows, (std::vector<int>{10, 10, 11, 12}));
    EXPECT_EQ(x.cols, (std::vector<int>{v1, v2, v1, v2}));

    // With 5 and 12 the residuals are 5 - 12 / 12 = 4, 2 * (5 - 3)^2 = 8 and 12 / 4 = 3; op1
    // passes its operand through.
    std::map<const QX_VarParam *, double> values{{&m.Value(1), 5.0}, {&m.Value(2), 12.0}};
    auto lookup = [&](const QX_VarParam *v) { return values.at(v); };
    double r[3];
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(zidaza::Evaluate(x, k, lookup, r[k]));
    EXPECT_DOUBLE_EQ(r[0], 4.0);
    EXPECT_DOUBLE_EQ(r[1], 8.0);
    EXPECT_DOUBLE_EQ(r[2], 3.0);
}

// A name handed again from the same text keeps its interned copy; the same
// text rewritten gets the new name, however its length changed.
TEST_F(Standin, EquationNamesFollowTheirText)
{
    Model m;
    // All names are written into this one buffer, so the address handed over stays the same while
    // the text changes. A name remembered by address alone would be wrong from the third equation
    // on.
    char name[16];
    const char *const texts[] = {"QX_Eqn12", "QX_Eqn12", "QX_Eqn1", "QX_Eqn123", "", "QX_Eqn1"};
    m.expressions = [&](Model &self, int *&, int *&, int &count) {
        for (const char *text : texts) {
            std::strcpy(name, text);
            self.AddEquation(name, count, 1);
            self.AddTerm(1, count - 1);
        }
    };
    ExpressionPass x = zidaza::RunExpressionPass(m, 0);
    EXPECT_TRUE(x.errors.empty());
    ASSERT_EQ(x.equations.size(), std::size(texts));
    for (std::size_t k = 0; k < std::size(texts); ++k) {
        EXPECT_EQ(x.equations[k].name, texts[k]) << k;
        EXPECT_EQ(x.equations[k].tokenEnd - x.equations[k].tokenBegin, 1u) << k;
    }
    // Compares the addresses of the characters and not the text: equal names share one copy,
    // whether they come one after the other or with other names between.
    EXPECT_EQ(x.equations[0].name.data(), x.equations[1].name.data());  // one interned copy
    EXPECT_EQ(x.equations[2].name.data(), x.equations[5].name.data());
}

TEST_F(Standin, RealsUseTheShortestRoundTripForm)
{
    struct Case {
        double value;
        const char *text;
    };
    // A whole number gets ".0", so that it reads as a real and not as an integer; a form with an
    // exponent is left as it is.
    for (Case c : {Case{4.0, "4.0"}, Case{1.0 / 12.0, "0.08333333333333333"}, Case{0.33333, "0.33333"},
                   Case{-0.5, "-0.5"}, Case{1e20, "1e+20"}, Case{-3.0, "-3.0"}}) {
        EXPECT_EQ(zidaza::FormatReal(c.value), c.text);
    }
}

TEST_F(Standin, MalformedStreamsAreRejected)
{
    Model m;
    zidaza::Name(&m, "M");
    m.expressions = [](Model &self, int *&rows, int *&cols, int &count) {
        self.AddEquation("QX_Eqn1", count, 1);  // incomplete: one operand of two
        self.AddOp(EOp_Add, count - 1);
        self.AddTerm(self.Value(1), rows, cols, count - 1);
        self.AddEquation("QX_Eqn2", count, 1);  // over-long: two expressions
        self.AddTerm(1, count - 1);
        self.AddTerm(2, count - 1);
        self.AddEquation("QX_Eqn3", count, 1);  // unknown operator
        self.AddOp(static_cast<EOp>(77), count - 1);
        self.AddTerm(1, count - 1);
        self.AddEquation("QX_Eqn4", count, 1);
        // With four equations declared, count - 3 is equation 1, while 3 is the one open. The term
        // is dropped and reported, which leaves the fourth equation empty.
        self.AddTerm(5, count - 3);  // not the equation declared last
    };
    ExpressionPass x = zidaza::RunExpressionPass(m, 4);
    // The pass itself reports the misplaced term alone. The other three faults lie in the shape of
    // the expressions and come out when these are rendered or evaluated.
    ASSERT_EQ(x.equations.size(), 4u);
    std::string error;
    EXPECT_FALSE(zidaza::TryRender(x, 0, error));
    EXPECT_EQ(error, "incomplete expression");
    EXPECT_FALSE(zidaza::TryRender(x, 1, error));
    EXPECT_NE(error.find("over-long"), std::string::npos);
    EXPECT_EQ(zidaza::Render(x, 2), "<error: unknown operator 77>");
    EXPECT_EQ(zidaza::Render(x, 3), "<error: empty expression>");
    EXPECT_EQ(zidaza::Render(x, 9), "<error: no equation 9>");
    double r;
    auto zero = [](const QX_VarParam *) { return 0.0; };
    for (std::size_t k : {0u, 1u, 2u, 3u})
        EXPECT_FALSE(zidaza::Evaluate(x, k, zero, r)) << k;
    ASSERT_EQ(x.errors.size(), 1u);
    EXPECT_NE(x.errors[0].find("equation 1, last declared is 3"), std::string::npos);
}

// A pass starts with no equation open, whatever the pass before it ended
// on: each kind of token for equation 0 before the pass declares one is
// reported and not recorded, and the pass's own equation 0 keeps its stream.
TEST_F(Standin, TokensBeforeThePassDeclaresAnEquationAreMisplaced)
{
    Model m;
    zidaza::Name(&m, "M");
    m.expressions = [](Model &self, int *&, int *&, int &count) {
        self.AddEquation("QX_Eqn1", count, 1);
        self.AddTerm(7, count - 1);
    };
    // This pass ends with equation 0 open. The next one sends tokens for the same number before
    // declaring it, so an open equation carried over would let them through.
    const ExpressionPass first = zidaza::RunExpressionPass(m, 4);
    ASSERT_TRUE(first.errors.empty());
    ASSERT_EQ(first.equations.size(), 1u);
    ASSERT_EQ(first.equations[0].index, 0);
    m.expressions = [](Model &self, int *&rows, int *&cols, int &count) {
        // One token of each kind: an operator, an integer, a real and a variable. Each gives an
        // error, and the single token recorded is the 3 that follows the declaration.
        self.AddOp(EOp_Add, 0);
        self.AddTerm(1, 0);
        self.AddTerm(2.0, 0);
        self.AddTerm(self.Value(1), rows, cols, 0);
        self.AddEquation("QX_Eqn1", count, 1);
        self.AddTerm(3, count - 1);
    };
    const ExpressionPass x = zidaza::RunExpressionPass(m, 4);
    ASSERT_EQ(x.errors.size(), 4u);
    for (const std::string &e : x.errors)
        EXPECT_NE(e.find("equation 0, none declared"), std::string::npos) << e;
    ASSERT_EQ(x.equations.size(), 1u);
    EXPECT_EQ(x.tokens.size(), 1u);
    EXPECT_EQ(zidaza::Render(x, 0), "3");
}

TEST_F(Standin, JacobianBuffersAreNeverOverrun)
{
    Model m;
    m.expressions = SendResiduals;
    // There is room for three entries, but the residuals name a variable four times. The entry of
    // the last term is left out and reported once.
    ExpressionPass x = zidaza::RunExpressionPass(m, 3);
    EXPECT_EQ(x.written, 3u);
    ASSERT_EQ(x.errors.size(), 1u);
    EXPECT_NE(x.errors[0].find("overflow"), std::string::npos);
    EXPECT_EQ(zidaza::Render(x, 2), "(op1(<unnamed>.VALUE(2)) / 4.0)");  // the token is kept
}

// A warm host records into the same buffers again: each pass shows its own
// tokens only, whether it records fewer than the pass before or more than
// the stream was reserved for (0 non-zeros reserve 1024 tokens).
TEST_F(Standin, ARecordingReusedShowsOnlyItsOwnTokens)
{
    Model m;
    zidaza::Name(&m, "M");
    // The hook holds these by reference, so changing them between two runs changes what the next
    // pass sends.
    int equations = 0, terms = 0;  // the next pass: `equations` sums of `terms` + 1 integers
    m.expressions = [&](Model &self, int *&, int *&, int &count) {
        for (int k = 0; k < equations; ++k) {
            self.AddEquation("QX_Eqn1", count, 1);
            // A sum of n integers needs n - 1 additions in front, so an equation has 2 * terms + 1
            // tokens: with 2 terms, two operators and three integers.
            for (int t = 0; t < terms; ++t)
                self.AddOp(EOp_Add, count - 1);
            for (int t = 0; t <= terms; ++t)
                self.AddTerm(k + t, count - 1);
        }
    };
    ExpressionPass x;
    struct Case {
        int equations, terms;
    };
    // Goes from 6003 tokens to 10, to none, to 15005 and to 1. The recording has to grow twice
    // past what was reserved, and to show nothing of a larger pass after a smaller one.
    for (Case c : {Case{3, 1000}, Case{2, 2}, Case{0, 0}, Case{5, 1500}, Case{1, 0}}) {
        equations = c.equations;
        terms = c.terms;
        zidaza::RunExpressionPass(m, 0, x);
        EXPECT_TRUE(x.errors.empty()) << c.equations;
        ASSERT_EQ(x.equations.size(), static_cast<std::size_t>(c.equations));
        EXPECT_EQ(x.tokens.size(), static_cast<std::size_t>(c.equations) * (2 * c.terms + 1)) << c.equations;
        double r = 0;
        for (int k = 0; k < c.equations; ++k) {
            EXPECT_EQ(x.equations[k].tokenBegin, static_cast<std::uint32_t>(k * (2 * c.terms + 1)));
            ASSERT_TRUE(zidaza::Evaluate(
                x, k, [](const QX_VarParam *) { return 0.0; }, r))
                << k;
            // The integers are k, k + 1, up to k + terms, which sum to (terms + 1) * k plus terms
            // * (terms + 1) / 2. For k = 1 and 2 terms, 1 + 2 + 3 = 6.
            EXPECT_DOUBLE_EQ(r, (c.terms + 1) * k + c.terms * (c.terms + 1) / 2.0) << k;
        }
    }
}

// A term's entry goes only where both pointers the model hands over lie
// inside their buffers, wherever the model moved them; its token is kept.
TEST_F(Standin, JacobianEntriesGoOnlyInsideBothBuffers)
{
    struct Case {
        std::ptrdiff_t row, col;  // entries the model skips (or steps back) before its term
        bool written;
    };
    // The buffers have room for four entries, so 0 to 3 are inside and 4 is just past the end. One
    // pointer outside is enough to refuse the entry, even if the other is well placed.
    const Case cases[] = {{0, 0, true},   {3, 3, true},   {4, 4, false}, {-1, -1, false},
                          {3, 0, true},   {0, 3, true},   {4, 0, false}, {0, 4, false},
                          {-1, 0, false}, {0, -1, false}, {2, 1, true},  {1 << 20, 1 << 20, false}};
    for (const Case &c : cases) {
        Model m;
        bool moved = false;
        m.expressions = [&](Model &self, int *&rows, int *&cols, int &count) {
            self.AddEquation("QX_Eqn1", count, 1);
            int *r = rows + c.row, *k = cols + c.col;
            self.AddTerm(self.Value(1), r, k, count - 1);
            // A written entry moves both pointers on by one. After a refused one neither has moved
            // on, so this tells from the model's side whether the entry was written.
            moved = r == rows + c.row + 1 && k == cols + c.col + 1;
            // The pass works out from the two pointers how many entries were written, so they are
            // given back just when they have moved equally far. With 3 skipped the count is 4, the
            // skipped ones included, and the new entry is the last.
            if (moved && c.row == c.col) {  // hand the pointers back in step
                rows = r;
                cols = k;
            }
        };
        const ExpressionPass x = zidaza::RunExpressionPass(m, 4);
        EXPECT_EQ(x.tokens.size(), 1u) << c.row << "," << c.col;
        EXPECT_EQ(moved, c.written) << c.row << "," << c.col;
        if (!c.written) {
            ASSERT_EQ(x.errors.size(), 1u) << c.row << "," << c.col;
            EXPECT_NE(x.errors[0].find("overflow at equation 0"), std::string::npos) << x.errors[0];
        } else if (c.row == c.col) {
            EXPECT_TRUE(x.errors.empty()) << c.row;
            ASSERT_EQ(x.written, static_cast<std::size_t>(c.row + 1));
            EXPECT_EQ(x.rows.back(), 0);
            EXPECT_EQ(x.cols.back(), m.Value(1).m_VarIndex);
        }
    }
}

TEST_F(Standin, ResetClearsTheSession)
{
    Model m;
    QX_Value v(1.0, 0u, 0u, 1);
    m.A.Assign(&v);
    // Non-zero answers for the three base functions, so that the 0 from ExecuteAssignments below
    // shows that Reset() has taken them back.
    zidaza::SetBaseResults(5, 6, 7);
    zidaza::Reset();
    EXPECT_TRUE(zidaza::AssignmentLog().empty());
    EXPECT_TRUE(zidaza::Registrations().empty());
    EXPECT_EQ(zidaza::ChangeCount(), 0u);
    EXPECT_EQ(m.ExecuteAssignments(1, 0), 0);
    // The model is still alive, so its properties have to stay known, although the list of
    // registrations has been emptied.
    EXPECT_EQ(zidaza::Properties(&m).size(), 11u);  // records stay
}

}  // namespace

// Names of every length read back whole: up to 14 bytes a record holds them
// in place, longer ones are shared.
TEST_F(Standin, NamesOfEveryLengthReadBackWhole)
{
    Model owner;
    std::vector<std::unique_ptr<QX_REALPARAMETER>> parameters;
    std::vector<std::string> names;
    // 1 to 40 characters covers both ways of keeping a name, with the change at 14 in between.
    for (std::size_t n = 1; n <= 40; ++n) {
        names.push_back(std::string(n, static_cast<char>('A' + n % 26)));
        parameters.push_back(std::make_unique<QX_REALPARAMETER>(true));
        // The list of names may move its strings when it grows, and short ones carry their
        // characters with them, so the pointer passed here does not stay valid. The names read
        // back below have to be copies.
        parameters.back()->AddProperty(&owner, names.back().c_str(), nullptr, QX_DirNone, false);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_STREQ(parameters[k]->Name(), names[k].c_str()) << names[k].size();
        EXPECT_EQ(zidaza::OwnerOf(parameters[k].get()), &owner);
    }
}

// Liveness stays exact while many objects come and go in any order.
TEST_F(Standin, LivenessIsExactUnderManyBirthsAndDeaths)
{
    std::vector<std::unique_ptr<QX_REALPARAMETER>> objects(5000);
    std::vector<const QX_Containable *> gone;
    for (auto &o : objects)
        o = std::make_unique<QX_REALPARAMETER>(true);
    // Leaves gaps all over the 5000 objects. No object is made after the first one goes, so an
    // address in gone cannot belong to a new object by chance; the addresses are asked about and
    // not read through.
    for (std::size_t k = 0; k < objects.size(); k += 3) {  // every third, then every other one left
        gone.push_back(objects[k].get());
        objects[k].reset();
    }
    for (std::size_t k = 1; k < objects.size(); k += 2)
        if (objects[k]) {
            gone.push_back(objects[k].get());
            objects[k].reset();
        }
    for (const auto &o : objects) {
        if (o) {
            EXPECT_TRUE(zidaza::IsLive(o.get()));
        }
    }
    std::size_t stillLive = 0;
    for (const QX_Containable *p : gone)
        stillLive += zidaza::IsLive(p);
    EXPECT_EQ(stillLive, 0u);
    EXPECT_FALSE(zidaza::IsLive(nullptr));
}

// Liveness holds for objects the heap did not make: members next to each
// other, on the stack and on both sides of a 64 KiB boundary.
TEST_F(Standin, LivenessHoldsForObjectsOutsideTheHeap)
{
    constexpr std::size_t kPage = std::size_t(1) << 16;
    // The size rounded up to a multiple of 8, which is the distance between neighbouring objects
    // in the buffer.
    const std::size_t step = (sizeof(QX_REALPARAMETER) + 7) / 8 * 8;
    // aligned_alloc wants a size that is a multiple of the alignment. Two units of 64 KiB put one
    // boundary in the middle of the buffer.
    void *buffer = std::aligned_alloc(kPage, 2 * kPage);
    ASSERT_NE(buffer, nullptr);
    auto *bytes = static_cast<char *>(buffer);
    // Two objects side by side at the start, one that ends at or just before the boundary, one
    // that begins on it and one behind that.
    const std::size_t offsets[] = {0, step, kPage - step, kPage, kPage + step};
    std::vector<QX_REALPARAMETER *> objects;
    for (std::size_t offset : offsets)
        objects.push_back(::new (bytes + offset) QX_REALPARAMETER(true));
    QX_REALPARAMETER onStack(true);
    for (const QX_REALPARAMETER *o : objects)
        EXPECT_TRUE(zidaza::IsLive(o));
    EXPECT_TRUE(zidaza::IsLive(&onStack));
    // An address within a live object is not the address of an object, so it has to answer false.
    EXPECT_FALSE(zidaza::IsLive(reinterpret_cast<const QX_Containable *>(bytes + 8)));  // inside an object
    // Both have a live neighbour, and the object on the boundary has one on either side. Ending
    // one must not change the answer for those next to it, which the loop below checks before it
    // destroys them.
    for (std::size_t k : {3u, 0u}) {  // the first object of the second 64 KiB, then the very first
        objects[k]->~QX_REALPARAMETER();
        EXPECT_FALSE(zidaza::IsLive(objects[k]));
    }
    for (std::size_t k : {1u, 2u, 4u}) {
        EXPECT_TRUE(zidaza::IsLive(objects[k]));
        objects[k]->~QX_REALPARAMETER();
        EXPECT_FALSE(zidaza::IsLive(objects[k]));
    }
    std::free(buffer);
}

// The columns of destroyed variables are taken again lowest first: a model
// made after another gets ascending columns whatever order the first died in.
TEST_F(Standin, FreedColumnsAreTakenLowestFirst)
{
    constexpr int kCount = 300;
    enum Order { Forward, Backward, Interleaved };
    for (Order order : {Forward, Backward, Interleaved}) {
        std::vector<std::unique_ptr<QX_REALVARIABLE>> vars(kCount);
        for (auto &v : vars)
            v = std::make_unique<QX_REALVARIABLE>(true);
        int highest = 0;
        for (const auto &v : vars)
            highest = std::max(highest, v->m_VarIndex);
        for (int k = 0; k < kCount; ++k) {
            // 7 and 300 have no common factor, so k * 7 % 300 meets each number from 0 to 299 once
            // and all variables are destroyed in each of the three orders.
            const int at = order == Forward ? k : order == Backward ? kCount - 1 - k : (k * 7) % kCount;
            vars[at].reset();
        }
        for (auto &v : vars)
            v = std::make_unique<QX_REALVARIABLE>(true);
        // The columns themselves need not be consecutive, only ascending. Together with the last
        // check, no column above the highest of the first set is used while freed ones remain.
        for (int k = 1; k < kCount; ++k)
            EXPECT_LT(vars[k - 1]->m_VarIndex, vars[k]->m_VarIndex) << "order " << order << ", variable " << k;
        EXPECT_LE(vars.back()->m_VarIndex, highest) << "order " << order;
    }
}

// The path cache writes what AppendPath writes, for elements of several
// arrays met in turn and for objects that are not elements.
TEST_F(Standin, PathCacheWritesTheHostsPaths)
{
    Model m;
    zidaza::Name(&m, "M");
    VarArray other;
    other.AddProperty(&m, "OTHERARRAYWITHALONGNAME", nullptr, QX_DirNone, false);
    zidaza::PathCache cache;
    // Moves between two arrays and objects that are no elements, and ends on the element it began
    // with, so a prefix kept from the array before would show. A negative index and one of eight
    // digits test how the number is written.
    const QX_Containable *objects[] = {m.VALUE.Find(3), other.Find(3), m.VALUE.Find(12345678), &m.A, other.Find(-7), &m,
                                       m.VALUE.Find(3)};
    zidaza::TextBuffer cached;
    for (const QX_Containable *o : objects) {
        // Append() adds to what the buffer holds, so it is emptied before each path.
        cached.Clear();
        cache.Append(cached, o);
        EXPECT_EQ(cached.View(), zidaza::PathOf(o));
    }
    EXPECT_EQ(zidaza::PathOf(m.VALUE.Find(12345678)), "M.VALUE(12345678)");
}

// An array's elements up to 1 KiB lie together too; other blocks of that
// size are the library's own and are held at their size.
TEST_F(Standin, LargeElementsOfOneArrayLieTogether)
{
    struct Large : QX_REALVARIABLE {
        Large() : QX_REALVARIABLE(true) {}
        // Makes the element much larger than a plain variable but keeps it within the 1 KiB up to
        // which elements of one array lie together.
        char payload[600] = {};
    };
    struct LargeArray : QX_BASE_I {
        QX_Type *NewElement() override { return new Large; }
    };
    LargeArray a;
    // Slots are multiples of 8 bytes, so the distance between neighbours is the size rounded up to
    // the next one.
    const std::ptrdiff_t slot = (sizeof(Large) + 7) / 8 * 8;
    char *previous = reinterpret_cast<char *>(a.Find(0));
    for (int i = 1; i < 20; ++i) {
        char *next = reinterpret_cast<char *>(a.Find(i));
        EXPECT_EQ(next - previous, slot) << i;
        previous = next;
    }
    const zidaza::HeapStats before = zidaza::Heap();
    // A request of the same size made outside an array adds exactly its own size to the live
    // bytes, with no rounding.
    void *p = MyAllocate(sizeof(Large));
    EXPECT_EQ(zidaza::Heap().liveBytes - before.liveBytes, sizeof(Large));
    MyFree(p);
}

TEST_F(Standin, KindOfTellsWhatAnObjectWasMadeAs)
{
    Model m;
    // The virtual, the link and the array have kinds of their own. A parameter, an element of an
    // array, the model and null all answer Other, so that answer alone does not tell whether there
    // is an object.
    const std::pair<const QX_Containable *, zidaza::Kind> cases[] = {
        {&m.V, zidaza::Kind::Virtual}, {&m.X, zidaza::Kind::External},         {&m.VALUE, zidaza::Kind::Array},
        {&m.A, zidaza::Kind::Other},   {m.VALUE.Find(2), zidaza::Kind::Other}, {&m, zidaza::Kind::Other},
        {nullptr, zidaza::Kind::Other}};
    for (const auto &[object, kind] : cases)
        EXPECT_EQ(zidaza::KindOf(object), kind);
}
