// Array bases, typed arrays and property wrappers, through the stand-in host.
#include "support.h"
#include "connectivity/control_port.h"
#include "connectivity/generic_model.h"
#include "foundation/arrays.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Helpers

// A base made concrete for the tests: it records where each element is asked
// for (m_ElementOffset at NewElement) and can refuse the next creations.
template <class Base>
class TestArray : public Base {
public:
    // Offsets in call order, refused attempts included, so its size counts attempts and not
    // elements. Tests clear it to look at one step alone.
    std::vector<int> created;
    // How many of the coming NewElement calls return null; each refused call uses one up.
    int refuse = 0;

    QX_Type *NewElement() override
    {
        // Recorded before the refusal check, so a refused creation still leaves its offset. The
        // NewElements tests rely on this to tell attempts from elements made.
        created.push_back(this->m_ElementOffset);
        if (refuse > 0) {
            --refuse;
            return nullptr;
        }
        return new QX_REALVARIABLE(true);
    }
    // Direct access to the value set of index k, for checking its size or for adding a value
    // behind the store's back.
    QX_SetValue &Values(int k) { return this->m_IndexValues[k]; }
};

// A snapshot of the store's pointers in slot order, null where a slot is empty. Comparing two
// snapshots shows whether a lookup moved or replaced anything.
std::vector<QX_Type *> Slots(const QX_Matrix &array)
{
    std::vector<QX_Type *> slots;
    for (unsigned i = 0; i < array.m_Elements.Elements(); ++i)
        slots.push_back(array.m_Elements[i]);
    return slots;
}

// The store as labels ("-" for an empty slot), from a map element -> label.
std::string Layout(const QX_Matrix &array, const std::map<QX_Type *, std::string> &labels)
{
    std::string out;
    for (QX_Type *slot : Slots(array)) {
        if (!out.empty())
            out += ' ';
        // at() throws on an element without a label, so a pointer the test never got from a lookup
        // ends the test instead of passing as a slot.
        out += slot == nullptr ? "-" : labels.at(slot);
    }
    return out;
}

// Joins index texts with commas and no closing bracket, the form ElementAt takes: {"1", "2"} gives
// "1,2". Callers of CreateMissingArrayElement append the ")" themselves.
std::string Join(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : ",") + p;
    return out;
}

class ArrayTest : public qxtest::HostTest {};

// ---------------------------------------------------------------------------
// Store growth (two integer indices): the worked examples.  Index 0 values
// a=10, b=30 and c (20 lands between a and b, 40 after b); index 1 values
// x=1, y=2, z=3 (z lands last).

struct GrowthCase {
    // Also the test's name suffix, so it must be unique in the suite and made of letters and
    // digits.
    const char *name;
    std::vector<std::pair<int, int>> lookups;  // in order; the last is the one checked
    std::string layout;                        // after the last lookup
    // Checked against both the offset seen in NewElement and the one left after the call, so the
    // last lookup must name a new tuple.
    int createdAt;                             // slot of the last lookup's element
};

// GoogleTest finds this by argument lookup and prints the case's name in failures, not its bytes.
void PrintTo(const GrowthCase &c, std::ostream *os) { *os << c.name; }

class GrowthTest : public ArrayTest, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(GrowthTest, ElementsKeepTheirTuples)
{
    const GrowthCase &c = GetParam();
    TestArray<QX_BASE_II> array;
    std::map<QX_Type *, std::string> labels;
    QX_Type *last = nullptr;
    for (auto [i, j] : c.lookups) {
        last = array.Find(i, j);
        ASSERT_NE(last, nullptr);
        // The label goes with the pointer, not the slot, so when later growth moves the element
        // the layout text shows where it went.
        labels[last] = std::to_string(i) + ":" + std::to_string(j);
    }
    EXPECT_EQ(Layout(array, labels), c.layout);
    EXPECT_EQ(array.created.back(), c.createdAt);
    EXPECT_EQ(array.m_ElementOffset, c.createdAt);

    // Every element is found again at its own tuple, creating nothing and
    // leaving the offset at its slot.
    const std::vector<QX_Type *> before = Slots(array);
    const size_t createdBefore = array.created.size();
    for (auto [i, j] : c.lookups) {
        QX_Type *e = array.Find(i, j);
        // A lookup that landed on a neighbour after the store grew would return a pointer with
        // another tuple's label.
        EXPECT_EQ(labels.at(e), std::to_string(i) + ":" + std::to_string(j));
        EXPECT_EQ(array.m_Elements[array.m_ElementOffset], e);
    }
    EXPECT_EQ(Slots(array), before);
    EXPECT_EQ(array.created.size(), createdBefore);
    EXPECT_EQ(array.Find(c.lookups.back().first, c.lookups.back().second), last);
}

const std::vector<std::pair<int, int>> kSquare = {{10, 1}, {10, 2}, {30, 1}, {30, 2}};

// Takes the first list by value, so extending kSquare leaves the constant as it is for the other
// cases.
std::vector<std::pair<int, int>> Then(std::vector<std::pair<int, int>> v, std::vector<std::pair<int, int>> more)
{
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Slots are row times columns plus column. In NewLastValue, 10:3 widens the rows from 2 to 3, so
// 30:1 moves from slot 2 to slot 3 and slot 5 stays empty. In ThenNewFirstValue, 20 becomes row 1
// and 20:1 lands at 1 * 3 + 0 = 3. In BothNew, 40:3 is row 2, column 2 of a 3 x 3 store: 2 * 3 + 2
// = 8.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GrowthTest,
    ::testing::Values(GrowthCase{"FirstLookup", {{3, 7}}, "3:7", 0},
                      GrowthCase{"Square", kSquare, "10:1 10:2 30:1 30:2", 3},
                      GrowthCase{"NewLastValue", Then(kSquare, {{10, 3}}), "10:1 10:2 10:3 30:1 30:2 -", 2},
                      GrowthCase{"ThenNewFirstValue", Then(kSquare, {{10, 3}, {20, 1}}),
                                 "10:1 10:2 10:3 20:1 - - 30:1 30:2 -", 3},
                      GrowthCase{"BothNew", Then(kSquare, {{40, 3}}), "10:1 10:2 - 30:1 30:2 - - - 40:3", 8}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Random-order fills: every element lands at its row-major position.

template <class Value>
int PositionOf(const std::vector<Value> &values, const Value &v)
{
    // Sorts a copy, so the caller's order stays. The value must be in the list, or the result is
    // just its insertion point. 7 in {7, -3, 100, 0, 42} gives 2. Strings sort by character code,
    // capitals first, so "Feed" comes before "b2".
    std::vector<Value> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

TEST_F(ArrayTest, RandomOrderFillOfThreeIndicesIsRowMajor)
{
    // Unsorted on purpose, with negative values, so that first-seen order and sorted order differ.
    const std::vector<int> xs = {7, -3, 100, 0, 42}, ys = {5, 1, 9, 2}, zs = {-8, 13, 4};
    std::vector<std::tuple<int, int, int>> tuples;
    for (int x : xs)
        for (int y : ys)
            for (int z : zs)
                tuples.emplace_back(x, y, z);
    // A fixed seed, so a failing order comes back on the next run.
    std::mt19937 random(12345);
    std::shuffle(tuples.begin(), tuples.end(), random);

    QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE> array;
    std::map<std::tuple<int, int, int>, QX_REALVARIABLE *> elements;
    std::set<QX_REALVARIABLE *> distinct;
    for (auto [x, y, z] : tuples) {
        QX_REALVARIABLE *e = &array(x, y, z);
        elements[{x, y, z}] = e;
        distinct.insert(e);
        // Asked again at once, while the store is still growing: the repeat must neither create
        // nor move to another element.
        EXPECT_EQ(&array(x, y, z), e);
    }
    EXPECT_EQ(distinct.size(), tuples.size());
    // 5 * 4 * 3 = 60 slots. An ASSERT, because the loop below indexes the store up to that size.
    ASSERT_EQ(array.m_Elements.Elements(), tuples.size());
    for (auto &[t, e] : elements) {
        auto [x, y, z] = t;
        // The last index varies fastest. For (7, 5, 13) the sorted positions are 2, 2 and 2, so
        // the slot is (2 * 4 + 2) * 3 + 2 = 32.
        const int flat = (PositionOf(xs, x) * int(ys.size()) + PositionOf(ys, y)) * int(zs.size()) + PositionOf(zs, z);
        EXPECT_EQ(array.m_Elements[flat], e);
        EXPECT_EQ(array.Get(x, y, z), e);
        EXPECT_EQ(array.ElementAt(Join({std::to_string(x), std::to_string(y), std::to_string(z)}).c_str()), e);
    }
    // All the value combinations were looked up, so no slot is left to fill.
    EXPECT_EQ(array.NewElements(), 0);
}

TEST_F(ArrayTest, RandomOrderFillOfMixedFourIndicesIsRowMajor)
{
    const std::vector<int> as = {4, 1, 9}, cs = {2, -1};
    const std::vector<std::string> bs = {"pump", "Feed", "tank", "b2"}, ds = {"x", "longname", "A"};
    std::vector<std::tuple<int, std::string, int, std::string>> tuples;
    for (int a : as)
        for (const auto &b : bs)
            for (int c : cs)
                for (const auto &d : ds)
                    tuples.emplace_back(a, b, c, d);
    std::mt19937 random(777);
    std::shuffle(tuples.begin(), tuples.end(), random);

    // Fill a random half by lookup, the rest through NewElements.
    TestArray<QX_BASE_ISIS> array;
    std::map<decltype(tuples)::value_type, QX_Type *> elements;
    // 36 of the 72 tuples come from lookups; their pointers are kept in elements to show that the
    // later fill leaves them alone.
    const size_t half = tuples.size() / 2;
    for (size_t n = 0; n < half; ++n) {
        auto &[a, b, c, d] = tuples[n];
        std::string bText = b, dText = d;  // the host keeps its own copies
        elements[tuples[n]] = array.Find(a, bText.c_str(), c, dText.c_str());
        // Overwritten after the lookup has returned: a value set that had kept the caller's
        // pointer would no longer match the original text in the checks below.
        bText.assign("clobbered");
        dText.assign("clobbered");
    }
    // Holds because the first half already names each value of each index. NewElements fills slots
    // for known values and adds no values, so a value missing there would make the store smaller
    // than 72.
    EXPECT_EQ(array.NewElements(), int(tuples.size() - half));
    ASSERT_EQ(array.m_Elements.Elements(), tuples.size());
    for (auto &t : tuples) {
        auto &[a, b, c, d] = t;
        QX_Type *e = array.Find(a, b.c_str(), c, d.c_str());
        ASSERT_NE(e, nullptr);
        // Tuples of the second half have no earlier pointer to compare with; for them the slot and
        // text checks below must do.
        if (elements.count(t)) {
            EXPECT_EQ(e, elements[t]);
        }
        // The same rule with four indices. For (4, "pump", 2, "x") the positions are 1, 2, 1 and
        // 2, so the slot is ((1 * 4 + 2) * 2 + 1) * 3 + 2 = 41.
        const int flat =
            ((PositionOf(as, a) * int(bs.size()) + PositionOf(bs, b)) * int(cs.size()) + PositionOf(cs, c)) *
                int(ds.size()) +
            PositionOf(ds, d);
        EXPECT_EQ(array.m_Elements[flat], e);
        EXPECT_EQ(array.ElementAt(Join({std::to_string(a), b, std::to_string(c), d}).c_str()), e);
    }
    // One creation per tuple over both halves, so none of the lookups in the checking loop made an
    // element.
    EXPECT_EQ(array.created.size(), tuples.size());
}

// ---------------------------------------------------------------------------
// NewElements

TEST_F(ArrayTest, NewElementsCreatesMissingTuplesInReverseRowMajorOrder)
{
    // Value sets {1, 2} x {10, 20, 30}, one element at (0, 0), the other
    // slots left empty by refused creations.
    TestArray<QX_BASE_II> array;
    QX_Type *first = array.Find(1, 10);
    // The two lookups below fail but still add their values 2, 20 and 30 and lay out the slots,
    // which is how the test gets a 2 x 3 store with a single element.
    array.refuse = 2;
    EXPECT_EQ(array.Find(2, 20), nullptr);
    EXPECT_EQ(array.Find(1, 30), nullptr);
    ASSERT_EQ(Slots(array), (std::vector<QX_Type *>{first, nullptr, nullptr, nullptr, nullptr, nullptr}));
    array.created.clear();

    EXPECT_EQ(array.NewElements(), 5);
    // Slot 0 is missing from the list because it is already filled; the others are asked for from
    // the last slot down.
    EXPECT_EQ(array.created, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(array.m_ElementOffset, 0);
    EXPECT_EQ(array.m_Elements[0], first);
    // Text lookup and slot agree: "2,30" is row 1, column 2, so 1 * 3 + 2 = 5, and "1,20" is row
    // 0, column 1, so 1.
    EXPECT_EQ(array.ElementAt("2,30"), array.m_Elements[5]);
    EXPECT_EQ(array.ElementAt("1,20"), array.m_Elements[1]);
    EXPECT_EQ(array.NewElements(), 0);
    EXPECT_EQ(array.created.size(), 5u);
}

TEST_F(ArrayTest, NewElementsCountsOnlyElementsReallyCreated)
{
    TestArray<QX_BASE_SI> array;
    // "a" sorts before "b", so the next lookup moves this element from slot 0 to slot 3 and leaves
    // slots 1 and 2 empty.
    array.Find("b", 2);
    array.Find("a", 1);  // 4 slots, 2 of them empty
    array.created.clear();
    array.refuse = 1;
    EXPECT_EQ(array.NewElements(), 1);
    // Two attempts against a returned count of 1: the refusal did not stop the walk, and it was
    // not counted.
    EXPECT_EQ(array.created.size(), 2u);
    // The slot that stayed empty is tried again.
    EXPECT_EQ(array.NewElements(), 1);
    for (QX_Type *slot : Slots(array))
        EXPECT_NE(slot, nullptr);
}

TEST_F(ArrayTest, NewElementsCreatesNothingInAStoreThatDoesNotMatchTheSets)
{
    TestArray<QX_BASE_IS> array;
    array.Find(1, "a");
    array.Values(1).SetAddAtOffset("b", 1);  // a second value without its slots
    array.created.clear();
    // The sets now call for 1 * 2 = 2 slots and the store has one. Filling by the sets would reach
    // past its end, so the call has to do nothing.
    EXPECT_EQ(array.NewElements(), 0);
    EXPECT_TRUE(array.created.empty());
    EXPECT_EQ(array.m_Elements.Elements(), 1u);
}

// ---------------------------------------------------------------------------
// CreateMissingArrayElement

struct TextCase {
    const char *text;
    bool creates;
};

TEST_F(ArrayTest, CreateMissingArrayElementReadsEachIndexWithItsTerminator)
{
    // A comma must end each index but the last, and ")" the last. "1,2)3)" and "1)2,3)" have the
    // bracket too early, "1,2,3," never has it, and the empty text has no index to read.
    const TextCase cases[] = {{"1,2,3)", true}, {"1,2)3)", false}, {"1)2,3)", false}, {"1,2,3,", false}, {"", false}};
    for (const TextCase &c : cases) {
        TestArray<QX_BASE_III> array;
        array.CreateMissingArrayElement(c.text);
        EXPECT_EQ(array.created.size(), c.creates ? 1u : 0u) << c.text;
        // No values may stay behind after a failed read. "1,2,3," goes wrong at its very last
        // character, so the indices must all be read before the first is added to its set.
        EXPECT_EQ(array.Values(0).SetSize() + array.Values(1).SetSize() + array.Values(2).SetSize(), c.creates ? 3 : 0)
            << c.text;
        if (c.creates) {
            EXPECT_EQ(array.ElementAt("1,2,3"), array.Find(1, 2, 3));
        }
    }
}

TEST_F(ArrayTest, CreateMissingArrayElementReadsStringIndices)
{
    TestArray<QX_BASE_IS> array;
    array.CreateMissingArrayElement("4,feed)");
    ASSERT_EQ(array.created.size(), 1u);
    // The bracket ended the name and is not part of it, or looking up "feed" would not reach the
    // element made from the text.
    EXPECT_EQ(array.Find(4, "feed"), array.m_Elements[0]);
    EXPECT_EQ(array.created.size(), 1u);
}

TEST_F(ArrayTest, OverlongStringIndexIsAFailedReadNeverATruncation)
{
    // The two sides of the limit: exactly QX_MAX_INDEX_TEXT characters are accepted, one more is
    // refused.
    const std::string longest(QX_MAX_INDEX_TEXT, 'n');
    const std::string prefix(QX_MAX_INDEX_TEXT + 1, 'n');
    TestArray<QX_BASE_SS> array;
    array.CreateMissingArrayElement(("a," + longest + ")").c_str());
    ASSERT_EQ(array.created.size(), 1u);
    EXPECT_EQ(array.Find("a", longest.c_str()), array.m_Elements[0]);
    EXPECT_EQ(array.ElementAt(("a," + longest).c_str()), array.m_Elements[0]);  // a name past any small buffer

    // Two names that share their first 128 characters must not reach one
    // element: both fail, nothing is added.
    for (const std::string &name : {prefix, prefix + "x", prefix + "y" + std::string(1000, 'z')}) {
        // The overlong name is tried as the last index, ended by ")", and then as the first, ended
        // by a comma, since the two places have different terminators.
        array.CreateMissingArrayElement(("a," + name + ")").c_str());
        array.CreateMissingArrayElement((name + ",a)").c_str());
    }
    EXPECT_EQ(array.created.size(), 1u);
    EXPECT_EQ(array.Values(0).SetSize(), 1);
    // The second set holds just the longest name. Had the failed "name,a)" texts added their
    // readable half, "a" would be here as well.
    EXPECT_EQ(array.Values(1).SetSize(), 1);
}

// ---------------------------------------------------------------------------
// The 28 bases: one implementation, the same behaviour for every kind list,
// and every member exported under its class's own name.

struct BaseInfo {
    const char *letters;
};

// The list is included with a macro that keeps the letters and drops the other arguments, so a
// base added to the .def file is tested here without an edit to this table.
const BaseInfo kBases[] = {
#define QX_ARRAY_BASE(L, ...) {#L},
#include "foundation/array_bases.def"
#undef QX_ARRAY_BASE
};

// Builds a member's symbol by the Itanium C++ ABI: each name is preceded by its length, and the
// parameter codes follow the E. Find of QX_BASE_II with "ii" gives _ZN10QX_BASE_II4FindEii.
std::string Mangled(const std::string &cls, const std::string &member, const std::string &params)
{
    return "_ZN" + std::to_string(cls.size()) + cls + std::to_string(member.size()) + member + "E" + params;
}

TEST(ArrayBases, AllTwentyEightAreExportedUnderTheirOwnNames)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the test looks
    // at the copy in use. The handle still counts as a reference, which the dlclose at the end
    // gives back.
    void *library = dlopen(QX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(std::size(kBases), 28u);
    for (const BaseInfo &b : kBases) {
        const std::string cls = std::string("QX_BASE_") + b.letters;
        // const char * is "PKc" the first time, then a back-reference.
        std::string params;
        // Substitutions are numbered as they appear: S_ is the class, S0_ is const char and S1_
        // the pointer to it. The letters SIS therefore give PKciS1_.
        bool seenString = false;
        for (const char *l = b.letters; *l; ++l) {
            params += *l == 'I' ? "i" : seenString ? "S1_" : "PKc";
            seenString = seenString || *l == 'S';
        }
        // Besides the four members, these are the vtable (_ZTV), the default constructor that
        // derived classes call (C2Ev) and the copy assignment (aSERKS_, where S_ is the class
        // again).
        for (const std::string &symbol :
             {Mangled(cls, "Find", params), Mangled(cls, "BuildIndexString", params), Mangled(cls, "NewElements", "v"),
              Mangled(cls, "CreateMissingArrayElement", "PKc"), "_ZTV" + std::to_string(cls.size()) + cls,
              "_ZN" + std::to_string(cls.size()) + cls + "C2Ev", "_ZN" + std::to_string(cls.size()) + cls + "aSERKS_"})
            EXPECT_NE(dlsym(library, symbol.c_str()), nullptr) << symbol;
    }
    dlclose(library);
}

// Each kind list behaves alike: a random fill through every base, checked
// against the element texts the host builds.
template <class Base>
void FillAndCheck(int indices, const char *letters)
{
    TestArray<Base> array;
    // The seed depends on the number of indices and the last letter, so the bases do not all get
    // the same sequence, yet each repeats from run to run.
    std::mt19937 random(indices * 31 + letters[indices - 1]);
    std::map<std::string, QX_Type *> byText;
    // The same small number as text for either kind: 2 becomes "2" for an integer index and "s2"
    // for a string index.
    auto value = [&](int k, int v) { return letters[k] == 'I' ? std::to_string(v) : "s" + std::to_string(v); };
    for (int n = 0; n < 40; ++n) {
        std::vector<std::string> parts;
        for (int k = 0; k < indices; ++k)
            parts.push_back(value(k, int(random() % 3)));
        std::string text = Join(parts);
        array.CreateMissingArrayElement((text + ")").c_str());
        QX_Type *e = array.ElementAt(text.c_str());
        ASSERT_NE(e, nullptr) << letters << " " << text;
        // With three values per index, a base with few indices draws many tuples again; a repeat
        // must give the element made the first time.
        if (byText.count(text)) {
            EXPECT_EQ(byText[text], e);
        }
        byText[text] = e;
    }
    EXPECT_EQ(array.created.size(), byText.size()) << letters;
    int product = 1;
    for (int k = 0; k < indices; ++k)
        product *= array.Values(k).SetSize();
    // The store covers all combinations of the values seen, drawn or not, so it can be larger than
    // the number of elements.
    EXPECT_EQ(int(array.m_Elements.Elements()), product);
    EXPECT_EQ(array.NewElements(), product - int(byText.size()));
    // Filling the gaps must leave the earlier elements reachable under their own texts.
    for (auto &[text, e] : byText)
        EXPECT_EQ(array.ElementAt(text.c_str()), e);
}

TEST_F(ArrayTest, EveryBaseFindsWhatItCreates)
{
// Expands to one call per base in the list. The size of the letter string less its terminating
// zero is the number of indices.
#define QX_ARRAY_BASE(L, ...) FillAndCheck<QX_BASE_##L>(int(sizeof(#L)) - 1, #L);
#include "foundation/array_bases.def"
#undef QX_ARRAY_BASE
}

TEST_F(ArrayTest, SetDimBindsTheDeclaredSetsAndDependsOnThem)
{
    TestArray<QX_BASE_ISS> array;
    QX_INTEGERSET first, second;
    QX_STRINGSET words;
    // The same set may serve two indices; each keeps its own entry in m_DeclaredSets.
    array.SetDim(first, words, words);
    EXPECT_EQ(array.m_DeclaredSets[0], &first);
    EXPECT_EQ(array.m_DeclaredSets[2], &words);
    // A second call replaces the binding, and the array must then be found among the dependents of
    // the new set.
    array.SetDim(second, words, words);
    EXPECT_EQ(array.m_DeclaredSets[0], &second);
    const auto dependents = zidaza::Dependents(&second);
    EXPECT_NE(std::find(dependents.begin(), dependents.end(), &array), dependents.end());
    EXPECT_EQ(array.m_Elements.Elements(), 0u);
    // Lookup never consults the declared sets: any value is taken.
    EXPECT_NE(array.Find(99, "any", "word"), nullptr);
}

TEST_F(ArrayTest, CopiesKeepTheValuesAndLayTheWholeStoreOutOnFirstLookup)
{
    TestArray<QX_BASE_IS> source;
    source.Find(1, "a");
    source.Find(2, "b");  // 2 x 2 values, 4 slots
    TestArray<QX_BASE_IS> copy(source);
    // A copy must point at its own value sets. If the pointer were copied as it stood, lookups in
    // the copy would read and grow the source's sets.
    EXPECT_EQ(copy.IndexValues(), &copy.Values(0));
    EXPECT_EQ(copy.Values(1).SetSize(), 2);

    QX_Type *e = copy.Find(2, "a");  // (1, 0) in a 2 x 2 layout
    EXPECT_EQ(copy.m_Elements.Elements(), 4u);
    EXPECT_EQ(copy.m_Elements[2], e);
    // The copy took over the values but not the elements: of its four slots just the one from the
    // lookup above is filled.
    EXPECT_EQ(copy.NewElements(), 3);

    TestArray<QX_BASE_IS> assigned;
    // Gives the target a value pair and an element of its own first, so the assignment has
    // something to replace.
    assigned.Find(7, "z");
    assigned = source;
    EXPECT_EQ(assigned.IndexValues(), &assigned.Values(0));
    // Row 0, column 1 of a 2 x 2 layout, so slot 1. Had 7 and "z" survived the assignment, the
    // store would have more than four slots.
    QX_Type *b = assigned.Find(1, "b");
    ASSERT_EQ(assigned.m_Elements.Elements(), 4u);
    EXPECT_EQ(assigned.m_Elements[1], b);
}

// ---------------------------------------------------------------------------
// Typed arrays

using Variables3 = QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>;

TEST_F(ArrayTest, TypedArrayElementsAreMadeWithTrueOnce)
{
    QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE> array;
    EXPECT_EQ(&*array, &array);
    EXPECT_EQ(&array.v(), &array);
    QX_PARTIALDERIVATIVE &e = array(2, 3);
    EXPECT_EQ(&array(2, 3), &e);
    EXPECT_TRUE(e.IsDerivative());
    EXPECT_EQ(array.m_Elements.Elements(), 1u);

    QX_ARRAY_S<QX_CONTROLPORT, QX_CONTROLPORT> ports;
    // Taken before the first lookup, so that a registration made while creating the port would
    // show as a difference.
    const size_t registrations = zidaza::Registrations().size();
    QX_CONTROLPORT &p = ports("in1");
    EXPECT_EQ(&ports("in1"), &p);
    EXPECT_EQ(zidaza::Registrations().size(), registrations);  // a control port has no properties

    QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER> params;
    // The two arguments may be evaluated in either order, so either call may be the one that
    // creates the element; the other must find it.
    EXPECT_EQ(&params(5), params.Get(5));
    EXPECT_EQ(params.m_Elements.Elements(), 1u);
}

TEST_F(ArrayTest, NewElementReturnsNullWhenTheHeapIsFull)
{
    Variables3 array;
    const zidaza::HeapStats before = zidaza::Heap();
    // Fails one allocation and no more, so the second NewElement call below succeeds without a
    // reset.
    zidaza::FailNextAllocations(1);
    EXPECT_EQ(array.NewElement(), nullptr);
    EXPECT_EQ(zidaza::Heap().live, before.live);
    QX_Type *made = array.NewElement();
    ASSERT_NE(made, nullptr);
    // Called directly, NewElement puts nothing in the store, so the test owns this object and has
    // to delete it.
    delete made;
}

TEST_F(ArrayTest, FailedCreationIsNeverAReferenceThroughNull)
{
    Variables3 array;
    zidaza::FailNextAllocations(1);
    // Get reports a failed creation as null, which a caller can test. The call operator returns a
    // reference and has no such way out, so it must stop the program, as checked below.
    EXPECT_EQ(array.Get(1, 2, 3), nullptr);
    zidaza::FailNextAllocations(0);
    // The empty slot is tried again on the next access.
    QX_REALVARIABLE *e = array.Get(1, 2, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(&array(1, 2, 3), e);

    // The statement runs in a child process, so the allocation failures set there do not carry
    // over to this test.
    EXPECT_DEATH(
        {
            zidaza::FailNextAllocations(1000);
            array(4, 5, 6);
        },
        "element \\(4, 5, 6\\) could not be created");
}

// The passes' terms take the lookup inline (Term, with the tuple as indices
// or in memory): on twin arrays, the same tuples give the same store, slot by
// slot, as operator(), whether a tuple is new in one index, in several, or
// already there; and the same stop.
TEST_F(ArrayTest, TermLooksUpAsTheCallOperatorDoes)
{
    // Each index takes three values in all: 1, 0, 9, then 2, 5, 8, then 3, -4, 7. That makes the
    // 27 slots checked below, for six different tuples.
    const int tuples[][3] = {{1, 2, 3}, {1, 2, 3}, {0, 2, 3}, {1, 5, 3}, {1, 2, -4}, {9, 8, 7}, {0, 5, -4}, {1, 2, 3}};
    Variables3 inline_, called, inMemory;
    for (const auto &t : tuples) {
        QX_REALVARIABLE &a = qx::Term(inline_, t[0], t[1], t[2]);
        QX_REALVARIABLE &b = called(t[0], t[1], t[2]);
        // The arrays hold separate objects, so pointers cannot be compared across them; equal
        // offsets show that the lookups took the same course.
        EXPECT_EQ(inline_.m_ElementOffset, called.m_ElementOffset);
        EXPECT_EQ(inline_.m_Elements[inline_.m_ElementOffset], &a);
        EXPECT_EQ(called.m_Elements[called.m_ElementOffset], &b);
        QX_REALVARIABLE &c = qx::Term(inMemory, t);
        EXPECT_EQ(inMemory.m_ElementOffset, called.m_ElementOffset);
        EXPECT_EQ(inMemory.m_Elements[inMemory.m_ElementOffset], &c);
    }
    ASSERT_EQ(inline_.m_Elements.Elements(), called.m_Elements.Elements());
    EXPECT_EQ(inline_.m_Elements.Elements(), 3u * 3u * 3u);
    ASSERT_EQ(inMemory.m_Elements.Elements(), called.m_Elements.Elements());
    for (unsigned i = 0; i < called.m_Elements.Elements(); ++i) {
        // For the same reason the stores are compared by which slots are empty.
        EXPECT_EQ(inline_.m_Elements[i] == nullptr, called.m_Elements[i] == nullptr) << i;
        EXPECT_EQ(inMemory.m_Elements[i] == nullptr, called.m_Elements[i] == nullptr) << i;
    }
    EXPECT_EQ(&qx::Term(inline_, 9, 8, 7), &inline_(9, 8, 7));
    const int last[3] = {9, 8, 7};
    EXPECT_EQ(&qx::Term(inMemory, last), &inMemory(9, 8, 7));

    EXPECT_DEATH(
        {
            zidaza::FailNextAllocations(1000);
            qx::Term(inline_, 4, 5, 6);
        },
        "element \\(4, 5, 6\\) could not be created");
    // Declared outside the macro, because the preprocessor would split EXPECT_DEATH's arguments at
    // the commas of a braced list.
    const int missing[3] = {4, 5, 6};
    EXPECT_DEATH(
        {
            zidaza::FailNextAllocations(1000);
            qx::Term(inMemory, missing);
        },
        "element \\(4, 5, 6\\) could not be created");
}

// ---------------------------------------------------------------------------
// Wrappers

// A derived class level with its own id, and a parameter class without one.
class TestDerivedModel : public QX_GENERICMODEL {
public:
    // Default construction passes false on, whereas NewDefaultVirtual is expected to build with
    // true; the registration count in its test tells the two apart.
    TestDerivedModel() : QX_GENERICMODEL(false) {}
    explicit TestDerivedModel(bool construct) : QX_GENERICMODEL(construct) {}
    // Hides the base class's id, so the wrappers must report this one and not the base's.
    static const char *QX_ContainerId() { return "Model TESTDERIVED\tV7.2"; }
};

// Declares no id, so the name lookup falls through to the one of QX_REALPARAMETER.
class TestParameter : public QX_REALPARAMETER {
public:
    explicit TestParameter(bool construct = true) : QX_REALPARAMETER(construct) {}
};

template <class T>
void ExpectTypeName(const char *expected)
{
    QX_External<T> external;
    QX_Virtual<T> holder;
    EXPECT_EQ(external.ExternalTypeName(), expected);
    EXPECT_EQ(holder.VirtualBaseType(), expected);
    // The type name must survive copying and assignment as well, for both wrappers.
    QX_External<T> copy(external);
    EXPECT_EQ(copy.ExternalTypeName(), expected);
    copy = external;
    holder = QX_Virtual<T>();
    EXPECT_EQ(holder.VirtualBaseType(), expected);
}

TEST_F(ArrayTest, WrappersReportTheNearestContainerIdUnchanged)
{
    ExpectTypeName<QX_GENERICMODEL>(QX_GENERICMODEL::QX_ContainerId());
    EXPECT_STREQ(QX_GENERICMODEL::QX_ContainerId(), "Model GENERICMODEL\tV7.2");
    ExpectTypeName<QX_CONTROLPORT>(QX_CONTROLPORT::QX_ContainerId());
    ExpectTypeName<TestDerivedModel>(TestDerivedModel::QX_ContainerId());
    ExpectTypeName<TestParameter>(QX_REALPARAMETER::QX_ContainerId());
    // Typed arrays of whatever element type or index count report the id of QX_Matrix.
    ExpectTypeName<QX_ARRAY_I<QX_REALVARIABLE, QX_REALVARIABLE>>(QX_Matrix::QX_ContainerId());
    ExpectTypeName<QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>>(QX_Matrix::QX_ContainerId());
}

// Properties registered since `from` with the given owner.
int RegisteredSince(size_t from, const QX_Type *owner)
{
    // Counts from a size noted earlier, which must not exceed the present one. The starting point
    // matters as much as the owner: a new object may get the address of a deleted one, whose
    // registrations are still in the log.
    const auto &all = zidaza::Registrations();
    return int(std::count_if(all.begin() + from, all.end(), [&](const auto &r) { return r.owner == owner; }));
}

TEST_F(ArrayTest, NewDefaultVirtualBuildsAFreshDefaultObject)
{
    QX_Virtual<QX_GENERICMODEL> holder;
    const size_t start = zidaza::Registrations().size();
    QX_Type *a = holder.NewDefaultVirtual();
    QX_Type *b = holder.NewDefaultVirtual();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(holder.get(), nullptr);         // nothing stored in the wrapper
    EXPECT_EQ(RegisteredSince(start, a), 4);  // built with true: its properties are registered
    EXPECT_EQ(RegisteredSince(start, b), 4);
    delete a;
    delete b;

    QX_Virtual<TestDerivedModel> derived;
    // Noted again after the deletes above, so the records of a and b cannot count for an object
    // that reuses their memory.
    const size_t before = zidaza::Registrations().size();
    QX_Type *d = derived.NewDefaultVirtual();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(RegisteredSince(before, d), 4);
    delete d;

    QX_Virtual<Variables3> arrays;
    QX_Type *array = arrays.NewDefaultVirtual();
    ASSERT_NE(array, nullptr);
    // The host gets a plain QX_Type, so the cast goes back to the array type to see that the
    // default array has no slots yet.
    EXPECT_EQ(static_cast<Variables3 *>(array)->m_Elements.Elements(), 0u);
    delete array;
}

TEST_F(ArrayTest, NewDefaultVirtualBuildsNothingWhenTheHeapIsFull)
{
    QX_Virtual<QX_GENERICMODEL> holder;
    const size_t registrations = zidaza::Registrations().size();
    const zidaza::HeapStats before = zidaza::Heap();
    zidaza::FailNextAllocations(1);
    EXPECT_EQ(holder.NewDefaultVirtual(), nullptr);
    // The constructor must not run without memory: an object that registered its properties first
    // would leave records of something that does not exist.
    EXPECT_EQ(zidaza::Registrations().size(), registrations);
    EXPECT_EQ(zidaza::Heap().live, before.live);
    // Exactly one more failure, so the creation was tried once and not repeated.
    EXPECT_EQ(zidaza::Heap().failed, before.failed + 1);
}

TEST_F(ArrayTest, UnsetLinksCanBeTestedAndAreNeverFollowedThroughNull)
{
    QX_External<QX_GENERICMODEL> link;
    EXPECT_FALSE(link.IsSet());
    // get() and IsSet() may be used on an unset link; following it with * stops the program with a
    // message.
    EXPECT_EQ(link.get(), nullptr);
    EXPECT_DEATH(*link, "external link .* followed before it was set");

    QX_GENERICMODEL model;
    zidaza::Link(link, &model);
    EXPECT_TRUE(link.IsSet());
    EXPECT_EQ(&*link, &model);
    // Linking to null takes the link back to unset, so IsSet follows the present target and does
    // not remember an earlier one.
    zidaza::Link(link, nullptr);
    EXPECT_FALSE(link.IsSet());

    QX_Virtual<Variables3> holder;
    EXPECT_FALSE(holder.IsSet());
    EXPECT_DEATH(*holder, "virtual member .* used before the host supplied its object");
}

TEST_F(ArrayTest, VirtualMemberFollowsTheObjectTheHostSupplies)
{
    QX_GENERICMODEL owner;
    QX_Virtual<Variables3> holder;
    // Registering the member with its owner is the step after which the holder has an object;
    // before it, following the holder would stop the program.
    holder.AddProperty(&owner, "VALUE", nullptr, QX_DirNone, false);
    ASSERT_TRUE(holder.IsSet());
    Variables3 &values = *holder;
    EXPECT_EQ(&*holder, &values);
    // An element made through the kept reference is found again through the holder, so both reach
    // one store.
    EXPECT_EQ(&values(1, 1, 1), &(*holder)(1, 1, 1));
}

}  // namespace
