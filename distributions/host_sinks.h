// The host side of a catalogue walk: a view that answers the walk's questions
// from a distribution and the domain of one of its directions, and the two
// sinks that turn the walk's equations into host calls.
//
//   DirectionView<Read>   the questions of catalogue.h (method, integrals,
//                         derivative orders, sections and elements), each
//                         answered by reading the host's value at that use:
//                         ReadForStructure reads through v(), ReadForExpression
//                         through fv().
//   StructureSink         one equation: SetGroupLimits(group base + offset)
//                         and a count; one AddNonZero per variable term.
//   ExpressionSink        one equation: AddEquation(name, count, group base +
//                         offset); then every operator and term of its
//                         residual, in sending order, tagged with count - 1.
//   CatalogueSink         the adapter between a walk and a sink: it names
//                         each template, maps its group offset, and maps each
//                         (array, index) of a residual to the host object.
//
// The sinks know nothing of arrays or dimensions: they take resolved
// QX_VarParam terms.  A distribution of more directions reuses both sinks and
// the view unchanged (a view along y or z answers the walk's "idx" with its
// own integral's word), and gives CatalogueSink its own Templates (names and
// groups of its catalogue) and Terms (which puts the fixed indices of the
// other directions around the walked one).  One walk drives both passes, so
// the passes cannot disagree on equations, groups or terms.
//
// Nothing here allocates or keeps a value between two uses: every call is a
// host call or a table read.
#pragma once

#include "distributions/catalogue.h"
#include "distributions/distribution.h"
#include "distributions/instringset.h"

#include <climits>

namespace qx {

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
    // built from an empty value and extended by x.
    template <class F>
    void range(int lo, int hi, F body)
    {
        QX_IntSetValue set(lo, hi);
        QX_IntegerSetIter it(set);
        while (it.Next())
            body(Read::Current(it));
    }
    template <class F>
    void single(int x, F body)
    {
        QX_IntSetValue set(nullptr);
        set += x;
        QX_IntegerSetIter it(set);
        while (it.Next())
            body(Read::Current(it));
    }

    // The cross-direction set {0} + INTERIOR + {ENDNODE}: the end node is
    // read, a copy of INTERIOR is extended by it, and the set {0} (the range
    // 0 .. least int) is extended by that copy.
    template <class F>
    void cross(F body)
    {
        const int end = endNode();
        QX_IntSetValue interior(Read::Set(*Domain().INTERIOR));
        interior += end;
        QX_IntSetValue set(0, INT_MIN);
        set += interior;
        QX_IntegerSetIter it(set);
        while (it.Next())
            body(Read::Current(it));
    }

    // The step h of section s: a parameter term of the residuals.
    QX_REALPARAMETER &ElementLength(int s) { return *Section(s).ELEMENTLENGTH; }

private:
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

    void Equation(const char *, int group)
    {
        m_Model.SetGroupLimits(m_GroupBase + group);
        ++m_Count;
    }
    void Op(int) {}
    void Integer(int) {}
    void Real(double) {}
    void Term(QX_VarParam &term) { m_Model.AddNonZero(term); }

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

    // The host advances the count; count - 1 is the new equation's index.
    void Equation(const char *name, int group) { m_Model.AddEquation(name, m_Count, m_GroupBase + group); }
    void Op(int code) { m_Model.QX_ModelTypeEx::AddOp(static_cast<EOp>(code), m_Count - 1); }
    void Integer(int value) { m_Model.QX_ModelTypeEx::AddTerm(value, m_Count - 1); }
    void Real(double value) { m_Model.QX_ModelTypeEx::AddTerm(value, m_Count - 1); }
    void Term(QX_VarParam &term) { m_Model.QX_ModelTypeEx::AddTerm(term, m_Rows, m_Cols, m_Count - 1); }

    int Count() const { return m_Count; }

private:
    QX_ModelTypeEx &m_Model;
    const int m_GroupBase;
    int m_Count;
    int *&m_Rows;
    int *&m_Cols;
};

// ---------------------------------------------------------------------------
// The adapter a walk sends to.  Templates gives Name(t) and Group(t, offset)
// of template t of the walked catalogue; Terms gives the host object of
// (array, index), with index the section number for cat::Var::H.
template <class Sink, class Templates, class Terms>
class CatalogueSink {
public:
    CatalogueSink(Sink &sink, Templates &templates, Terms &terms)
        : m_Sink(sink), m_Templates(templates), m_Terms(terms)
    {
    }

    void equation(int t, int group) { m_Sink.Equation(m_Templates.Name(t), m_Templates.Group(t, group)); }
    void op(int code) { m_Sink.Op(code); }
    void integer(int value) { m_Sink.Integer(value); }
    void real(double value) { m_Sink.Real(value); }
    // (array, indices...) of the walked catalogue, resolved by Terms.
    template <class... Index>
    void term(Index... index) { m_Sink.Term(m_Terms(index...)); }

private:
    Sink &m_Sink;
    Templates &m_Templates;
    Terms &m_Terms;
};

// The one-dimensional catalogue's names and groups: "QX_Eqn<t>", the block's
// own offset.
struct Templates1D {
    const char *Name(int t) const { return cat::equationName1D(t); }
    int Group(int, int offset) const { return offset; }
};

// The terms of a one-dimensional distribution: its own arrays by node, h from
// the domain's section.
template <class Read>
class Terms1D {
public:
    Terms1D(QX_DISTRIBUTION1D &d, DirectionView<Read> &view) : m_D(d), m_View(view) {}

    QX_VarParam &operator()(cat::Var var, int index)
    {
        switch (var) {
        case cat::Var::VALUE: return (*m_D.VALUE)(index);
        case cat::Var::DDX: return m_D.DDX(index);
        case cat::Var::D2DX2: return m_D.D2DX2(index);
        case cat::Var::IDX: return m_D.IDX(index);
        case cat::Var::H: break;
        }
        return m_View.ElementLength(index);
    }

private:
    QX_DISTRIBUTION1D &m_D;
    DirectionView<Read> &m_View;
};

// One walk of the one-dimensional catalogue of d into sink, reading with Read.
template <class Read, class Sink>
void Walk1D(QX_DISTRIBUTION1D &d, Sink &sink)
{
    DirectionView<Read> view(d.XDOMAIN, d.HIGHESTORDERXDERIVATIVE, d.HIGHESTORDERXDERIVATIVEUSED, d.INTEGRALS);
    Templates1D templates;
    Terms1D<Read> terms(d, view);
    CatalogueSink<Sink, Templates1D, Terms1D<Read>> adapter(sink, templates, terms);
    cat::walk1D(view, adapter);
}

}  // namespace qx
