// The distribution types: registration, index-set binding, assignments and
// activity, and their behaviour while domain links are missing.
#include "support.h"
#include "distributions/distribution.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Tests three distribution types, with one, two and three directions, against a test host whose
// functions live in the zidaza namespace. Most tests build a Rig, which constructs a distribution,
// fixes the numbers of its domains and links them; they then call SetDims to bind index sets to
// arrays and ExecuteAssignments to compute the sets, and read results back by property name or
// from the host's logs. The host's state is global: registrations, fixed values, logs and base
// results persist between tests, so tests start with a Reset where they depend on it and put
// changed base results back to zero.
extern "C" QX_Type *DISTRIBUTION1DFactory();
extern "C" QX_Type *DISTRIBUTION2DFactory();
extern "C" QX_Type *DISTRIBUTION3DFactory();
extern "C" const int _CompatibilityDISTRIBUTION2D;
extern "C" const int _JacDataDISTRIBUTION3D;

namespace {

using Names = std::vector<std::string>;

using qxtest::Elements;
using qxtest::Range;

// The registrations made since the last Reset, by name, for one owner.
Names RegisteredNames(const QX_Containable *owner)
{
    // The owner filter matters because domains built beside a distribution register their own
    // properties in the same list. The list's order is kept, since the callers compare the result
    // with an ordered table.
    Names names;
    for (const auto &r : zidaza::Registrations())
        if (r.owner == owner)
            names.push_back(r.name);
    return names;
}

const zidaza::Registration *RegistrationOf(const QX_Containable *owner, const std::string &name)
{
    // Null means that this owner registered nothing under the name; the first match wins.
    for (const auto &r : zidaza::Registrations())
        if (r.owner == owner && r.name == name)
            return &r;
    return nullptr;
}

// Registration order of the three-dimensional type, spelt as its groups.
Names Registration3D()
{
    // These 17 names come first and the array groups follow. The total is 17 + 4 * 4 + 2 * 3 + 7 *
    // 4 = 67, the count the factory test expects; the entries starting with QX_ number 3 + 12 + 4
    // + 21 = 40, the set count of the assignment test.
    Names n = {"XDOMAIN",
               "YDOMAIN",
               "ZDOMAIN",
               "QX_VALUE_SET1",
               "QX_VALUE_SET2",
               "QX_VALUE_SET3",
               "VALUE",
               "USERNOTES",
               "INPUTSIGNAL",
               "OUTPUTSIGNAL",
               "HIGHESTORDERXDERIVATIVE",
               "HIGHESTORDERYDERIVATIVE",
               "HIGHESTORDERZDERIVATIVE",
               "HIGHESTORDERXDERIVATIVEUSED",
               "HIGHESTORDERYDERIVATIVEUSED",
               "HIGHESTORDERZDERIVATIVEUSED",
               "INTEGRALS"};
    // Appends one group: the array's sets first, then the array itself. array("D2DY2", {1, 3})
    // yields QX_D2DY2_SET1, QX_D2DY2_SET3, D2DY2.
    auto array = [&n](const std::string &a, std::initializer_list<int> sets) {
        for (int k : sets)
            n.push_back("QX_" + a + "_SET" + std::to_string(k));
        n.push_back(a);
    };
    for (const char *a : {"DDX", "DDY", "DDZ", "D2DX2"})
        array(a, {1, 2, 3});
    // Number 2 is absent here, and 3 in the next group, because that position is bound to the
    // domain's INTERIOR and the distribution has no set of its own for it.
    array("D2DY2", {1, 3});
    array("D2DZ2", {1, 2});
    for (const char *a : {"IDX", "IDY", "IDZ", "IDXDY", "IDXDZ", "IDYDZ", "IDXDYDZ"})
        array(a, {1, 2, 3});
    return n;
}

// The QX_ names must stay in member order, because a set's place among them is also its statement
// number in ExecuteAssignments: QX_VALUE_SET1 is 1 and QX_IDX_SET1 is 4.
const Names kRegistration1D = {"XDOMAIN",
                               "QX_VALUE_SET1",
                               "VALUE",
                               "USERNOTES",
                               "INPUTSIGNAL",
                               "OUTPUTSIGNAL",
                               "HIGHESTORDERXDERIVATIVE",
                               "HIGHESTORDERXDERIVATIVEUSED",
                               "INTEGRALS",
                               "QX_DDX_SET1",
                               "DDX",
                               "QX_D2DX2_SET1",
                               "D2DX2",
                               "QX_IDX_SET1",
                               "IDX"};

// Holds 33 names, 15 of them sets. D2DY2 has a single set of its own; its second position takes
// the y domain's INTERIOR.
const Names kRegistration2D = {"XDOMAIN",
                               "YDOMAIN",
                               "QX_VALUE_SET1",
                               "QX_VALUE_SET2",
                               "VALUE",
                               "USERNOTES",
                               "INPUTSIGNAL",
                               "OUTPUTSIGNAL",
                               "HIGHESTORDERXDERIVATIVE",
                               "HIGHESTORDERYDERIVATIVE",
                               "HIGHESTORDERXDERIVATIVEUSED",
                               "HIGHESTORDERYDERIVATIVEUSED",
                               "INTEGRALS",
                               "QX_DDX_SET1",
                               "QX_DDX_SET2",
                               "DDX",
                               "QX_DDY_SET1",
                               "QX_DDY_SET2",
                               "DDY",
                               "QX_D2DX2_SET1",
                               "QX_D2DX2_SET2",
                               "D2DX2",
                               "QX_D2DY2_SET1",
                               "D2DY2",
                               "QX_IDX_SET1",
                               "QX_IDX_SET2",
                               "IDX",
                               "QX_IDY_SET1",
                               "QX_IDY_SET2",
                               "IDY",
                               "QX_IDXDY_SET1",
                               "QX_IDXDY_SET2",
                               "IDXDY"};

// The arrays of each type in registration order.
const Names kArrays[4] = {
    {},
    {"DDX", "D2DX2", "IDX"},
    {"DDX", "DDY", "D2DX2", "D2DY2", "IDX", "IDY", "IDXDY"},
    {"DDX", "DDY", "DDZ", "D2DX2", "D2DY2", "D2DZ2", "IDX", "IDY", "IDZ", "IDXDY", "IDXDZ", "IDYDZ", "IDXDYDZ"}};

// A distribution of one of the three types, with its domains.  The domains'
// end nodes, interiors and derivative orders are fixed by the test and their
// own assignments never run, so the distribution's sets follow from the
// numbers here alone: x has a join left out of its interior.
struct Rig {
    int dims;
    // Members are destroyed in reverse order of declaration, so dist must stay declared after the
    // domains for it to go first. Entries from dims upward stay null.
    std::unique_ptr<QX_DOMAIN> domains[3];  // outlive the distribution bound to them
    std::unique_ptr<QX_ModelTypeEx2> dist;

    // The three values differ so that a set built from the wrong direction shows up. Since x
    // leaves out node 3, its cross set {0,1,2,4,5,6} differs from the full range 0 to 6; for y and
    // z the two coincide.
    static constexpr int kEnd[3] = {6, 3, 2};
    static constexpr const char *kInterior[3] = {"1,2,4,5", "1,2", "1"};

    // Bit k of linked decides whether domain k is linked: 7 links x, y and z, 1 only x, and 5 x
    // and z but not y.
    explicit Rig(int n, unsigned linked = 7) : dims(n)
    {
        // Must come before the construction below, so that the registrations read later are those
        // of this rig's own objects.
        zidaza::Reset();
        if (n == 1)
            dist.reset(new QX_DISTRIBUTION1D(true));
        else if (n == 2)
            dist.reset(new QX_DISTRIBUTION2D(true));
        else
            dist.reset(new QX_DISTRIBUTION3D(true));
        // Property and Integrals address members as "D." plus a name, so they depend on this name
        // being given here.
        zidaza::Name(dist.get(), "D");
        const char *names[3] = {"X", "Y", "Z"};
        for (int k = 0; k < n; ++k) {
            domains[k].reset(new QX_DOMAIN(true));
            zidaza::Name(domains[k].get(), names[k]);
            // Fixed for unlinked domains too: a domain without a link still exists with usable
            // numbers, and only the missing link separates the two situations.
            zidaza::Fix(&domains[k]->ENDNODE, std::to_string(kEnd[k]));
            zidaza::Fix(&domains[k]->INTERIOR, kInterior[k]);
            // Order 1 is the default for tests that don't call Order: first derivatives are active
            // and second derivatives inactive.
            zidaza::Fix(&domains[k]->HIGHESTORDERDERIVATIVE, "1");
            if (linked & (1u << k))
                zidaza::Link(*LinkMember(k), domains[k].get());
        }
    }

    ~Rig()
    {
        // The destructor's body runs before the members are destroyed, so the objects are still
        // alive when the host is told to forget them.
        zidaza::Forget(dist.get());
        for (auto &d : domains)
            if (d)
                zidaza::Forget(d.get());
    }

    QX_External<QX_DOMAIN> *LinkMember(int k)
    {
        // The type of the distribution decides the member, not dims. For the one-dimensional type
        // k is ignored; the constructor passes k below n, so it is 0 there. What is neither the
        // first nor the second type must be the third, which is why the last cast is unchecked.
        if (auto *d1 = dynamic_cast<QX_DISTRIBUTION1D *>(dist.get()))
            return &d1->XDOMAIN;
        if (auto *d2 = dynamic_cast<QX_DISTRIBUTION2D *>(dist.get()))
            return k == 0 ? &d2->XDOMAIN : &d2->YDOMAIN;
        auto *d3 = static_cast<QX_DISTRIBUTION3D *>(dist.get());
        return k == 0 ? &d3->XDOMAIN : k == 1 ? &d3->YDOMAIN : &d3->ZDOMAIN;
    }

    // Replaces the order 1 fixed by the constructor. It has to run before ExecuteAssignments,
    // which reads the order, but may come after SetDims.
    void Order(int k, int order) { zidaza::Fix(&domains[k]->HIGHESTORDERDERIVATIVE, std::to_string(order)); }
    void Integrals(const char *words) { zidaza::Fix("D.INTEGRALS", words); }

    QX_Containable *Property(const std::string &name) { return zidaza::Lookup("D." + name); }

    // An array member, or the array a virtual member holds.
    QX_Matrix *Array(const std::string &name)
    {
        // VALUE is a virtual member, so its property is a holder and the matrix has to be fetched
        // through VirtualLink; the other arrays are matrices themselves. A null pointer passes
        // through both casts as null, so callers can test the result for a name the type lacks.
        QX_Containable *p = Property(name);
        if (auto *holder = dynamic_cast<QX_VirtualBase *>(p))
            p = holder->VirtualLink();
        return dynamic_cast<QX_Matrix *>(p);
    }

    std::vector<int> SetValue(const std::string &name)
    {
        const QX_Containable *set = Property(name);
        const QX_SetValue *value = set ? zidaza::ValueOf(set) : nullptr;
        // The marker -999 keeps a missing set or value apart from a set that exists and is empty;
        // without it, a test expecting an empty set would pass on a misspelt name.
        return value ? Elements(*value) : std::vector<int>{-999};
    }
};

// ---------------------------------------------------------------------------

struct TypeCase {
    // Also the index into counts and kArrays, whose entry 0 is a filler so that the number of
    // directions can be used directly.
    int dims;
    QX_Type *(*factory)();
    const char *id;
    const char *integrals;
    Names order;
};

// Runs each factory after a Reset and checks the whole registration list, first its order and then
// the attributes of each entry, and finally that releasing the object brings the live heap count
// back to where it was.
TEST(Distribution, FactoriesRegisterTheirPropertiesInOrder)
{
    const TypeCase cases[] = {
        {1, DISTRIBUTION1DFactory, "Model DISTRIBUTION1D\tV7.2", "Integrals to be calculated. Valid value: idx",
         kRegistration1D},
        {2, DISTRIBUTION2DFactory, "Model DISTRIBUTION2D\tV7.2",
         "Integrals to be calculated. Valid values: idx, idy, idxdy", kRegistration2D},
        {3, DISTRIBUTION3DFactory, "Model DISTRIBUTION3D\tV7.2",
         "Integrals to be calculated. Valid values: idx, idy, idz, idxdy, idxdz, idydz, idxdydz", Registration3D()},
    };
    const std::size_t counts[] = {0, 15, 33, 67};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Read before the factory runs, so that the comparison after Release covers what the
        // object and its members allocated.
        const std::size_t liveBefore = zidaza::Heap().live;
        zidaza::Reset();
        QX_Type *d = c.factory();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->ContainerDerivesFrom(c.id));
        EXPECT_EQ(c.order.size(), counts[c.dims]);
        EXPECT_EQ(RegisteredNames(d), c.order);

        for (const auto &r : zidaza::Registrations()) {
            SCOPED_TRACE(r.name);
            EXPECT_FALSE(r.flag);
            // Matches XDOMAIN, YDOMAIN and ZDOMAIN: seven characters with "DOMAIN" from index 1
            // on.
            const bool link = r.name.size() == 7 && r.name.compare(1, 6, "DOMAIN") == 0;
            const auto form = link                ? zidaza::Form::External
                              : r.name == "VALUE" ? zidaza::Form::Virtual
                                                  : zidaza::Form::Type;
            EXPECT_EQ(r.form, form);
            const bool port = r.name == "INPUTSIGNAL" || r.name == "OUTPUTSIGNAL";
            EXPECT_EQ(r.direction, r.name == "INPUTSIGNAL"    ? QX_DirInput
                                   : r.name == "OUTPUTSIGNAL" ? QX_DirOutput
                                                              : QX_DirNone);
            // The two signal ports are the only registrations that must not be exported.
            EXPECT_EQ(zidaza::IsExported(r.property), !port);
            const Names &arrays = kArrays[c.dims];
            // Descriptions belong to VALUE, INTEGRALS and the arrays; links, internal sets, notes,
            // ports and derivative orders must come without one.
            const bool described = r.name == "VALUE" || r.name == "INTEGRALS" ||
                                   std::find(arrays.begin(), arrays.end(), r.name) != arrays.end();
            EXPECT_EQ(r.hasDescription, described);
        }
        EXPECT_EQ(RegistrationOf(d, "VALUE")->description, "Variable value at a node point");
        EXPECT_EQ(RegistrationOf(d, "INTEGRALS")->description, c.integrals);
        EXPECT_EQ(RegistrationOf(d, "DDX")->description, "1st-order partial deriv wrt x");
        EXPECT_EQ(RegistrationOf(d, "D2DX2")->description, "2nd-order partial deriv wrt x");
        EXPECT_EQ(RegistrationOf(d, "IDX")->description, c.dims == 1 ? "integral of distributed variable over X domain"
                                                                     : "integral of distributed variable wrt x");
        if (c.dims == 3) {
            EXPECT_EQ(RegistrationOf(d, "D2DZ2")->description, "2nd-order partial deriv wrt z");
            EXPECT_EQ(RegistrationOf(d, "IDXDYDZ")->description, "integral of distributed variable wrt x, y and z");
        }
        // The factory's reference is the only one, so this Release must bring the count to zero
        // and destroy the object.
        EXPECT_EQ(d->Release(), 0u);
        EXPECT_EQ(zidaza::Heap().live, liveBefore);
    }
    EXPECT_EQ(_CompatibilityDISTRIBUTION2D, 6);
    EXPECT_EQ(_JacDataDISTRIBUTION3D, 22);
}

TEST(Distribution, ConstructedWithFalseRegistersNothingUntilConstruct)
{
    zidaza::Reset();
    QX_DISTRIBUTION2D d(false);
    EXPECT_TRUE(RegisteredNames(&d).empty());
    // Construct has to register the complete list in the same order as an object that registers
    // while it is being built.
    d.Construct();
    EXPECT_EQ(RegisteredNames(&d), kRegistration2D);
}

// Checks how each type answers for its identity, and that copy assignment carries the bookkeeping
// fields.
TEST(Distribution, IdentityAndCopy)
{
    QX_DISTRIBUTION1D d1;
    QX_DISTRIBUTION2D d2;
    QX_DISTRIBUTION3D d3;
    QX_ModelTypeEx2 *all[] = {&d1, &d2, &d3};
    // Each id is spelt in a different letter case, so a match shows that case is ignored. The tab
    // and version do count: the shortened id tested below matches none of the types.
    const char *ids[] = {"model distribution1d\tv7.2", "MODEL DISTRIBUTION2D\tV7.2", "Model Distribution3D\tV7.2"};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(all[i]->ContainerDerivesFrom(ids[j]), i == j) << i << " " << j;
        EXPECT_FALSE(all[i]->ContainerDerivesFrom("Model DISTRIBUTION2D"));
        EXPECT_EQ(all[i]->Residuals(nullptr, 1, 2), 0);
        EXPECT_EQ(all[i]->Jacobian(nullptr, 1, 2), 0);
    }
    EXPECT_EQ(d2.QX_DefaultDESCRIPTION(), QX_DISTRIBUTION2D::QX_ContainerId());
    EXPECT_EQ(&*d3, &d3);

    QX_DISTRIBUTION3D copy;
    // Three different numbers, so that fields exchanged during the copy would be noticed.
    d3.m_GroupBase = 11;
    d3.m_LocalEqnCount = 12;
    d3.m_LocalNZCount = 13;
    copy = d3;
    EXPECT_EQ(copy.m_GroupBase, 11);
    EXPECT_EQ(copy.m_LocalEqnCount, 12);
    EXPECT_EQ(copy.m_LocalNZCount, 13);
}

// Every array is bound to its own sets in index order, except D2DY2 and
// D2DZ2 at their own direction, which are bound to that domain's INTERIOR
// member itself.
TEST(Distribution, SetDimsBindsOwnSetsAndTheDomainsOwnInterior)
{
    for (int dims = 1; dims <= 3; ++dims) {
        SCOPED_TRACE(dims);
        Rig s(dims);
        // Binding needs no values: SetDims runs here without any ExecuteAssignments before it.
        s.dist->SetDims();
        // interiorAt is the 1-based position expected to hold the domain's INTERIOR; 0 equals no
        // k, so each position is then expected to hold the distribution's own set. m_DeclaredSets
        // counts from 0, hence k - 1.
        auto check = [&](const std::string &array, const std::string &setPrefix, int interiorAt) {
            SCOPED_TRACE(array);
            QX_Matrix *matrix = s.Array(array);
            // A fatal assertion leaves only this lambda, so the remaining arrays are still
            // checked.
            ASSERT_NE(matrix, nullptr);
            for (int k = 1; k <= dims; ++k) {
                QX_Containable *expected = k == interiorAt ? static_cast<QX_Containable *>(&s.domains[k - 1]->INTERIOR)
                                                           : s.Property(setPrefix + std::to_string(k));
                ASSERT_NE(expected, nullptr) << k;
                EXPECT_EQ(matrix->m_DeclaredSets[k - 1], expected) << k;
            }
        };
        check("VALUE", "QX_VALUE_SET", 0);
        // D2DX2 gets 0 although its first direction is also its own: activity cuts the first set,
        // down to empty for order 0 or 1, so that position needs a set of the distribution's own.
        for (const auto &a : kArrays[dims])
            check(a, "QX_" + a + "_SET", a == "D2DY2" ? 2 : a == "D2DZ2" ? 3 : 0);
        if (dims >= 2) {
            // Being bound to another model's set must also make the array a dependent of that set.
            const auto deps = zidaza::Dependents(&s.domains[1]->INTERIOR);
            EXPECT_NE(std::find(deps.begin(), deps.end(), s.Property("D2DY2")), deps.end());
        }
    }
}

// ExecuteAssignments(5, 7): the base gets its result passed through; every
// internal set is initialised in pass 0 and again in pass 1 with statement
// numbers 1 .. S in member order, and the assignments carry S + 1 onward.
TEST(Distribution, AssignmentTagsAndPasses)
{
    zidaza::LogAssignments(true);
    struct Case {
        int dims, sets;
        Names assigned;
    };
    const Case cases[] = {
        {1, 4, {"HIGHESTORDERXDERIVATIVE", "HIGHESTORDERXDERIVATIVEUSED", "INTEGRALS"}},
        {2,
         15,
         {"HIGHESTORDERXDERIVATIVE", "HIGHESTORDERYDERIVATIVE", "HIGHESTORDERXDERIVATIVEUSED",
          "HIGHESTORDERYDERIVATIVEUSED", "INTEGRALS"}},
        {3,
         40,
         {"HIGHESTORDERXDERIVATIVE", "HIGHESTORDERYDERIVATIVE", "HIGHESTORDERZDERIVATIVE",
          "HIGHESTORDERXDERIVATIVEUSED", "HIGHESTORDERYDERIVATIVEUSED", "HIGHESTORDERZDERIVATIVEUSED", "INTEGRALS"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dims);
        Rig s(c.dims);
        s.dist->SetDims();
        // The internal sets in registration order.
        std::vector<const QX_Containable *> sets;
        // The prefix QX_ selects the internal sets, and registration order supplies the statement
        // number expected for each: the entry at index n must carry n + 1.
        for (const auto &r : zidaza::Registrations())
            if (r.owner == s.dist.get() && r.name.compare(0, 3, "QX_") == 0)
                sets.push_back(r.property);
        ASSERT_EQ(sets.size(), static_cast<std::size_t>(c.sets));
        // The pass 0 check below rests on this starting value: the first pass builds its sets from
        // the order in use before the call.
        ASSERT_EQ(zidaza::ValueOf(s.Property("HIGHESTORDERXDERIVATIVEUSED"))->IntValue(), 0);
        s.Order(0, 2);

        // The negative base result also shows that it doesn't stop the work: the logs must still
        // be complete.
        zidaza::SetBaseResults(-3, 0, 0);
        // Drops what was logged earlier, so the sizes below count this one call.
        zidaza::ClearLogs();
        EXPECT_EQ(s.dist->ExecuteAssignments(5, 7), -3);

        const auto &log = zidaza::IndexSetLog();
        ASSERT_EQ(log.size(), 2u * c.sets);
        for (std::size_t k = 0; k < log.size(); ++k) {
            SCOPED_TRACE(k);
            // With 15 sets, entry 17 of the log belongs to pass 1 and has n = 2, so it must be the
            // third set, with statement number 3.
            const std::size_t n = k % c.sets;
            EXPECT_EQ(log[k].pass, k < static_cast<std::size_t>(c.sets) ? 0 : 1);
            EXPECT_EQ(log[k].set, sets[n]);
            EXPECT_EQ(log[k].value.m_Context, 7u);
            EXPECT_EQ(log[k].value.m_Level, 5u);
            EXPECT_EQ(log[k].value.m_Statement, static_cast<int>(n + 1));
        }
        const auto &assignments = zidaza::AssignmentLog();
        ASSERT_EQ(assignments.size(), c.assigned.size());
        for (std::size_t k = 0; k < assignments.size(); ++k) {
            SCOPED_TRACE(c.assigned[k]);
            EXPECT_EQ(assignments[k].target, s.Property(c.assigned[k]));
            EXPECT_EQ(assignments[k].context, 7u);
            EXPECT_EQ(assignments[k].level, 5u);
            // Assignments continue the numbering of the sets: with 40 sets the first carries 41
            // and the seventh, INTEGRALS, 47.
            EXPECT_EQ(assignments[k].statement, static_cast<int>(c.sets + 1 + k));
        }
        // INTEGRALS comes last in each type and isn't fixed in this test, so the assigned text
        // "None" stands.
        EXPECT_STREQ(assignments.back().value.TextValue(), "None");
        // Pass 0 saw the order used before the call (0: DDX keeps x = 0 only),
        // pass 1 the order just assigned (2).
        const std::size_t ddx = c.dims;  // after the VALUE sets
        EXPECT_EQ(Elements(log[ddx].value), std::vector<int>{0});
        EXPECT_EQ(Elements(log[c.sets + ddx].value), Range(0, Rig::kEnd[0]));
        // The value left in the property is that of pass 1, the one built from the newly assigned
        // order.
        EXPECT_EQ(s.SetValue("QX_DDX_SET1"), Range(0, Rig::kEnd[0]));
        EXPECT_TRUE(zidaza::HostErrors().empty());
        // Base results are global to the host, so a leftover -3 would reach the next case.
        zidaza::SetBaseResults(0, 0, 0);
    }
}

// First (x) index sets for derivative orders and INTEGRALS words.  Codes, one
// per array of the type in registration order: F [0 .. E_X], 0 {0}, - empty,
// I the x interior, C the x cross set {0} + I_X + {E_X}.
TEST(Distribution, ActivityCutsTheFirstIndexSet)
{
    struct Case {
        int dims;
        int orders[3];
        const char *integrals;  // null: not fixed, so the assignment "None" stands
        const char *codes;
    };
    // An inactive first derivative keeps {0}, an inactive integral is empty, and a second
    // derivative needs order 2. A multiple integral also activates those it is built from: orders
    // 0 and 2 with "idxdy" give DDX 0, DDY F, D2DX2 -, D2DY2 C, IDX F, IDY - and IDXDY F. Likewise
    // "idxdydz" activates IDX, IDXDY and IDXDYDZ. Words naming an integral the type lacks have no
    // effect, so "idy,idxdy" leaves the one-dimensional IDX empty.
    const Case cases[] = {
        {1, {0, 0, 0}, nullptr, "0--"},
        {1, {1, 0, 0}, "idx", "F-F"},
        {1, {2, 0, 0}, "idx", "FIF"},
        {1, {2, 0, 0}, "idy,idxdy", "FI-"},
        {2, {2, 1, 0}, nullptr, "FFI0---"},
        {2, {0, 2, 0}, "idxdy", "0F-CF-F"},
        {2, {1, 1, 0}, "idy", "FF-0-F-"},
        {2, {1, 1, 0}, "idz", "FF-0---"},
        {2, {2, 2, 0}, "idx,idy,idxdy", "FFICFFF"},
        {3, {1, 0, 2}, "idxdydz", "F0F-0CF--F--F"},
        {3, {2, 2, 0}, "idydz", "FF0IC0-F---F-"},
        {3, {0, 1, 1}, "idxdz,idz", "0FF-00F-F-F--"},
        {3, {2, 2, 2}, nullptr, "FFFICC-------"},
        {3, {0, 0, 0}, "idx,idy,idz", "000-00FFF----"},
    };
    const int end = Rig::kEnd[0];
    const std::vector<int> interior = {1, 2, 4, 5};
    const std::vector<int> cross = {0, 1, 2, 4, 5, 6};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dims) + "D " + (c.integrals ? c.integrals : "(none)") + " orders " +
                     std::to_string(c.orders[0]) + std::to_string(c.orders[1]) + std::to_string(c.orders[2]));
        Rig s(c.dims);
        for (int k = 0; k < c.dims; ++k)
            s.Order(k, c.orders[k]);
        // Skipping the call matters for null: INTEGRALS then keeps its assigned value, and no
        // integral is active.
        if (c.integrals)
            s.Integrals(c.integrals);
        s.dist->SetDims();
        s.dist->ExecuteAssignments(3, 1);
        const Names &arrays = kArrays[c.dims];
        // Guards the loop below, which indexes codes by array position.
        ASSERT_EQ(arrays.size(), std::string(c.codes).size());
        for (std::size_t k = 0; k < arrays.size(); ++k) {
            SCOPED_TRACE(arrays[k]);
            const char code = c.codes[k];
            const std::vector<int> expected = code == 'F'   ? Range(0, end)
                                              : code == '0' ? std::vector<int>{0}
                                              : code == 'I' ? interior
                                              : code == 'C' ? cross
                                                            : std::vector<int>{};
            EXPECT_EQ(s.SetValue("QX_" + arrays[k] + "_SET1"), expected);
        }
        for (int k = 0; k < c.dims; ++k) {
            const std::string d(1, "XYZ"[k]);
            // The order is first copied from the domain and then into the USED member, so both
            // must equal the number fixed above.
            EXPECT_EQ(zidaza::ValueOf(s.Property("HIGHESTORDER" + d + "DERIVATIVE"))->IntValue(), c.orders[k]);
            EXPECT_EQ(zidaza::ValueOf(s.Property("HIGHESTORDER" + d + "DERIVATIVEUSED"))->IntValue(), c.orders[k]);
        }
        EXPECT_TRUE(zidaza::HostErrors().empty());
    }
}

// End nodes at the ends of the int range: every bound is computed without
// overflow and held to the range ([0 .. -E_X] of an inactive integral with
// E_X the least int is [0 .. INT_MAX]), and a range whose upper bound lies
// below its lower one stays empty ([0 .. INT_MIN] is not the set {0}).
TEST(Distribution, EndNodesAtTheIntLimitsGiveDefinedSets)
{
    // A set's smallest and largest element, or {1, 0} when it is empty.
    auto bounds = [](Rig &s, const std::string &name) {
        const QX_SetValue *v = zidaza::ValueOf(s.Property(name));
        // A set without any value counts as empty here. The pair {1, 0} can't come from a real
        // set, whose smallest element is never above its largest.
        if (v == nullptr || v->SetSize() == 0)
            return std::vector<long long>{1, 0};
        return std::vector<long long>{v->IntAt(0), v->IntAt(v->SetSize() - 1)};
    };
    constexpr int kLast = INT_MAX - 1;  // the last end node whose range [0 .. E] an int can count
    const std::vector<long long> none = {1, 0}, zero = {0, 0}, full = {0, kLast};
    struct Case {
        int end;
        const char *integrals;
        int orderX, orderY;
        // The host refuses a set of more elements than an int counts: the
        // range [0 .. E] of E = INT_MAX, and an inactive integral's
        // [0 .. (2m - 1) E] held to [0 .. INT_MAX] at E = INT_MIN; at
        // E = INT_MIN + 2 that range is [0 .. INT_MAX - 1].
        bool refused;
        std::vector<long long> value, ddx, d2dx2, d2dy2, idx, idy;
    };
    // In the third row E is -2147483646: [0 .. E] is empty for VALUE, DDX and DDY, while the
    // inactive integrals run to -E = 2147483646, which is kLast. With E = kLast the signs swap:
    // VALUE is full and the inactive integrals are empty. Rows marked as refused leave their
    // expected sets blank, since none are read.
    const Case cases[] = {
        {INT_MIN, "None", 1, 1, true, {}, {}, {}, {}, {}, {}},
        {INT_MIN, "idx,idy", 2, 2, true, {}, {}, {}, {}, {}, {}},  // IDXDY is inactive
        {INT_MIN + 2, "None", 1, 1, false, none, none, none, zero, full, full},
        {INT_MAX, "None", 1, 1, true, {}, {}, {}, {}, {}, {}},
        {INT_MAX, "idx,idy", 2, 1, true, {}, {}, {}, {}, {}, {}},
        {kLast, "None", 1, 1, false, full, full, none, zero, none, none},
        {kLast, "idx,idy", 2, 1, false, full, full, {1, 1}, zero, full, full},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.end) + " " + c.integrals);
        Rig s(2);
        // y is the short direction; x and the sets' bounds sit at the limit.
        zidaza::Fix(&s.domains[0]->ENDNODE, std::to_string(c.end));
        // Replaces the rig's interior, which was made for end node 6. An active D2DX2 then has the
        // single element 1, the {1, 1} of the last row.
        zidaza::Fix(&s.domains[0]->INTERIOR, "1");
        s.Order(0, c.orderX);
        s.Order(1, c.orderY);
        s.Integrals(c.integrals);
        s.dist->SetDims();
        if (c.refused) {
            // The refusal arrives as an exception out of ExecuteAssignments, so there are no
            // finished sets to compare.
            EXPECT_THROW(s.dist->ExecuteAssignments(3, 1), zidaza::HostFailure);
            continue;
        }
        s.dist->ExecuteAssignments(3, 1);
        EXPECT_EQ(bounds(s, "QX_VALUE_SET1"), c.value);
        EXPECT_EQ(bounds(s, "QX_DDX_SET1"), c.ddx);
        // The y order is 1 in each row that gets here, so DDY is active like DDX and its first set
        // follows the same x range.
        EXPECT_EQ(bounds(s, "QX_DDY_SET1"), c.ddx);
        EXPECT_EQ(bounds(s, "QX_D2DX2_SET1"), c.d2dx2);
        EXPECT_EQ(bounds(s, "QX_D2DY2_SET1"), c.d2dy2);
        EXPECT_EQ(bounds(s, "QX_IDX_SET1"), c.idx);
        EXPECT_EQ(bounds(s, "QX_IDY_SET1"), c.idy);
        // The second position belongs to y and must stay 0 to 3 whatever happens to x.
        EXPECT_EQ(bounds(s, "QX_IDX_SET2"), (std::vector<long long>{0, Rig::kEnd[1]}));
        EXPECT_TRUE(zidaza::HostErrors().empty());
    }
}

// Positions after the first: full ranges of their direction, and for second
// derivatives the cross set of that direction; activity never reaches them.
TEST(Distribution, SetsAfterTheFirstPosition)
{
    // The rig's defaults leave second derivatives and integrals inactive, so complete sets in the
    // later positions show that activity leaves them alone.
    Rig s(3);
    s.dist->SetDims();
    s.dist->ExecuteAssignments(3, 1);
    // {0}, the interior and the end node: {0} + {1,2} + {3} for y and {0} + {1} + {2} for z.
    const std::vector<int> crossY = {0, 1, 2, 3}, crossZ = {0, 1, 2};
    struct Row {
        const char *set;
        std::vector<int> value;
    };
    const Row rows[] = {
        {"QX_VALUE_SET1", Range(0, 6)}, {"QX_VALUE_SET2", Range(0, 3)},   {"QX_VALUE_SET3", Range(0, 2)},
        {"QX_DDY_SET2", Range(0, 3)},   {"QX_DDZ_SET3", Range(0, 2)},     {"QX_D2DX2_SET2", crossY},
        {"QX_D2DX2_SET3", crossZ},      {"QX_D2DY2_SET3", crossZ},        {"QX_D2DZ2_SET2", crossY},
        {"QX_IDX_SET2", Range(0, 3)},   {"QX_IDXDYDZ_SET3", Range(0, 2)}, {"QX_IDYDZ_SET2", Range(0, 3)},
    };
    for (const auto &r : rows)
        EXPECT_EQ(s.SetValue(r.set), r.value) << r.set;
}

// A distribution whose links are not all set binds, initialises and assigns
// what needs no missing domain, skips the rest with their statement numbers
// kept, and passes the host's results through.
TEST(Distribution, MissingDomainLinksAreSkipped)
{
    zidaza::LogAssignments(true);
    struct Case {
        int dims;
        unsigned linked;
        std::vector<int> sets;         // statement numbers initialised in each pass
        std::vector<int> assignments;  // statement numbers assigned
        Names bound;                   // arrays bound by SetDims
    };
    // With only x linked in two dimensions, statements 2, 4, 6, 8, 11, 13 and 15 are y sets and
    // are skipped. 9 stays, because QX_D2DY2_SET1 runs over x, yet D2DY2 itself is not bound,
    // since its second position needs y's INTERIOR. Of the assignments only 17, the y order read
    // from the domain, is skipped; 18 to 20 need no domain. The gaps show that the numbers are not
    // closed up.
    const Case cases[] = {
        {2, 1u, {1, 3, 5, 7, 9, 10, 12, 14}, {16, 18, 19, 20}, {"VALUE", "DDX", "DDY", "D2DX2", "IDX", "IDY", "IDXDY"}},
        {3,
         0u,
         {},
         {44, 45, 46, 47},
         {"VALUE", "DDX", "DDY", "DDZ", "D2DX2", "IDX", "IDY", "IDZ", "IDXDY", "IDXDZ", "IDYDZ", "IDXDYDZ"}},
        {3,
         5u,
         {1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 17, 18, 20, 22, 23, 25, 26, 28, 29, 31, 32, 34, 35, 37, 38, 40},
         {41, 43, 44, 45, 46, 47},
         {"VALUE", "DDX", "DDY", "DDZ", "D2DX2", "D2DZ2", "IDX", "IDY", "IDZ", "IDXDY", "IDXDZ", "IDYDZ", "IDXDYDZ"}},
        {1, 0u, {}, {6, 7}, {"VALUE", "DDX", "D2DX2", "IDX"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dims) + "D links " + std::to_string(c.linked));
        Rig s(c.dims, c.linked);
        s.dist->SetDims();
        Names bound;
        // Asks for the arrays of the largest type; those a smaller type lacks come back null and
        // are passed over.
        for (const std::string &a : Names{"VALUE", "DDX", "DDY", "DDZ", "D2DX2", "D2DY2", "D2DZ2", "IDX", "IDY", "IDZ",
                                          "IDXDY", "IDXDZ", "IDYDZ", "IDXDYDZ"}) {
            QX_Matrix *matrix = s.Array(a);
            // The first declared set stands for the whole binding: an array that SetDims skipped
            // has none there.
            if (matrix != nullptr && matrix->m_DeclaredSets[0] != nullptr)
                bound.push_back(a);
        }
        EXPECT_EQ(bound, c.bound);

        // One number for each of assignments, structure pass and expression pass, all different,
        // so a result taken from the wrong pass would be seen.
        zidaza::SetBaseResults(-2, -3, -4);
        zidaza::ClearLogs();
        EXPECT_EQ(s.dist->ExecuteAssignments(2, 9), -2);
        std::vector<int> sets[2], assignments;
        for (const auto &r : zidaza::IndexSetLog())
            sets[r.pass].push_back(r.value.m_Statement);
        for (const auto &r : zidaza::AssignmentLog())
            assignments.push_back(r.statement);
        EXPECT_EQ(sets[0], c.sets);
        EXPECT_EQ(sets[1], c.sets);
        EXPECT_EQ(assignments, c.assignments);

        EXPECT_EQ(zidaza::RunStructurePass(*s.dist).result, -3);
        EXPECT_EQ(zidaza::RunExpressionPass(*s.dist, 16).result, -4);
        zidaza::SetBaseResults(0, 0, 0);
    }
}

// One missing link is enough for false: the first rig has x but not y, and the last distribution
// was never linked at all.
TEST(Distribution, DomainsLinkedNeedsEveryLink)
{
    Rig two(2, 1u), three(3, 7u);
    EXPECT_FALSE(qx::DomainsLinked(*static_cast<QX_DISTRIBUTION2D *>(two.dist.get())));
    EXPECT_TRUE(qx::DomainsLinked(*static_cast<QX_DISTRIBUTION3D *>(three.dist.get())));
    QX_DISTRIBUTION1D lone;
    EXPECT_FALSE(qx::DomainsLinked(lone));
}

// VALUE without an array object (the heap refused it): SetDims binds the
// other arrays and leaves VALUE alone.
TEST(Distribution, ValueWithoutObjectIsNotBound)
{
    zidaza::Reset();
    // The constructor's first allocation is the one refused; the assertion after it confirms that
    // this was the VALUE object. The failure count is cleared at once, so the domain below is
    // built normally.
    zidaza::FailNextAllocations(1);
    QX_DISTRIBUTION1D d;
    zidaza::FailNextAllocations(0);
    ASSERT_EQ(d.VALUE.get(), nullptr);
    QX_DOMAIN x;
    zidaza::Link(d.XDOMAIN, &x);
    // Must get past the null VALUE and still bind the arrays that are members of the distribution
    // itself.
    d.SetDims();
    EXPECT_EQ(d.DDX.m_DeclaredSets[0], &d.QX_DDX_SET1);
    EXPECT_EQ(d.IDX.m_DeclaredSets[0], &d.QX_IDX_SET1);
}

// The equation passes are the frame's: a negative base result comes back at
// once and unchanged, storing nothing; otherwise the group base is stored and
// no equation or Jacobian entry is added.
TEST(Distribution, BarePassesPassResultsThrough)
{
    auto check = [](auto &d) {
        zidaza::Reset();
        // 77 and 88 are markers that neither pass would store, so finding them unchanged after a
        // negative result shows that nothing was written.
        d.m_GroupBase = 77;
        d.m_LocalNZCount = 88;
        // The group number the structure pass has to pick up, but only once the base result is not
        // negative.
        zidaza::SetLastGroup(12);
        zidaza::SetBaseResults(0, -3, -4);
        EXPECT_EQ(zidaza::RunStructurePass(d).result, -3);
        EXPECT_EQ(d.m_GroupBase, 77);
        EXPECT_EQ(zidaza::RunExpressionPass(d, 16).result, -4);
        EXPECT_EQ(d.m_LocalNZCount, 88);

        zidaza::SetBaseResults(0, 5, 9);
        const auto structure = zidaza::RunStructurePass(d);
        EXPECT_EQ(structure.result, 5);
        EXPECT_TRUE(structure.equations.empty());
        // The positive result takes the other path: 77 gives way to the last group, 12, and both
        // local counts end at 0.
        EXPECT_EQ(d.m_GroupBase, 12);
        EXPECT_EQ(d.m_LocalEqnCount, 0);
        const auto expression = zidaza::RunExpressionPass(d, 16);
        EXPECT_EQ(expression.result, 9);
        EXPECT_EQ(expression.written, 0u);
        EXPECT_EQ(d.m_LocalNZCount, 0);
        zidaza::SetBaseResults(0, 0, 0);
        zidaza::SetLastGroup(0);
    };
    QX_DISTRIBUTION1D d1;
    QX_DISTRIBUTION2D d2;
    QX_DISTRIBUTION3D d3;
    check(d1);
    check(d2);
    check(d3);
}

// With domains that compute their own sets: INTEGRALS = {idxdy} makes IDX and
// IDXDY active and leaves IDY inactive.
TEST(Distribution, IntegralsOverComputedDomains)
{
    zidaza::Reset();
    QX_DOMAIN x, y;
    QX_DISTRIBUTION2D d;
    zidaza::Name(&x, "X");
    zidaza::Name(&y, "Y");
    zidaza::Name(&d, "D");
    zidaza::Link(d.XDOMAIN, &x);
    zidaza::Link(d.YDOMAIN, &y);
    // Has to follow the naming of d, since the property is found by its full name.
    ASSERT_TRUE(zidaza::Fix("D.INTEGRALS", "idxdy"));
    for (QX_ModelTypeEx2 *m : std::initializer_list<QX_ModelTypeEx2 *>{&x, &y, &d})
        m->SetDims();
    // The domains take part in the run because the distribution's sets depend on end nodes and
    // orders that are computed here rather than fixed.
    zidaza::RunAssignments({&x, &y, &d}, 3, 0, 10);
    const int ex = zidaza::ValueOf(&x.ENDNODE)->IntValue();
    const int ey = zidaza::ValueOf(&y.ENDNODE)->IntValue();
    // With an end node of 0 the range would equal {0}, and the checks below could not tell a full
    // set from a cut one.
    ASSERT_GT(ex, 0);
    EXPECT_EQ(Elements(*zidaza::ValueOf(&d.QX_IDX_SET1)), Range(0, ex));
    EXPECT_EQ(Elements(*zidaza::ValueOf(&d.QX_IDXDY_SET1)), Range(0, ex));
    EXPECT_EQ(Elements(*zidaza::ValueOf(&d.QX_IDY_SET1)), std::vector<int>{});
    // Only the first set of the inactive IDY is emptied; its y set stays complete.
    EXPECT_EQ(Elements(*zidaza::ValueOf(&d.QX_IDY_SET2)), Range(0, ey));
    EXPECT_EQ(Elements(*zidaza::ValueOf(&d.QX_DDX_SET1)), Range(0, ex));  // the domain assigns order 1
    // Order 1 is too low for a second derivative, so the first set is cut to {0}.
    EXPECT_EQ(Elements(*zidaza::ValueOf(&d.QX_D2DY2_SET1)), std::vector<int>{0});
    // The objects are local to this test, so the host has to forget them before they go out of
    // scope.
    zidaza::Forget(&x);
    zidaza::Forget(&y);
    zidaza::Forget(&d);
}

}  // namespace
