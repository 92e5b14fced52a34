// The function "INTERP" of "DOZovOze" as a procedure class of the host's own:
// the procedure template instantiated over the library's argument table,
// returning its derivatives or leaving the template to form the Jacobian by
// forward differences, with the output a scalar (the library's) or a vector.
// qxhost runs the differenced scalar beside the library's class; the
// procedure fuzz target drives every variant.
#pragma once

#include "procedures/interpolate.h"

namespace qxhost {

template <bool Derivatives, bool VectorOutput>
class InterpolateVariant final : public QX_ProcedureTemplate<InterpolateVariant<Derivatives, VectorOutput>, 4, 1,
                                                             2 + VectorOutput, QX_ProcedureType_C, 4> {
public:
    InterpolateVariant() { this->SetMode(false, 0); }  // as the library's object is made
    static bool IsVariableInput(int k) { return QXProc_INTERPOLATE::IsVariableInput(k); }
    static int Dimensions(int k) { return k == 4 ? int(VectorOutput) : QXProc_INTERPOLATE::Dimensions(k); }
    static int Type(int k) { return QXProc_INTERPOLATE::Type(k); }
    static bool ReturnsDerivatives() { return Derivatives; }
    void CreateDerivatives() { this->HandleDerivatives(false); }
    void NegateDerivatives() { this->HandleDerivatives(true); }
    const char *ProcedureName() const override { return "INTERP"; }
    const char *DLLName() const override { return "DOZovOze"; }
    int Precall(bool flag) override { return this->CallFn(QX_ProcedureType::CallPrecall, flag); }
};

// The library's function with its Jacobian formed by forward differences.
using DifferencedInterpolate = InterpolateVariant<false, false>;

}  // namespace qxhost
