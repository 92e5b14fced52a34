// The call of the external function: packing the inputs (and the outputs when
// the host asks), the call itself when an input or the kind of call changed,
// the write-back of returned inputs, the residuals and the Jacobian rows
// (returned derivatives, or forward differences).  Every operation refuses a
// layout that is not ready: nothing is packed, called or read.
#pragma once

#include "procedures/procedure_view.h"

namespace qx QX_INTERNAL {

void PackInputVars(const ProcedureView &p);
void PackOutputVars(const ProcedureView &p);
bool PackVal(const ProcedureView &p, int value);
bool PackVal(const ProcedureView &p, double value);
bool PackVal(const ProcedureView &p, const char *value);
bool PackVar(const ProcedureView &p, Kind kind);
void UnpackInputVars(const ProcedureView &p);

int CallFn(const ProcedureView &p, QX_ProcedureType::CallType type, bool flag);
int Residuals(const ProcedureView &p, double *values, int &count);
int Jacobian(const ProcedureView &p, double *values, int &count);

// The text of a 40-character string field: trailing blanks and NULs go; the
// first character is blanked only when the trimming reached it, so leading
// blanks stay.
void TrimField(const char *field, char (&text)[41]);

}  // namespace QX_INTERNAL
