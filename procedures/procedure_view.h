// One procedure object as the procedure units see it: its argument table and
// the hooks of its procedure class and host language base, and references to
// the members the template keeps.  The template binds a view for each
// operation (the object's own layout stays as the host expects it); the units
// (call layout, input walk, Jacobian rules, call and packing, equations) are
// plain functions over it, compiled once.
#pragma once

#include "host/zidaza.h"

// The procedure units are the library's internals: never exported.
#define QX_INTERNAL __attribute__((visibility("hidden")))

namespace qx QX_INTERNAL {

// Type codes of procedure arguments and the bytes of one element of each, as
// packing and the write-back store them.  The call buffer is made of words.
enum TypeCode : int { kTypeInteger = 2, kTypeInteger3 = 3, kTypeReal = 4, kTypeString = 5 };
constexpr int kIntegerBytes = 4;
constexpr int kRealBytes = 8;
constexpr int kStringBytes = 40;
constexpr int kWordBytes = 8;
// One entry of a string array's pointer table: an address of this platform.
constexpr int kTableEntryBytes = sizeof(char *);

enum class Kind { Integer, Real, String, None };
inline Kind KindOf(int type)
{
    switch (type) {
    case kTypeInteger:
    case kTypeInteger3:
        return Kind::Integer;
    case kTypeReal:
        return Kind::Real;
    case kTypeString:
        return Kind::String;
    default:
        return Kind::None;
    }
}
// The bytes of one element of a type code; 0 for a code the template does not handle.
inline int ElementBytes(int type)
{
    switch (KindOf(type)) {
    case Kind::Integer:
        return kIntegerBytes;
    case Kind::Real:
        return kRealBytes;
    case Kind::String:
        return kStringBytes;
    default:
        return 0;
    }
}

// The result of what the procedure refuses on its own side: a layout that
// could not be built or that the host's side does not match (nothing is
// packed or called), a call for derivatives without their slots or matrix, a
// difference that is not a number, a solver set the host's answers no longer
// match.
constexpr int kRefused = -1;

class ProcedureView {
public:
    using CallType = QX_ProcedureType::CallType;

    // The procedure class's argument table and hooks.
    virtual int Dimensions(int arg) const = 0;
    virtual int Type(int arg) const = 0;
    virtual bool IsVariableInput(int arg) const = 0;
    virtual bool ReturnsDerivatives() const = 0;
    virtual void CreateDerivatives() const = 0;
    virtual void NegateDerivatives() const = 0;
    // The host language base's protected operations.
    virtual bool IsFortran() const = 0;
    virtual int LanguageBaseIndex() const = 0;
    virtual bool PackStr(char *destination, const char *text) const = 0;
    virtual bool PackStringArray(char *destination, int dims, const int *sizes) const = 0;
    virtual void FinalizeConstruction(int firstOutputWord, int words) const = 0;
    virtual int CheckIFailAndOutputs(int code, CallType type, bool flag) const = 0;

    QX_ProcedureType &host;
    const int inputs;    // input arguments: 0 .. inputs - 1
    const int total;     // all arguments, the outputs following the inputs
    const int dimSlots;  // entries of dimSizes
    const int version;   // handed to EnsureCompatibleDLLLoaded

    int &elementCount;
    int &dimsPending;
    int &dimCount;
    int &firstOutputDim;
    int *const dimSizes;
    int &argIndex;
    int &packSize;
    int *const offsets;
    double *&savedOutputs;  // the object's owned block: see CallRecord
    bool &counting;
    bool *const byRef;
    ConstProcValue *const constArgs;
    int *&derivRows;
    int *&derivCols;
    bool &freshCall;

    // The first word of argument k in the call buffer.
    int Offset(int k) const { return offsets[k] - LanguageBaseIndex(); }
    char *Word(int k) const { return reinterpret_cast<char *>(host.m_PackBuffer + Offset(k)); }

protected:
    ProcedureView(QX_ProcedureType &host, int inputs, int outputs, int dimSlots, int version, int &elementCount,
                  int &dimsPending, int &dimCount, int &firstOutputDim, int *dimSizes, int &argIndex, int &packSize,
                  int *offsets, double *&savedOutputs, bool &counting, bool *byRef, ConstProcValue *constArgs,
                  int *&derivRows, int *&derivCols, bool &freshCall)
        : host(host), inputs(inputs), total(inputs + outputs), dimSlots(dimSlots), version(version),
          elementCount(elementCount), dimsPending(dimsPending), dimCount(dimCount), firstOutputDim(firstOutputDim),
          dimSizes(dimSizes), argIndex(argIndex), packSize(packSize), offsets(offsets), savedOutputs(savedOutputs),
          counting(counting), byRef(byRef), constArgs(constArgs), derivRows(derivRows), derivCols(derivCols),
          freshCall(freshCall)
    {
    }
    ~ProcedureView() = default;
};

}  // namespace QX_INTERNAL
