// The procedure library DOZovOze: INTERP, piecewise-linear interpolation of
// a table.
//
// Inputs (call buffer words at the input offsets, counted from 0): x (real),
// the abscissae xs (real vector), the ordinates ys (real vector) and the
// number n of table points in use (integer); output: y (real).  The
// abscissae must increase strictly; outside [xs[0], xs[n-1]] the end
// segments are extended.  On a call of type 3 or 4 the derivative of y with
// respect to each input element is returned in its slot: input elements are
// x, then xs, then ys, then n, numbered from 1.
//
// A pre-call (type 1) checks the arguments and computes nothing; a post-call
// (type 2) does nothing.
//
// Failure codes: 0 done, 2 n outside 2 .. min(len xs, len ys), 3 missing
// arguments, 4 abscissae not increasing, 5 an input, the value or a
// derivative that is not finite (a finite table can give an infinite slope:
// abscissae 5e-324 apart).  A failed call writes no output.

#include <cmath>
#include <cstring>

namespace {

enum { Done = 0, BadCount = 2, Missing = 3, NotIncreasing = 4, NotFinite = 5 };

struct Segment {
    int first;     // the segment runs from point first to point first + 1
    double t;      // position of x along it (0 at first, 1 at first + 1)
    double slope;  // dy/dx
};

// The segment that holds x: the last one starting at or before x, the first
// one for an x before the table.
Segment Locate(double x, const double *xs, const double *ys, int n)
{
    int lo = 0, hi = n - 2;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (xs[mid] <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    const double width = xs[lo + 1] - xs[lo];
    return {lo, (x - xs[lo]) / width, (ys[lo + 1] - ys[lo]) / width};
}

// The derivative of y with respect to input element e (from 0) of output
// element row (from 1); p is the length of xs.
double Derivative(const Segment &s, int p, int row, int e)
{
    if (row != 1)
        return 0.0;
    if (e == 0)
        return s.slope;
    if (e == 1 + s.first)
        return s.slope * (s.t - 1.0);  // dy/dxs[first]
    if (e == 2 + s.first)
        return -s.slope * s.t;  // dy/dxs[first + 1]
    if (e == 1 + p + s.first)
        return 1.0 - s.t;  // dy/dys[first]
    if (e == 2 + p + s.first)
        return s.t;  // dy/dys[first + 1]
    return 0.0;
}

int Check(double x, const double *xs, const double *ys, int n, int p, int q)
{
    if (n < 2 || n > p || n > q)
        return BadCount;
    if (!std::isfinite(x))
        return NotFinite;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return NotFinite;
    for (int i = 0; i + 1 < n; ++i)
        if (!(xs[i + 1] > xs[i]))
            return NotIncreasing;
    return Done;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void INTERP(int *callType, double *in, int *inDims, double *out,
                                                              int * /*outDims*/, int *inOffsets, int *outOffsets,
                                                              int * /*hostInt*/, double * /*hostReals*/,
                                                              int * /*hostIntCopy*/, int *numDerivs, int *rows,
                                                              int *cols, int * /*scratch*/, double *derivs, int *ifail)
{
    if (!ifail)
        return;
    const int type = callType ? *callType : 0;
    if (type == 2) {  // after a run: nothing to do
        *ifail = Done;
        return;
    }
    if (!in || !inDims || !out || !inOffsets || !outOffsets) {
        *ifail = Missing;
        return;
    }
    const double x = in[inOffsets[0]];
    const int p = inDims[0], q = inDims[1];
    const double *xs = in + inOffsets[1];
    const double *ys = in + inOffsets[2];
    int n;
    std::memcpy(&n, in + inOffsets[3], sizeof n);
    *ifail = Check(x, xs, ys, n, p, q);
    if (*ifail != Done || type == 1)
        return;
    const Segment s = Locate(x, xs, ys, n);
    const double y = ys[s.first] + s.t * (ys[s.first + 1] - ys[s.first]);
    if (!std::isfinite(y)) {
        *ifail = NotFinite;
        return;
    }
    if ((type == 3 || type == 4) && numDerivs && rows && cols && derivs) {
        for (int k = 0; k < *numDerivs; ++k) {
            derivs[k] = Derivative(s, p, rows[k], cols[k] - 1);
            if (!std::isfinite(derivs[k])) {
                *ifail = NotFinite;
                return;
            }
        }
    }
    out[outOffsets[0]] = y;
}
