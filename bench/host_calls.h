// Every call the model-type library makes into the host during the equation
// passes, seen from outside the library.
//
// HostCallHooks redirects, in the library's own import table (its GOT), the
// host functions of QX_HOST_CALLS (and, when asked, QX_HOST_ACCESSORS) to
// recording wrappers; each wrapper makes the real call and hands a HostCall
// to the listener.  Nothing in the library or
// the host changes and nothing is slower while no hooks are installed: the
// table is restored on removal.  Used by the host-call log (qxcalllog), which
// proves that two builds make byte-identical calls, and by the ceiling
// benchmark, which replays a pass's calls into trivial bodies.
#pragma once

#include "zidaza.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxbench {

// The host functions the passes call, as (op, mangled name, shown as).
// clang-format off
#define QX_HOST_CALLS(X)                                                                     \
    X(BaseSetUpEquations, "_ZN12QX_ModelType14SetUpEquationsEv", "SetUpEquations")          \
    X(BaseJacPattern, "_ZN12QX_ModelType10JacPatternERPiS1_PP15QX_EquationType", "JacPattern") \
    X(SetGroupLimits, "_ZN12QX_ModelType14SetGroupLimitsEi", "SetGroupLimits")             \
    X(AddNonZero, "_ZN12QX_ModelType10AddNonZeroER11QX_VarParam", "AddNonZero")            \
    X(SetLocalEqnCount, "_ZN12QX_ModelType16SetLocalEqnCountEi", "SetLocalEqnCount")       \
    X(AddEquation, "_ZN12QX_ModelType11AddEquationEPKcRii", "AddEquation")                 \
    X(ResetExpressions, "_ZN14QX_ModelTypeEx16ResetExpressionsEv", "ResetExpressions")     \
    X(AddOp, "_ZN14QX_ModelTypeEx5AddOpE3EOpi", "AddOp")                                    \
    X(AddTermReal, "_ZN14QX_ModelTypeEx7AddTermEdi", "AddTerm(double)")                     \
    X(AddTermInt, "_ZN14QX_ModelTypeEx7AddTermEii", "AddTerm(int)")                         \
    X(AddTermVar, "_ZN14QX_ModelTypeEx7AddTermER11QX_VarParamRPiS3_i", "AddTerm(var)")      \
    X(IntSetRange, "_ZN14QX_IntSetValueC1Eii", "IntSetValue(lo,hi)")                       \
    X(IntSetText, "_ZN14QX_IntSetValueC1EPKc", "IntSetValue(text)")                        \
    X(IntSetCopy, "_ZN14QX_IntSetValueC1ERK11QX_SetValue", "IntSetValue(copy)")            \
    X(IntSetDestroy, "_ZN14QX_IntSetValueD1Ev", "~IntSetValue")                            \
    X(AddInt, "_ZN7SUValuepLEi", "+=(int)")                                                 \
    X(AddSet, "_ZN7SUValuepLERKS_", "+=(set)")                                              \
    X(IterMake, "_ZN17QX_IntegerSetIterC1ERK14QX_IntSetValue", "IntegerSetIter")           \
    X(IterDestroy, "_ZN17QX_IntegerSetIterD1Ev", "~IntegerSetIter")                        \
    X(Next, "_ZN10QX_SetIter4NextEv", "Next")                                              \
    X(IntV, "_ZN19QX_INTEGERPARAMETER1vEv", "v")                                            \
    X(IntFv, "_ZNK19QX_INTEGERPARAMETER2fvEv", "fv")                                        \
    X(Text, "_ZNK18QX_STRINGPARAMETERcvPKcEv", "text")                                      \
    X(SetV, "_ZN6QX_Set1vEv", "set.v")                                                      \
    X(SetFv, "_ZNK6QX_Set2fvEv", "set.fv")                                                  \
    X(CompareCI, "_ZN7SUValue9CompareCIEPKcS1_", "CompareCI")                               \
    X(HasWord, "_ZNK7SUValuegeEPKc", ">=(word)")                                            \
    X(VirtualLink, "_ZN14QX_VirtualBase11VirtualLinkEv", "VirtualLink")                     \
    X(ExternalLink, "_ZN15QX_ExternalBase12ExternalLinkEv", "ExternalLink")                 \
    X(FindSection, "_ZN9QX_BASE_I4FindEi", "BASE_I::Find")                                  \
    X(SetContains, "_ZNK7SUValue11SetContainsEiRi", "SetContains")                          \
    X(SetSize, "_ZNK7SUValue7SetSizeEv", "SetSize")                                         \
    X(SetAddAtOffset, "_ZN7SUValue14SetAddAtOffsetEii", "SetAddAtOffset")                   \
    X(AddNullEntries, "_ZN24QX_LongPtrVectorOwnsData14AddNullEntriesEiii", "AddNullEntries") \
    X(AddIndexToString, "_ZN9QX_Matrix16AddIndexToStringEii", "AddIndexToString")          \
    X(AddElement, "_ZN9QX_Matrix10AddElementEv", "AddElement")                              \
    X(RealV, "_ZN16QX_REALPARAMETER1vEv", "real.v")                                     \
    X(ObjectNew, "_ZN18QX_PtrVectorObjectnwEm", "new")                                      \
    X(RealVariableMake, "_ZN15QX_REALVARIABLEC1Eb", "REALVARIABLE")                        \
    X(PartialDerivativeMake, "_ZN20QX_PARTIALDERIVATIVEC1Eb", "PARTIALDERIVATIVE")
// clang-format on

// The host's accessors the passes call: members the library imports by name
// like every host member, each answering what it holds (the element store's
// size and slot, a parameter's or set's operator*, a set's value, an
// iterator's element).  The ceiling makes them too; the call log leaves them
// out (it logs what the passes ask of the host, and these answer nothing new).
// clang-format off
#define QX_HOST_ACCESSORS(X)                                                                  \
    X(StoreSize, "_ZNK24QX_LongPtrVectorOwnsData8ElementsEv", "store.Elements")              \
    X(StoreSlot, "_ZNK24QX_LongPtrVectorOwnsDataixEj", "store[]")                              \
    X(IntStar, "_ZN19QX_INTEGERPARAMETERdeEv", "*int")                                          \
    X(RealStar, "_ZN16QX_REALPARAMETERdeEv", "*real")                                           \
    X(IntSetStar, "_ZN13QX_INTEGERSETdeEv", "*intset")                                          \
    X(StrSetStar, "_ZN12QX_STRINGSETdeEv", "*strset")                                           \
    X(SetValueOf, "_ZNK6QX_SetcvRK11QX_SetValueEv", "set value")                               \
    X(Current, "_ZNK10QX_SetIter7IntegerEv", "it.Integer")                                      \
    X(VirtualRealStar, "_ZN10QX_VirtualI16QX_REALPARAMETEREdeEv", "*virtual real")
// clang-format on

enum class HostOp : std::uint8_t {
#define QX_HOST_OP(op, mangled, shown) op,
    QX_HOST_CALLS(QX_HOST_OP) QX_HOST_ACCESSORS(QX_HOST_OP)
#undef QX_HOST_OP
};
constexpr int kHostCallCount = 0
#define QX_HOST_OP(op, mangled, shown) +1
    QX_HOST_CALLS(QX_HOST_OP)
#undef QX_HOST_OP
    ;
constexpr int kHostOpCount = kHostCallCount
#define QX_HOST_OP(op, mangled, shown) +1
    QX_HOST_ACCESSORS(QX_HOST_OP)
#undef QX_HOST_OP
    ;

const char *NameOf(HostOp op);

// One call as it happened: the object it was made on, its arguments and what
// it gave back.  A constructor is reported after it ran, a destructor before.
struct HostCall {
    HostOp op;
    const void *self = nullptr;          // the object (null for CompareCI)
    const void *object = nullptr;        // an object argument (element, set, iterator's set)
    const char *text = nullptr;          // a text argument (the first of CompareCI)
    const char *text2 = nullptr;         // CompareCI's second
    long long a = 0, b = 0, c = 0;       // int arguments in order; c also Next's current element
    double real = 0.0;                   // AddTerm(double)'s constant
    long long result = 0;                // int or bool result
    const void *resultObject = nullptr;  // pointer or reference result
};

class HostCallListener {
public:
    virtual ~HostCallListener() = default;
    virtual void OnCall(const HostCall &call) = 0;
};

// Installs the wrappers into the library's import table for as long as it
// lives; at most one at a time.  Fails (Installed() false) when the library
// or the host is not loaded.  The accessors are hooked only when asked.
class HostCallHooks {
public:
    explicit HostCallHooks(HostCallListener &listener, bool accessors = false);
    ~HostCallHooks();
    HostCallHooks(const HostCallHooks &) = delete;
    HostCallHooks &operator=(const HostCallHooks &) = delete;

    bool Installed() const { return m_Installed; }
    // Names of the hooked functions that the library does not import (a
    // build that calls none of them through its import table).
    const std::vector<std::string> &Missing() const { return m_Missing; }

private:
    bool m_Installed = false;
    std::vector<std::string> m_Missing;
    std::vector<std::pair<void **, void *>> m_Saved;  // slot, previous value
};

}  // namespace qxbench
