// Helpers shared by the end-to-end tests of the equation passes: domains and
// a distribution over them driven as the host drives them, both passes run,
// the checks every case makes on what the passes declared, and polynomial
// values to evaluate residuals with.
#pragma once

#include "distributions/distribution.h"
#include "model_setup.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace qxtest {

// The domains of a distribution, in direction order, and their names.
const char *const kDomainNames[3] = {"X", "Y", "Z"};

inline std::array<QX_ExternalBase *, 1> DomainLinks(QX_DISTRIBUTION1D &d) { return {&d.XDOMAIN}; }
inline std::array<QX_ExternalBase *, 2> DomainLinks(QX_DISTRIBUTION2D &d) { return {&d.XDOMAIN, &d.YDOMAIN}; }
inline std::array<QX_ExternalBase *, 3> DomainLinks(QX_DISTRIBUTION3D &d)
{
    return {&d.XDOMAIN, &d.YDOMAIN, &d.ZDOMAIN};
}

// A value the user fixes.
inline void Fix(const std::string &path, const std::string &value)
{
    ASSERT_TRUE(zidaza::Fix(path, value)) << path << " = " << value;
}

// The user's values of one domain: method, sections, derivative order and
// spacing (a second one for section 2 when there are two sections).
template <class Direction>
void FixDomain(const std::string &name, const Direction &s)
{
    Fix(name + ".DISCRETIZATIONMETHOD", s.method);
    Fix(name + ".NUMSECTIONS", std::to_string(s.sections));
    Fix(name + ".SPACINGPREFERENCE", s.spacing);
    if (s.sections > 1)
        Fix(name + ".SECTION(2).SPACINGPREFERENCE", s.spacing2);
    Fix(name + ".HIGHESTORDERDERIVATIVE", std::to_string(s.order));
}

// N domains (X, Y, Z) and a distribution D over them, driven as the host
// drives them: values fixed by the user, links, SetDims, assignments until
// they settle; then both passes on demand.
template <class Dist, std::size_t N>
class PassRig {
public:
    // integrals: the words of D.INTEGRALS, or null for the distribution's own.
    template <class Direction>
    PassRig(const std::array<Direction, N> &dirs, const char *integrals)
    {
        zidaza::Reset();
        d = new Dist(true);
        zidaza::Name(d, "D");
        const auto links = DomainLinks(*d);
        for (std::size_t k = 0; k < N; ++k) {
            dom[k] = new QX_DOMAIN(true);
            zidaza::Name(dom[k], kDomainNames[k]);
            zidaza::Link(*links[k], dom[k]);
            FixDomain(kDomainNames[k], dirs[k]);
        }
        if (integrals)
            Fix("D.INTEGRALS", integrals);
        // Every value is fixed by now, each domain's as the domain is made.
        std::vector<QX_Type *> objects(std::begin(dom), std::end(dom));
        objects.push_back(d);
        zidaza::SetUp(objects, {}, {});
    }

    ~PassRig()
    {
        zidaza::Forget(d);
        delete d;
        for (QX_DOMAIN *x : dom) {
            zidaza::Forget(x);
            delete x;
        }
        zidaza::Reset();
    }

    PassRig(const PassRig &) = delete;
    PassRig &operator=(const PassRig &) = delete;

    // Both passes, the expression pass with room for exactly the structure
    // pass's non-zeros.
    void Run()
    {
        structure = zidaza::RunStructurePass(*d);
        expression = zidaza::RunExpressionPass(*d, structure.nonzeros.size());
    }

    int End(std::size_t k) const { return dom[k]->ENDNODE.fv(); }
    static QX_SECTIONDATAMODEL &Section(QX_DOMAIN *x, int s) { return (*x->SECTION)(s); }

    // The node positions of domain k, as the host reads them.
    std::vector<double> Nodes(std::size_t k) const
    {
        std::vector<double> out;
        for (int i = 0; i <= End(k); ++i) {
            const std::string path = std::string(kDomainNames[k]) + ".VALUE(" + std::to_string(i) + ")";
            const QX_SetValue *v = zidaza::ValueOf(zidaza::Lookup(path));
            if (!v)
                ADD_FAILURE() << "no value at " << path;
            out.push_back(v ? v->RealValue() : std::nan(""));
        }
        return out;
    }

    QX_DOMAIN *dom[N];
    Dist *d;
    zidaza::StructurePass structure;
    zidaza::ExpressionPass expression;
};

// The entry of a table of methods with the given name.
template <class Method, std::size_t M>
const Method &MethodNamed(const Method (&table)[M], const std::string &name)
{
    for (const Method &m : table)
        if (name == m.name)
            return m;
    throw std::out_of_range(name);
}

// Whether the comma-separated words (null: none) hold the word.
inline bool HasWord(const char *words, const std::string &word)
{
    return words && ("," + std::string(words) + ",").find("," + word + ",") != std::string::npos;
}

// The variable terms of equation k of the expression pass, in sending order.
inline std::vector<const QX_VarParam *> VariableTerms(const zidaza::ExpressionPass &x, std::size_t k)
{
    std::vector<const QX_VarParam *> out;
    for (std::size_t t = x.equations[k].tokenBegin; t < x.equations[k].tokenEnd; ++t)
        if (x.tokens[t].kind == zidaza::Token::Var)
            out.push_back(zidaza::VarOf(x.tokens[t]));
    return out;
}

// The template number of an equation named "QX_Eqn<t>".
inline int TemplateOf(const zidaza::ExpressionEquation &e) { return std::stoi(std::string(e.name.substr(6))); }

// How many equations come from template t.
inline int Count(const zidaza::ExpressionPass &x, int t)
{
    return static_cast<int>(std::count_if(x.equations.begin(), x.equations.end(),
                                          [t](const zidaza::ExpressionEquation &e) { return TemplateOf(e) == t; }));
}

// Every equation as "name: residual".
inline std::vector<std::string> Rendered(const zidaza::ExpressionPass &x)
{
    std::vector<std::string> out;
    for (std::size_t k = 0; k < x.equations.size(); ++k)
        out.push_back(std::string(x.equations[k].name) + ": " + zidaza::Render(x, k));
    return out;
}

// The two passes declare the same equations: equal count, the k-th equation
// in the same group with the structure pass's non-zeros equal to the
// expression pass's variable terms in order; every residual is complete and
// tagged with its own index, and every variable term wrote its Jacobian
// entry.  The counts start from the base results.
template <class Rig>
void ExpectPassesAgree(const Rig &r, int structureBase, int expressionBase)
{
    const auto &s = r.structure;
    const auto &x = r.expression;
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    EXPECT_TRUE(x.errors.empty()) << x.errors.front();
    ASSERT_EQ(s.equations.size(), x.equations.size());
    const int n = static_cast<int>(s.equations.size());
    EXPECT_EQ(s.result, structureBase + n);
    EXPECT_EQ(x.result, expressionBase + n);
    EXPECT_EQ(r.d->m_LocalEqnCount, n);
    EXPECT_EQ(x.written, s.nonzeros.size());
    EXPECT_EQ(r.d->m_LocalNZCount, static_cast<int>(x.written));

    std::size_t entry = 0;
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE("equation " + std::to_string(k) + ": " + zidaza::Render(x, k));
        EXPECT_EQ(s.equations[k].group, x.equations[k].group);
        EXPECT_EQ(x.equations[k].index, expressionBase + k);
        const std::vector<const QX_VarParam *> nonzeros(s.nonzeros.begin() + s.equations[k].nzBegin,
                                                        s.nonzeros.begin() + s.equations[k].nzEnd);
        const auto terms = VariableTerms(x, k);
        EXPECT_EQ(nonzeros, terms);
        std::string rendered;
        EXPECT_TRUE(zidaza::TryRender(x, k, rendered)) << rendered;
        for (const QX_VarParam *term : terms) {
            if (entry >= x.written)
                break;
            EXPECT_EQ(x.rows[entry], expressionBase + k);
            EXPECT_EQ(x.cols[entry], term->m_VarIndex);
            ++entry;
        }
    }
}

// Both passes on the given base results and last group: the group base is
// taken and the passes agree.
template <class Rig>
void RunOnBase(Rig &r, int lastGroup, int structureBase, int expressionBase)
{
    zidaza::SetBaseResults(0, structureBase, expressionBase);
    zidaza::SetLastGroup(lastGroup);
    r.Run();
    EXPECT_EQ(r.d->m_GroupBase, lastGroup);
    ExpectPassesAgree(r, structureBase, expressionBase);
}

// No equation at all: the base results come back and the local counts are 0.
template <class Rig>
void ExpectOnlyTheBase(const Rig &r, int structureBase, int expressionBase)
{
    EXPECT_TRUE(r.structure.equations.empty());
    EXPECT_EQ(r.structure.result, structureBase);
    EXPECT_EQ(r.expression.result, expressionBase);
    EXPECT_EQ(r.d->m_LocalEqnCount, 0);
    EXPECT_EQ(r.d->m_LocalNZCount, 0);
}

// A negative base result goes back unchanged from both passes, before
// anything is declared or stored; once the base succeeds the same
// distribution declares its equations.
template <class Rig>
void ExpectFailingBaseComesBackUnchanged(Rig &r)
{
    r.d->m_GroupBase = 17;
    r.d->m_LocalEqnCount = 4;
    r.d->m_LocalNZCount = 9;
    zidaza::SetBaseResults(0, -3, -2);
    zidaza::SetLastGroup(40);
    r.Run();
    EXPECT_EQ(r.structure.result, -3);
    EXPECT_TRUE(r.structure.equations.empty());
    EXPECT_TRUE(r.structure.nonzeros.empty());
    EXPECT_EQ(r.expression.result, -2);
    EXPECT_TRUE(r.expression.equations.empty());
    EXPECT_TRUE(r.expression.tokens.empty());
    EXPECT_EQ(r.expression.written, 0u);
    EXPECT_EQ(r.expression.resetCount, 1);
    EXPECT_EQ(r.d->m_GroupBase, 17);
    EXPECT_EQ(r.d->m_LocalEqnCount, 4);
    EXPECT_EQ(r.d->m_LocalNZCount, 9);

    zidaza::SetBaseResults(0, 0, 0);
    r.Run();
    ExpectPassesAgree(r, 0, 0);
    EXPECT_EQ(r.d->m_GroupBase, 40);
    EXPECT_GT(r.d->m_LocalEqnCount, 0);
}

// A distribution without all its domains declares nothing and passes the
// base's counts through.
template <class Dist>
void ExpectNothingDeclared(Dist &d)
{
    zidaza::SetBaseResults(0, 3, 4);
    const auto s = zidaza::RunStructurePass(d);
    const auto x = zidaza::RunExpressionPass(d, 0);
    EXPECT_EQ(s.result, 3);
    EXPECT_EQ(x.result, 4);
    EXPECT_TRUE(s.equations.empty());
    EXPECT_TRUE(x.equations.empty());
    EXPECT_EQ(d.m_LocalEqnCount, 0);
    EXPECT_EQ(d.m_LocalNZCount, 0);
}

// ---------------------------------------------------------------------------
// Residuals on polynomials.

struct Poly {
    std::vector<double> a;  // coefficients of (t - c)^k
    double c;

    double At(double t, int derivative) const
    {
        double sum = 0.0;
        for (std::size_t k = derivative; k < a.size(); ++k) {
            double f = a[k];
            for (int j = 0; j < derivative; ++j)
                f *= static_cast<double>(k - j);
            sum += f * std::pow(t - c, static_cast<double>(k - derivative));
        }
        return sum;
    }
    double Integral(double from, double to) const
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k)
            sum += a[k] * (std::pow(to - c, k + 1.0) - std::pow(from - c, k + 1.0)) / (k + 1.0);
        return sum;
    }
};

// A polynomial of the given degree about c, with alternating coefficients of
// order one.
inline Poly PolyOfDegree(int degree, double c)
{
    Poly p{{}, c};
    for (int k = 0; k <= degree; ++k)
        p.a.push_back((k % 2 ? -1.0 : 1.0) * (0.7 + 0.13 * k));
    return p;
}

// What a factor of a product takes along its direction: the polynomial, its
// first or second derivative, or its integral over the node interval ending
// at the node (0 at node 0).
enum Factor { kValue, kFirst, kSecond, kIntegral };

// Products of one polynomial per direction at the nodes of a grid.
template <std::size_t N>
struct ProductGrid {
    std::array<Poly, N> poly;
    std::array<std::vector<double>, N> nodes;

    double At(const std::array<std::size_t, N> &at, const std::array<Factor, N> &factors) const
    {
        double product = 1.0;
        for (std::size_t dir = 0; dir < N; ++dir) {
            const std::vector<double> &t = nodes[dir];
            const std::size_t i = at[dir];
            product *= factors[dir] == kIntegral ? (i == 0 ? 0.0 : poly[dir].Integral(t[i - 1], t[i]))
                                                 : poly[dir].At(t[i], factors[dir]);
        }
        return product;
    }
};

// The value each variable takes.
using Values = std::unordered_map<const QX_VarParam *, double>;

// The element lengths of a domain, at their own values.
inline void AddElementLengths(Values &value, QX_DOMAIN *x)
{
    for (int sec = 1; sec <= x->NUMSECTIONS.fv(); ++sec) {
        QX_SECTIONDATAMODEL &section = (*x->SECTION)(sec);
        value[&section.ELEMENTLENGTH] = section.ELEMENTLENGTH.fv();
    }
}

// The residual of every equation of the rig's expression pass with the
// variables at the given values, to which the element lengths of the rig's
// domains are added; a variable without a value is a failure.
template <class Rig>
void EvaluateAll(const Rig &r, Values &value, std::vector<double> &residuals)
{
    for (QX_DOMAIN *dom : r.dom)
        AddElementLengths(value, dom);
    const zidaza::ExpressionPass &x = r.expression;
    auto lookup = [&](const QX_VarParam *v) {
        const auto it = value.find(v);
        if (it == value.end()) {
            ADD_FAILURE() << "no value for " << zidaza::PathOf(v);
            return std::nan("");
        }
        return it->second;
    };
    residuals.clear();
    for (std::size_t k = 0; k < x.equations.size(); ++k) {
        double residual = 0.0;
        ASSERT_TRUE(zidaza::Evaluate(x, k, lookup, residual)) << zidaza::Render(x, k);
        residuals.push_back(residual);
    }
}

// Every residual is within the tolerance; counts the residuals checked.
template <class Rig>
void ExpectResidualsVanish(const Rig &r, Values &value, double tolerance, int &checked)
{
    std::vector<double> residuals;
    ASSERT_NO_FATAL_FAILURE(EvaluateAll(r, value, residuals));
    for (std::size_t k = 0; k < residuals.size(); ++k) {
        EXPECT_LE(std::fabs(residuals[k]), tolerance) << zidaza::Render(r.expression, k);
        ++checked;
    }
}

}  // namespace qxtest
