// The equation passes of the three-dimensional distribution, driven as the
// host drives them: three real domains and a distribution over them, linked,
// dimensioned and assigned through the stand-in host, then the structure
// pass and the expression pass.  The passes must declare the same equations
// (groups, variable terms in order), cover the integral grids once each,
// keep a worked order, evaluate to zero on polynomials the difference
// stencils are exact for, and pass a failing base result back unchanged.
#include "passes_support.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qxtest;

// The blocks of a method: first template and group offset of its x block
// (the y and z blocks follow), its join templates per direction.
struct Method3D {
    const char *name;
    int first[3], last[3];
    int group;  // group offset of the x block; y and z add 1 and 2
    int joins[3];
    bool collocation;
    int degree;  // the degree every stencil of the method is exact for
};

const Method3D kMethods3D[] = {
    {"BFD1", {13, 18, 24}, {17, 23, 31}, 8, {16, 21, 27}, false, 1},
    {"BFD2", {32, 39, 48}, {38, 47, 60}, 11, {36, 43, 52}, false, 2},
    {"FFD1", {61, 67, 74}, {66, 73, 82}, 14, {65, 71, 78}, false, 1},
    {"FFD2", {83, 91, 101}, {90, 100, 114}, 17, {88, 96, 106}, false, 2},
    {"CFD2", {115, 122, 131}, {121, 130, 143}, 20, {119, 126, 135}, false, 2},
    {"CFD4", {144, 157, 174}, {156, 173, 198}, 23, {152, 165, 182}, false, 4},
    {"UBFD4", {199, 212, 229}, {211, 228, 253}, 26, {207, 220, 237}, false, 4},
    {"OCFE2", {254, 261, 270}, {260, 269, 282}, 29, {258, 265, 274}, true, 2},
    {"OCFE3", {283, 293, 306}, {292, 305, 324}, 32, {289, 299, 312}, true, 3},
    {"OCFE4", {325, 338, 355}, {337, 354, 379}, 35, {333, 346, 363}, true, 4},
};

const Method3D &MethodNamed(const std::string &name) { return qxtest::MethodNamed(kMethods3D, name); }

struct Direction3D {
    const char *method;
    int sections;
    int order;  // the domain's HIGHESTORDERDERIVATIVE, copied into the distribution's
    const char *spacing = "0.5";
    const char *spacing2 = "0.5";
};

struct Settings3D {
    Direction3D dir[3];
    const char *integrals;  // null: the distribution's own INTEGRALS
};

// Domains X, Y and Z and a distribution D over them.
class Rig3D : public PassRig<QX_DISTRIBUTION3D, 3> {
public:
    explicit Rig3D(const Settings3D &s) : PassRig(std::array<Direction3D, 3>{s.dir[0], s.dir[1], s.dir[2]}, s.integrals)
    {
    }
};

// The integral arrays, the words that ask for each, and the directions each
// integrates (bit d for direction d).
struct IntegralArray {
    const char *word;
    int spans;
    QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE> QX_DISTRIBUTION3D::*array;
    std::vector<const char *> askedBy;
};

const IntegralArray kIntegrals[] = {
    {"idx", 1, &QX_DISTRIBUTION3D::IDX, {"idx", "idxdy", "idxdz", "idxdydz"}},
    {"idy", 2, &QX_DISTRIBUTION3D::IDY, {"idy", "idydz"}},
    {"idz", 4, &QX_DISTRIBUTION3D::IDZ, {"idz"}},
    {"idxdy", 3, &QX_DISTRIBUTION3D::IDXDY, {"idxdy", "idxdydz"}},
    {"idxdz", 5, &QX_DISTRIBUTION3D::IDXDZ, {"idxdz"}},
    {"idydz", 6, &QX_DISTRIBUTION3D::IDYDZ, {"idydz"}},
    {"idxdydz", 7, &QX_DISTRIBUTION3D::IDXDYDZ, {"idxdydz"}},
};

// Every method along x with fixed methods along y and z, a few along y and
// z; derivative orders and integral words in turn.  The passes agree; every
// equation is a start or a template of a block in force, in its group; each
// integral array that some word asks for gets exactly one equation per grid
// element (starts at index 0 along an integrated direction, the blocks
// elsewhere) and none otherwise; each first-derivative element gets one
// equation besides the joins.
TEST(Passes3D, BothPassesDeclareTheSameEquationsForEveryMethod)
{
    constexpr int kLastGroup = 50, kStructureBase = 5, kExpressionBase = 7;
    std::vector<std::array<const char *, 3>> methods;
    for (const Method3D &m : kMethods3D)
        methods.push_back({m.name, "BFD2", "OCFE2"});
    methods.push_back({"FFD1", "ocfe4", "CFD4"});
    methods.push_back({"OCFE3", "UBFD4", "BFD1"});
    methods.push_back({"cfd2", "FFD2", "OCFE3"});
    const std::array<int, 3> orders[] = {{0, 0, 0}, {1, 2, 1}, {2, 1, 2}};
    const char *integrals[] = {nullptr, "idxdydz", "idydz", "idxdz,idz", "idx,idy,idz,idxdy,idxdz,idydz,idxdydz,other"};
    int cases = 0;
    for (const auto &m : methods) {
        for (const auto &order : orders) {
            for (const char *words : integrals) {
                const Settings3D s{{{m[0], 2, order[0], "0.25", "0.5"}, {m[1], 1, order[1]}, {m[2], 1, order[2]}},
                                   words};
                SCOPED_TRACE(std::string(m[0]) + " " + m[1] + " " + m[2] + ", orders " + std::to_string(order[0]) +
                             std::to_string(order[1]) + std::to_string(order[2]) + ", integrals " +
                             (words ? words : "(own)"));
                Rig3D r(s);
                RunOnBase(r, kLastGroup, kStructureBase, kExpressionBase);
                ++cases;

                const auto &x = r.expression;
                std::map<const QX_VarParam *, int> defined;
                for (std::size_t k = 0; k < x.equations.size(); ++k) {
                    const int t = TemplateOf(x.equations[k]);
                    const int group = x.equations[k].group - kLastGroup;
                    EXPECT_EQ(x.equations[k].name, "QX_Eqn" + std::to_string(t));
                    EXPECT_GE(group, 1);
                    EXPECT_LE(group, 37);
                    bool join = false;
                    if (t <= 12) {
                        const int startGroup[] = {1, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7};
                        EXPECT_EQ(group, startGroup[t - 1]) << t;
                    } else {
                        bool inForce = false;
                        for (int dir = 0; dir < 3; ++dir) {
                            std::string name = m[dir];
                            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
                            const Method3D &method = MethodNamed(name);
                            if (t >= method.first[dir] && t <= method.last[dir]) {
                                inForce = true;
                                EXPECT_EQ(group, method.group + dir) << t;
                                join = t == method.joins[dir];
                            }
                        }
                        EXPECT_TRUE(inForce) << "template " << t << " outside the blocks in force";
                    }
                    const auto terms = VariableTerms(x, k);
                    if (!join && !terms.empty())
                        ++defined[terms.front()];
                }
                for (const auto &entry : defined)
                    EXPECT_EQ(entry.second, 1) << zidaza::PathOf(entry.first);
                QX_DISTRIBUTION3D &d = *r.d;
                const bool own = words == nullptr;
                for (const IntegralArray &a : kIntegrals) {
                    bool asked = false;
                    for (const char *w : a.askedBy)
                        asked = asked || HasWord(words, w);
                    if (own)
                        asked = false;  // the distribution's own INTEGRALS is "None"
                    int present = 0;
                    for (int i = 0; i <= r.End(0); ++i)
                        for (int j = 0; j <= r.End(1); ++j)
                            for (int k = 0; k <= r.End(2); ++k)
                                present += defined.count(&(d.*a.array)(i, j, k)) ? 1 : 0;
                    EXPECT_EQ(present, asked ? (r.End(0) + 1) * (r.End(1) + 1) * (r.End(2) + 1) : 0) << a.word;
                }
                QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE> QX_DISTRIBUTION3D::*dd[] = {
                    &QX_DISTRIBUTION3D::DDX, &QX_DISTRIBUTION3D::DDY, &QX_DISTRIBUTION3D::DDZ};
                for (int dir = 0; dir < 3; ++dir) {
                    int present = 0;
                    for (int i = 0; i <= r.End(0); ++i)
                        for (int j = 0; j <= r.End(1); ++j)
                            for (int k = 0; k <= r.End(2); ++k)
                                present += defined.count(&(d.*dd[dir])(i, j, k)) ? 1 : 0;
                    EXPECT_EQ(present, order[dir] > 0 ? (r.End(0) + 1) * (r.End(1) + 1) * (r.End(2) + 1) : 0)
                        << kDomainNames[dir];
                }
            }
        }
    }
    EXPECT_EQ(cases, 13 * 3 * 5);
}

// Templates of consecutive equations, as (template, run length).
std::vector<std::pair<int, int>> Runs(const zidaza::ExpressionPass &x)
{
    std::vector<std::pair<int, int>> out;
    for (const auto &e : x.equations) {
        const int t = TemplateOf(e);
        if (!out.empty() && out.back().first == t)
            ++out.back().second;
        else
            out.push_back({t, 1});
    }
    return out;
}

// BFD1 along all three directions, nodes 0..2 each, first derivatives along
// x only, "idxdydz": the starts 1, 4, 5, 10, 11, 12, each start's loops run
// whole before the next (11 for every x from 1, then 12); the x first
// derivatives by z, then y, then node; then IDX (x block), IDXDY (y block, x
// from 1) and IDXDYDZ (z block, x and y from 1).
TEST(Passes3D, Bfd1TinyGridWithIdxdydzInTheWorkedOrder)
{
    Rig3D r(Settings3D{{{"BFD1", 1, 1, "0.5"}, {"BFD1", 1, 0, "0.5"}, {"BFD1", 1, 0, "0.5"}}, "idxdydz"});
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    ASSERT_EQ(r.End(0), 2);
    ASSERT_EQ(r.End(1), 2);
    ASSERT_EQ(r.End(2), 2);
    std::vector<std::pair<int, int>> expected = {{1, 9}, {4, 9}, {5, 6}, {10, 9}, {11, 6}, {12, 4}};
    for (int k = 0; k < 9; ++k) {
        expected.push_back({13, 1});
        expected.push_back({14, 2});
    }
    expected.insert(expected.end(), {{17, 18}, {23, 12}, {31, 8}});
    EXPECT_EQ(Runs(r.expression), expected);
    const auto lines = Rendered(r.expression);
    ASSERT_EQ(lines.size(), 108u);
    const std::map<std::size_t, std::string> golden = {
        {0, "QX_Eqn1: op1(D.IDX(0,0,0))"},
        {1, "QX_Eqn1: op1(D.IDX(0,0,1))"},
        {3, "QX_Eqn1: op1(D.IDX(0,1,0))"},
        {18, "QX_Eqn5: op1(D.IDXDY(1,0,0))"},
        {21, "QX_Eqn5: op1(D.IDXDY(2,0,0))"},
        {33, "QX_Eqn11: op1(D.IDXDYDZ(1,0,0))"},
        {38, "QX_Eqn11: op1(D.IDXDYDZ(2,0,2))"},
        {39, "QX_Eqn12: op1(D.IDXDYDZ(1,1,0))"},
        {40, "QX_Eqn12: op1(D.IDXDYDZ(1,2,0))"},
        {41, "QX_Eqn12: op1(D.IDXDYDZ(2,1,0))"},
        {43, "QX_Eqn13: ((D.DDX(0,0,0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,0,0) - D.VALUE(1,0,0)))"},
        {45, "QX_Eqn14: ((D.DDX(2,0,0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(1,0,0) - D.VALUE(2,0,0)))"},
        {46, "QX_Eqn13: ((D.DDX(0,1,0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,1,0) - D.VALUE(1,1,0)))"},
        {52, "QX_Eqn13: ((D.DDX(0,0,1) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,0,1) - D.VALUE(1,0,1)))"},
        {70,
         "QX_Eqn17: (D.IDX(1,0,0) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(0,0,0)) + (0.5 * D.VALUE(1,0,0)))))"},
        {72,
         "QX_Eqn17: (D.IDX(1,1,0) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(0,1,0)) + (0.5 * D.VALUE(1,1,0)))))"},
        {88,
         "QX_Eqn23: (D.IDXDY(1,1,0) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(1,0,0)) + (0.5 * D.IDX(1,1,0)))))"},
        {90,
         "QX_Eqn23: (D.IDXDY(2,1,0) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(2,0,0)) + (0.5 * D.IDX(2,1,0)))))"},
        {92,
         "QX_Eqn23: (D.IDXDY(1,1,1) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(1,0,1)) + (0.5 * D.IDX(1,1,1)))))"},
        {100, "QX_Eqn31: (D.IDXDYDZ(1,1,1) - (Z.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDXDY(1,1,0)) + (0.5 * "
              "D.IDXDY(1,1,1)))))"},
        {102, "QX_Eqn31: (D.IDXDYDZ(2,1,1) - (Z.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDXDY(2,1,0)) + (0.5 * "
              "D.IDXDY(2,1,1)))))"},
        {104, "QX_Eqn31: (D.IDXDYDZ(1,2,1) - (Z.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDXDY(1,2,0)) + (0.5 * "
              "D.IDXDY(1,2,1)))))"},
    };
    for (const auto &g : golden)
        EXPECT_EQ(lines[g.first], g.second) << g.first;
}

// ---------------------------------------------------------------------------
// Residuals on polynomials: every variable gets the value of P(x) Q(y) R(z)
// at the domains' node positions, its partial derivatives, its integrals over
// the node interval ending at the node along each integrated direction (0 at
// index 0), mixed integrals as products of those; the residuals of the
// difference methods then vanish to rounding.

// Each difference method along x, with two sections, under every method of
// the others along y and z in turn (one section each).
TEST(Passes3D, DifferenceResidualsVanishOnPolynomialsInXYZ)
{
    const char *diff[] = {"BFD1", "BFD2", "FFD1", "FFD2", "CFD2", "CFD4", "UBFD4"};
    int checked = 0;
    for (int k = 0; k < 7; ++k) {
        const char *m[3] = {diff[k], diff[(k + 3) % 7], diff[(k + 5) % 7]};
        SCOPED_TRACE(std::string(m[0]) + " " + m[1] + " " + m[2]);
        Rig3D r(Settings3D{{{m[0], 2, 2, "0.25", "0.5"}, {m[1], 1, 2}, {m[2], 1, 2}},
                           "idx,idy,idz,idxdy,idxdz,idydz,idxdydz"});
        r.Run();
        ExpectPassesAgree(r, 0, 0);
        ProductGrid<3> grid;
        for (int dir = 0; dir < 3; ++dir) {
            grid.nodes[dir] = r.Nodes(dir);
            grid.poly[dir] = PolyOfDegree(MethodNamed(m[dir]).degree, 0.37 - 0.29 * dir);
        }
        QX_DISTRIBUTION3D &d = *r.d;
        Values value;
        for (std::size_t i = 0; i < grid.nodes[0].size(); ++i) {
            for (std::size_t j = 0; j < grid.nodes[1].size(); ++j) {
                for (std::size_t l = 0; l < grid.nodes[2].size(); ++l) {
                    const auto at = [&](Factor fx, Factor fy, Factor fz) { return grid.At({i, j, l}, {fx, fy, fz}); };
                    value[&(*d.VALUE)(i, j, l)] = at(kValue, kValue, kValue);
                    value[&d.DDX(i, j, l)] = at(kFirst, kValue, kValue);
                    value[&d.DDY(i, j, l)] = at(kValue, kFirst, kValue);
                    value[&d.DDZ(i, j, l)] = at(kValue, kValue, kFirst);
                    value[&d.D2DX2(i, j, l)] = at(kSecond, kValue, kValue);
                    value[&d.D2DY2(i, j, l)] = at(kValue, kSecond, kValue);
                    value[&d.D2DZ2(i, j, l)] = at(kValue, kValue, kSecond);
                    value[&d.IDX(i, j, l)] = at(kIntegral, kValue, kValue);
                    value[&d.IDY(i, j, l)] = at(kValue, kIntegral, kValue);
                    value[&d.IDZ(i, j, l)] = at(kValue, kValue, kIntegral);
                    value[&d.IDXDY(i, j, l)] = at(kIntegral, kIntegral, kValue);
                    value[&d.IDXDZ(i, j, l)] = at(kIntegral, kValue, kIntegral);
                    value[&d.IDYDZ(i, j, l)] = at(kValue, kIntegral, kIntegral);
                    value[&d.IDXDYDZ(i, j, l)] = at(kIntegral, kIntegral, kIntegral);
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(ExpectResidualsVanish(r, value, 1e-12, checked));
    }
    EXPECT_GT(checked, 1000);
}

// ---------------------------------------------------------------------------
// Edge cases.

// Start counts for one word each: "idxdydz" runs 1, 4, 5, 10, 11, 12 with
// (EY+1)(EZ+1), (EY+1)(EZ+1), EX(EZ+1), (EY+1)(EZ+1), EX(EZ+1), EX*EY
// equations; "idz" runs 3 only; a word outside the seven and no derivative
// give no equation, and the base's counts come back.
TEST(Passes3D, IntegralStartsAndTheEmptyCatalogue)
{
    struct Case {
        const char *words;
        std::vector<int> starts;
    };
    for (const Case &c : {Case{"idxdydz", {1, 4, 5, 10, 11, 12}}, Case{"idz", {3}}, Case{"idydz", {2, 8, 9}},
                          Case{"idxdz", {1, 6, 7}}, Case{"other", {}}}) {
        SCOPED_TRACE(c.words);
        Rig3D r(Settings3D{{{"CFD4", 1, 0, "0.25"}, {"OCFE2", 2, 0, "0.25", "0.5"}, {"BFD1", 1, 0}}, c.words});
        zidaza::SetBaseResults(0, 4, 6);
        r.Run();
        ExpectPassesAgree(r, 4, 6);
        const int ex = r.End(0), ey = r.End(1), ez = r.End(2);
        const int size[13] = {0,
                              (ey + 1) * (ez + 1),
                              (ex + 1) * (ez + 1),
                              (ex + 1) * (ey + 1),
                              (ey + 1) * (ez + 1),
                              ex * (ez + 1),
                              (ey + 1) * (ez + 1),
                              ex * (ey + 1),
                              (ex + 1) * (ez + 1),
                              (ex + 1) * ey,
                              (ey + 1) * (ez + 1),
                              ex * (ez + 1),
                              ex * ey};
        for (int t = 1; t <= 12; ++t) {
            const bool runs = std::find(c.starts.begin(), c.starts.end(), t) != c.starts.end();
            EXPECT_EQ(Count(r.expression, t), runs ? size[t] : 0) << t;
        }
        if (c.starts.empty()) {
            ExpectOnlyTheBase(r, 4, 6);
        }
    }
}

// Blocks run in catalogue order, not direction order, each in its own group:
// x on OCFE3 and y on BFD1 give the y block's equations first.
TEST(Passes3D, BlocksRunInCatalogueOrder)
{
    Rig3D r(Settings3D{{{"OCFE3", 1, 1}, {"bfd1", 1, 1}, {"Ocfe3", 1, 1}}, nullptr});
    zidaza::SetLastGroup(100);
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    std::vector<int> groups;
    for (const auto &e : r.expression.equations)
        if (groups.empty() || groups.back() != e.group - 100)
            groups.push_back(e.group - 100);
    EXPECT_EQ(groups, (std::vector<int>{9, 32, 34}));
}

// OCFE joins need HIGHESTORDER<D>DERIVATIVE exactly 2 besides the used
// order: with 3 the x block declares second derivatives and no join; with 2
// one join per element start after the first, for every y and z node.
TEST(Passes3D, OcfeJoinsNeedOrderTwo)
{
    for (int order : {2, 3}) {
        SCOPED_TRACE(order);
        Rig3D r(Settings3D{{{"OCFE2", 2, order, "0.25", "0.5"}, {"BFD1", 1, 0}, {"BFD1", 1, 0}}, nullptr});
        r.Run();
        ExpectPassesAgree(r, 0, 0);
        int starts = 0;
        for (int s = 1; s <= r.dom[0]->NUMSECTIONS.fv(); ++s)
            starts += Rig3D::Section(r.dom[0], s).NUMELEMENTS.fv();
        EXPECT_GT(Count(r.expression, 257), 0);
        EXPECT_EQ(Count(r.expression, 258), order == 2 ? (starts - 1) * (r.End(1) + 1) * (r.End(2) + 1) : 0);
    }
}

// Extreme values fixed after the assignments reach only the passes: with
// X.SECTION(1).NODECOUNT at INT_MIN the x block's node ranges stay empty,
// and with Y.ENDNODE at INT_MIN every loop over [0..Y.ENDNODE] or
// [1..Y.ENDNODE] is empty (never the host's {0} of the range (0, INT_MIN)),
// while the loops over the cross set Y' and over the other directions run.
TEST(Passes3D, ExtremeNodeCountsAndEndNodesLeaveTheirRangesEmpty)
{
    Rig3D r(Settings3D{{{"CFD4", 1, 2, "0.25"}, {"CFD4", 1, 2, "0.25"}, {"CFD4", 1, 2, "0.25"}}, "idxdydz"});
    const int ex = r.End(0), ez = r.End(2);
    Fix("X.SECTION(1).NODECOUNT", "-2147483648");
    Fix("Y.ENDNODE", "-2147483648");
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    // x node loops (twins 37 and 41), and every start but those over x and z
    // alone (5 and 11: x in [1..E] > z in [0..E]).
    for (int t : {146, 150, 1, 4, 10, 12})
        EXPECT_EQ(Count(r.expression, t), 0) << "template " << t;
    EXPECT_EQ(Count(r.expression, 5), ex * (ez + 1));
    EXPECT_EQ(Count(r.expression, 11), ex * (ez + 1));
    // The y block's loops over x and z run; its own ranges are sound.
    EXPECT_GT(Count(r.expression, 159), 0);
    EXPECT_LT(r.expression.equations.size(), 20000u);
}

// A negative base result goes back unchanged from both passes, before
// anything is declared or stored; the same distribution declares its
// equations once the base succeeds.
TEST(Passes3D, NegativeBaseResultsComeBackUnchanged)
{
    Rig3D r(Settings3D{{{"UBFD4", 2, 2}, {"OCFE4", 1, 2}, {"FFD2", 1, 1}}, "idx,idy,idz"});
    ExpectFailingBaseComesBackUnchanged(r);
}

// Without all three domain links a distribution declares nothing and passes
// the base's counts through.
TEST(Passes3D, PartlyLinkedDistributionDeclaresNothing)
{
    zidaza::Reset();
    QX_DOMAIN x(true), y(true);
    QX_DISTRIBUTION3D d(true);
    zidaza::Link(d.XDOMAIN, &x);
    zidaza::Link(d.YDOMAIN, &y);
    ExpectNothingDeclared(d);
    zidaza::Forget(&d);
    zidaza::Forget(&y);
    zidaza::Forget(&x);
    zidaza::Reset();
}

}  // namespace
