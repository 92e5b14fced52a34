// The equation passes of the two-dimensional distribution: one walk of the
// two-dimensional catalogue, into the structure sink (groups and non-zeros)
// or into the expression sink (named equations and their residuals). Both
// passes walk the same rows under the same guards, so the k-th equation of
// one is the k-th of the other, with the same group and the same variable
// terms in the same order.
//
// A distribution whose domain links are not both set, or whose VALUE array
// the host has not supplied, declares no equation: both passes then pass the
// base's count through.
#include "catalogue2d/catalogue2d.h"
#include "distributions/host_sinks.h"

namespace qx {
namespace {

bool ReadyForEquations(QX_DISTRIBUTION2D &d) { return DomainsLinked(d) && d.VALUE.IsSet(); }

// The views along x and y, each reading its own domain and derivative orders.
template <class Read>
class Views2D {
public:
    explicit Views2D(QX_DISTRIBUTION2D &d)
        : m_X(d.XDOMAIN, d.HIGHESTORDERXDERIVATIVE, d.HIGHESTORDERXDERIVATIVEUSED, d.INTEGRALS),
          m_Y(d.YDOMAIN, d.HIGHESTORDERYDERIVATIVE, d.HIGHESTORDERYDERIVATIVEUSED, d.INTEGRALS)
    {
    }

    DirectionView<Read> &along(cat::Dir dir) { return dir == cat::Dir::Y ? m_Y : m_X; }

private:
    DirectionView<Read> m_X;
    DirectionView<Read> m_Y;
};

struct Templates2D {
    const char *Name(int t) const { return cat::equationName2D(t); }
    int Group(int, int offset) const { return offset; }
};

// The distribution's element (x, y) of each array; h from the section of the
// direction's domain.
template <class Read>
class Terms2D {
public:
    Terms2D(QX_DISTRIBUTION2D &d, Views2D<Read> &views) : m_D(d), m_Views(views) {}

    QX_VarParam &operator()(cat::Var2D var, int x, int y)
    {
        switch (var) {
        case cat::Var2D::VALUE: return (*m_D.VALUE)(x, y);
        case cat::Var2D::DDX: return m_D.DDX(x, y);
        case cat::Var2D::DDY: return m_D.DDY(x, y);
        case cat::Var2D::D2DX2: return m_D.D2DX2(x, y);
        case cat::Var2D::D2DY2: return m_D.D2DY2(x, y);
        case cat::Var2D::IDX: return m_D.IDX(x, y);
        case cat::Var2D::IDY: return m_D.IDY(x, y);
        case cat::Var2D::IDXDY: return m_D.IDXDY(x, y);
        case cat::Var2D::HX: break;
        case cat::Var2D::HY: return m_Views.along(cat::Dir::Y).ElementLength(x);
        }
        return m_Views.along(cat::Dir::X).ElementLength(x);
    }

private:
    QX_DISTRIBUTION2D &m_D;
    Views2D<Read> &m_Views;
};

template <class Read, class Sink>
void Walk2D(QX_DISTRIBUTION2D &d, Sink &sink)
{
    Views2D<Read> views(d);
    Templates2D templates;
    Terms2D<Read> terms(d, views);
    CatalogueSink<Sink, Templates2D, Terms2D<Read>> adapter(sink, templates, terms);
    cat::walk2D(views, adapter);
}

}  // namespace
}  // namespace qx

int QX_DISTRIBUTION2D::SetUpEquations()
{
    return qx::StructurePass(*this, [this] { return QX_ModelType::SetUpEquations(); }, [this](int count) {
        if (!qx::ReadyForEquations(*this))
            return count;
        qx::StructureSink sink(*this, m_GroupBase, count);
        qx::Walk2D<qx::ReadForStructure>(*this, sink);
        return sink.Count();
    });
}

// A negative base result is a failure: it goes back at once and unchanged
// (qx::ExpressionPass), as in the structure pass.
int QX_DISTRIBUTION2D::JacPattern(int *&rows, int *&cols, QX_EquationType **equations)
{
    return qx::ExpressionPass(*this, rows, [&] { return QX_ModelType::JacPattern(rows, cols, equations); },
                              [&](int count) {
                                  if (!qx::ReadyForEquations(*this))
                                      return count;
                                  qx::ExpressionSink sink(*this, m_GroupBase, count, rows, cols);
                                  qx::Walk2D<qx::ReadForExpression>(*this, sink);
                                  return sink.Count();
                              });
}
