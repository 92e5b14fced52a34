// Registration, index-set binding and assignments of the three distribution
// types: one engine over each type's layout, which is read from the tables in
// directions.def.
//
// A domain link that the host has not set is never followed: what needs it
// (a binding to the domain's INTERIOR, a set or an order read from the
// domain) is skipped, everything else runs as usual, and the host's result
// is returned.  The same holds for VALUE while the host has supplied no array.
#include "distributions/distribution.h"

#include "distributions/instringset.h"

#include <climits>
#include <cstring>
#include <iterator>

namespace {

// ---------------------------------------------------------------------------
// Layout of a type: its directions and arrays as members.

template <class Dist>
struct Direction {
    const char *linkName;
    QX_External<QX_DOMAIN> Dist::*link;
    const char *orderName;
    QX_INTEGERPARAMETER Dist::*order;
    const char *usedName;
    QX_INTEGERPARAMETER Dist::*used;
    const char *valueSetName;
    QX_INTEGERSET Dist::*valueSet;
};

constexpr int kMaxWords = 4;

template <class Dist, class Base>
struct Array {
    const char *name;
    const char *description;
    int order;                  // 1 or 2 for a derivative, 0 for an integral
    int position;               // a derivative's direction
    int interior;               // position indexed by that domain's INTERIOR (0: none)
    const char *words[kMaxWords];  // an integral's activating words, unused entries null
    Base &(*array)(Dist &);
    QX_INTEGERSET Dist::*own[3];  // its own index sets in index order, unused entries null
    const char *ownNames[3];
};

template <class Dist, auto Member, class Base>
Base &ArrayMember(Dist &d)
{
    return d.*Member;
}

template <class Dist>
struct Layout;

#define QX_DIST_DIRECTION_ROW(P, LINK, ORDER, USED, N, T)                                    \
    QX_DIST_IF(P, N, {#LINK, &T::LINK, #ORDER, &T::ORDER, #USED, &T::USED, "QX_VALUE_SET" #P, \
                      &T::QX_VALUE_SET##P},)
#define QX_DIST_SET_POINTER(T, NAME, K) &T::QX_##NAME##_SET##K,
#define QX_DIST_SET_NAME(T, NAME, K) "QX_" #NAME "_SET" #K,
#define QX_DIST_DERIVATIVE_ROW(NAME, ORDER, P, INTERIOR, DESCRIPTION, N, T)                  \
    QX_DIST_IF(P, N, {#NAME, DESCRIPTION, ORDER, P, INTERIOR, {}, &ArrayMember<T, &T::NAME, Base>, \
                      {QX_DIST_OWN_SETS(N, INTERIOR, QX_DIST_SET_POINTER, T, NAME)},         \
                      {QX_DIST_OWN_SETS(N, INTERIOR, QX_DIST_SET_NAME, T, NAME)}},)
#define QX_DIST_INTEGRAL_ROW(NAME, P, DESCRIPTION, DESCRIPTION_1D, WORDS, N, T)              \
    QX_DIST_IF(P, N, {#NAME, N == 1 && DESCRIPTION_1D ? DESCRIPTION_1D : DESCRIPTION, 0, 0, 0, \
                      {QX_UNPAREN WORDS}, &ArrayMember<T, &T::NAME, Base>,                   \
                      {QX_DIST_OWN_SETS(N, 0, QX_DIST_SET_POINTER, T, NAME)},                \
                      {QX_DIST_OWN_SETS(N, 0, QX_DIST_SET_NAME, T, NAME)}},)
#define QX_DIST_LAYOUT(T, N, ID, INTEGRALS_DESCRIPTION)                                       \
    template <>                                                                               \
    struct Layout<T> {                                                                        \
        static constexpr int count = N;                                                       \
        using Base = typename qx::DistributionArrayOf<N, QX_REALVARIABLE>::base;              \
        static constexpr const char *integrals = INTEGRALS_DESCRIPTION;                       \
        static constexpr Direction<T> directions[] = {                                        \
            QX_DISTRIBUTION_DIRECTIONS(QX_DIST_DIRECTION_ROW, N, T)};                         \
        static constexpr Array<T, Base> arrays[] = {                                          \
            QX_DISTRIBUTION_ARRAYS(QX_DIST_DERIVATIVE_ROW, QX_DIST_INTEGRAL_ROW, N, T)};      \
    };
QX_DISTRIBUTION_TYPES(QX_DIST_LAYOUT)
#undef QX_DIST_LAYOUT
#undef QX_DIST_INTEGRAL_ROW
#undef QX_DIST_DERIVATIVE_ROW
#undef QX_DIST_SET_NAME
#undef QX_DIST_SET_POINTER
#undef QX_DIST_DIRECTION_ROW

static_assert(std::size(Layout<QX_DISTRIBUTION1D>::arrays) == 3, "1D: DDX, D2DX2, IDX");
static_assert(std::size(Layout<QX_DISTRIBUTION2D>::arrays) == 7, "2D: 4 derivatives, 3 integrals");
static_assert(std::size(Layout<QX_DISTRIBUTION3D>::arrays) == 13, "3D: 6 derivatives, 7 integrals");

// ---------------------------------------------------------------------------
// What the engine reads.

// The domain of direction P, or null while its link is not set.
template <class Dist>
QX_DOMAIN *DomainOf(Dist &d, int p)
{
    return (d.*Layout<Dist>::directions[p - 1].link).get();
}

int EndNode(QX_DOMAIN &domain) { return (*domain.ENDNODE).v(); }
const QX_SetValue &Interior(QX_DOMAIN &domain) { return (*domain.INTERIOR).v(); }

template <class Dist>
int Used(Dist &d, int p)
{
    return (*(d.*Layout<Dist>::directions[p - 1].used)).v();
}

// The number of directions an INTEGRALS word names (its last letter of x, y, z).
int WordDirections(const char *word)
{
    return std::strchr(word, 'z') ? 3 : std::strchr(word, 'y') ? 2 : 1;
}

// Whether an integral is active, from the words of INTEGRALS that this type
// knows: a single word gives the host's answer itself, several give 1 at the
// first present (the rest untested), else 0.
template <class Dist, class A>
int Activity(Dist &d, const A &a)
{
    const SUValue &integrals = (*d.INTEGRALS).v();
    const char *words[kMaxWords];
    int count = 0;
    for (const char *word : a.words)
        if (word != nullptr && WordDirections(word) <= Layout<Dist>::count)
            words[count++] = word;
    if (count == 1)
        return InStringSet(words[0], integrals);
    for (int i = 0; i < count; ++i)
        if (InStringSet(words[i], integrals))
            return 1;
    return 0;
}

// {0} + INTERIOR + {ENDNODE} of a domain: the set of a second derivative at
// the positions of the other directions.  A copy of INTERIOR gets the end
// node, then is added to QX_IntSetValue(0, INT_MIN), which the host reads as
// the one-element set {0}; `value` is the result.
struct CrossSet {
    explicit CrossSet(QX_DOMAIN &domain)
        : interior(Interior(domain)), value((interior += EndNode(domain), 0), INT_MIN)
    {
        value += interior;
    }
    QX_IntSetValue interior;
    QX_IntSetValue value;
};

// ---------------------------------------------------------------------------
// Registration.

template <class Dist>
void Register(Dist &d)
{
    using L = Layout<Dist>;
    for (const auto &dir : L::directions)
        (d.*dir.link).AddProperty(&d, dir.linkName, nullptr, QX_DirNone, false);
    for (const auto &dir : L::directions)
        (d.*dir.valueSet).AddProperty(&d, dir.valueSetName, nullptr, QX_DirNone, false);
    d.VALUE.AddProperty(&d, "VALUE", "Variable value at a node point", QX_DirNone, false);
    d.USERNOTES.AddProperty(&d, "USERNOTES", nullptr, QX_DirNone, false);
    d.INPUTSIGNAL.AddProperty(&d, "INPUTSIGNAL", nullptr, QX_DirInput, false)->UnsetIsToBeExported();
    d.OUTPUTSIGNAL.AddProperty(&d, "OUTPUTSIGNAL", nullptr, QX_DirOutput, false)->UnsetIsToBeExported();
    for (const auto &dir : L::directions)
        (d.*dir.order).AddProperty(&d, dir.orderName, nullptr, QX_DirNone, false);
    for (const auto &dir : L::directions)
        (d.*dir.used).AddProperty(&d, dir.usedName, nullptr, QX_DirNone, false);
    d.INTEGRALS.AddProperty(&d, "INTEGRALS", L::integrals, QX_DirNone, false);
    for (const auto &a : L::arrays) {
        for (int j = 0; j < 3 && a.own[j] != nullptr; ++j)
            (d.*a.own[j]).AddProperty(&d, a.ownNames[j], nullptr, QX_DirNone, false);
        a.array(d).AddProperty(&d, a.name, a.description, QX_DirNone, false);
    }
}

// ---------------------------------------------------------------------------
// Binding.

void Bind(QX_BASE_I &a, QX_Set *const *sets) { a.SetDim(*sets[0]); }
void Bind(QX_BASE_II &a, QX_Set *const *sets) { a.SetDim(*sets[0], *sets[1]); }
void Bind(QX_BASE_III &a, QX_Set *const *sets) { a.SetDim(*sets[0], *sets[1], *sets[2]); }

// The index sets of an array in index order: its own, and a domain's INTERIOR
// set object itself at its `interior` position.  False when that domain is
// not linked.
template <class Dist, class A>
bool IndexSets(Dist &d, const A &a, QX_Set **sets)
{
    for (int p = 1, j = 0; p <= Layout<Dist>::count; ++p) {
        if (p == a.interior) {
            QX_DOMAIN *domain = DomainOf(d, p);
            if (domain == nullptr)
                return false;
            sets[p - 1] = &*domain->INTERIOR;
        } else {
            sets[p - 1] = &(d.*a.own[j++]);
        }
    }
    return true;
}

template <class Dist>
void BindIndexSets(Dist &d)
{
    using L = Layout<Dist>;
    QX_Set *sets[L::count];
    if (auto *value = d.VALUE.get()) {
        for (int p = 1; p <= L::count; ++p)
            sets[p - 1] = &(d.*L::directions[p - 1].valueSet);
        Bind(*value, sets);
    }
    for (const auto &a : L::arrays)
        if (IndexSets(d, a, sets))
            Bind(a.array(d), sets);
    d.QX_Container::SetDims();
}

// ---------------------------------------------------------------------------
// Assignments.

// The statements of one assignment pass: each value goes to the host tagged
// with (context, level, statement number), numbers counting from 1.  A
// statement that is skipped keeps its number.
class Statements {
public:
    Statements(QX_Container &owner, int level, int context, int pass)
        : m_Owner(owner), m_Level(level), m_Context(context), m_Pass(pass)
    {
    }

    void Next() { ++m_Number; }

    // A plain range.
    void Initialise(QX_INTEGERSET &set, const QX_SetValue &value)
    {
        QX_Value tagged(value, m_Context, m_Level, m_Number);
        m_Owner.InitialiseInternalIndexSet(set, &tagged, m_Pass);
    }

    // A set made by intersection or union.
    void InitialiseComputed(QX_INTEGERSET &set, const SUValue &value)
    {
        QX_Value tagged(value, m_Context, m_Level, m_Number);
        m_Owner.InitialiseInternalIndexSet(set, &tagged, m_Pass);
    }

    template <class V>
    void Assign(QX_VarParamProp &target, V value)
    {
        QX_Value tagged(value, m_Context, m_Level, m_Number);
        target.Assign(&tagged);
    }

private:
    QX_Container &m_Owner;
    unsigned int m_Level, m_Context;
    int m_Pass;
    int m_Number = 0;
};

// The own set of array `a` at index position p.  Only the first (x) position
// depends on activity, always with E_X as its bound; the others hold the full
// range of their direction, or for a second derivative that direction's
// cross set.  An inactive integral's bound -E_X is held to the int range
// (E_X at the least int gives the largest).
template <class Dist, class A>
void InitialiseOwnSet(Dist &d, const A &a, int p, QX_INTEGERSET &set, Statements &s)
{
    if (p > 1) {
        QX_DOMAIN *domain = DomainOf(d, p);
        if (domain == nullptr)
            return;
        if (a.order == 2) {
            CrossSet cross(*domain);
            s.InitialiseComputed(set, cross.value);
        } else {
            s.Initialise(set, qx::Range(0, EndNode(*domain)));
        }
        return;
    }
    QX_DOMAIN *x = DomainOf(d, 1);
    if (x == nullptr)
        return;
    if (a.order == 0) {
        s.Initialise(set, qx::Range(0, qx::ClampProduct(2LL * Activity(d, a) - 1, EndNode(*x))));
    } else if (a.order == 1) {
        s.Initialise(set, qx::Range(0, (Used(d, a.position) > 0) * EndNode(*x)));
    } else if (a.position == 1) {
        QX_IntSetValue range(1, (Used(d, 1) > 1) * EndNode(*x));
        range *= Interior(*x);
        s.InitialiseComputed(set, range);
    } else {
        CrossSet cross(*x);
        QX_IntSetValue range = qx::Range(0, (Used(d, a.position) > 1) * EndNode(*x));
        range *= cross.value;
        s.InitialiseComputed(set, range);
    }
}

template <class Dist>
long Assignments(Dist &d, int level, int context)
{
    using L = Layout<Dist>;
    const long status = d.QX_Container::ExecuteAssignments(qx::OneLess(level), context);
    for (int pass = 0;; ++pass) {
        Statements s(d, level, context, pass);
        for (int p = 1; p <= L::count; ++p) {
            s.Next();
            if (QX_DOMAIN *domain = DomainOf(d, p))
                s.Initialise(d.*L::directions[p - 1].valueSet, qx::Range(0, EndNode(*domain)));
        }
        for (const auto &a : L::arrays) {
            for (int p = 1, j = 0; p <= L::count; ++p) {
                if (p == a.interior)
                    continue;
                s.Next();
                InitialiseOwnSet(d, a, p, d.*a.own[j++], s);
            }
        }
        if (pass == 1)
            return status;

        for (const auto &dir : L::directions) {
            s.Next();
            if (QX_DOMAIN *domain = (d.*dir.link).get())
                s.Assign(*(d.*dir.order), (*domain->HIGHESTORDERDERIVATIVE).v());
        }
        for (const auto &dir : L::directions) {
            s.Next();
            s.Assign(*(d.*dir.used), (*(d.*dir.order)).v());
        }
        s.Next();
        s.Assign(*d.INTEGRALS, "None");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The three types.

#define QX_DIST_COPY(TYPE, NAME, INIT) NAME = other.NAME;
#define QX_DEFINE_DISTRIBUTION(T, N, ID, INTEGRALS_DESCRIPTION)                              \
    QX_DEFINE_IDENTITY(T, ID)                                                                 \
    T::T(bool construct)                                                                      \
    {                                                                                         \
        if (construct)                                                                        \
            Construct();                                                                      \
    }                                                                                         \
    T::~T() = default;                                                                        \
    T &T::operator=(const T &other)                                                           \
    {                                                                                         \
        QX_ModelTypeEx2::operator=(other);                                                    \
        QX_DISTRIBUTION_MEMBERS(N, QX_DIST_COPY)                                              \
        qx::CopyLevelState(*this, other);                                                     \
        return *this;                                                                         \
    }                                                                                         \
    void T::Construct() { Register(*this); }                                                  \
    void T::SetDims() { BindIndexSets(*this); }                                               \
    long T::ExecuteAssignments0(int level, int context, long) { return Assignments(*this, level, context); } \
    QX_INSTANTIATE_WRAPPERS(T)
QX_DISTRIBUTION_TYPES(QX_DEFINE_DISTRIBUTION)
#undef QX_DEFINE_DISTRIBUTION
#undef QX_DIST_COPY
