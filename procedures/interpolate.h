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

    // The argument table (interpolate_args.def), one constant array per
    // column.  The accessors are inline and exported (QX_STATIC_OWNER), so
    // each array is one object of the process, exported under its decorated
    // name, and each accessor is exported as every member is.
#define QX_INTERP_ARGUMENT(dims, type, isVar) isVar,
    QX_STATIC_OWNER static bool IsVariableInput(int arg)
    {
        static const bool bIsVar[] = {
#include "procedures/interpolate_args.def"
        };
        return bIsVar[arg];
    }
#undef QX_INTERP_ARGUMENT
#define QX_INTERP_ARGUMENT(dims, type, isVar) dims,
    QX_STATIC_OWNER static int Dimensions(int arg)
    {
        static const unsigned char nDims[] = {
#include "procedures/interpolate_args.def"
        };
        return nDims[arg];
    }
#undef QX_INTERP_ARGUMENT
#define QX_INTERP_ARGUMENT(dims, type, isVar) type,
    QX_STATIC_OWNER static int Type(int arg)
    {
        static const unsigned char iTypes[] = {
#include "procedures/interpolate_args.def"
        };
        return iTypes[arg];
    }
#undef QX_INTERP_ARGUMENT

    static bool ReturnsDerivatives();
    void CreateDerivatives();
    void NegateDerivatives();

    const char *ProcedureName() const override;
    const char *DLLName() const override;
    int Precall(bool flag) override;
};

extern template class QX_ProcedureTemplate<QXProc_INTERPOLATE, 4, 1, 2, QX_ProcedureType_C, 4>;
