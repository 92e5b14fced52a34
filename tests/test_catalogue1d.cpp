// The one-dimensional equation catalogue, walked over plain domains: the
// compiled tables read back as written, the walk's order, guards and reads,
// the equation counts and node cover per method, and the residuals evaluated
// on polynomials.
#include "distributions/catalogue.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qx::cat;

namespace {

struct RowText {
    int t;
    const char *nest;
    const char *residual;
};

const RowText kTexts[] = {
#define QX_CAT1D(t, block, part, group, nest, residual) {t, nest, residual},
#include "distributions/catalogue1d.def"
#undef QX_CAT1D
};

// What the domain gives each method: collocation points per element, the
// smallest section, and where an element's nodes sit (fractions of the
// element for the collocation methods; equal spacing for the others).
struct Method {
    const char *name;
    Block block;
    int np;
    int minNodes;
    bool collocation;
    std::vector<double> points;  // as the domain stores them
    std::vector<double> exact;   // the Gauss points they round
};

const std::vector<Method> kMethods = {
    {"BFD1", Block::BFD1, 0, 2, false, {}, {}},
    {"BFD2", Block::BFD2, 1, 2, false, {}, {}},
    {"FFD1", Block::FFD1, 0, 2, false, {}, {}},
    {"FFD2", Block::FFD2, 1, 2, false, {}, {}},
    {"CFD2", Block::CFD2, 1, 2, false, {}, {}},
    {"CFD4", Block::CFD4, 3, 4, false, {}, {}},
    {"UBFD4", Block::UBFD4, 3, 4, false, {}, {}},
    {"OCFE2", Block::OCFE2, 1, 2, true, {0.5}, {0.5}},
    {"OCFE3", Block::OCFE3, 2, 3, true, {0.21132, 0.78868}, {0.5 - std::sqrt(3.0) / 6, 0.5 + std::sqrt(3.0) / 6}},
    {"OCFE4", Block::OCFE4, 3, 4, true, {0.1127, 0.5, 0.8873}, {0.5 - std::sqrt(0.15), 0.5, 0.5 + std::sqrt(0.15)}},
};

// A domain and distribution settings as plain numbers, logging every read.
struct PlainDomain : qx::cat::PlainLoops {
    std::string method;
    std::set<std::string> integrals;
    int used = 2;
    int order = 2;
    int np = 0;
    std::vector<int> bases, counts, elementCounts;  // per section, from 1
    std::vector<double> h;                          // ELEMENTLENGTH per section
    std::vector<double> x;                          // node positions
    std::vector<double> dx;                         // stored minus exact collocation position
    std::string log;

    void note(const std::string &s) { log += log.empty() ? s : " " + s; }

    bool methodIs(const char *name)
    {
        note(std::string("M:") + name);
        return strcasecmp(name, method.c_str()) == 0;
    }
    bool hasIntegral(const char *word)
    {
        note(std::string("I:") + word);
        return integrals.count(word) != 0;
    }
    int highestOrderUsed() { return note("U"), used; }
    int highestOrder() { return note("O"), order; }
    int numSections() { return note("S"), static_cast<int>(bases.size()); }
    int numPolyPoints() { return note("P"), np; }
    int base(int s) { return note("b" + std::to_string(s)), base_(s); }
    int nodeCount(int s) { return note("n" + std::to_string(s)), counts.at(s - 1); }
    int numElements(int s) { return note("E" + std::to_string(s)), elementCounts.at(s - 1); }

    int base_(int s) const { return bases.at(s - 1); }
    int endNode() const { return bases.back() + counts.back(); }
};

// Sections of the given node-interval counts; spacing (or element length)
// differs per section so joins see two different h.
PlainDomain makeDomain(const Method &m, const std::vector<int> &counts)
{
    PlainDomain d;
    d.method = m.name;
    d.np = m.np;
    d.x.push_back(0.0);
    d.dx.push_back(0.0);
    int b = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        const int n = counts[k];
        const int perElement = m.np + 1;
        const double spacing = 0.5 + 0.25 * static_cast<double>(k + 1);
        const double h = m.collocation ? spacing * perElement : spacing;
        const double start = d.x.back();
        d.bases.push_back(b);
        d.counts.push_back(n);
        d.elementCounts.push_back(n / perElement);
        d.h.push_back(h);
        if (m.collocation) {
            for (int j = 1; j <= n / perElement; ++j) {
                for (size_t k = 0; k < m.points.size(); ++k) {
                    d.x.push_back(h * ((m.points[k] + j) - 1.0) + start);
                    d.dx.push_back(h * (m.points[k] - m.exact[k]));
                }
                d.x.push_back(h * j + start);
                d.dx.push_back(0.0);
            }
        } else {
            for (int i = 1; i <= n; ++i) {
                d.x.push_back(start + spacing * i);
                d.dx.push_back(0.0);
            }
        }
        b += n;
    }
    return d;
}

// One recorded equation: its template, group and sent items in order.
struct Item {
    TokKind kind;
    int code = 0;
    int value = 0;
    double real = 0.0;
    Var var = Var::VALUE;
    int index = 0;
};

struct Equation {
    int t;
    int group;
    std::vector<Item> items;

    const Item &defined() const
    {  // the first variable term is what the equation defines
        for (const Item &it : items)
            if (it.kind == TokKind::Term)
                return it;
        throw std::logic_error("no term");
    }
    int section() const
    {
        for (const Item &it : items)
            if (it.kind == TokKind::Term && it.var == Var::H)
                return it.index;
        return 0;
    }
};

struct Recorder {
    std::vector<Equation> eqs;

    void equation(int t, int group) { eqs.push_back({t, group, {}}); }
    void op(int code) { eqs.back().items.push_back({TokKind::Op, code}); }
    void integer(int v) { eqs.back().items.push_back({TokKind::Int, 0, v}); }
    void real(double v) { eqs.back().items.push_back({TokKind::Real, 0, 0, v}); }
    void term(Var var, int index) { eqs.back().items.push_back({TokKind::Term, 0, 0, 0.0, var, index}); }
};

Recorder walk(PlainDomain &d)
{
    Recorder r;
    walk1D(d, r);
    return r;
}

// ---------------------------------------------------------------------------
// Rendering the compiled programs back into the table's notation.

std::string shortestReal(double v)
{
    char buf[40];
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    std::string s = buf;
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

std::string indexText(int syms, int offset)
{
    std::string s;
    const std::pair<int, const char *> names[] = {{SymB, "b"}, {SymN, "n"}, {SymI, "i"}, {SymE0, "e0"}};
    for (const auto &nm : names) {
        if (!(syms & nm.first))
            continue;
        if (!s.empty())
            s += "+";
        s += nm.second;
    }
    if (s.empty())
        return std::to_string(offset);
    if (offset > 0)
        s += "+" + std::to_string(offset);
    if (offset < 0)
        s += std::to_string(offset);
    return s;
}

std::string render(const Token *&tok)
{
    const Token &t = *tok++;
    switch (t.kind) {
    case TokKind::Int:
        return std::to_string(t.value);
    case TokKind::Real:
        return shortestReal(t.real);
    case TokKind::Term: {
        const char *names[] = {"VALUE", "DDX", "D2DX2", "IDX", "h"};
        if (static_cast<Var>(t.code) == Var::H)
            return "h";
        return std::string(names[t.code]) + "(" + indexText(t.syms, t.value) + ")";
    }
    case TokKind::Op:
        break;
    }
    if (t.code == OpSqr || t.code == OpOne) {
        const std::string a = render(tok);
        return std::string(t.code == OpSqr ? "sqr(" : "op1(") + a + ")";
    }
    const char *sym = t.code == OpAdd ? " + " : t.code == OpSub ? " - " : t.code == OpMul ? " * " : " / ";
    const std::string a = render(tok);
    const std::string b = render(tok);
    return "(" + a + sym + b + ")";
}

std::string renderNest(const Row &row)
{
    std::string s;
    for (int d = 1; d < row.depth; ++d) {
        const Nest &x = row.nest[d];
        const char *words[] = {"", "used>0", "used>1", "order==2", "idx", "s", "", "e", "e0", "s==1", "s!=1", "e0!=0"};
        if (!s.empty())
            s += "/";
        if (x.kind == NestKind::NodeLoop)
            s += "iin[" + indexText(x.lo.syms, x.lo.offset) + ".." + indexText(x.hi.syms, x.hi.offset) + "]";
        else
            s += words[static_cast<int>(x.kind)];
    }
    return s;
}

std::string withoutBlanks(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

TEST(Catalogue1D, CompiledRowsReadBackAsWritten)
{
    const char *methods[] = {nullptr, "BFD1",  "BFD2",  "FFD1",  "FFD2", "CFD2",
                             "CFD4",  "UBFD4", "OCFE2", "OCFE3", "OCFE4"};
    for (int t = 1; t <= kRowCount1D; ++t) {
        SCOPED_TRACE("template " + std::to_string(t));
        const Row &row = row1D(t);
        EXPECT_EQ(row.t, t);
        EXPECT_EQ(kTexts[t - 1].t, t);
        EXPECT_EQ(row.group, static_cast<int>(row.block) + 1);
        const Token *tok = kCatalogue1D.tokens + row.first;
        EXPECT_EQ(render(tok), kTexts[t - 1].residual);
        EXPECT_EQ(tok, kCatalogue1D.tokens + row.first + row.count);  // one whole tree, nothing after it
        EXPECT_EQ(renderNest(row), withoutBlanks(kTexts[t - 1].nest));
        EXPECT_STREQ(equationName1D(t), ("QX_Eqn" + std::to_string(t)).c_str());
        const char *name = methodName(row.block);
        if (methods[static_cast<int>(row.block)])
            EXPECT_STREQ(name, methods[static_cast<int>(row.block)]);
        else
            EXPECT_EQ(name, nullptr);
    }
    EXPECT_EQ(equationName1D(0), nullptr);
    EXPECT_EQ(equationName1D(91), nullptr);
}

// Real constants are the doubles nearest to their decimals, also where the
// division is inexact (1/12, 1/720 and five-decimal values).
TEST(Catalogue1D, RealConstantsAreTheStoredDoubles)
{
    const std::pair<int, double> cases[] = {
        {12, 0.08333333333333333},
        {44, 0.001388888888888889},
        {61, -3.0},
        {66, 0.04166},
        {67, -0.04166},
        {73, 16.3923},
        {78, 14.78831},
        {85, 21.33334},
    };
    for (const auto &c : cases) {
        const Row &row = row1D(c.first);
        bool found = false;
        for (int k = 0; k < row.count; ++k) {
            const Token &t = kCatalogue1D.tokens[row.first + k];
            found = found || (t.kind == TokKind::Real && t.real == c.second);
        }
        EXPECT_TRUE(found) << "template " << c.first << " lacks " << c.second;
    }
    EXPECT_EQ(0.08333333333333333, std::strtod("0.08333333333333333", nullptr));
}

// Terms per block (the non-zero lists of all its templates together), and
// which constants are integers: the difference blocks send integer
// coefficients and only 0.5, 1/12 and 1/720 as reals; the collocation blocks
// send every constant as a real; op1 is the integral start's alone.
TEST(Catalogue1D, TermsAndConstantKindsPerBlock)
{
    const int termsPerBlock[kBlockCount] = {1, 21, 34, 25, 39, 34, 90, 90, 34, 60, 90};
    int terms[kBlockCount] = {};
    for (int t = 1; t <= kRowCount1D; ++t) {
        SCOPED_TRACE("template " + std::to_string(t));
        const Row &row = row1D(t);
        const bool collocation = row.block >= Block::OCFE2;
        for (int k = 0; k < row.count; ++k) {
            const Token &tok = kCatalogue1D.tokens[row.first + k];
            switch (tok.kind) {
            case TokKind::Term:
                ++terms[static_cast<int>(row.block)];
                break;
            case TokKind::Int:
                EXPECT_FALSE(collocation);
                break;
            case TokKind::Real:
                EXPECT_TRUE(collocation || tok.real == 0.5 || tok.real == 0.08333333333333333 ||
                            tok.real == 0.001388888888888889);
                break;
            case TokKind::Op:
                EXPECT_EQ(tok.code == OpOne, t == 1);
                break;
            }
        }
    }
    for (int b = 0; b < kBlockCount; ++b)
        EXPECT_EQ(terms[b], termsPerBlock[b]) << "block " << b;
}

// ---------------------------------------------------------------------------
// Walk order: whole sequences of (template / node it defines).

std::string sequence(const Recorder &r)
{
    std::string s;
    for (const Equation &e : r.eqs) {
        if (!s.empty())
            s += " ";
        s += std::to_string(e.t) + "/" + std::to_string(e.defined().index);
    }
    return s;
}

struct OrderCase {
    const char *method;
    std::vector<int> counts;
    int used, order;
    const char *expected;
};

TEST(Catalogue1D, WalkOrder)
{
    const OrderCase cases[] = {
        // two BFD1 sections: first derivatives, then second derivatives with
        // the join last in its section, then the integrals
        {"BFD1", {3, 2}, 2, 2, "1/0 2/0 3/1 3/2 3/3 3/4 3/5 4/1 4/2 4/4 5/3 6/1 6/2 6/3 6/4 6/5"},
        {"BFD2", {2}, 2, 2, "1/0 7/0 8/1 9/2 10/1 12/1 13/2"},
        {"FFD2", {2}, 2, 2, "1/0 20/0 22/1 23/2 24/1 26/1 27/2"},  // empty range of template 21
        {"CFD4",
         {4, 4},
         2,
         2,
         "1/0 35/0 36/1 37/2 38/3 39/4 36/5 37/6 38/7 39/8 40/1 41/2 42/3 40/5 41/6 42/7 43/4 "
         "44/1 45/2 46/3 47/4 44/5 45/6 46/7 47/8"},
        {"UBFD4", {4}, 2, 2, "1/0 48/0 49/1 50/2 51/3 52/4 53/1 54/2 55/3 57/1 58/2 59/3 60/4"},
        {"OCFE2", {4}, 2, 2, "1/0 61/0 62/1 63/2 62/3 63/4 65/1 64/2 65/3 66/1 67/2 66/3 67/4"},
        // sections one after the other; the join of an element before its
        // second derivatives
        {"OCFE3",
         {3, 3},
         2,
         2,
         "1/0 68/0 69/1 70/2 71/3 73/1 74/2 75/1 76/2 77/3 69/4 70/5 71/6 72/3 73/4 74/5 75/4 76/5 77/6"},
        {"OCFE3",
         {3, 3},
         2,
         1,
         "1/0 68/0 69/1 70/2 71/3 73/1 74/2 75/1 76/2 77/3 69/4 70/5 71/6 73/4 74/5 75/4 76/5 77/6"},
        {"ocfe4", {4}, 1, 2, "1/0 78/0 79/1 80/2 81/3 82/4 87/1 88/2 89/3 90/4"},
        {"none", {2}, 2, 2, "1/0"},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " order " + std::to_string(c.order));
        const Method *m = &kMethods[0];
        for (const Method &k : kMethods)
            if (strcasecmp(k.name, c.method) == 0)
                m = &k;
        PlainDomain d = makeDomain(*m, c.counts);
        d.method = c.method;
        d.used = c.used;
        d.order = c.order;
        d.integrals = {"idx"};
        EXPECT_EQ(sequence(walk(d)), c.expected);
    }
}

// Every value is asked for where the walk uses it: guards where the nest puts
// them, loop bounds once per loop, b and n at every term that names them.
TEST(Catalogue1D, ReadsAtEachUse)
{
    const char *otherMethods = "M:BFD2 M:FFD1 M:FFD2 M:CFD2 M:CFD4 M:UBFD4 M:OCFE2 M:OCFE3 M:OCFE4";
    {
        PlainDomain d = makeDomain(kMethods[0], {2});
        d.used = 1;
        d.integrals = {"idx"};
        walk(d);
        EXPECT_EQ(d.log, std::string("I:idx M:BFD1 U S b1 b1 b1 b1 b1 n1 U I:idx S b1 b1 n1 ") + otherMethods);
    }
    {
        PlainDomain d = makeDomain(kMethods[7], {2, 2});
        walk(d);
        EXPECT_EQ(d.log, "I:idx M:BFD1 M:BFD2 M:FFD1 M:FFD2 M:CFD2 M:CFD4 M:UBFD4 M:OCFE2 S "
                         "U b1 b1 b1 b1 E1 b1 P U E1 b1 P I:idx "
                         "U E2 b2 P U E2 b2 P O I:idx M:OCFE3 M:OCFE4");
    }
}

// ---------------------------------------------------------------------------
// Counts and cover over methods x sections x orders.

struct Cover {
    std::map<int, int> ddx, d2, join, idx;  // node -> equations
    int start = 0;
};

Cover coverOf(const Recorder &r)
{
    Cover c;
    for (const Equation &e : r.eqs) {
        const int k = e.defined().index;
        switch (row1D(e.t).part) {
        case Part::START:
            ++c.start;
            break;
        case Part::DDX:
            ++c.ddx[k];
            break;
        case Part::D2DX2:
            ++c.d2[k];
            break;
        case Part::JOIN:
            ++c.join[k];
            break;
        case Part::IDX:
            ++c.idx[k];
            break;
        }
    }
    return c;
}

std::map<int, int> once(int lo, int hi)
{
    std::map<int, int> m;
    for (int k = lo; k <= hi; ++k)
        m[k] = 1;
    return m;
}

TEST(Catalogue1D, CountsAndCoverPerMethod)
{
    std::vector<Method> methods = kMethods;
    methods.push_back(kMethods[8]);
    methods.back().name = "ocfe3";                                  // case ignored
    methods.push_back({"XYZ", Block::START, 0, 2, false, {}, {}});  // no block
    for (const Method &m : methods) {
        const int unit = m.minNodes;
        const std::vector<std::vector<int>> layouts =
            m.np == 0 ? std::vector<std::vector<int>>{{2}, {3, 2}, {2, 5, 3}}
                      : std::vector<std::vector<int>>{{unit}, {2 * unit, unit}, {unit, 3 * unit, 2 * unit}};
        for (const auto &layout : layouts) {
            for (int used = -1; used <= 3; ++used) {
                for (int order = 1; order <= 3; ++order) {
                    for (bool idx : {false, true}) {
                        SCOPED_TRACE(std::string(m.name) + " sections " + std::to_string(layout.size()) + " used " +
                                     std::to_string(used) + " order " + std::to_string(order) + (idx ? " idx" : ""));
                        PlainDomain d = makeDomain(m, layout);
                        d.used = used;
                        d.order = order;
                        if (idx)
                            d.integrals = {"idx", "idy"};
                        else
                            d.integrals = {"None"};
                        const Recorder r = walk(d);
                        const int N = d.endNode(), S = static_cast<int>(layout.size());
                        const bool any = m.block != Block::START;
                        const int p = m.collocation ? m.np : 0;

                        std::map<int, int> ddx, d2, join, integral;
                        if (any && used > 0)
                            ddx = once(0, N);
                        for (int s = 1; any && used > 1 && s <= S; ++s) {
                            const int b = d.base_(s), n = layout[s - 1];
                            if (!m.collocation) {
                                for (int k = b + 1; k < b + n; ++k)
                                    d2[k] = 1;
                                if (s != 1)
                                    join[b] = 1;
                                continue;
                            }
                            for (int e0 = b; e0 < b + n; e0 += p + 1) {
                                for (int k = 1; k <= p; ++k)
                                    d2[e0 + k] = 1;
                                if (e0 != 0 && order == 2)
                                    join[e0] = 1;
                            }
                        }
                        if (idx && any)
                            integral = once(1, N);

                        const Cover c = coverOf(r);
                        EXPECT_EQ(c.start, idx ? 1 : 0);
                        EXPECT_EQ(c.ddx, ddx);
                        EXPECT_EQ(c.d2, d2);
                        EXPECT_EQ(c.join, join);
                        EXPECT_EQ(c.idx, integral);

                        // the difference methods' cover, as counts
                        if (!m.collocation && any && used >= 2 && idx) {
                            EXPECT_EQ(r.eqs.size(), size_t(1 + (N + 1) + (N - S) + (S - 1) + N));
                        }

                        for (const Equation &e : r.eqs) {
                            EXPECT_EQ(e.group, e.t == 1 ? 1 : static_cast<int>(m.block) + 1);
                            EXPECT_TRUE(e.t == 1 || row1D(e.t).block == m.block);
                            // every stencil stays within the section of its h
                            const int s = e.section();
                            if (e.t == 1)
                                continue;
                            ASSERT_GE(s, 1);
                            for (const Item &it : e.items) {
                                if (it.kind != TokKind::Term || it.var == Var::H)
                                    continue;
                                EXPECT_GE(it.index, d.base_(s)) << "template " << e.t;
                                EXPECT_LE(it.index, d.base_(s) + layout[s - 1]) << "template " << e.t;
                            }
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Residuals on polynomials.

// p(x) = sum a[k] (x - c)^k, with its derivatives and integral.
struct Poly {
    std::vector<double> a;
    double c;

    double at(double x, int derivative) const
    {
        double sum = 0.0;
        for (size_t k = derivative; k < a.size(); ++k) {
            double f = a[k];
            for (int j = 0; j < derivative; ++j)
                f *= static_cast<double>(k - j);
            sum += f * std::pow(x - c, static_cast<double>(k - derivative));
        }
        return sum;
    }
    double antiderivative(double x) const
    {
        double sum = 0.0;
        for (size_t k = 0; k < a.size(); ++k)
            sum += a[k] * std::pow(x - c, k + 1.0) / (k + 1.0);
        return sum;
    }
};

Poly polyOfDegree(int degree, double center)
{
    Poly p{{}, center};
    for (int k = 0; k <= degree; ++k)
        p.a.push_back((k % 2 ? -1.0 : 1.0) * (0.7 + 0.13 * k));
    return p;
}

// A residual with two sizes: `mag`, the tree over magnitudes, which rounding
// works on; and `err`, a first-order bound of what the stored constants and
// collocation points may leave: each real constant within `constantError` of
// the coefficient it stands for, each node displaced by its `dx`.
struct Value {
    double v;
    double mag;
    double err;
};

Value evaluate(const std::vector<Item> &items, size_t &k, const PlainDomain &d, const Poly &p, double constantError)
{
    const Item &it = items.at(k++);
    switch (it.kind) {
    case TokKind::Int:
        return {double(it.value), std::fabs(double(it.value)), 0.0};
    case TokKind::Real:
        return {it.real, std::fabs(it.real), constantError};
    case TokKind::Term: {
        if (it.var == Var::H)
            return {d.h.at(it.index - 1), d.h.at(it.index - 1), 0.0};
        const double x = d.x.at(it.index), dx = std::fabs(d.dx.at(it.index));
        double v = 0.0, err = 0.0;
        switch (it.var) {
        case Var::VALUE:
            v = p.at(x, 0), err = std::fabs(p.at(x, 1)) * dx;
            break;
        case Var::DDX:
            v = p.at(x, 1), err = std::fabs(p.at(x, 2)) * dx;
            break;
        case Var::D2DX2:
            v = p.at(x, 2), err = std::fabs(p.at(x, 3)) * dx;
            break;
        case Var::IDX:
            if (it.index == 0)
                break;
            v = p.antiderivative(x) - p.antiderivative(d.x.at(it.index - 1));
            err = std::fabs(p.at(x, 0)) * dx +
                  std::fabs(p.at(d.x.at(it.index - 1), 0)) * std::fabs(d.dx.at(it.index - 1));
            break;
        case Var::H:
            break;
        }
        return {v, std::fabs(v), err};
    }
    case TokKind::Op:
        break;
    }
    const Value a = evaluate(items, k, d, p, constantError);
    if (it.code == OpOne)
        return a;
    if (it.code == OpSqr)
        return {a.v * a.v, a.mag * a.mag, 2 * std::fabs(a.v) * a.err + a.err * a.err};
    const Value b = evaluate(items, k, d, p, constantError);
    switch (it.code) {
    case OpAdd:
        return {a.v + b.v, a.mag + b.mag, a.err + b.err};
    case OpSub:
        return {a.v - b.v, a.mag + b.mag, a.err + b.err};
    case OpMul:
        return {a.v * b.v, a.mag * b.mag, std::fabs(a.v) * b.err + std::fabs(b.v) * a.err + a.err * b.err};
    default:
        return {a.v / b.v, a.mag / std::fabs(b.v), (a.err + std::fabs(a.v / b.v) * b.err) / std::fabs(b.v)};
    }
}

// The residual measured against what may remain of it: rounding of the
// arithmetic plus the error bound.
double residualRatio(const Equation &e, const PlainDomain &d, const Poly &p, double constantError)
{
    size_t k = 0;
    const Value r = evaluate(e.items, k, d, p, constantError);
    EXPECT_EQ(k, e.items.size());
    return std::fabs(r.v) / (r.err + 1e-13 * r.mag + 1e-300);
}

// Highest polynomial degree each template's formula is exact for: the
// polynomial through its stencil's nodes, one more where the formula sits
// at the centre of a symmetric stencil and the next degree is odd.
int exactDegree(int t)
{
    static const int degrees[kRowCount1D + 1] = {
        0, 99,                                   // 1: IDX(0) = 0 for any polynomial
        1, 1,  3, 1, 1,                          // BFD1
        2, 2,  2, 3, 2, 2, 2,                    // BFD2
        1, 1,  1, 3, 1, 1,                       // FFD1
        2, 2,  2, 2, 3, 2, 2, 2,                 // FFD2
        2, 2,  2, 3, 2, 2, 2,                    // CFD2
        4, 4,  4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4,  // CFD4
        4, 4,  4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4,  // UBFD4
        2, 2,  2, 2, 3, 2, 2,                    // OCFE2
        3, 3,  3, 3, 3, 3, 3, 3, 3, 3,           // OCFE3
        4, 4,  4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4,  // OCFE4
    };
    return degrees[t];
}

TEST(Catalogue1D, ResidualsVanishOnPolynomialsOfTheirDegree)
{
    // Worst ratio per template at its degree and one above it.
    std::map<int, double> atDegree, above;
    for (const Method &m : kMethods) {
        // collocation constants are stored to five decimals
        const double constantError = m.collocation ? 1e-5 : 0.0;
        for (const auto &layout : std::vector<std::vector<int>>{{std::max(2, m.minNodes) * 2},
                                                                {m.minNodes, 3 * m.minNodes},
                                                                {m.minNodes, m.minNodes, 2 * m.minNodes}}) {
            std::vector<int> counts = layout;
            if (m.np > 0)
                for (int &n : counts)
                    n = (n + m.np) / (m.np + 1) * (m.np + 1);
            PlainDomain d = makeDomain(m, counts);
            d.integrals = {"idx"};
            const Recorder r = walk(d);
            const double center = 0.37 * d.x.back() + 0.011;
            for (const Equation &e : r.eqs) {
                const int deg = exactDegree(e.t);
                if (deg > 10)
                    continue;
                atDegree[e.t] = std::max(atDegree[e.t], residualRatio(e, d, polyOfDegree(deg, center), constantError));
                above[e.t] = std::max(above[e.t], residualRatio(e, d, polyOfDegree(deg + 1, center), constantError));
            }
        }
    }
    for (int t = 2; t <= kRowCount1D; ++t) {
        SCOPED_TRACE("template " + std::to_string(t));
        ASSERT_EQ(atDegree.count(t), 1u) << "never walked";
        EXPECT_LE(atDegree[t], 1.0);
        EXPECT_GT(above[t], 10.0);  // and not beyond it: each formula is as exact as listed
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Extreme node counts and bases: index expressions are computed in 64 bits,
// so a range whose upper bound is below its lower bound stays empty and a
// range is never handed on with INT_MIN as its upper bound (the host reads
// (0, INT_MIN) as {0}); a term names the int its expression gives.

namespace {

struct BoundsCase {
    long long lo, hi;
    int wantLo, wantHi;
};

}  // namespace

TEST(Catalogue1D, RangesStayEmptyAndWithinTheInts)
{
    const long long kMin = INT_MIN, kMax = INT_MAX;
    const BoundsCase cases[] = {
        {1, 8, 1, 8},         // as written
        {3, 2, 3, 2},         // empty as written (FFD2 with n == 2)
        {2, kMin - 2, 1, 0},  // b+n-2 with n = INT_MIN: empty, not 2 .. INT_MAX-1
        {0, kMin, 1, 0},      // not the host's {0}
        {1, kMin, 1, 0},
        {kMin, kMin, 1, 0},
        {kMin, 5, kMin, 5},          // ints, upper bound above INT_MIN: as written
        {kMin - 1, 5, kMin + 1, 5},  // cut to the ints above INT_MIN
        {kMax - 1, kMax + 3, kMax - 1, kMax},
        {kMax + 1, kMax + 4, 1, 0},  // beyond every int
        {kMin - 9, kMin - 3, 1, 0},
        {-5, -3, -5, -3},
    };
    for (const BoundsCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        const Bounds b = rangeBounds(c.lo, c.hi);
        EXPECT_EQ(b.lo, c.wantLo);
        EXPECT_EQ(b.hi, c.wantHi);
        EXPECT_NE(b.hi, INT_MIN);
    }
    EXPECT_EQ(nodeOf(5), 5);
    EXPECT_EQ(nodeOf(-7), -7);
    EXPECT_EQ(nodeOf(kMax + 1), INT_MIN);  // what 32-bit arithmetic gives
    EXPECT_EQ(nodeOf(kMin - 4), INT_MAX - 3);
}

// Every method over sections with extreme BASE and NODECOUNT: the walk ends
// and each node-loop template runs once per node of its 64-bit range (the
// range as written when its bounds are ints and its upper bound is above
// INT_MIN, else its ints above INT_MIN).
TEST(Catalogue1D, ExtremeSectionsEndAndVisitTheirRangesOnly)
{
    const long long kMin = INT_MIN, kMax = INT_MAX;
    const std::vector<std::pair<int, int>> sections = {
        {0, INT_MIN}, {0, INT_MIN + 1}, {0, INT_MIN + 2}, {0, -7},      {0, -1},      {0, 0},
        {0, 1},       {0, 2},           {INT_MAX - 2, 4}, {INT_MAX, 8}, {INT_MIN, 3}, {-3, INT_MAX - 1},
    };
    auto value = [](const Index &x, long long b, long long n) {
        return x.offset + ((x.syms & SymB) ? b : 0) + ((x.syms & SymN) ? n : 0);
    };
    for (const Method &m : kMethods) {
        for (const auto &[base, count] : sections) {
            if (count > 100000)
                continue;  // a real range of 2^31 nodes is no hang
            SCOPED_TRACE(std::string(m.name) + " BASE " + std::to_string(base) + " NODECOUNT " + std::to_string(count));
            PlainDomain d = makeDomain(m, {m.minNodes});
            d.bases = {base};
            d.counts = {count};
            d.integrals = {"idx"};
            const Recorder r = walk(d);
            std::map<int, long long> expected, got;
            for (int t = 2; t <= kRowCount1D; ++t) {
                const Row &row = row1D(t);
                if (row.block != m.block)
                    continue;
                for (int k = 1; k < row.depth; ++k) {
                    if (row.nest[k].kind != NestKind::NodeLoop)
                        continue;
                    long long lo = value(row.nest[k].lo, base, count);
                    long long hi = value(row.nest[k].hi, base, count);
                    if (lo < kMin || lo > kMax || hi <= kMin || hi > kMax) {
                        lo = std::max(lo, kMin + 1);
                        hi = std::min(hi, kMax);
                    }
                    expected[t] = std::max(0LL, hi - lo + 1);
                }
            }
            for (const Equation &e : r.eqs)
                if (expected.count(e.t))
                    ++got[e.t];
            for (const auto &[t, n] : expected)
                EXPECT_EQ(got[t], n) << "template " << t;
            EXPECT_LT(r.eqs.size(), 200u);
        }
    }
}
