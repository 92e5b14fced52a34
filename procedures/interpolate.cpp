/*
 * Ties the INTERP procedure to the shared procedure template, which does the copying, calling and
 * derivative handling; the members here only pass on names, a mode and fixed flags.
 */
#include "procedures/interpolate.h"

// Pairs with the header's extern template declaration, which suppresses implicit instantiation
// elsewhere, so the linker needs this one.
template class QX_ProcedureTemplate<QXProc_INTERPOLATE, 4, 1, 2, QX_ProcedureType_C, 4>;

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
