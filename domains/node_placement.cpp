// The domain's assignments: from its length, preferred spacing, method and
// number of sections, the method's minimum node count and interior points per
// element, each section's location, length, nodes, elements and interior set,
// the domain's interior set and end node, and the position of every node.
//
// Every value is read from the host at its use, so a statement sees what the
// statements before it assigned (or the value the host kept instead).  The
// statement numbers are the tags the host receives; a statement keeps its
// number whether or not its branch runs.  Index sets are statements 1 to 3,
// assignments 4 to 49, in the order below.
#include "domains/domain.h"
#include "domains/methods.h"
#include "domains/rounding.h"

#include <climits>

using qx::NodeIndex;
using qx::RoundToInt;
using qx::TruncToInt;

namespace {

// The methods' facts (methods.def) and the orders in which the statements
// test them.  A test compares the names in its order, without regard to
// case; the first match ends it.  The collocation points are the stored
// rounded values, not the exact roots.
using qx::kMethods;

constexpr qx::MethodOrder kMinimumOrder = qx::OrderBy(&qx::MethodFacts::minimumStatement);
constexpr qx::MethodOrder kPointsOrder = qx::OrderBy(&qx::MethodFacts::pointsStatement);
constexpr qx::MethodOrder kStepOrder = qx::OrderBy(&qx::MethodFacts::stepTest);

// The first method of the order that the domain's method is, or null.
const qx::MethodFacts *FirstMatch(QX_DOMAIN &d, const qx::MethodOrder &order)
{
    for (int k = 0; k < order.count; ++k)
        if (SUValue::CompareCI(kMethods[order.index[k]].name, *d.DISCRETIZATIONMETHOD) == 0)
            return &kMethods[order.index[k]];
    return nullptr;
}

// Whether the method's element length is one node spacing.
bool StepMethod(QX_DOMAIN &d) { return FirstMatch(d, kStepOrder) != nullptr; }

QX_SECTIONDATAMODEL &Section(QX_DOMAIN &d, int i) { return (*d.SECTION)(i); }

bool Indexable(long long index) { return index >= INT_MIN && index <= INT_MAX; }

// Node intervals per element (NP + 1), formed without overflow.
long long PerElement(QX_DOMAIN &d) { return d.NUMPOLYPOINTS.v() + 1LL; }

// Whether a section's intervals are elements of their own: an element length
// of one node spacing and no interior points to leave out.
bool IntervalsAreSteps(QX_DOMAIN &d) { return d.NUMPOLYPOINTS.v() == 0 || StepMethod(d); }

// n node intervals taken up to the next whole number of elements of NP + 1
// intervals, TruncToInt((n + NP) / (NP + 1)) * (NP + 1), worked out in 64
// bits (the same value as in double for every int n and NP).  A count past
// the int range is the largest whole number of elements within it.  False
// when there is no count: elements of NP + 1 = 0 intervals, or no whole
// number of elements within the int range that keeps the minimum.
bool WholeElements(int n, int np, int minimum, int &count)
{
    const long long perElement = np + 1LL;
    if (perElement == 0)
        return false;
    long long whole = (n + static_cast<long long>(np)) / perElement * perElement;
    if (whole > INT_MAX) {
        whole = INT_MAX / perElement * perElement;
        if (whole < minimum)
            return false;
    } else if (whole < INT_MIN) {
        whole = INT_MIN / perElement * perElement;
    }
    count = static_cast<int>(whole);
    return true;
}

// Elements of a section: TruncToInt(NODECOUNT / (NP + 1)); none when an
// element would have no interval.
int Elements(QX_DOMAIN &d, QX_SECTIONDATAMODEL &section)
{
    const long long perElement = PerElement(d);
    return perElement == 0 ? 0 : TruncToInt(section.NODECOUNT.v() / static_cast<double>(perElement));
}

// The node counts of sections 1 .. last, summed in Sum.
template <class Sum>
Sum NodeCounts(QX_DOMAIN &d, int last)
{
    Sum sum = 0;
    const QX_IntSetValue sections(1, last);
    QX_IntegerSetIter s(sections);
    while (s.Next())
        sum = static_cast<Sum>(Section(d, s.v()).NODECOUNT.v()) + sum;
    return sum;
}

// Node intervals of sections 1 .. last, the sum in double of the node counts
// in order.  Up to 2^22 terms of at most 2^31 no partial sum passes 2^53, so
// every one is exact in double and the sum is the 64-bit integer one, which
// stays in a register across the step's host calls (a double would be saved
// and restored around each of them).
double NodeIntervals(QX_DOMAIN &d, int last)
{
    constexpr int kExactTerms = 1 << 22;
    if (last <= kExactTerms)
        return static_cast<double>(NodeCounts<long long>(d, last));
    return NodeCounts<double>(d, last);
}

// The nodes of a section between its two ends.
QX_IntSetValue InnerNodes(QX_SECTIONDATAMODEL &section)
{
    return qx::Range(section.BASE.v() + 1LL, section.BASE.v() + static_cast<long long>(section.NODECOUNT.v()) - 1);
}

// Statements 1 to 3, at the start of each pass.
void InitialiseSets(QX_DOMAIN &d, const qx::Assigner &assign, int pass)
{
    assign.InitialiseSet(d, 1, d.QX_SECTION_SET1, QX_IntSetValue(1, d.NUMSECTIONS.v()), pass);
    assign.InitialiseSet(d, 2, d.QX_VALUE_SET1, qx::Range(0, d.ENDNODE.v()), pass);
    assign.InitialiseSet(d, 3, d.QX_POLYPOINT_SET1, QX_IntSetValue(1, d.NUMPOLYPOINTS.v()), pass);
}

// Statements 4 to 25 and 49: the domain's settings and the method's constants.
void AssignSettings(QX_DOMAIN &d, const qx::Assigner &assign)
{
    assign(4, *d.LENGTH, 1.0);
    assign(5, *d.SPACINGPREFERENCE, ((*d.LENGTH).v() * 0.125) / d.NUMSECTIONS.v());
    if (const qx::MethodFacts *m = FirstMatch(d, kMinimumOrder))
        assign(m->minimumStatement, d.MINNODECOUNT, m->minimum);
    // BFD1 and FFD1 have no points.  Their count 0 is assigned, not left
    // alone, so that a domain switched to them from another method does not
    // keep the old count (and with it a wrong element length and non-uniform
    // nodes).
    if (const qx::MethodFacts *m = FirstMatch(d, kPointsOrder)) {
        assign(m->pointsStatement, d.NUMPOLYPOINTS, m->points);
        for (int k = 1; k <= m->points; ++k)
            assign(m->pointsStatement + k, d.POLYPOINT(k), m->point[k - 1]);
    }
    assign(24, d.HIGHESTORDERDERIVATIVE, 1);
    assign(25, *Section(d, 1).LOCATION, 0.0);
}

// Statements 26 to 40, for each section in order.  A section's length is the
// distance to the next section's location as it stands before that section's
// turn (statement 29), so on a fresh domain of several sections the lengths
// are right from the next call on.
void AssignSections(QX_DOMAIN &d, const qx::Assigner &assign)
{
    const QX_IntSetValue sections(1, d.NUMSECTIONS.v());
    QX_IntegerSetIter it(sections);
    while (it.Next()) {
        const int i = it.v();
        QX_SECTIONDATAMODEL &section = Section(d, i);
        QX_SECTIONDATAMODEL &first = Section(d, 1);

        if (i > 1)
            assign(26, *section.LOCATION, (((*d.LENGTH).v() * (i - 1)) / d.NUMSECTIONS.v()) + (*first.LOCATION).v());
        assign(27, *section.SPACINGPREFERENCE, (*d.SPACINGPREFERENCE).v());
        if (i == d.NUMSECTIONS.v())
            assign(28, section.LENGTH, ((*d.LENGTH).v() + (*first.LOCATION).v()) - (*section.LOCATION).v());
        else
            assign(29, section.LENGTH, (*Section(d, i + 1).LOCATION).v() - (*section.LOCATION).v());

        // Node intervals: the spacing's share of the length in whole
        // elements, but at least the minimum.
        const int n = RoundToInt(section.LENGTH.v() / (*section.SPACINGPREFERENCE).v());
        const int minimum = d.MINNODECOUNT.v();
        int count = 0;
        if (n < minimum || !WholeElements(n, d.NUMPOLYPOINTS.v(), minimum, count))
            assign(30, section.NODECOUNT, d.MINNODECOUNT.v());
        else
            assign(31, section.NODECOUNT, count);

        if (i > 1)
            assign(32, section.BASE, TruncToInt(d.Sigma25478392(it)));
        else
            assign(33, section.BASE, 0);
        assign(34, *section.SPACINGUSED, section.LENGTH.v() / section.NODECOUNT.v());
        assign(35, section.NUMELEMENTS, Elements(d, section));
        if (IntervalsAreSteps(d))
            assign(36, section.ELEMENTLENGTH, (*section.SPACINGUSED).v());
        else
            assign(37, section.ELEMENTLENGTH, (*section.SPACINGUSED).v() * PerElement(d));

        // Interior nodes; from the second derivative on, element joins are left out.
        if (d.HIGHESTORDERDERIVATIVE.v() <= 1)
            assign(40, section.INTERIOR, InnerNodes(section));
        else if (IntervalsAreSteps(d))
            assign(38, section.INTERIOR, InnerNodes(section));
        else
            assign(39, section.INTERIOR, d.UnionFn25548848(it));
    }
}

// Statements 41 to 44: the domain's interior (the sections' union, then, below
// the second derivative, every node between the ends), its end node and the
// position of node 0.
void AssignDomainSets(QX_DOMAIN &d, const qx::Assigner &assign)
{
    assign(41, d.INTERIOR, d.UnionFn25553304());
    if (d.HIGHESTORDERDERIVATIVE.v() < 2)
        assign(42, d.INTERIOR, qx::Range(1, TruncToInt(d.Sigma25554168()) - 1LL));
    assign(43, d.ENDNODE, TruncToInt(d.Sigma25558216()));
    assign(44, (*d.VALUE)(0), (*Section(d, 1).LOCATION).v());
}

// Statements 45 to 48: each element writes its interior points and its last
// node.  For the difference methods the element length is one node spacing and
// a point PP(k) lies PP(k) x (NP + 1) spacings into its element; for the other
// methods the element length is the whole element.  A node whose index lies
// past the int range has no position to write; once an element's last node
// lies past it, so does every later one's.
void AssignNodePositions(QX_DOMAIN &d, const qx::Assigner &assign)
{
    const QX_IntSetValue sections(1, d.NUMSECTIONS.v());
    QX_IntegerSetIter s(sections);
    while (s.Next()) {
        QX_SECTIONDATAMODEL &section = Section(d, s.v());
        const QX_IntSetValue elements(1, section.NUMELEMENTS.v());
        QX_IntegerSetIter j(elements);
        while (j.Next()) {
            const bool steps = StepMethod(d);
            const QX_IntSetValue points(1, d.NUMPOLYPOINTS.v());
            QX_IntegerSetIter k(points);
            while (k.Next()) {
                const long long index = NodeIndex(section.BASE.v(), j.v(), PerElement(d), k.v());
                if (!Indexable(index))
                    continue;
                QX_REALPARAMETER &node = (*d.VALUE)(static_cast<int>(index));
                const double along = section.ELEMENTLENGTH.v() * ((d.POLYPOINT(k.v()).v() + j.v()) - 1.0);
                if (steps)
                    assign(45, node, (static_cast<double>(PerElement(d)) * along) + (*section.LOCATION).v());
                else
                    assign(47, node, along + (*section.LOCATION).v());
            }
            const long long index = NodeIndex(section.BASE.v(), j.v() + 1LL, PerElement(d), 0);
            if (index > INT_MAX)
                break;
            if (!Indexable(index))
                continue;
            QX_REALPARAMETER &last = (*d.VALUE)(static_cast<int>(index));
            const double along = section.ELEMENTLENGTH.v() * j.v();
            if (steps)
                assign(46, last, (static_cast<double>(PerElement(d)) * along) + (*section.LOCATION).v());
            else
                assign(48, last, along + (*section.LOCATION).v());
        }
    }
}

}  // namespace

long QX_DOMAIN::ExecuteAssignments0(int level, int context, long)
{
    const qx::Assigner assign(level, context);
    return qx::AssignmentPasses([&] { return QX_Container::ExecuteAssignments(qx::OneLess(level), context); },
                                [&](int pass) { InitialiseSets(*this, assign, pass); },
                                [&] {
                                    AssignSettings(*this, assign);
                                    AssignSections(*this, assign);
                                    AssignDomainSets(*this, assign);
                                    AssignNodePositions(*this, assign);
                                });
}

double QX_DOMAIN::Sigma25478392(QX_IntegerSetIter &it) { return NodeIntervals(*this, qx::OneLess(it.v())); }
double QX_DOMAIN::Sigma25554168() { return NodeIntervals(*this, NUMSECTIONS.v()); }
double QX_DOMAIN::Sigma25558216() { return NodeIntervals(*this, NUMSECTIONS.v()); }
