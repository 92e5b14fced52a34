// The call layout: argument collection in its two passes, the layout of the
// call buffer (computed once, by the counting pass, in checked 64-bit
// arithmetic, then frozen), the check of the filling pass against it, and the
// string pointer tables.  A layout that cannot be built, or a filling pass
// that does not repeat it, makes the layout invalid: the procedure then
// declares no equation and refuses every call.
#pragma once

#include "procedures/procedure_view.h"

#include <cstdint>

namespace qx QX_INTERNAL {

// The procedure object's one owned block, held in its m_SavedOutputs member
// (the object's layout is the host's, so the state of its call layout lives
// here): the layout's state, the counts the counting pass froze, the solver
// set (one bit per input element telling whether it was a solver input when
// the counting pass, or since then the structure pass, asked), and room for
// the outputs a forward-difference pass saves.
struct CallRecord {
    enum State : int { Counting, Valid, Invalid };
    State state;
    int inputVars;      // input variable elements
    int outputVars;     // output variable elements: one equation each
    int inputElements;  // constants and input variable elements: the derivative matrix's row length
    int solverInputs;   // input variable elements in the solver set
    int maskBits;       // input elements the mask has room for
    int savedRoom;      // outputs the saved-output area has room for
    int unused;

    bool Solver(int element) const { return (Mask()[element / 64] >> (element % 64)) & 1u; }
    void AddSolver(int element)
    {
        Mask()[element / 64] |= std::uint64_t{1} << (element % 64);
        ++solverInputs;
    }
    std::uint64_t *Mask() { return reinterpret_cast<std::uint64_t *>(this + 1); }
    const std::uint64_t *Mask() const { return reinterpret_cast<const std::uint64_t *>(this + 1); }
    double *SavedOutputs() { return reinterpret_cast<double *>(Mask() + (maskBits + 63) / 64); }
};
static_assert(sizeof(CallRecord) % 8 == 0, "the mask and the saved outputs follow the record in whole words");

// Limits of a layout: the call buffer's and the derivative matrix's bytes fit
// in 32 bits, counts in an int.
constexpr long long kMaxWords = 0xFFFFFFFFll / kWordBytes;
constexpr long long kMaxCount = 0x7FFFFFFFll;

// Whole words that hold count items of the given bytes.
inline long long WordsFor(long long count, long long bytes) { return (count * bytes + kWordBytes - 1) / kWordBytes; }

// Elements of an argument of `dims` dimensions whose sizes start at sizes: their
// product, 1 for a scalar.  A valid layout's products are at most kMaxCount; a
// refused one may hold sizes whose product is larger, which is kept at
// kMaxCount + 1 so that it cannot overflow.
inline long long SizeProduct(const int *sizes, int dims)
{
    long long count = 1;
    for (int d = 0; d < dims; ++d) {
        count *= sizes[d];
        if (count > kMaxCount)
            return kMaxCount + 1;
    }
    return count;
}

// Argument collection, both passes (the template's SetArg, the constant
// Argument forms, Element, SetDimensionSize, LastArgument).
void SetArg(const ProcedureView &p, bool byRef);
void Constant(const ProcedureView &p, int value);
void Constant(const ProcedureView &p, double value);
void Constant(const ProcedureView &p, const char *value);
void Element(const ProcedureView &p, QX_VarParam &variable);
void SetDimensionSize(const ProcedureView &p, int size);
void LastArgument(const ProcedureView &p);
// The string pointer tables of string-array inputs (InitializeCStrings).
void InitializeCStrings(const ProcedureView &p);

// The frozen layout; null while nothing is declared or when it could not be kept.
inline CallRecord *Record(const ProcedureView &p) { return reinterpret_cast<CallRecord *>(p.savedOutputs); }

// Built and frozen without fault.
inline bool Valid(const ProcedureView &p)
{
    const CallRecord *r = Record(p);
    return r && r->state == CallRecord::Valid && !p.counting;
}

// Valid, and the filling pass has given every element: equations can be declared.
inline bool Collected(const ProcedureView &p)
{
    if (!Valid(p))
        return false;
    const CallRecord &r = *Record(p);
    const QX_ProcedureType &h = p.host;
    return h.m_NumInputVars == r.inputVars && h.m_NumOutputVars == r.outputVars &&
           h.m_NumInputElements == r.inputElements && (h.m_Vars || r.inputVars + r.outputVars == 0);
}

// Collected, and the host's side (call buffer, output count, derivative
// slots) matches the layout: the function can be called.
inline bool Ready(const ProcedureView &p)
{
    if (!Collected(p))
        return false;
    const CallRecord &r = *Record(p);
    const QX_ProcedureType &h = p.host;
    const long long grid = static_cast<long long>(r.outputVars) * r.inputElements;
    return h.m_PackBuffer && h.m_NumOutputs == r.outputVars &&
           (h.m_NumDerivs == 0 || (h.m_NumDerivs >= grid && h.m_DerivValues));
}
// The procedure equations a collected layout declares, and the solver inputs
// of each; 0 for any other.
int DeclaredOutputs(const ProcedureView &p);
int DeclaredSolverInputs(const ProcedureView &p);
// The solver set of a collected layout taken anew from the host's answers,
// the host's count of solver inputs with it.  False, and the layout refused,
// when its equations' non-zeros would not fit in an int.
bool TakeSolverSet(const ProcedureView &p);
// The first word of the outputs in the call buffer.
int OutputWord(const ProcedureView &p);
// Elements of argument k: the product of its recorded sizes (1 for a scalar).
long long ArgumentElements(const ProcedureView &p, int k);

// Work arrays: a copy takes its own copy of the source's block (and rebuilds
// its string tables into its own call buffer); slot arrays are made again at
// their first need.  Release frees all three.
void CopyWork(const ProcedureView &to, const double *sourceBlock);
void ReleaseWork(const ProcedureView &p);

// An array of count elements of T on the host heap, cleared; null when the
// request does not fit in 32 bits or the heap refuses it.
void *NewHostArray(long long count, std::size_t elementBytes);
template <class T>
T *NewHostArray(long long count)
{
    return static_cast<T *>(NewHostArray(count, sizeof(T)));
}

}  // namespace QX_INTERNAL
