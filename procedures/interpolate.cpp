#include "procedures/interpolate.h"

template class QX_ProcedureTemplate<QXProc_INTERPOLATE, 4, 1, 2, QX_ProcedureType_C, 4>;

// The argument table (interpolate_args.def) is constant data: each column is
// a static array of its accessor, one entry per argument.
bool QXProc_INTERPOLATE::IsVariableInput(int arg)
{
#define QX_INTERP_ARGUMENT(dims, type, isVar) isVar,
    static const bool bIsVar[] = {
#include "procedures/interpolate_args.def"
    };
#undef QX_INTERP_ARGUMENT
    return bIsVar[arg];
}

int QXProc_INTERPOLATE::Dimensions(int arg)
{
#define QX_INTERP_ARGUMENT(dims, type, isVar) dims,
    static const unsigned char nDims[] = {
#include "procedures/interpolate_args.def"
    };
#undef QX_INTERP_ARGUMENT
    return nDims[arg];
}

int QXProc_INTERPOLATE::Type(int arg)
{
#define QX_INTERP_ARGUMENT(dims, type, isVar) type,
    static const unsigned char iTypes[] = {
#include "procedures/interpolate_args.def"
    };
#undef QX_INTERP_ARGUMENT
    return iTypes[arg];
}

QXProc_INTERPOLATE::QXProc_INTERPOLATE(bool flag, int mode) : QX_InterpolateBase() { SetMode(flag, mode); }
QXProc_INTERPOLATE::QXProc_INTERPOLATE(const QXProc_INTERPOLATE &source) : QX_InterpolateBase(source) {}
QXProc_INTERPOLATE &QXProc_INTERPOLATE::operator=(const QXProc_INTERPOLATE &source)
{
    QX_InterpolateBase::operator=(source);
    return *this;
}
QXProc_INTERPOLATE::~QXProc_INTERPOLATE() {}

bool QXProc_INTERPOLATE::ReturnsDerivatives() { return true; }
void QXProc_INTERPOLATE::CreateDerivatives() { HandleDerivatives(false); }
void QXProc_INTERPOLATE::NegateDerivatives() { HandleDerivatives(true); }

const char *QXProc_INTERPOLATE::ProcedureName() const { return "INTERP"; }
const char *QXProc_INTERPOLATE::DLLName() const { return "DOZovOze"; }
int QXProc_INTERPOLATE::Precall(bool flag) { return CallFn(static_cast<CallType>(1), flag); }
