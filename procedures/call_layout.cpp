// The call layout: argument collection, the frozen layout and its checks.
#include "procedures/call_layout.h"

#include "procedures/input_walk.h"

#include <cstring>
#include <new>

namespace qx {

void *NewHostArray(long long count, std::size_t elementBytes)
{
    if (count <= 0 || static_cast<unsigned long long>(count) > 0xFFFFFFFFull / elementBytes)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(count) * elementBytes;
    void *block = MyAllocate(bytes);
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

namespace {

long long MaskWords(long long bits) { return (bits + 63) / 64; }

void SetRecord(const ProcedureView &p, CallRecord *r) { p.savedOutputs = reinterpret_cast<double *>(r); }

std::size_t BlockBytes(long long maskBits, long long saved)
{
    return sizeof(CallRecord) + static_cast<std::size_t>(MaskWords(maskBits) + saved) * kWordBytes;
}

// A block with room for maskBits mask bits and saved outputs, taking over the
// record and mask of old (which the caller frees); null when the heap refuses.
CallRecord *NewBlock(const CallRecord *old, long long maskBits, long long saved)
{
    if (maskBits > kMaxCount || saved > kMaxCount)
        return nullptr;
    void *memory = NewHostArray(static_cast<long long>(BlockBytes(maskBits, saved)), 1);
    if (!memory)
        return nullptr;
    CallRecord *r = new (memory) CallRecord{};
    if (old) {
        *r = *old;
        const long long words = MaskWords(old->maskBits < maskBits ? old->maskBits : maskBits);
        std::memcpy(r->Mask(), old->Mask(), static_cast<std::size_t>(words) * kWordBytes);
    }
    r->maskBits = static_cast<int>(maskBits);
    r->savedRoom = static_cast<int>(saved);
    return r;
}

void Fail(CallRecord *r)
{
    if (r)
        r->state = CallRecord::Invalid;
}

// The record of the counting pass, made when the first declaration arrives.
// Once something was declared without one (the heap refused it), none is made:
// the layout stays without a record, which is invalid.
CallRecord *CountingRecord(const ProcedureView &p)
{
    CallRecord *r = Record(p);
    if (!r && p.argIndex == -1) {
        r = NewBlock(nullptr, 0, 0);
        SetRecord(p, r);
    }
    return r;
}

// Room in the mask for the input elements counted so far plus n.
void ReserveMask(const ProcedureView &p, CallRecord *r, long long n)
{
    const long long need = static_cast<long long>(p.host.m_NumInputElements) + n;
    if (!r || r->state != CallRecord::Counting || need <= r->maskBits)
        return;  // an invalid layout needs no mask
    CallRecord *grown = NewBlock(r, need, 0);
    if (!grown)
        return Fail(r);
    MyFree(r);
    SetRecord(p, grown);
}

// The words of argument k's elements, added to the pack size.  Packing and the
// write-back store elements of the sizes ElementBytes names: a code they do
// not handle, or a host size that differs, cannot be laid out.
void AddWords(const ProcedureView &p, CallRecord *r, int k, long long count, bool array)
{
    const int type = p.Type(k);
    const int size = p.host.TypeSize(type);
    const bool table = array && !p.IsFortran() && type == kTypeString;
    if (ElementBytes(type) == 0 || size != ElementBytes(type))
        Fail(r);
    const long long words = (table ? WordsFor(count, kTableEntryBytes) : 0) + WordsFor(count, size > 0 ? size : 0);
    if (p.packSize + words > kMaxWords)
        return Fail(r);  // the pack size stays what it was: an int of the buffer laid out so far
    p.packSize += static_cast<int>(words);
}

int FirstDimension(const ProcedureView &p, int k)
{
    int d = 0;
    for (int j = 0; j < k; ++j)
        d += p.Dimensions(j);
    return d;
}

// ---- counting pass --------------------------------------------------------

void CountArgument(const ProcedureView &p, CallRecord *r, int k, bool byRef)
{
    if (p.dimsPending != 0 || p.elementCount != 0)
        Fail(r);  // the previous argument lacks sizes or elements
    p.byRef[k] = byRef;
    p.offsets[k] = p.packSize + p.LanguageBaseIndex();
    p.dimsPending = p.Dimensions(k);
    if (p.dimsPending < 0 || (!byRef && (p.dimsPending != 0 || k >= p.inputs)))
        Fail(r);  // constants are scalar inputs
    if (p.dimsPending <= 0) {
        p.dimsPending = 0;
        AddWords(p, r, k, 1, false);
        p.elementCount = byRef ? 1 : 0;
        if (k < p.inputs)
            ReserveMask(p, r, 1);
    } else {
        p.elementCount = 1;
    }
    if (k == p.inputs)
        p.firstOutputDim = p.dimCount;
}

void CountElement(const ProcedureView &p, CallRecord *r, QX_VarParam &v)
{
    const int k = p.argIndex;
    if (k < 0 || k >= p.total || p.dimsPending > 0 || p.elementCount <= 0)
        return Fail(r);  // no argument, sizes still to come, or more elements than the sizes hold
    --p.elementCount;
    QX_ProcedureType &h = p.host;
    if (k < p.inputs) {
        if (v.IsSolverVariable()) {
            ++h.m_NumSolverInputs;
            if (r && h.m_NumInputElements < r->maskBits)
                r->AddSolver(h.m_NumInputElements);
        }
        ++h.m_NumInputVars;
        ++h.m_NumInputElements;
    } else {
        ++h.m_NumOutputVars;
    }
}

void CountSize(const ProcedureView &p, CallRecord *r, int n)
{
    const int k = p.argIndex;
    if (k < 0 || k >= p.total || p.dimsPending <= 0 || p.dimCount >= p.dimSlots || n < 0)
        return Fail(r);  // refused: no array argument expects a size here
    p.dimSizes[p.dimCount++] = n;
    long long count = static_cast<long long>(p.elementCount) * n;
    if (count > kMaxCount) {
        Fail(r);
        count = 0;
    }
    p.elementCount = static_cast<int>(count);
    if (--p.dimsPending > 0)
        return;
    AddWords(p, r, k, count, true);
    if (k < p.inputs)
        ReserveMask(p, r, count);
}

// Freezes the counts and makes the final block: the mask and the room for the
// saved outputs.  The derivative grid and the non-zero count must fit, and the
// outputs must have one word each, as the residuals read them.
void Freeze(const ProcedureView &p, CallRecord *r)
{
    if (!r)
        return;
    const QX_ProcedureType &h = p.host;
    r->inputVars = h.m_NumInputVars;
    r->outputVars = h.m_NumOutputVars;
    r->inputElements = h.m_NumInputElements;
    if (r->state != CallRecord::Counting)
        return Fail(r);
    const long long grid = static_cast<long long>(r->outputVars) * r->inputElements;
    const long long nonzeros = static_cast<long long>(r->outputVars) * (r->solverInputs + 1LL);
    const long long outputWords = p.packSize - OutputWord(p);
    if (grid > kMaxWords || nonzeros > kMaxCount || outputWords < r->outputVars)
        return Fail(r);
    CallRecord *final = NewBlock(r, r->inputElements, r->outputVars);
    if (!final)
        return Fail(r);
    final->state = CallRecord::Valid;
    MyFree(r);
    SetRecord(p, final);
}

// ---- filling pass ---------------------------------------------------------

void FillArgument(const ProcedureView &p, CallRecord *r, int k, bool byRef)
{
    if (p.dimsPending != 0 || p.elementCount != 0 || byRef != p.byRef[k])
        Fail(r);  // not the argument the counting pass was given
    p.byRef[k] = byRef;
    p.dimsPending = byRef ? p.Dimensions(k) : 0;
    p.elementCount = byRef ? static_cast<int>(ArgumentElements(p, k)) : 0;
}

void FillElement(const ProcedureView &p, CallRecord *r, QX_VarParam &v)
{
    const int k = p.argIndex;
    if (k < 0 || k >= p.total)
        return Fail(r);
    if (p.dimsPending > 0 || p.elementCount <= 0)
        Fail(r);  // an element the counting pass did not count: stored nowhere
    else
        --p.elementCount;
    QX_ProcedureType &h = p.host;
    if (!h.m_Vars)
        Fail(r);
    if (k < p.inputs) {
        if (h.m_Vars && h.m_NumInputVars < r->inputVars)
            h.m_Vars[h.m_NumInputVars] = &v;
        ++h.m_NumInputVars;
        ++h.m_NumInputElements;
    } else {
        if (h.m_Vars && h.m_NumOutputVars < r->outputVars)
            h.m_Vars[r->inputVars + h.m_NumOutputVars] = &v;
        ++h.m_NumOutputVars;
    }
}

void FillSize(const ProcedureView &p, CallRecord *r, int n)
{
    const int k = p.argIndex;
    if (k < 0 || k >= p.total || p.dimsPending <= 0)
        return Fail(r);
    const int d = FirstDimension(p, k) + p.Dimensions(k) - p.dimsPending;
    if (d < 0 || d >= p.dimCount || p.dimSizes[d] != n)
        Fail(r);  // not the size the counting pass was given
    --p.dimsPending;
}

}  // namespace

// ---- the passes -------------------------------------------------------------

void SetArg(const ProcedureView &p, bool byRef)
{
    CallRecord *r = p.counting ? CountingRecord(p) : Record(p);
    const int k = ++p.argIndex;
    if (k < 0 || k >= p.total)
        return Fail(r);  // beyond the declared arguments: ignored
    if (p.counting)
        CountArgument(p, r, k, byRef);
    else if (r)
        FillArgument(p, r, k, byRef);
}

template <class V>
static void StoreConstant(const ProcedureView &p, V value)
{
    SetArg(p, false);
    const int k = p.argIndex;
    if (k < 0 || k >= p.inputs)
        return;
    ++p.host.m_NumInputElements;
    p.constArgs[k] = value;
}

void Constant(const ProcedureView &p, int value) { StoreConstant(p, value); }
void Constant(const ProcedureView &p, double value) { StoreConstant(p, value); }
void Constant(const ProcedureView &p, const char *value) { StoreConstant(p, value); }

void Element(const ProcedureView &p, QX_VarParam &variable)
{
    if (p.counting)
        CountElement(p, CountingRecord(p), variable);
    else if (CallRecord *r = Record(p))
        FillElement(p, r, variable);
}

void SetDimensionSize(const ProcedureView &p, int size)
{
    if (p.counting)
        CountSize(p, CountingRecord(p), size);
    else if (CallRecord *r = Record(p))
        FillSize(p, r, size);
}

void LastArgument(const ProcedureView &p)
{
    if (!p.counting)
        return;  // the filling pass ends without a step of its own
    CallRecord *r = CountingRecord(p);
    if (p.argIndex != p.total - 1 || p.dimsPending != 0 || p.elementCount != 0)
        Fail(r);  // arguments, sizes or elements missing
    p.CreateDerivatives();
    Freeze(p, r);
    const CallRecord *frozen = Record(p);
    const bool valid = frozen && frozen->state == CallRecord::Valid;
    p.FinalizeConstruction(valid ? OutputWord(p) : 0, valid ? p.packSize : 0);
    QX_ProcedureType &h = p.host;
    h.m_NumInputVars = 0;
    h.m_NumOutputVars = 0;
    h.m_NumInputElements = 0;
    p.argIndex = -1;
    p.counting = false;
    p.elementCount = 0;
    p.dimsPending = 0;
}

void InitializeCStrings(const ProcedureView &p)
{
    if (!Valid(p) || !p.host.m_PackBuffer)
        return;
    int d = 0;
    for (int i = 0; i < p.inputs; ++i) {
        const int dims = p.Dimensions(i);
        if (dims == 0)
            continue;
        const long long count = SizeProduct(&p.dimSizes[d], dims);
        d += dims;
        if (p.Type(i) != kTypeString)
            continue;
        char *table = p.Word(i);
        char *strings = table + WordsFor(count, kTableEntryBytes) * kWordBytes;
        for (long long j = 0; j < count; ++j) {
            char *address = strings + j * kStringBytes;
            std::memcpy(table + j * kTableEntryBytes, &address, kTableEntryBytes);
        }
    }
}

// ---- the frozen layout ------------------------------------------------------

int DeclaredOutputs(const ProcedureView &p) { return Collected(p) ? Record(p)->outputVars : 0; }
int DeclaredSolverInputs(const ProcedureView &p) { return Collected(p) ? Record(p)->solverInputs : 0; }

bool TakeSolverSet(const ProcedureView &p)
{
    CallRecord &r = *Record(p);
    std::memset(r.Mask(), 0, static_cast<std::size_t>(MaskWords(r.maskBits)) * kWordBytes);
    r.solverInputs = 0;
    InputElement e;
    for (InputWalk walk(p); walk.Next(e);)
        if (e.solverNow)
            r.AddSolver(e.column);
    p.host.m_NumSolverInputs = r.solverInputs;
    if (static_cast<long long>(r.outputVars) * (r.solverInputs + 1LL) <= kMaxCount)
        return true;
    r.state = CallRecord::Invalid;
    return false;
}

int OutputWord(const ProcedureView &p) { return p.inputs < p.total ? p.Offset(p.inputs) : p.packSize; }

long long ArgumentElements(const ProcedureView &p, int k)
{
    const int first = FirstDimension(p, k), dims = p.Dimensions(k);
    if (first < 0 || first + dims > p.dimCount)
        return 0;
    return SizeProduct(&p.dimSizes[first], dims);
}

// ---- work arrays ------------------------------------------------------------

void CopyWork(const ProcedureView &to, const double *sourceBlock)
{
    to.savedOutputs = nullptr;
    to.derivRows = nullptr;
    to.derivCols = nullptr;
    const CallRecord *source = reinterpret_cast<const CallRecord *>(sourceBlock);
    if (!source)
        return;
    const std::size_t bytes = BlockBytes(source->maskBits, source->savedRoom);
    if (void *copy = MyAllocate(bytes)) {
        std::memcpy(copy, source, bytes);
        SetRecord(to, static_cast<CallRecord *>(copy));
    }
    // The host copied the call buffer: its string tables still point into the source's.
    if (!to.IsFortran())
        InitializeCStrings(to);
}

void ReleaseWork(const ProcedureView &p)
{
    MyFree(p.savedOutputs);
    MyFree(p.derivRows);
    MyFree(p.derivCols);
    p.savedOutputs = nullptr;
    p.derivRows = nullptr;
    p.derivCols = nullptr;
}

}  // namespace qx
