// The interpolation procedure: "INTERP" of the procedure library "DOZovOze".
// It takes a real scalar, two real vectors and an integer scalar, gives one
// real scalar, and returns its derivatives itself.
#pragma once

#include "procedures/procedure_template.h"

class QXProc_INTERPOLATE;
using QX_InterpolateBase = QX_ProcedureTemplate<QXProc_INTERPOLATE, 4, 1, 2, QX_ProcedureType_C, 4>;

class QX_API QXProc_INTERPOLATE : public QX_InterpolateBase {
public:
    QXProc_INTERPOLATE(bool flag, int mode);
    QXProc_INTERPOLATE(const QXProc_INTERPOLATE &source);
    QXProc_INTERPOLATE &operator=(const QXProc_INTERPOLATE &source);
    ~QXProc_INTERPOLATE() override;

    static bool IsVariableInput(int arg);
    static int Dimensions(int arg);
    static int Type(int arg);
    static bool ReturnsDerivatives();
    void CreateDerivatives();
    void NegateDerivatives();

    const char *ProcedureName() const override;
    const char *DLLName() const override;
    int Precall(bool flag) override;
};

extern template class QX_ProcedureTemplate<QXProc_INTERPOLATE, 4, 1, 2, QX_ProcedureType_C, 4>;
