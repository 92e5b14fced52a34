// The equation passes of the two-dimensional distribution, driven as the
// host drives them: two real domains and a distribution over them, linked,
// dimensioned and assigned through the stand-in host, then the structure
// pass and the expression pass.  The passes must declare the same equations
// (groups, variable terms in order), cover the grid as each method says along
// each direction, keep a worked order, evaluate to zero on polynomials the
// stencils are exact for, and pass a failing base result back unchanged.
#include "passes_support.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qxtest;

// The blocks of the catalogue per method: templates and group offset of the
// x block, then of the y block.
struct Method {
    const char *name;
    int xFirst, xLast, xGroup;
    int yFirst, yLast, yGroup;
    bool collocation;
    int degree;  // the degree every stencil of the method is exact for
};

const Method kMethods[] = {
    {"BFD1", 5, 9, 4, 10, 15, 5, false, 1},          {"BFD2", 16, 22, 6, 23, 31, 7, false, 2},
    {"FFD1", 32, 37, 8, 38, 44, 9, false, 1},        {"FFD2", 45, 52, 10, 53, 62, 11, false, 2},
    {"CFD2", 63, 69, 12, 70, 78, 13, false, 2},      {"CFD4", 79, 91, 14, 92, 108, 15, false, 4},
    {"UBFD4", 109, 121, 16, 122, 138, 17, false, 4}, {"OCFE2", 139, 145, 18, 146, 154, 19, true, 2},
    {"OCFE3", 155, 164, 20, 165, 177, 21, true, 3},  {"OCFE4", 178, 190, 22, 191, 207, 23, true, 4},
};

const Method &MethodNamed(const std::string &name) { return qxtest::MethodNamed(kMethods, name); }

struct Direction {
    const char *method;
    int sections;
    int order;  // the domain's HIGHESTORDERDERIVATIVE, copied into the distribution's
    const char *spacing = "0.25";
    const char *spacing2 = "0.125";
};

struct Settings {
    Direction x, y;
    const char *integrals;  // null: the distribution's own INTEGRALS
};

// Domains X and Y and a distribution D over them.
class Rig : public PassRig<QX_DISTRIBUTION2D, 2> {
public:
    explicit Rig(const Settings &s) : PassRig(std::array<Direction, 2>{s.x, s.y}, s.integrals) {}

    // {0} + INTERIOR + {ENDNODE} of a domain.
    static std::vector<int> Cross(QX_DOMAIN *dom)
    {
        std::set<int> out{0, dom->ENDNODE.fv()};
        const SUValue &interior = dom->INTERIOR.fv();
        for (int k = 0; k < interior.SetSize(); ++k)
            out.insert(interior.IntAt(k));
        return {out.begin(), out.end()};
    }

    QX_DOMAIN *x = dom[0];
    QX_DOMAIN *y = dom[1];
};

// The variables the equations define (each residual's first variable term),
// as the methods cover the grid: the integral starts on their edges; along
// each direction the first derivative at every node, the second derivative
// at the inner (or collocation) nodes for every node of the other direction's
// cross set, the joins (x: for every y node; y: for every x node of X*), and
// the integral on every node interval for every node of the other direction.
std::vector<const QX_VarParam *> ExpectedCover(Rig &r, const Settings &s, bool idx, bool idy, bool idxdy)
{
    QX_DISTRIBUTION2D &d = *r.d;
    const int xe = r.x->ENDNODE.fv(), ye = r.y->ENDNODE.fv();
    std::vector<const QX_VarParam *> out;
    if (idx || idxdy)
        for (int j = 0; j <= ye; ++j)
            out.push_back(&d.IDX(0, j));
    if (idy)
        for (int i = 0; i <= xe; ++i)
            out.push_back(&d.IDY(i, 0));
    if (idxdy) {
        for (int j = 0; j <= ye; ++j)
            out.push_back(&d.IDXDY(0, j));
        for (int i = 1; i <= xe; ++i)
            out.push_back(&d.IDXDY(i, 0));
    }
    // Along one direction: own domain, other end node, other cross set, and
    // the element (k along, o across).
    auto along = [&](QX_DOMAIN *dom, const Direction &dir, int otherEnd, const std::vector<int> &otherCross,
                     bool joinOverCross, auto element) {
        const Method &m = MethodNamed(dir.method);
        const int end = dom->ENDNODE.fv(), np = dom->NUMPOLYPOINTS.fv();
        if (dir.order > 0)
            for (int o = 0; o <= otherEnd; ++o)
                for (int k = 0; k <= end; ++k)
                    out.push_back(&element(1, k, o));
        if (dir.order > 1) {
            std::vector<int> all;
            for (int o = 0; o <= otherEnd; ++o)
                all.push_back(o);
            const std::vector<int> &joinSet = joinOverCross ? otherCross : all;
            for (int sec = 1; sec <= dom->NUMSECTIONS.fv(); ++sec) {
                const int b = Rig::Section(dom, sec).BASE.fv(), n = Rig::Section(dom, sec).NODECOUNT.fv();
                if (!m.collocation) {
                    for (int o : otherCross)
                        for (int k = b + 1; k <= b + n - 1; ++k)
                            out.push_back(&element(2, k, o));
                    if (sec != 1)
                        for (int o : joinSet)
                            out.push_back(&element(1, b, o));
                    continue;
                }
                for (int e0 = b; e0 < b + n; e0 += np + 1) {
                    for (int o : otherCross)
                        for (int p = 1; p <= np; ++p)
                            out.push_back(&element(2, e0 + p, o));
                    if (e0 != 0 && dir.order == 2)
                        for (int o : joinSet)
                            out.push_back(&element(1, e0, o));
                }
            }
        }
    };
    along(r.x, s.x, ye, Rig::Cross(r.y), false, [&](int what, int k, int o) -> QX_VarParam & {
        return what == 1 ? static_cast<QX_VarParam &>(d.DDX(k, o)) : d.D2DX2(k, o);
    });
    along(r.y, s.y, xe, Rig::Cross(r.x), true, [&](int what, int k, int o) -> QX_VarParam & {
        return what == 1 ? static_cast<QX_VarParam &>(d.DDY(o, k)) : d.D2DY2(o, k);
    });
    for (int j = 0; j <= ye; ++j)
        for (int i = 1; i <= xe; ++i) {
            if (idx || idxdy)
                out.push_back(&d.IDX(i, j));
        }
    for (int i = 0; i <= xe; ++i)
        for (int j = 1; j <= ye; ++j) {
            if (idy)
                out.push_back(&d.IDY(i, j));
            if (idxdy && i >= 1)
                out.push_back(&d.IDXDY(i, j));
        }
    std::sort(out.begin(), out.end());
    return out;
}

// Every method along x with CFD2 along y, and every method along y with
// OCFE3 along x; derivative orders 0 to 3 in turn on the two directions;
// with each combination of integral words.  The passes agree; every name is
// a start or a template of the block in force in its direction, in that
// block's group; and the equations cover the grid as the methods say.
TEST(Passes2D, BothPassesDeclareTheSameEquationsForEveryMethodPair)
{
    constexpr int kLastGroup = 30, kStructureBase = 5, kExpressionBase = 7;
    std::vector<std::pair<const char *, const char *>> pairs;
    for (const Method &m : kMethods) {
        pairs.push_back({m.name, "CFD2"});
        pairs.push_back({"OCFE3", m.name});
    }
    const std::pair<int, int> orders[] = {{0, 0}, {1, 2}, {2, 1}, {2, 2}, {3, 2}, {2, 3}};
    const char *integrals[] = {nullptr, "idx", "idy", "idxdy", "idx,idxdy", "idx,idy,idxdy,other"};
    int cases = 0;
    for (const auto &pair : pairs) {
        for (const auto &order : orders) {
            for (const char *words : integrals) {
                const Settings s{{pair.first, 2, order.first}, {pair.second, 2, order.second, "0.25", "0.5"}, words};
                const std::string w = words ? words : "";
                SCOPED_TRACE(std::string(pair.first) + " x " + pair.second + ", orders " + std::to_string(order.first) +
                             "/" + std::to_string(order.second) + ", integrals " + w);
                Rig r(s);
                RunOnBase(r, kLastGroup, kStructureBase, kExpressionBase);
                ++cases;

                const Method &mx = MethodNamed(pair.first), &my = MethodNamed(pair.second);
                const auto &x = r.expression;
                std::vector<const QX_VarParam *> defined;
                for (std::size_t k = 0; k < x.equations.size(); ++k) {
                    const int t = TemplateOf(x.equations[k]);
                    const int group = x.equations[k].group - kLastGroup;
                    EXPECT_EQ(x.equations[k].name, "QX_Eqn" + std::to_string(t));
                    EXPECT_GE(group, 1);
                    EXPECT_LE(group, 23);
                    if (t <= 4)
                        EXPECT_EQ(group, t == 4 ? 3 : t);
                    else if (t >= mx.xFirst && t <= mx.xLast)
                        EXPECT_EQ(group, mx.xGroup);
                    else if (t >= my.yFirst && t <= my.yLast)
                        EXPECT_EQ(group, my.yGroup);
                    else
                        ADD_FAILURE() << "template " << t << " outside the blocks in force";
                    const auto terms = VariableTerms(x, k);
                    defined.push_back(terms.empty() ? nullptr : terms.front());
                }
                std::sort(defined.begin(), defined.end());
                EXPECT_EQ(defined,
                          ExpectedCover(r, s, HasWord(words, "idx"), HasWord(words, "idy"), HasWord(words, "idxdy")));
            }
        }
    }
    EXPECT_EQ(cases, 20 * 6 * 6);
}

// BFD1 along both directions, nodes 0..2 each (step 0.5), first derivatives
// along x only, "idxdy": the starts 1 (IDX on x = 0), 3 (IDXDY on x = 0) and
// 4 (IDXDY on y = 0 without the corner); the x first derivatives by j, then
// node; IDX by j, then interval; IDXDY by i from 1, then interval.
TEST(Passes2D, Bfd1TwoByTwoWithIdxdyInTheWorkedOrder)
{
    Rig r(Settings{{"BFD1", 1, 1, "0.5"}, {"BFD1", 1, 0, "0.5"}, "idxdy"});
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    const std::vector<std::string> expected = {
        "QX_Eqn1: op1(D.IDX(0,0))",
        "QX_Eqn1: op1(D.IDX(0,1))",
        "QX_Eqn1: op1(D.IDX(0,2))",
        "QX_Eqn3: op1(D.IDXDY(0,0))",
        "QX_Eqn3: op1(D.IDXDY(0,1))",
        "QX_Eqn3: op1(D.IDXDY(0,2))",
        "QX_Eqn4: op1(D.IDXDY(1,0))",
        "QX_Eqn4: op1(D.IDXDY(2,0))",
        "QX_Eqn5: ((D.DDX(0,0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,0) - D.VALUE(1,0)))",
        "QX_Eqn6: ((D.DDX(1,0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,0) - D.VALUE(1,0)))",
        "QX_Eqn6: ((D.DDX(2,0) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(1,0) - D.VALUE(2,0)))",
        "QX_Eqn5: ((D.DDX(0,1) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,1) - D.VALUE(1,1)))",
        "QX_Eqn6: ((D.DDX(1,1) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,1) - D.VALUE(1,1)))",
        "QX_Eqn6: ((D.DDX(2,1) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(1,1) - D.VALUE(2,1)))",
        "QX_Eqn5: ((D.DDX(0,2) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,2) - D.VALUE(1,2)))",
        "QX_Eqn6: ((D.DDX(1,2) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(0,2) - D.VALUE(1,2)))",
        "QX_Eqn6: ((D.DDX(2,2) * X.SECTION(1).ELEMENTLENGTH) + (D.VALUE(1,2) - D.VALUE(2,2)))",
        "QX_Eqn9: (D.IDX(1,0) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(0,0)) + (0.5 * D.VALUE(1,0)))))",
        "QX_Eqn9: (D.IDX(2,0) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(1,0)) + (0.5 * D.VALUE(2,0)))))",
        "QX_Eqn9: (D.IDX(1,1) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(0,1)) + (0.5 * D.VALUE(1,1)))))",
        "QX_Eqn9: (D.IDX(2,1) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(1,1)) + (0.5 * D.VALUE(2,1)))))",
        "QX_Eqn9: (D.IDX(1,2) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(0,2)) + (0.5 * D.VALUE(1,2)))))",
        "QX_Eqn9: (D.IDX(2,2) - (X.SECTION(1).ELEMENTLENGTH * ((0.5 * D.VALUE(1,2)) + (0.5 * D.VALUE(2,2)))))",
        "QX_Eqn15: (D.IDXDY(1,1) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(1,0)) + (0.5 * D.IDX(1,1)))))",
        "QX_Eqn15: (D.IDXDY(1,2) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(1,1)) + (0.5 * D.IDX(1,2)))))",
        "QX_Eqn15: (D.IDXDY(2,1) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(2,0)) + (0.5 * D.IDX(2,1)))))",
        "QX_Eqn15: (D.IDXDY(2,2) - (Y.SECTION(1).ELEMENTLENGTH * ((0.5 * D.IDX(2,1)) + (0.5 * D.IDX(2,2)))))",
    };
    EXPECT_EQ(Rendered(r.expression), expected);
}

// ---------------------------------------------------------------------------
// Residuals on polynomials: every variable gets the value of a product
// P(x) Q(y) at the domains' node positions, its partial derivatives, its
// integrals over the node interval ending at the node (IDX along x, IDY along
// y) and IDXDY as the integral of IDX along y; the residuals of the
// difference methods then vanish to rounding.

TEST(Passes2D, DifferenceResidualsVanishOnPolynomialsInXAndY)
{
    int checked = 0;
    for (const Method &mx : kMethods) {
        for (const Method &my : kMethods) {
            if (mx.collocation || my.collocation)
                continue;
            SCOPED_TRACE(std::string(mx.name) + " x " + my.name);
            Rig r(Settings{{mx.name, 2, 2}, {my.name, 2, 2, "0.25", "0.5"}, "idx,idy,idxdy"});
            r.Run();
            ExpectPassesAgree(r, 0, 0);
            const ProductGrid<2> grid{{PolyOfDegree(mx.degree, 0.37), PolyOfDegree(my.degree, -0.21)},
                                      {r.Nodes(0), r.Nodes(1)}};
            QX_DISTRIBUTION2D &d = *r.d;
            Values value;
            for (std::size_t i = 0; i < grid.nodes[0].size(); ++i) {
                for (std::size_t j = 0; j < grid.nodes[1].size(); ++j) {
                    const auto at = [&](Factor fx, Factor fy) { return grid.At({i, j}, {fx, fy}); };
                    value[&(*d.VALUE)(i, j)] = at(kValue, kValue);
                    value[&d.DDX(i, j)] = at(kFirst, kValue);
                    value[&d.D2DX2(i, j)] = at(kSecond, kValue);
                    value[&d.DDY(i, j)] = at(kValue, kFirst);
                    value[&d.D2DY2(i, j)] = at(kValue, kSecond);
                    value[&d.IDX(i, j)] = at(kIntegral, kValue);
                    value[&d.IDY(i, j)] = at(kValue, kIntegral);
                    value[&d.IDXDY(i, j)] = at(kIntegral, kIntegral);
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectResidualsVanish(r, value, 1e-12, checked));
        }
    }
    EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------------------
// Edge cases of the frame.

// The starts give one instance per node of their edge, template 1 once per j
// also when both "idx" and "idxdy" are present; "idy" alone runs template 2
// only; no word and no derivative gives no equation, and the base's counts
// come back through SetLocalEqnCount.
TEST(Passes2D, IntegralStartsAndTheEmptyCatalogue)
{
    struct Case {
        const char *words;
        int t1, t2, t3, t4;
    };
    for (const Case &c : {Case{"idx,idxdy", 1, 0, 1, 1}, Case{"idxdy", 1, 0, 1, 1}, Case{"idy", 0, 1, 0, 0},
                          Case{"idx", 1, 0, 0, 0}, Case{"other", 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.words);
        Rig r(Settings{{"CFD4", 1, 0, "0.25"}, {"OCFE2", 2, 0, "0.25", "0.5"}, c.words});
        zidaza::SetBaseResults(0, 4, 6);
        r.Run();
        ExpectPassesAgree(r, 4, 6);
        const int xe = r.x->ENDNODE.fv(), ye = r.y->ENDNODE.fv();
        EXPECT_EQ(Count(r.expression, 1), c.t1 * (ye + 1));
        EXPECT_EQ(Count(r.expression, 2), c.t2 * (xe + 1));
        EXPECT_EQ(Count(r.expression, 3), c.t3 * (ye + 1));
        EXPECT_EQ(Count(r.expression, 4), c.t4 * xe);
        EXPECT_EQ(Count(r.expression, 151), c.t2 * (xe + 1) * (ye / 2));  // IDY of OCFE2, first halves
        EXPECT_EQ(Count(r.expression, 153), c.t3 * xe * (ye / 2));        // IDXDY of OCFE2, first halves
        if (std::string(c.words) == "other") {
            ExpectOnlyTheBase(r, 4, 6);
        }
    }
}

// Section joins: with two x sections the x join (for every j) stands at the
// first node of section 2; with two y sections the y join stands only for i
// in X*, and X* leaves out the x section join when XDOMAIN's derivative
// order is 2, so a node that is a join in both directions gets the x join
// only.
TEST(Passes2D, JoinsOfBothDirections)
{
    Rig r(Settings{{"BFD2", 2, 2}, {"FFD1", 2, 2, "0.25", "0.5"}, nullptr});
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    const int bx = Rig::Section(r.x, 2).BASE.fv(), by = Rig::Section(r.y, 2).BASE.fv();
    const auto crossX = Rig::Cross(r.x);
    EXPECT_EQ(std::count(crossX.begin(), crossX.end(), bx), 0);
    EXPECT_EQ(Count(r.expression, 20), r.y->ENDNODE.fv() + 1);
    EXPECT_EQ(Count(r.expression, 42), static_cast<int>(crossX.size()));
    for (std::size_t k = 0; k < r.expression.equations.size(); ++k) {
        const int t = TemplateOf(r.expression.equations[k]);
        const QX_VarParam *first = VariableTerms(r.expression, k).front();
        const std::string path = zidaza::PathOf(first);
        if (t == 20) {
            EXPECT_EQ(path.rfind("D.DDX(" + std::to_string(bx) + ",", 0), 0u) << path;
        }
        if (t == 42) {
            const std::string tail = "," + std::to_string(by) + ")";
            EXPECT_NE(first, &r.d->DDY(bx, by));
            EXPECT_EQ(path.compare(path.size() - tail.size(), tail.size(), tail), 0) << path;
        }
    }
}

// A negative base result goes back unchanged from both passes, before
// anything is declared or stored; the same distribution declares its
// equations once the base succeeds.
TEST(Passes2D, NegativeBaseResultsComeBackUnchanged)
{
    Rig r(Settings{{"UBFD4", 2, 2}, {"OCFE4", 1, 2}, "idx,idy,idxdy"});
    ExpectFailingBaseComesBackUnchanged(r);
}

// Without both domain links a distribution declares nothing and passes the
// base's counts through.
TEST(Passes2D, PartlyLinkedDistributionDeclaresNothing)
{
    zidaza::Reset();
    QX_DOMAIN x(true);
    QX_DISTRIBUTION2D d(true);
    zidaza::Link(d.XDOMAIN, &x);
    ExpectNothingDeclared(d);
    zidaza::Forget(&d);
    zidaza::Forget(&x);
    zidaza::Reset();
}

}  // namespace
