// The host side of a catalogue walk: a view that answers the walk's questions
// from a distribution and the domain of one of its directions, and the two
// sinks that turn the walk's equations into host calls.
//
//   DirectionView<Read>   the questions of catalogue_walk.h (method,
//                         integrals, derivative orders, sections, elements,
//                         end node), each answered by reading the host's
//                         value at that use: ReadForStructure reads through
//                         v(), ReadForExpression through fv(); and the loops
//                         over the host's set values.
//   StructureSink         one equation: SetGroupLimits(group base + offset)
//                         and a count; one AddNonZero per variable term.
//   ExpressionSink        one equation: AddEquation(name, count, group base +
//                         offset); then every operator and term of its
//                         residual, in sending order, tagged with count - 1.
//   CatalogueSink         the adapter between a walk and a sink: it hands on
//                         each equation's name and group and maps each
//                         (array, index) of a residual to the host object.
//   ...::Residual         what a sink's Equation returns: the sink of that
//                         equation's operators and terms, held by the row's
//                         code as a value (the model and the equation index
//                         stay in registers across its host calls).
//
//   WalkCatalogue         one walk of a catalogue of N directions over a
//                         distribution: a view per direction and the
//                         distribution's arrays by (array, i0, ..., iN-1).
//   QX_DEFINE_EQUATION_PASSES  both passes of a distribution type, each one
//                         walk of its catalogue.
//
// The sinks know nothing of arrays or dimensions: they take resolved
// QX_VarParam terms.  One walk drives both passes, so the passes cannot
// disagree on equations, groups or terms.
//
// Nothing here allocates or keeps a value between two uses: every call is a
// host call or a table read.
#pragma once

#include "distributions/catalogue_walk.h"
#include "distributions/directions.def"
#include "distributions/distribution.h"
#include "distributions/instringset.h"

#include <climits>
#include <utility>

// None of this is exported; the passes that QX_DEFINE_EQUATION_PASSES
// defines are members of the distribution types.
#pragma GCC visibility push(hidden)

namespace qx {

// A sink's operations go straight into the residual's code: each is one host
// call with its arguments, not a call to a call.
#define QX_SINK_INLINE [[gnu::always_inline]] inline

// ---------------------------------------------------------------------------
// Reading values: the structure pass with the non-const accessors, the
// expression pass with the const ones.

struct ReadForStructure {
    static int Current(const QX_IntegerSetIter &it) { return it.v(); }
    static int Integer(QX_INTEGERPARAMETER &p) { return p.v(); }
    static const char *Text(QX_STRINGPARAMETER &p) { return p.v(); }
    static const QX_SetValue &Set(QX_Set &s) { return s.v(); }
};

struct ReadForExpression {
    static int Current(const QX_IntegerSetIter &it) { return it.fv(); }
    static int Integer(QX_INTEGERPARAMETER &p) { return p.fv(); }
    static const char *Text(QX_STRINGPARAMETER &p) { return p.fv(); }
    static const QX_SetValue &Set(QX_Set &s) { return s.fv(); }
};

// ---------------------------------------------------------------------------
// The walk's questions along one direction: the direction's domain link, its
// derivative orders and the distribution's INTEGRALS.  Every answer follows
// the link and reads the value anew.
template <class Read>
class DirectionView {
public:
    DirectionView(QX_External<QX_DOMAIN> &domain, QX_INTEGERPARAMETER &order, QX_INTEGERPARAMETER &used,
                  QX_STRINGSET &integrals)
        : m_Domain(domain), m_Order(order), m_Used(used), m_Integrals(integrals)
    {
    }

    bool methodIs(const char *name)
    {
        return SUValue::CompareCI(name, Read::Text(*Domain().DISCRETIZATIONMETHOD)) == 0;
    }
    bool hasIntegral(const char *word) { return InStringSet(word, Read::Set(*m_Integrals)) != 0; }
    int highestOrderUsed() { return Read::Integer(*m_Used); }
    int highestOrder() { return Read::Integer(*m_Order); }
    int numSections() { return Read::Integer(*Domain().NUMSECTIONS); }
    int numPolyPoints() { return Read::Integer(*Domain().NUMPOLYPOINTS); }
    int base(int s) { return Read::Integer(*Section(s).BASE); }
    int nodeCount(int s) { return Read::Integer(*Section(s).NODECOUNT); }
    int numElements(int s) { return Read::Integer(*Section(s).NUMELEMENTS); }
    int endNode() { return Read::Integer(*Domain().ENDNODE); }

    // Loops run over the host's set values: a closed range, or the set {x}
    // built from an empty value and extended by x.  Each loop builds its set
    // value, makes an iterator over it and releases the set value before the
    // first Next(): the iterator keeps what it iterates.
    template <class F>
    void range(int lo, int hi, F body)
    {
        Loop(
            [&] {
                QX_IntSetValue set(lo, hi);
                return QX_IntegerSetIter(set);
            },
            body);
    }
    template <class F>
    void single(int x, F body)
    {
        Loop(
            [&] {
                QX_IntSetValue set(nullptr);
                set += x;
                return QX_IntegerSetIter(set);
            },
            body);
    }

    // The cross-direction set {0} + INTERIOR + {ENDNODE}: the end node is
    // read, a copy of INTERIOR is extended by it, and the set {0} (the range
    // 0 .. least int) is extended by that copy.
    template <class F>
    void cross(F body)
    {
        Loop(
            [&] {
                const int end = endNode();
                QX_IntSetValue interior(Read::Set(*Domain().INTERIOR));
                interior += end;
                QX_IntSetValue set(0, INT_MIN);
                set += interior;
                return QX_IntegerSetIter(set);
            },
            body);
    }

    // The step h of section s: a parameter term of the residuals, its section
    // looked up inline as the terms' elements are.
    QX_SINK_INLINE QX_REALPARAMETER &ElementLength(int s) { return *Term(*Domain().SECTION, s).ELEMENTLENGTH; }

private:
    // One loop: the iterator that make returns (its set values already
    // released), then the body once per element.
    template <class Make, class F>
    static void Loop(Make make, F body)
    {
        QX_IntegerSetIter it = make();
        while (it.Next())
            body(Read::Current(it));
    }

    QX_DOMAIN &Domain() { return *m_Domain; }
    QX_SECTIONDATAMODEL &Section(int s) { return (*Domain().SECTION)(s); }

    QX_External<QX_DOMAIN> &m_Domain;
    QX_INTEGERPARAMETER &m_Order;
    QX_INTEGERPARAMETER &m_Used;
    QX_STRINGSET &m_Integrals;
};

// ---------------------------------------------------------------------------
// The sinks.  `count` is the running equation count, from the base pass's
// result; each pass returns it when the walk is over.

class StructureSink {
public:
    StructureSink(QX_ModelType &model, int groupBase, int count)
        : m_Model(model), m_GroupBase(groupBase), m_Count(count)
    {
    }

    // An equation's residual: one AddNonZero per variable term.
    class Residual {
    public:
        explicit Residual(QX_ModelType &model) : m_Model(model) {}
        void Op(int) {}
        void Integer(int) {}
        void Real(double) {}
        QX_SINK_INLINE void Term(QX_VarParam &term) { m_Model.AddNonZero(term); }

    private:
        QX_ModelType &m_Model;
    };

    QX_SINK_INLINE Residual Equation(const char *, int group)
    {
        m_Model.SetGroupLimits(m_GroupBase + group);
        ++m_Count;
        return Residual(m_Model);
    }

    int Count() const { return m_Count; }

private:
    QX_ModelType &m_Model;
    const int m_GroupBase;
    int m_Count;
};

// The expression interface is the model's QX_ModelExtensions, whose
// operations are QX_ModelTypeEx's: they are called by name, not through the
// interface's table.
class ExpressionSink {
public:
    ExpressionSink(QX_ModelTypeEx &model, int groupBase, int count, int *&rows, int *&cols)
        : m_Model(model), m_GroupBase(groupBase), m_Count(count), m_Rows(rows), m_Cols(cols)
    {
    }

    // An equation's residual: its operators and terms, tagged with the
    // equation's index.
    class Residual {
    public:
        Residual(QX_ModelTypeEx &model, int equation, int *&rows, int *&cols)
            : m_Model(model), m_Equation(equation), m_Rows(rows), m_Cols(cols)
        {
        }
        QX_SINK_INLINE void Op(int code) { m_Model.QX_ModelTypeEx::AddOp(static_cast<EOp>(code), m_Equation); }
        QX_SINK_INLINE void Integer(int value) { m_Model.QX_ModelTypeEx::AddTerm(value, m_Equation); }
        QX_SINK_INLINE void Real(double value) { m_Model.QX_ModelTypeEx::AddTerm(value, m_Equation); }
        QX_SINK_INLINE void Term(QX_VarParam &term)
        {
            m_Model.QX_ModelTypeEx::AddTerm(term, m_Rows, m_Cols, m_Equation);
        }

    private:
        QX_ModelTypeEx &m_Model;
        const int m_Equation;
        int *&m_Rows;
        int *&m_Cols;
    };

    // The host advances the count; count - 1 is the new equation's index.
    QX_SINK_INLINE Residual Equation(const char *name, int group)
    {
        m_Model.AddEquation(name, m_Count, m_GroupBase + group);
        return Residual(m_Model, m_Count - 1, m_Rows, m_Cols);
    }

    int Count() const { return m_Count; }

private:
    QX_ModelTypeEx &m_Model;
    const int m_GroupBase;
    int m_Count;
    int *&m_Rows;
    int *&m_Cols;
};

// ---------------------------------------------------------------------------
// The adapter a walk sends to: the host object of each (array, index) by
// Terms.
template <class Sink, class Terms>
class CatalogueSink {
public:
    CatalogueSink(Sink &sink, Terms &terms) : m_Sink(sink), m_Terms(terms) {}

    // One equation's residual, with the terms' arrays by value: what it holds
    // stays in registers for the row.
    class Residual {
    public:
        Residual(typename Sink::Residual out, const Terms &terms) : m_Out(out), m_Terms(terms) {}
        QX_SINK_INLINE void op(int code) { m_Out.Op(code); }
        QX_SINK_INLINE void integer(int value) { m_Out.Integer(value); }
        QX_SINK_INLINE void real(double value) { m_Out.Real(value); }
        template <cat::ArrayN A>
        QX_SINK_INLINE void term(int i)
        {
            m_Out.Term(m_Terms.template Get<A>(i));
        }
        // A term of an array at the walk's index tuple, read from memory
        // where the lookup uses it.
        template <cat::ArrayN A, int N>
        QX_SINK_INLINE void termAt(const int (&at)[N])
        {
            m_Out.Term(m_Terms.template GetAt<A>(at));
        }

    private:
        typename Sink::Residual m_Out;
        Terms m_Terms;
    };

    QX_SINK_INLINE Residual equation(int, int group, const char *name)
    {
        return Residual(m_Sink.Equation(name, group), m_Terms);
    }

private:
    Sink &m_Sink;
    Terms &m_Terms;
};

// The view along direction P (x = 0) of a distribution.
template <int P, class Read, class D>
DirectionView<Read> ViewAlong(D &d)
{
    if constexpr (P == 0)
        return {d.XDOMAIN, d.HIGHESTORDERXDERIVATIVE, d.HIGHESTORDERXDERIVATIVEUSED, d.INTEGRALS};
    else if constexpr (P == 1)
        return {d.YDOMAIN, d.HIGHESTORDERYDERIVATIVE, d.HIGHESTORDERYDERIVATIVEUSED, d.INTEGRALS};
    else
        return {d.ZDOMAIN, d.HIGHESTORDERZDERIVATIVE, d.HIGHESTORDERZDERIVATIVEUSED, d.INTEGRALS};
}

// The views along each direction of a distribution of N directions.
template <class Read, int N>
class DirectionViews {
public:
    template <class D>
    explicit DirectionViews(D &d) : DirectionViews(d, std::make_integer_sequence<int, N>())
    {
    }

    DirectionView<Read> &along(int dir) { return m_Along[dir]; }

private:
    template <class D, int... P>
    DirectionViews(D &d, std::integer_sequence<int, P...>) : m_Along{ViewAlong<P, Read>(d)...}
    {
    }

    DirectionView<Read> m_Along[N];
};

// The terms of a distribution of N directions: the element (i0, ..., iN-1)
// of its own arrays, h from section i0 of the direction's domain.  A
// catalogue names only the arrays its distribution has.
template <class Read, class D, int N>
class TermsN {
public:
    TermsN(D &d, DirectionViews<Read, N> &views) : m_D(d), m_Views(views) {}

    // The step h of section i along a direction, or the element at node i of
    // an array of one direction.
    template <cat::ArrayN A>
    QX_SINK_INLINE QX_VarParam &Get(int i)
    {
        if constexpr (A == cat::ArrayN::HX)
            return m_Views.along(0).ElementLength(i);
        else if constexpr (A == cat::ArrayN::HY && N >= 2)
            return m_Views.along(1).ElementLength(i);
        else if constexpr (A == cat::ArrayN::HZ && N >= 3)
            return m_Views.along(2).ElementLength(i);
        else
            return Term(Array<A>(), i);
    }

    // The element of one of the distribution's own arrays at the index tuple
    // at.
    template <cat::ArrayN A>
    QX_SINK_INLINE QX_VarParam &GetAt(const int (&at)[N])
    {
        return Term(Array<A>(), at);
    }

private:
    // One of the distribution's own arrays; VALUE is followed through its
    // link at this use.
    template <cat::ArrayN A>
    QX_SINK_INLINE decltype(auto) Array()
    {
        if constexpr (A == cat::ArrayN::VALUE)
            return (*m_D.VALUE);
#define QX_TERM_ARRAY(NAME, ...) else if constexpr (A == cat::ArrayN::NAME) return (m_D.NAME);
        QX_DISTRIBUTION_DERIVATIVES(QX_TERM_ARRAY)
#define QX_INTEGRAL QX_TERM_ARRAY
#include "distributions/integrals.def"
#undef QX_INTEGRAL
#undef QX_TERM_ARRAY
        else static_assert(A == cat::ArrayN::VALUE, "an array of the distribution");
    }

    D &m_D;
    DirectionViews<Read, N> &m_Views;
};

// The walk of one pass of Catalogue over a distribution D into Sink, reading
// with Read: what the block units are instantiated for.
template <class Read, const auto &Catalogue, class D, class Sink>
using PassWalk = cat::Walk<Catalogue.kDirections, DirectionViews<Read, Catalogue.kDirections>,
                           CatalogueSink<Sink, TermsN<Read, D, Catalogue.kDirections>>>;

// One walk of Catalogue over the distribution d into sink, reading with Read,
// each block in its unit.
template <class Read, const auto &Catalogue, class D, class Sink>
void WalkCatalogue(D &d, Sink &sink)
{
    constexpr int N = Catalogue.kDirections;
    DirectionViews<Read, N> views(d);
    TermsN<Read, D, N> terms(d, views);
    CatalogueSink<Sink, TermsN<Read, D, N>> adapter(sink, terms);
    cat::walkByUnits<Catalogue>(views, adapter);
}

// ---------------------------------------------------------------------------
// The two equation passes of a distribution.  A distribution whose domain
// links are not all set, or whose VALUE array the host has not supplied,
// declares no equation: both passes then pass the base's count through.

template <class D>
bool ReadyForEquations(D &d)
{
    return DomainsLinked(d) && d.VALUE.IsSet();
}

}  // namespace qx

#pragma GCC visibility pop

// Both passes of TYPE, each one walk of its CATALOGUE.  A
// negative base result is a failure: it goes back at once and unchanged
// (qx::StructurePass, qx::ExpressionPass) instead of being counted on from as
// if it were an equation number.
#define QX_DEFINE_EQUATION_PASSES(TYPE, CATALOGUE)                                        \
    int TYPE::SetUpEquations()                                                            \
    {                                                                                     \
        return qx::StructurePass(                                                         \
            *this, [this] { return QX_ModelType::SetUpEquations(); },                     \
            [this](int count) {                                                           \
                if (!qx::ReadyForEquations(*this))                                        \
                    return count;                                                         \
                qx::StructureSink sink(*this, m_GroupBase, count);                        \
                qx::WalkCatalogue<qx::ReadForStructure, CATALOGUE>(*this, sink);          \
                return sink.Count();                                                      \
            });                                                                           \
    }                                                                                     \
    int TYPE::JacPattern(int *&rows, int *&cols, QX_EquationType **equations)             \
    {                                                                                     \
        return qx::ExpressionPass(                                                        \
            *this, rows, [&] { return QX_ModelType::JacPattern(rows, cols, equations); }, \
            [&](int count) {                                                              \
                if (!qx::ReadyForEquations(*this))                                        \
                    return count;                                                         \
                qx::ExpressionSink sink(*this, m_GroupBase, count, rows, cols);           \
                qx::WalkCatalogue<qx::ReadForExpression, CATALOGUE>(*this, sink);         \
                return sink.Count();                                                      \
            });                                                                           \
    }
