// Registration, index-set binding and assignments of the three distribution
// types: one engine over each type's member table (distribution.h) and what
// its arrays are (directions.def, integrals.def).
//
// A domain link that the host has not set is never followed: what needs it
// (a binding to the domain's INTERIOR, a set or an order read from the
// domain) is skipped, everything else runs as usual, and the host's result
// is returned.  The same holds for VALUE while the host has supplied no array.
#include "distributions/distribution.h"

#include "distributions/catalogue_compile.h"
#include "distributions/directions.def"
#include "distributions/instringset.h"

#include <climits>
#include <iterator>

namespace {

using qx::cat::IntegralN;

// ---------------------------------------------------------------------------
// What an array is.

struct ArrayFacts {
    const char *name;
    int order;     // 1 or 2 for a derivative, 0 for an integral
    int along;     // its direction: 1 x, 2 y, 3 z
    int interior;  // position indexed by that domain's INTERIOR (0: none)
    const char *description;
    const char *description1D;  // in the one-dimensional type, when not the same
    IntegralN integral;
};

constexpr int Position(qx::cat::DirN d) { return static_cast<int>(d) + 1; }

constexpr ArrayFacts kArrayFacts[] = {
#define QX_DIST_DERIVATIVE(NAME, ORDER, ALONG, INTERIOR, DESCRIPTION) \
    {#NAME, ORDER, Position(qx::cat::DirN::ALONG), INTERIOR, DESCRIPTION, nullptr, IntegralN::NONE},
    QX_DISTRIBUTION_DERIVATIVES(QX_DIST_DERIVATIVE)
#undef QX_DIST_DERIVATIVE
#define QX_INTEGRAL(NAME, WORD, ALONG, INTEGRAND, DESCRIPTION, DESCRIPTION_1D) \
    {#NAME, 0, Position(qx::cat::DirN::ALONG), 0, DESCRIPTION, DESCRIPTION_1D, IntegralN::NAME},
#include "distributions/integrals.def"
#undef QX_INTEGRAL
};

constexpr bool SameName(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr const ArrayFacts &FactsOf(const char *name)
{
    for (const ArrayFacts &f : kArrayFacts)
        if (SameName(f.name, name))
            return f;
    return kArrayFacts[0];  // not reached: every table names a listed array (checked below)
}

// ---------------------------------------------------------------------------
// A type's table as data.

enum class Kind { LINK, ORDER, USED, VALUE, ARRAY, SET, PROPERTY, INPUT, OUTPUT, INTEGRALS };

template <int N>
struct BaseOf;
template <>
struct BaseOf<1> {
    using type = QX_BASE_I;
};
template <>
struct BaseOf<2> {
    using type = QX_BASE_II;
};
template <>
struct BaseOf<3> {
    using type = QX_BASE_III;
};

// Registers one member; a port is not exported once registered.
template <class Dist, Kind K, auto Member>
void AddMember(Dist &d, const char *name, const char *description)
{
    if constexpr (K == Kind::INPUT)
        (d.*Member).AddProperty(&d, name, description, QX_DirInput, false)->UnsetIsToBeExported();
    else if constexpr (K == Kind::OUTPUT)
        (d.*Member).AddProperty(&d, name, description, QX_DirOutput, false)->UnsetIsToBeExported();
    else
        (d.*Member).AddProperty(&d, name, description, QX_DirNone, false);
}

template <class Dist, auto Member, class Base>
Base &ArrayMember(Dist &d)
{
    return d.*Member;
}

// One member.  Each kind fills what the engine reads of it.
template <class Dist, class Base>
struct Member {
    Kind kind;
    const char *name;
    void (*add)(Dist &, const char *, const char *);
    QX_External<QX_DOMAIN> Dist::*link = nullptr;    // LINK
    QX_INTEGERPARAMETER Dist::*parameter = nullptr;  // ORDER, USED
    QX_INTEGERSET Dist::*set = nullptr;              // SET
    Base &(*array)(Dist &) = nullptr;                // ARRAY
    const ArrayFacts *facts = nullptr;               // ARRAY
};

template <class Dist, class Base, Kind K, auto M>
constexpr Member<Dist, Base> MakeMember(const char *name)
{
    Member<Dist, Base> m{K, name, &AddMember<Dist, K, M>};
    if constexpr (K == Kind::LINK)
        m.link = M;
    else if constexpr (K == Kind::ORDER || K == Kind::USED)
        m.parameter = M;
    else if constexpr (K == Kind::SET)
        m.set = M;
    else if constexpr (K == Kind::ARRAY) {
        m.array = &ArrayMember<Dist, M, Base>;
        m.facts = &FactsOf(name);
    }
    return m;
}

template <class Dist>
struct Layout;

#define QX_DIST_MEMBER(KIND, TYPE, NAME, INIT) MakeMember<Type, Base, Kind::KIND, &Type::NAME>(#NAME),
#define QX_DIST_LAYOUT(T, N, ID, INTEGRALS_DESCRIPTION)                             \
    template <>                                                                     \
    struct Layout<T> {                                                              \
        static constexpr int count = N;                                             \
        using Type = T;                                                             \
        using Base = BaseOf<N>::type;                                               \
        static constexpr const char *integrals = INTEGRALS_DESCRIPTION;             \
        static constexpr Member<T, Base> members[] = {T##_MEMBERS(QX_DIST_MEMBER)}; \
    };
QX_DISTRIBUTION_TYPES(QX_DIST_LAYOUT)
#undef QX_DIST_LAYOUT
#undef QX_DIST_MEMBER

template <class Dist>
constexpr int kMemberCount = static_cast<int>(sizeof Layout<Dist>::members / sizeof Layout<Dist>::members[0]);

// The rows of a kind, in table order.
struct RowsOfKind {
    int at[3] = {};
};

template <class Dist>
constexpr RowsOfKind RowsOf(Kind kind)
{
    RowsOfKind rows;
    for (int k = 0, n = 0; k < kMemberCount<Dist> && n < 3; ++k)
        if (Layout<Dist>::members[k].kind == kind)
            rows.at[n++] = k;
    return rows;
}

// The member of the row of a kind for direction p (from 1): a link, order or
// used, or VALUE's set.
template <class Dist, Kind K>
const auto &Nth(int p)
{
    static constexpr RowsOfKind rows = RowsOf<Dist>(K);
    return Layout<Dist>::members[rows.at[p - 1]];
}

template <class Dist>
constexpr int CountOf(Kind kind)
{
    int n = 0;
    for (const auto &m : Layout<Dist>::members)
        n += m.kind == kind;
    return n;
}

// A table holds one LINK, ORDER and USED row per direction, VALUE, and every
// array of its directions in the order of the lists (each once), each array
// followed by one own set per position but its INTERIOR one.
template <class Dist>
constexpr bool TableIsWhole()
{
    constexpr int n = Layout<Dist>::count;
    if (CountOf<Dist>(Kind::LINK) != n || CountOf<Dist>(Kind::ORDER) != n || CountOf<Dist>(Kind::USED) != n ||
        CountOf<Dist>(Kind::VALUE) != 1 || CountOf<Dist>(Kind::INTEGRALS) != 1)
        return false;
    int next = 0;  // the next listed array of the type
    for (int k = 0; k < kMemberCount<Dist>; ++k) {
        const auto &m = Layout<Dist>::members[k];
        if (m.kind != Kind::ARRAY && m.kind != Kind::VALUE)
            continue;
        int sets = 0;
        while (k + 1 + sets < kMemberCount<Dist> && Layout<Dist>::members[k + 1 + sets].kind == Kind::SET)
            ++sets;
        if (m.kind == Kind::VALUE) {
            if (sets != n)
                return false;
            continue;
        }
        while (next < static_cast<int>(std::size(kArrayFacts)) && kArrayFacts[next].along > n)
            ++next;
        if (next == static_cast<int>(std::size(kArrayFacts)) || !SameName(kArrayFacts[next].name, m.name))
            return false;
        if (sets != n - (kArrayFacts[next].interior != 0))
            return false;
        ++next;
    }
    while (next < static_cast<int>(std::size(kArrayFacts)) && kArrayFacts[next].along > n)
        ++next;
    return next == static_cast<int>(std::size(kArrayFacts));
}
static_assert(TableIsWhole<QX_DISTRIBUTION1D>() && TableIsWhole<QX_DISTRIBUTION2D>() &&
                  TableIsWhole<QX_DISTRIBUTION3D>(),
              "a distribution's member table and the lists of its arrays disagree");

// ---------------------------------------------------------------------------
// What the engine reads.

// The domain of direction p (from 1), or null while its link is not set.
template <class Dist>
QX_DOMAIN *DomainOf(Dist &d, int p)
{
    return (d.*Nth<Dist, Kind::LINK>(p).link).get();
}

int EndNode(QX_DOMAIN &domain) { return (*domain.ENDNODE).v(); }
const QX_SetValue &Interior(QX_DOMAIN &domain) { return (*domain.INTERIOR).v(); }

template <class Dist>
int Used(Dist &d, int p)
{
    return (*(d.*Nth<Dist, Kind::USED>(p).parameter)).v();
}

// Whether an integral is active, from the words of INTEGRALS that make it
// active in this type: a single word gives the host's answer itself, several
// give 1 at the first present (the rest untested), else 0.
template <class Dist>
int Activity(Dist &d, IntegralN integral)
{
    constexpr int n = Layout<Dist>::count;
    const qx::cat::detail::Words w = qx::cat::detail::wordsOf(integral, n);
    const SUValue &integrals = (*d.INTEGRALS).v();
    if (w.count == 1)
        return InStringSet(qx::cat::kIntegralWords[w.words[0]], integrals);
    for (int i = 0; i < w.count; ++i)
        if (InStringSet(qx::cat::kIntegralWords[w.words[i]], integrals))
            return 1;
    return 0;
}

// {0} + INTERIOR + {ENDNODE} of a domain: the set of a second derivative at
// the positions of the other directions.  A copy of INTERIOR gets the end
// node, then is added to QX_IntSetValue(0, INT_MIN), which the host reads as
// the one-element set {0}; `value` is the result.
struct CrossSet {
    explicit CrossSet(QX_DOMAIN &domain) : interior(Interior(domain)), value((interior += EndNode(domain), 0), INT_MIN)
    {
        value += interior;
    }
    QX_IntSetValue interior;
    QX_IntSetValue value;
};

// ---------------------------------------------------------------------------
// Registration: each member under its name in table order, an array's own
// sets (the SET rows after it) just before it.

template <class Dist>
const char *DescriptionOf(const Member<Dist, typename Layout<Dist>::Base> &m)
{
    switch (m.kind) {
    case Kind::VALUE:
        return "Variable value at a node point";
    case Kind::INTEGRALS:
        return Layout<Dist>::integrals;
    case Kind::ARRAY: {
        const ArrayFacts &f = *m.facts;
        return Layout<Dist>::count == 1 && f.description1D ? f.description1D : f.description;
    }
    default:
        return nullptr;
    }
}

template <class Dist>
void Register(Dist &d)
{
    const auto &members = Layout<Dist>::members;
    for (int k = 0; k < kMemberCount<Dist>; ++k) {
        if (members[k].kind == Kind::SET)
            continue;
        for (int j = k + 1; j < kMemberCount<Dist> && members[j].kind == Kind::SET; ++j)
            members[j].add(d, members[j].name, nullptr);
        members[k].add(d, members[k].name, DescriptionOf<Dist>(members[k]));
    }
}

// ---------------------------------------------------------------------------
// Binding.

void Bind(QX_BASE_I &a, QX_Set *const *sets) { a.SetDim(*sets[0]); }
void Bind(QX_BASE_II &a, QX_Set *const *sets) { a.SetDim(*sets[0], *sets[1]); }
void Bind(QX_BASE_III &a, QX_Set *const *sets) { a.SetDim(*sets[0], *sets[1], *sets[2]); }

// The index sets of the array of row k in index order: its own, and a
// domain's INTERIOR set object itself at its `interior` position.  False when
// that domain is not linked.
template <class Dist>
bool IndexSets(Dist &d, int k, QX_Set **sets)
{
    const int interior = Layout<Dist>::members[k].facts->interior;
    for (int p = 1, j = k + 1; p <= Layout<Dist>::count; ++p) {
        if (p == interior) {
            QX_DOMAIN *domain = DomainOf(d, p);
            if (domain == nullptr)
                return false;
            sets[p - 1] = &*domain->INTERIOR;
        } else {
            sets[p - 1] = &(d.*Layout<Dist>::members[j++].set);
        }
    }
    return true;
}

template <class Dist>
void BindIndexSets(Dist &d)
{
    using L = Layout<Dist>;
    QX_Set *sets[L::count];
    for (int k = 0; k < kMemberCount<Dist>; ++k) {
        const auto &m = L::members[k];
        if (m.kind == Kind::VALUE) {
            if (auto *value = d.VALUE.get()) {
                for (int p = 1; p <= L::count; ++p)
                    sets[p - 1] = &(d.*L::members[k + p].set);
                Bind(*value, sets);
            }
        } else if (m.kind == Kind::ARRAY && IndexSets(d, k, sets)) {
            Bind(m.array(d), sets);
        }
    }
    d.QX_Container::SetDims();
}

// ---------------------------------------------------------------------------
// Assignments.  Each value goes to the host tagged with (context, level,
// statement number), numbers counting from 1 in the order below; a statement
// that is skipped keeps its number.

// The own set of array `a` at index position p.  Only the first (x) position
// depends on activity, always with E_X as its bound; the others hold the full
// range of their direction, or for a second derivative that direction's
// cross set.  An inactive integral's bound -E_X is held to the int range
// (E_X at the least int gives the largest).  A range made by intersection or
// union goes to the host as the value it is, a plain range as a set value.
template <class Dist>
void InitialiseOwnSet(Dist &d, const ArrayFacts &a, int p, QX_INTEGERSET &set, const qx::Assigner &assign,
                      int statement, int pass)
{
    const auto plain = [&](const QX_SetValue &value) { assign.InitialiseSet(d, statement, set, value, pass); };
    const auto computed = [&](const SUValue &value) { assign.InitialiseSet(d, statement, set, value, pass); };
    if (p > 1) {
        QX_DOMAIN *domain = DomainOf(d, p);
        if (domain == nullptr)
            return;
        if (a.order == 2)
            computed(CrossSet(*domain).value);
        else
            plain(qx::Range(0, EndNode(*domain)));
        return;
    }
    QX_DOMAIN *x = DomainOf(d, 1);
    if (x == nullptr)
        return;
    if (a.order == 0) {
        plain(qx::Range(0, qx::ClampProduct(2LL * Activity(d, a.integral) - 1, EndNode(*x))));
    } else if (a.order == 1) {
        plain(qx::Range(0, (Used(d, a.along) > 0) * EndNode(*x)));
    } else if (a.along == 1) {
        QX_IntSetValue range(1, (Used(d, 1) > 1) * EndNode(*x));
        range *= Interior(*x);
        computed(range);
    } else {
        CrossSet cross(*x);
        QX_IntSetValue range = qx::Range(0, (Used(d, a.along) > 1) * EndNode(*x));
        range *= cross.value;
        computed(range);
    }
}

template <class Dist>
long Assignments(Dist &d, int level, int context)
{
    using L = Layout<Dist>;
    const long status = d.QX_Container::ExecuteAssignments(qx::OneLess(level), context);
    const qx::Assigner assign(level, context);
    for (int pass = 0;; ++pass) {
        int statement = 0;
        for (int p = 1; p <= L::count; ++p) {
            ++statement;
            if (QX_DOMAIN *domain = DomainOf(d, p))
                assign.InitialiseSet(d, statement, d.*Nth<Dist, Kind::SET>(p).set,
                                     static_cast<const QX_SetValue &>(qx::Range(0, EndNode(*domain))), pass);
        }
        for (int k = 0; k < kMemberCount<Dist>; ++k) {
            if (L::members[k].kind != Kind::ARRAY)
                continue;
            const ArrayFacts &a = *L::members[k].facts;
            for (int p = 1, j = k + 1; p <= L::count; ++p) {
                if (p == a.interior)
                    continue;
                InitialiseOwnSet(d, a, p, d.*L::members[j++].set, assign, ++statement, pass);
            }
        }
        if (pass == 1)
            return status;

        for (int p = 1; p <= L::count; ++p) {
            ++statement;
            if (QX_DOMAIN *domain = DomainOf(d, p))
                assign(statement, *(d.*Nth<Dist, Kind::ORDER>(p).parameter), (*domain->HIGHESTORDERDERIVATIVE).v());
        }
        for (int p = 1; p <= L::count; ++p)
            assign(++statement, *(d.*Nth<Dist, Kind::USED>(p).parameter),
                   (*(d.*Nth<Dist, Kind::ORDER>(p).parameter)).v());
        assign(++statement, *d.INTEGRALS, "None");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The three types.  operator= copies the host base, the members in
// declaration order and then the level's three ints, which are its last
// members.

#define QX_DEFINE_DISTRIBUTION(T, N, ID, INTEGRALS_DESCRIPTION)                                              \
    QX_DEFINE_IDENTITY(T, ID)                                                                                \
    T::T(bool construct)                                                                                     \
    {                                                                                                        \
        if (construct)                                                                                       \
            Construct();                                                                                     \
    }                                                                                                        \
    T::~T() = default;                                                                                       \
    T &T::operator=(const T &other) = default;                                                               \
    void T::Construct() { Register(*this); }                                                                 \
    void T::SetDims() { BindIndexSets(*this); }                                                              \
    long T::ExecuteAssignments0(int level, int context, long) { return Assignments(*this, level, context); } \
    QX_INSTANTIATE_WRAPPERS(T)
QX_DISTRIBUTION_TYPES(QX_DEFINE_DISTRIBUTION)
#undef QX_DEFINE_DISTRIBUTION
