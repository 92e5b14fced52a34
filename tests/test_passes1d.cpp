// The equation passes of the one-dimensional distribution, driven as the host
// drives them: a real domain and distribution, linked, dimensioned and
// assigned through the stand-in host, then the structure pass and the
// expression pass.  The passes must declare the same equations (groups,
// variable terms in order), cover the domain as each method says, keep the
// worked orders, evaluate to zero on polynomials the stencils are exact for,
// and pass a failing base result back unchanged.
#include "passes_support.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qxtest;

// The blocks of the catalogue: method, group offset, template numbers, and
// whether the method is a collocation method.
struct Block {
    const char *method;
    int group;
    int firstT, lastT;
    bool collocation;
};

const Block kBlocks[] = {
    {"BFD1", 2, 2, 6, false},    {"BFD2", 3, 7, 13, false},   {"FFD1", 4, 14, 19, false},  {"FFD2", 5, 20, 27, false},
    {"CFD2", 6, 28, 34, false},  {"CFD4", 7, 35, 47, false},  {"UBFD4", 8, 48, 60, false}, {"OCFE2", 9, 61, 67, true},
    {"OCFE3", 10, 68, 77, true}, {"OCFE4", 11, 78, 90, true},
};

struct Settings {
    const char *method;
    int sections;
    int order;  // the domain's HIGHESTORDERDERIVATIVE, copied into the distribution's
    bool idx;
    // Preferred spacing of the domain and, with two sections, of section 2
    // (a finer one, so the join sits between two different steps).
    const char *spacing = "0.125";
    const char *spacing2 = "0.0625";
};

// A domain X and a distribution D over it, "idx" asked for or not.
class Rig : public PassRig<QX_DISTRIBUTION1D, 1> {
public:
    explicit Rig(const Settings &s) : PassRig(std::array<Settings, 1>{s}, s.idx ? "idx" : nullptr) {}

    QX_SECTIONDATAMODEL &Section(int s) { return PassRig::Section(x, s); }
    int EndNode() { return End(0); }
    int Sections() { return x->NUMSECTIONS.fv(); }

    QX_DOMAIN *x = dom[0];
};

// The variable each equation defines (its residual's first variable term),
// as the method covers the domain: IDX(0) for the start equation; DDX at
// every node; the joins' second DDX (first node of every section but the
// first, or of every element off node 0 while HIGHESTORDERXDERIVATIVE is 2);
// D2DX2 at the inner nodes of every section, or at the collocation points;
// IDX on every node interval.
std::vector<const QX_VarParam *> ExpectedCover(Rig &r, const Block &block, const Settings &s)
{
    QX_DISTRIBUTION1D &d = *r.d;
    const int endNode = r.EndNode();
    const int np = r.x->NUMPOLYPOINTS.fv();
    std::vector<const QX_VarParam *> out;
    if (s.idx) {
        out.push_back(&d.IDX(0));
        for (int i = 1; i <= endNode; ++i)
            out.push_back(&d.IDX(i));
    }
    if (s.order > 0)
        for (int i = 0; i <= endNode; ++i)
            out.push_back(&d.DDX(i));
    if (s.order > 1) {
        for (int sec = 1; sec <= r.Sections(); ++sec) {
            const int b = r.Section(sec).BASE.fv(), n = r.Section(sec).NODECOUNT.fv();
            if (!block.collocation) {
                for (int i = b + 1; i <= b + n - 1; ++i)
                    out.push_back(&d.D2DX2(i));
                if (sec != 1)
                    out.push_back(&d.DDX(b));
                continue;
            }
            for (int e0 = b; e0 < b + n; e0 += np + 1) {
                for (int j = 1; j <= np; ++j)
                    out.push_back(&d.D2DX2(e0 + j));
                if (e0 != 0 && s.order == 2)
                    out.push_back(&d.DDX(e0));
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every method x one and two sections x derivative order 0 to 3 x with and
// without "idx": the passes agree, groups are the base plus 1 (start) or the
// block's own offset, names are the block's templates, and the equations
// cover the domain as the method says, in the counts of the cover rule.
TEST(Passes1D, BothPassesDeclareTheSameEquationsForEveryCase)
{
    constexpr int kLastGroup = 40, kStructureBase = 5, kExpressionBase = 7;
    int cases = 0;
    for (const Block &block : kBlocks) {
        for (int sections : {1, 2}) {
            for (int order : {0, 1, 2, 3}) {
                for (bool idx : {false, true}) {
                    const Settings s{block.method, sections, order, idx};
                    SCOPED_TRACE(std::string(block.method) + ", " + std::to_string(sections) + " section(s), order " +
                                 std::to_string(order) + (idx ? ", idx" : ""));
                    Rig r(s);
                    RunOnBase(r, kLastGroup, kStructureBase, kExpressionBase);
                    ++cases;

                    const auto &x = r.expression;
                    std::vector<const QX_VarParam *> defined;
                    for (std::size_t k = 0; k < x.equations.size(); ++k) {
                        const int t = TemplateOf(x.equations[k]);
                        EXPECT_EQ(x.equations[k].name, "QX_Eqn" + std::to_string(t));
                        if (t == 1) {
                            EXPECT_EQ(x.equations[k].group, kLastGroup + 1);
                        } else {
                            EXPECT_GE(t, block.firstT);
                            EXPECT_LE(t, block.lastT);
                            EXPECT_EQ(x.equations[k].group, kLastGroup + block.group);
                        }
                        const auto terms = VariableTerms(x, k);
                        defined.push_back(terms.empty() ? nullptr : terms.front());
                    }
                    std::sort(defined.begin(), defined.end());
                    EXPECT_EQ(defined, ExpectedCover(r, block, s));

                    // The cover rule's counts for a whole domain of N node
                    // intervals in S sections of M elements of p points.
                    const int N = r.EndNode(), S = r.Sections(), np = r.x->NUMPOLYPOINTS.fv();
                    int M = 0;
                    for (int sec = 1; sec <= S; ++sec)
                        M += r.Section(sec).NUMELEMENTS.fv();
                    const int second = order < 2 ? 0 : block.collocation ? M * np : N - S;
                    const int joins = order < 2 ? 0 : block.collocation ? (order == 2 ? M - 1 : 0) : S - 1;
                    const int expected = (idx ? 1 : 0) + (order > 0 ? N + 1 : 0) + second + joins + (idx ? N : 0);
                    EXPECT_EQ(static_cast<int>(x.equations.size()), expected);
                    EXPECT_EQ(S, sections);
                    if (sections == 2) {
                        EXPECT_GT(r.Section(2).NUMELEMENTS.fv(), 0);
                    }
                }
            }
        }
    }
    EXPECT_EQ(cases, 160);
}

// ---------------------------------------------------------------------------
// Worked orders, rendered.

// BFD1, second derivatives, "idx", two sections (nodes 0..2 at step 0.25,
// 2..6 at step 0.125): the start equation; the first derivatives of section 1
// then section 2; the second derivatives of section 1, those of section 2 and
// then section 2's join; the integrals interval by interval.
TEST(Passes1D, Bfd1TwoSectionsInTheWorkedOrder)
{
    Settings s{"BFD1", 2, 2, true, "0.25", "0.125"};
    Rig r(s);
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    const std::vector<std::string> expected = {
        "QX_Eqn1: op1(D.IDX(0))",
        "QX_Eqn2: ((D.DDX(0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0) - D.VALUE(1)))",
        "QX_Eqn3: ((D.DDX(1) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0) - D.VALUE(1)))",
        "QX_Eqn3: ((D.DDX(2) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(1) - D.VALUE(2)))",
        "QX_Eqn3: ((D.DDX(3) * X.SECTION(2).ELEMENTLENGTH) + (D.VALUE(2) - D.VALUE(3)))",
        "QX_Eqn3: ((D.DDX(4) * X.SECTION(2).ELEMENTLENGTH) + (D.VALUE(3) - D.VALUE(4)))",
        "QX_Eqn3: ((D.DDX(5) * X.SECTION(2).ELEMENTLENGTH) + (D.VALUE(4) - D.VALUE(5)))",
        "QX_Eqn3: ((D.DDX(6) * X.SECTION(2).ELEMENTLENGTH) + (D.VALUE(5) - D.VALUE(6)))",
        "QX_Eqn4: ((D.D2DX2(1) * sqr(X.SECTION(1).ELEMENTLENGTH)) - ((D.VALUE(0) - (2 * D.VALUE(1))) + D.VALUE(2)))",
        "QX_Eqn4: ((D.D2DX2(3) * sqr(X.SECTION(2).ELEMENTLENGTH)) - ((D.VALUE(2) - (2 * D.VALUE(3))) + D.VALUE(4)))",
        "QX_Eqn4: ((D.D2DX2(4) * sqr(X.SECTION(2).ELEMENTLENGTH)) - ((D.VALUE(3) - (2 * D.VALUE(4))) + D.VALUE(5)))",
        "QX_Eqn4: ((D.D2DX2(5) * sqr(X.SECTION(2).ELEMENTLENGTH)) - ((D.VALUE(4) - (2 * D.VALUE(5))) + D.VALUE(6)))",
        "QX_Eqn5: ((D.DDX(2) * X.SECTION(2).ELEMENTLENGTH) + (D.VALUE(2) - D.VALUE(3)))",
        "QX_Eqn6: (D.IDX(1) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(0)) + (0.5 * D.VALUE(1)))))",
        "QX_Eqn6: (D.IDX(2) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(1)) + (0.5 * D.VALUE(2)))))",
        "QX_Eqn6: (D.IDX(3) - (X.SECTION(2).ELEMENTLENGTH * ((0.5 * D.VALUE(2)) + (0.5 * D.VALUE(3)))))",
        "QX_Eqn6: (D.IDX(4) - (X.SECTION(2).ELEMENTLENGTH * ((0.5 * D.VALUE(3)) + (0.5 * D.VALUE(4)))))",
        "QX_Eqn6: (D.IDX(5) - (X.SECTION(2).ELEMENTLENGTH * ((0.5 * D.VALUE(4)) + (0.5 * D.VALUE(5)))))",
        "QX_Eqn6: (D.IDX(6) - (X.SECTION(2).ELEMENTLENGTH * ((0.5 * D.VALUE(5)) + (0.5 * D.VALUE(6)))))",
    };
    EXPECT_EQ(Rendered(r.expression), expected);
    EXPECT_EQ(r.expression.equations[1].group, 2);
}

// OCFE2, one section of two elements (nodes 0..4): the first derivatives at
// nodes 0..4; per element the join (not at node 0) before the element's
// second derivative; the integrals per interval.  Every constant is a real.
TEST(Passes1D, Ocfe2JoinComesBeforeTheElementsSecondDerivative)
{
    Settings s{"OCFE2", 1, 2, true, "0.25"};
    Rig r(s);
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    const std::vector<std::string> expected = {
        "QX_Eqn1: op1(D.IDX(0))",
        "QX_Eqn61: ((D.DDX(0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(2) - ((-3.0 * D.VALUE(0)) + (4.0 * "
        "D.VALUE(1)))))",
        "QX_Eqn62: ((D.DDX(1) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0) - D.VALUE(2)))",
        "QX_Eqn63: ((D.DDX(2) * X.SECTION(1).ELEMENTLENGTH) - ((D.VALUE(0) - (4.0 * D.VALUE(1))) + (3.0 * "
        "D.VALUE(2))))",
        "QX_Eqn62: ((D.DDX(3) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(2) - D.VALUE(4)))",
        "QX_Eqn63: ((D.DDX(4) * X.SECTION(1).ELEMENTLENGTH) - ((D.VALUE(2) - (4.0 * D.VALUE(3))) + (3.0 * "
        "D.VALUE(4))))",
        "QX_Eqn65: ((D.D2DX2(1) * sqr(X.SECTION(1).ELEMENTLENGTH)) - (((4.0 * D.VALUE(0)) - (8.0 * D.VALUE(1))) + (4.0 "
        "* D.VALUE(2))))",
        "QX_Eqn64: ((D.DDX(2) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(4) - ((-3.0 * D.VALUE(2)) + (4.0 * "
        "D.VALUE(3)))))",
        "QX_Eqn65: ((D.D2DX2(3) * sqr(X.SECTION(1).ELEMENTLENGTH)) - (((4.0 * D.VALUE(2)) - (8.0 * D.VALUE(3))) + (4.0 "
        "* D.VALUE(4))))",
        "QX_Eqn66: (D.IDX(1) - (X.SECTION(1).ELEMENTLENGTH * (((0.20833 * D.VALUE(0)) + (0.33333 * D.VALUE(1))) - "
        "(0.04166 * D.VALUE(2)))))",
        "QX_Eqn67: (D.IDX(2) - (X.SECTION(1).ELEMENTLENGTH * (((-0.04166 * D.VALUE(0)) + (0.33333 * D.VALUE(1))) + "
        "(0.20833 * D.VALUE(2)))))",
        "QX_Eqn66: (D.IDX(3) - (X.SECTION(1).ELEMENTLENGTH * (((0.20833 * D.VALUE(2)) + (0.33333 * D.VALUE(3))) - "
        "(0.04166 * D.VALUE(4)))))",
        "QX_Eqn67: (D.IDX(4) - (X.SECTION(1).ELEMENTLENGTH * (((-0.04166 * D.VALUE(2)) + (0.33333 * D.VALUE(3))) + "
        "(0.20833 * D.VALUE(4)))))",
    };
    EXPECT_EQ(Rendered(r.expression), expected);
}

// OCFE3, two sections of one element each (nodes 0..3, 3..6): all of section
// 1 before section 2, and section 2's first element has a join (at node 3)
// before its two second derivatives.  With HIGHESTORDERXDERIVATIVE 3 the
// second derivatives stay and the join goes.
TEST(Passes1D, Ocfe3SectionsInOrderWithTheJoinGatedOnOrderTwo)
{
    auto order = [](Rig &r) {
        std::vector<std::string> out;
        for (std::size_t k = 0; k < r.expression.equations.size(); ++k)
            out.push_back(std::string(r.expression.equations[k].name.substr(6)) + " " +
                          zidaza::PathOf(VariableTerms(r.expression, k).front()));
        return out;
    };
    const std::vector<std::string> section1 = {"1 D.IDX(0)",  "68 D.DDX(0)",   "69 D.DDX(1)",   "70 D.DDX(2)",
                                               "71 D.DDX(3)", "73 D.D2DX2(1)", "74 D.D2DX2(2)", "75 D.IDX(1)",
                                               "76 D.IDX(2)", "77 D.IDX(3)"};
    const std::vector<std::string> ddx2 = {"69 D.DDX(4)", "70 D.DDX(5)", "71 D.DDX(6)"};
    const std::vector<std::string> rest2 = {"73 D.D2DX2(4)", "74 D.D2DX2(5)", "75 D.IDX(4)", "76 D.IDX(5)",
                                            "77 D.IDX(6)"};
    for (int highest : {2, 3}) {
        SCOPED_TRACE("HIGHESTORDERXDERIVATIVE " + std::to_string(highest));
        Settings s{"OCFE3", 2, highest, true, "0.5", "0.5"};
        Rig r(s);
        r.Run();
        ExpectPassesAgree(r, 0, 0);
        std::vector<std::string> expected = section1;
        expected.insert(expected.end(), ddx2.begin(), ddx2.end());
        if (highest == 2)
            expected.push_back("72 D.DDX(3)");
        expected.insert(expected.end(), rest2.begin(), rest2.end());
        EXPECT_EQ(order(r), expected);
    }
}

// ---------------------------------------------------------------------------
// Residuals on polynomials, through the host: every variable gets the value
// of a polynomial at the domain's own node positions (VALUE(k) of the
// domain), its derivatives, and its integral over the node interval ending
// at the node; the residuals rendered into the host's stream then evaluate
// to zero up to rounding (difference methods) or up to what the stored
// five-decimal constants and collocation points leave (collocation methods).

// The degree each method's stencils are all exact for.
int StencilDegree(const char *method)
{
    const std::map<std::string, int> degrees = {{"BFD1", 1}, {"FFD1", 1},  {"BFD2", 2},  {"FFD2", 2},  {"CFD2", 2},
                                                {"CFD4", 4}, {"UBFD4", 4}, {"OCFE2", 2}, {"OCFE3", 3}, {"OCFE4", 4}};
    return degrees.at(method);
}

TEST(Passes1D, ResidualsVanishOnPolynomialsAtTheDomainsNodes)
{
    for (const Block &block : kBlocks) {
        SCOPED_TRACE(block.method);
        Settings s{block.method, 2, 2, true};
        Rig r(s);
        r.Run();
        ExpectPassesAgree(r, 0, 0);
        const std::vector<double> node = r.Nodes(0);
        // Distinct steps on the two sides of the join.
        EXPECT_NE(r.Section(1).ELEMENTLENGTH.fv(), r.Section(2).ELEMENTLENGTH.fv());

        // Rounding of terms of order one, or the error of constants stored
        // to four or five decimals (up to 5e-5 each) on values of order one.
        const double tolerance = block.collocation ? 4e-4 : 1e-12;
        const int exact = StencilDegree(block.method);
        for (int degree = 0; degree <= exact + 1; ++degree) {
            SCOPED_TRACE("degree " + std::to_string(degree));
            const ProductGrid<1> grid{{PolyOfDegree(degree, 0.37)}, {node}};
            Values value;
            for (std::size_t k = 0; k < node.size(); ++k) {
                const auto at = [&](Factor f) { return grid.At({k}, {f}); };
                value[&(*r.d->VALUE)(k)] = at(kValue);
                value[&r.d->DDX(k)] = at(kFirst);
                value[&r.d->D2DX2(k)] = at(kSecond);
                value[&r.d->IDX(k)] = at(kIntegral);
            }
            std::vector<double> residuals;
            ASSERT_NO_FATAL_FAILURE(EvaluateAll(r, value, residuals));
            double worst = 0.0;
            for (std::size_t k = 0; k < residuals.size(); ++k) {
                if (degree <= exact) {
                    EXPECT_LE(std::fabs(residuals[k]), tolerance) << zidaza::Render(r.expression, k);
                }
                worst = std::max(worst, std::fabs(residuals[k]));
            }
            // One degree more, and some stencil is no longer exact: the
            // tolerance tells exact from inexact.
            if (degree > exact) {
                EXPECT_GT(worst, tolerance);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Extreme node counts.  A user may fix a section's NODECOUNT to anything; the
// node ranges that it bounds are then empty and stay empty (no wrap of
// b+n-2 into 2^31 nodes), and both passes still agree.  The domain and the
// distribution are assigned from sound settings first; the fixed value only
// reaches the passes.

TEST(Passes1D, ExtremeNodeCountsLeaveTheNodeRangesEmpty)
{
    // The templates whose equations stand in a node loop.
    const std::vector<int> nodeLoops = {3, 4, 6, 9, 10, 15, 17, 19, 21, 24, 29, 31, 37, 41, 51, 55};
    for (const Block &block : kBlocks) {
        for (const char *count : {"-2147483648", "-2147483647", "-2147483646", "-1"}) {
            SCOPED_TRACE(std::string(block.method) + " NODECOUNT " + count);
            Rig r(Settings{block.method, 1, 2, true});
            Fix("X.SECTION(1).NODECOUNT", count);
            ASSERT_EQ(std::to_string(r.Section(1).NODECOUNT.fv()), count);
            r.Run();
            ExpectPassesAgree(r, 0, 0);
            for (int t : nodeLoops)
                EXPECT_EQ(Count(r.expression, t), 0) << "template " << t;
            EXPECT_LT(r.expression.equations.size(), 100u);
        }
    }
}

// ---------------------------------------------------------------------------
// Failure and bookkeeping.

// A negative base result goes back unchanged from both passes, before
// anything is declared or stored; the same distribution declares its
// equations once the base succeeds.
TEST(Passes1D, NegativeBaseResultsComeBackUnchanged)
{
    Rig r(Settings{"CFD4", 2, 2, true});
    ExpectFailingBaseComesBackUnchanged(r);
}

// m_LocalNZCount counts what this level's equations wrote, not what the base
// level wrote before them.
TEST(Passes1D, LocalNonZeroCountExcludesTheBaseLevelsEntries)
{
    struct Level {
        int m_GroupBase = 0, m_LocalEqnCount = 0, m_LocalNZCount = 0;
    } level;
    int buffer[16] = {};
    int *rows = buffer;
    const int count = qx::ExpressionPass(
        level, rows,
        [&] {
            rows += 3;
            return 10;
        },
        [&](int c) {
            rows += 5;
            return c + 2;
        });
    EXPECT_EQ(count, 12);
    EXPECT_EQ(level.m_LocalNZCount, 5);
    EXPECT_EQ(rows - buffer, 8);
}

// Without its domain a distribution declares nothing and passes the base's
// counts through.
TEST(Passes1D, UnlinkedDistributionDeclaresNothing)
{
    zidaza::Reset();
    QX_DISTRIBUTION1D d(true);
    ExpectNothingDeclared(d);
    zidaza::Reset();
}

}  // namespace
