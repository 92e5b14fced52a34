// Every constant of the one-dimensional rows and every stored point of the
// methods against its exact value, worked out from first principles: the
// collocation points are the roots of the shifted Legendre polynomials, and a
// row's constants are the derivative and integral weights of the Lagrange
// polynomials through its nodes, in extended precision.  Each constant as
// written must lie within half a unit of its last written digit, so a slip
// of one in any digit fails.
#include "distributions/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qx::cat;

namespace {

using Real = long double;

// ---------------------------------------------------------------------------
// The written constants.

struct RowText {
    int t;
    const char *residual;
};

const RowText kTexts[] = {
#define QX_CAT1D(t, block, part, group, nest, residual) {t, residual},
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};

// A constant as written: its value and the size of a unit in its last digit.
struct Written {
    std::string text;
    Real value;
    Real unit;
};

Written Parse(const std::string &text)
{
    const std::size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    return {text, std::strtold(text.c_str(), nullptr), std::pow(10.0L, -decimals)};
}

// The constants of a residual in the order written (the order of its
// constant tokens): numbers that are not the index of an array term.  A
// minus directly before a digit belongs to the number.
std::vector<Written> Constants(const std::string &residual)
{
    std::vector<Written> out;
    for (std::size_t k = 0; k < residual.size();) {
        const char c = residual[k];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t end = k;
            while (end < residual.size() && std::isalnum(static_cast<unsigned char>(residual[end])))
                ++end;
            const std::string word = residual.substr(k, end - k);
            k = end;
            if (word != "sqr" && word != "op1" && word != "h")
                k = residual.find(')', k) + 1;  // VALUE(...) and the like
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && std::isdigit(static_cast<unsigned char>(residual[k + 1])))) {
            std::size_t end = k + 1;
            while (end < residual.size() &&
                   (std::isdigit(static_cast<unsigned char>(residual[end])) || residual[end] == '.'))
                ++end;
            out.push_back(Parse(residual.substr(k, end - k)));
            k = end;
        } else {
            ++k;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Polynomials in extended precision, coefficients from x^0 up.

using Poly = std::vector<Real>;

Real At(const Poly &p, Real x)
{
    Real v = 0;
    for (std::size_t k = p.size(); k-- > 0;)
        v = v * x + p[k];
    return v;
}

Poly Derivative(const Poly &p)
{
    Poly d;
    for (std::size_t k = 1; k < p.size(); ++k)
        d.push_back(p[k] * static_cast<Real>(k));
    return d;
}

Real Integral(const Poly &p, Real a, Real b)
{
    Poly q{0};
    for (std::size_t k = 0; k < p.size(); ++k)
        q.push_back(p[k] / static_cast<Real>(k + 1));
    return At(q, b) - At(q, a);
}

// The Lagrange polynomial of node m through the nodes x.
Poly Lagrange(const std::vector<Real> &x, std::size_t m)
{
    Poly p{1};
    for (std::size_t j = 0; j < x.size(); ++j) {
        if (j == m)
            continue;
        Poly q(p.size() + 1, 0);
        for (std::size_t k = 0; k < p.size(); ++k) {
            q[k + 1] += p[k] / (x[m] - x[j]);
            q[k] -= p[k] * x[j] / (x[m] - x[j]);
        }
        p = q;
    }
    return p;
}

// The roots of the Legendre polynomial of degree n moved to [0, 1]: the
// collocation points of an element with n interior points.
std::vector<Real> GaussPoints(int n)
{
    std::vector<Real> roots;
    for (int k = 1; k <= n; ++k) {
        Real x = std::cos(3.14159265358979323846264338327950288L * (k - 0.25L) / (n + 0.5L));
        for (int it = 0; it < 100; ++it) {
            Real p0 = 1, p1 = x;
            for (int j = 2; j <= n; ++j) {
                const Real p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                p0 = p1;
                p1 = p2;
            }
            const Real slope = n * (x * p1 - p0) / (x * x - 1);
            x -= (n == 1 ? x : p1 / slope);
        }
        roots.push_back((1 - x) / 2);
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

const qx::MethodFacts &MethodOf(Block block) { return qx::kMethods[static_cast<int>(block) - 1]; }

bool IsCollocation(const qx::MethodFacts &m) { return m.points > 0 && m.stepTest == 0; }

// ---------------------------------------------------------------------------
// A residual with one of its constants left open: the value of an expression
// in which the open constant t occurs at most once is (a t + b) / (c t + d).

struct Mobius {
    Real a = 0, b = 0, c = 0, d = 1;
    bool open() const { return a != 0 || c != 0; }
    Real closed() const { return b / d; }
};

Mobius Combine(int op, const Mobius &l, const Mobius &r)
{
    if (!l.open() && !r.open()) {
        const Real x = l.closed(), y = r.closed();
        const Real v = op == OpAdd ? x + y : op == OpSub ? x - y : op == OpMul ? x * y : x / y;
        return {0, v, 0, 1};
    }
    EXPECT_FALSE(l.open() && r.open());
    if (l.open()) {
        const Real k = r.closed();
        if (op == OpAdd)
            return {l.a + k * l.c, l.b + k * l.d, l.c, l.d};
        if (op == OpSub)
            return {l.a - k * l.c, l.b - k * l.d, l.c, l.d};
        if (op == OpMul)
            return {k * l.a, k * l.b, l.c, l.d};
        return {l.a, l.b, k * l.c, k * l.d};
    }
    const Real k = l.closed();
    if (op == OpAdd)
        return {r.a + k * r.c, r.b + k * r.d, r.c, r.d};
    if (op == OpSub)
        return {k * r.c - r.a, k * r.d - r.b, r.c, r.d};
    if (op == OpMul)
        return {k * r.a, k * r.b, r.c, r.d};
    return {k * r.c, k * r.d, r.a, r.b};
}

// The nodes of a row and what its terms read at them, for one Lagrange
// polynomial: an element of a collocation method at 0, its points and 1; the
// nodes of a difference stencil one spacing apart.  h is 1, the element
// length or the spacing.  b = e0 = 0 and n = 12; i = 6.
struct Stencil {
    const std::map<int, Real> *element;  // node -> x in an element; null: x is the node
    Poly f, df, d2f;

    Real Position(int node) const { return element ? element->at(node) : static_cast<Real>(node); }

    Real Value(Var var, int node) const
    {
        const Real x = Position(node);
        switch (var) {
        case Var::VALUE:
            return At(f, x);
        case Var::DDX:
            return At(df, x);
        case Var::D2DX2:
            return At(d2f, x);
        case Var::IDX:
            return Integral(f, Position(node - 1), x);
        case Var::H:
            break;
        }
        return 1;
    }
};

int NodeOf(const Token &tok) { return tok.value + ((tok.syms & SymN) ? 12 : 0) + ((tok.syms & SymI) ? 6 : 0); }

Mobius Evaluate(const Token *&p, const Stencil &s, int openToken, const Token *first)
{
    const Token &tok = *p++;
    const bool isOpen = &tok - first == openToken;
    switch (tok.kind) {
    case TokKind::Int:
        return isOpen ? Mobius{1, 0, 0, 1} : Mobius{0, static_cast<Real>(tok.value), 0, 1};
    case TokKind::Real:
        return isOpen ? Mobius{1, 0, 0, 1} : Mobius{0, static_cast<Real>(tok.real), 0, 1};
    case TokKind::Term:
        return {0, s.Value(static_cast<Var>(tok.code), NodeOf(tok)), 0, 1};
    case TokKind::Op:
        break;
    }
    const Mobius l = Evaluate(p, s, openToken, first);
    if (tok.code == OpOne)
        return l;
    if (tok.code == OpSqr) {
        EXPECT_FALSE(l.open());
        return {0, l.closed() * l.closed(), 0, 1};
    }
    return Combine(tok.code, l, Evaluate(p, s, openToken, first));
}

// The nodes of row r that its Lagrange polynomials run through: an
// element's for a collocation method, else the nodes its VALUE terms name.
std::map<int, Real> NodesOf(const Row &row)
{
    std::map<int, Real> nodes;
    const qx::MethodFacts &m = MethodOf(row.block);
    if (IsCollocation(m)) {
        const std::vector<Real> points = GaussPoints(m.points);
        nodes[0] = 0;
        for (int k = 0; k < m.points; ++k)
            nodes[k + 1] = points[k];
        nodes[m.points + 1] = 1;
        return nodes;
    }
    for (int k = 0; k < row.count; ++k) {
        const Token &tok = kCatalogue1D.tokens[row.first + k];
        if (tok.kind == TokKind::Term && static_cast<Var>(tok.code) == Var::VALUE)
            nodes[NodeOf(tok)] = NodeOf(tok);
    }
    return nodes;
}

// Exact values of constant token k of row r, one from each Lagrange
// polynomial of its nodes under which the residual depends on it: the value
// that makes the residual vanish.
std::vector<Real> ExactValues(const Row &row, int k)
{
    const std::map<int, Real> nodes = NodesOf(row);
    std::vector<Real> x;
    for (const auto &n : nodes)
        x.push_back(n.second);
    std::vector<Real> out;
    const bool collocation = IsCollocation(MethodOf(row.block));
    for (std::size_t m = 0; m < x.size(); ++m) {
        Stencil s{collocation ? &nodes : nullptr, Lagrange(x, m), {}, {}};
        s.df = Derivative(s.f);
        s.d2f = Derivative(s.df);
        const Token *first = kCatalogue1D.tokens + row.first;
        const Token *p = first;
        const Mobius r = Evaluate(p, s, k, first);
        if (std::fabs(r.a) > 1e-9L * (1 + std::fabs(r.b)))
            out.push_back(-r.b / r.a);
    }
    return out;
}

// Constants stored one unit off the nearest decimal of their digits, as the
// host has always been sent them: exact 1/24, 80/3 and 64/3.
struct Stored {
    int t;
    const char *text;
};
const Stored kStoredOff[] = {
    {66, "0.04166"}, {67, "-0.04166"}, {84, "26.66666"}, {85, "21.33334"}, {86, "26.66666"},
};

bool IsStoredOff(int t, const std::string &text)
{
    for (const Stored &s : kStoredOff)
        if (s.t == t && text == s.text)
            return true;
    return false;
}

TEST(CatalogueConstants, EachConstantOfTheRowsIsItsExactValueToTheDigitsWritten)
{
    int checked = 0;
    std::set<std::string> storedOffSeen;
    for (const RowText &text : kTexts) {
        const Row &row = row1D(text.t);
        const std::vector<Written> written = Constants(text.residual);
        std::vector<int> tokens;  // the constant tokens, in order
        for (int k = 0; k < row.count; ++k) {
            const TokKind kind = kCatalogue1D.tokens[row.first + k].kind;
            if (kind == TokKind::Int || kind == TokKind::Real)
                tokens.push_back(k);
        }
        ASSERT_EQ(written.size(), tokens.size()) << "template " << text.t;
        for (std::size_t q = 0; q < tokens.size(); ++q) {
            const Written &w = written[q];
            SCOPED_TRACE("template " + std::to_string(text.t) + ": " + w.text);
            const std::vector<Real> exact = ExactValues(row, tokens[q]);
            ASSERT_FALSE(exact.empty()) << "the residual does not depend on it";
            const bool off = IsStoredOff(text.t, w.text);
            if (off)
                storedOffSeen.insert(std::to_string(text.t) + w.text);
            // Half a unit, or for a stored constant one unit; the margin is
            // far above the arithmetic's error and far below a unit.
            const Real allowed = (off ? 1.0L : 0.5L) * w.unit * (1 + 1e-6L);
            for (Real e : exact) {
                EXPECT_LE(std::fabs(w.value - e), allowed)
                    << "exact " << static_cast<double>(e) << " ("
                    << std::abs(static_cast<double>((w.value - e) / w.unit)) << " units off)";
                if (off) {
                    EXPECT_GT(std::fabs(w.value - e), 0.5L * w.unit);
                }
            }
            ++checked;
        }
    }
    EXPECT_EQ(storedOffSeen.size(), std::size(kStoredOff));
    EXPECT_EQ(checked, 319);  // every constant of the rows
}

// The stored points of each method as fractions of an element: the Gauss
// points of the collocation methods, the equally spaced nodes of an element
// of the difference methods, to the digits written.
TEST(CatalogueConstants, EachStoredPointIsItsExactValueToTheDigitsWritten)
{
    struct Text {
        const char *name;
        const char *points;
    };
    const Text texts[] = {
#define QX_METHOD(NAME, MINIMUM, MINIMUM_STATEMENT, POINTS, POINTS_STATEMENT, POINT, STEP_TEST) {#NAME, #POINT},
#include "domains/methods.def"
#undef QX_METHOD
    };
    ASSERT_EQ(std::size(texts), static_cast<std::size_t>(qx::kMethodCount));
    for (int i = 0; i < qx::kMethodCount; ++i) {
        const qx::MethodFacts &m = qx::kMethods[i];
        SCOPED_TRACE(m.name);
        std::vector<Written> written;
        for (const char *p = texts[i].points; *p;) {
            if (std::isdigit(static_cast<unsigned char>(*p))) {
                const char *end = p;
                while (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.')
                    ++end;
                written.push_back(Parse(std::string(p, end)));
                p = end;
            } else {
                ++p;
            }
        }
        ASSERT_EQ(written.size(), static_cast<std::size_t>(m.points));
        std::vector<Real> exact = GaussPoints(m.points);
        if (!IsCollocation(m))
            for (int k = 0; k < m.points; ++k)
                exact[k] = static_cast<Real>(k + 1) / (m.points + 1);
        for (int k = 0; k < m.points; ++k) {
            EXPECT_LE(std::fabs(written[k].value - exact[k]), 0.5L * written[k].unit) << written[k].text;
            EXPECT_EQ(m.point[k], static_cast<double>(written[k].value)) << written[k].text;
        }
    }
}

}  // namespace
