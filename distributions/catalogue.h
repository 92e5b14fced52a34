// The equation catalogues: tables compiled at build time from their .def
// rows (catalogue_rows.h, catalogue_compile.h), the one-dimensional catalogue
// whose residuals every catalogue sends (catalogue1d.h), and the one walker
// that turns a table into the code of both equation passes
// (catalogue_walk.h).  The catalogues of two and three directions are in
// catalogue2d/ and catalogue3d/; the host side of a walk is host_sinks.h.
//
// walk1D(view, sink) walks the one-dimensional catalogue over one view with
// the view's own loops, for a sink whose terms are (Var, node).
#pragma once

#include "distributions/catalogue_walk.h"

namespace qx {
namespace cat {

// The loops of a view that has no host: plain integer loops over the closed
// ranges the walk asks for.
struct PlainLoops {
    template <class F>
    void range(int lo, int hi, F body)
    {
        if (hi < lo)
            return;
        for (int v = lo;; ++v) {
            body(v);
            if (v == hi)
                break;
        }
    }
    template <class F>
    void single(int x, F body)
    {
        body(x);
    }
};

namespace detail {

// The one direction of a one-dimensional walk.
template <class View>
struct OneView {
    View &view;
    View &along(int) { return view; }
};

// A sink of (Var, node) terms under a walk that sends arrays.
template <class Sink>
struct VarSink {
    Sink &sink;

    // The residual goes to the same sink.
    VarSink &equation(int t, int group, const char *)
    {
        sink.equation(t, group);
        return *this;
    }
    void op(int code) { sink.op(code); }
    void integer(int value) { sink.integer(value); }
    void real(double value) { sink.real(value); }
    template <ArrayN A>
    void term(int index)
    {
        constexpr Var var = A == ArrayN::VALUE   ? Var::VALUE
                            : A == ArrayN::DDX   ? Var::DDX
                            : A == ArrayN::D2DX2 ? Var::D2DX2
                            : A == ArrayN::IDX   ? Var::IDX
                                                 : Var::H;
        static_assert(var != Var::H || A == ArrayN::HX, "a one-dimensional term");
        sink.term(var, index);
    }
};

}  // namespace detail

template <class View, class Sink>
void walk1D(View &view, Sink &sink)
{
    detail::OneView<View> views{view};
    detail::VarSink<Sink> terms{sink};
    walk<kCatalogue1D>(views, terms);
}

}  // namespace cat
}  // namespace qx
