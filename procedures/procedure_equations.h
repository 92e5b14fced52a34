// The procedure call's share of its owner's equation passes: the group and
// counts in the structure pass, which takes the solver set, and one
// procedure equation per output element in the expression pass, with the
// output variable's term and one term per input of that set.  A layout that
// is refused counts and declares no equation, and its structure pass gives a
// negative result.
#pragma once

#include "procedures/procedure_view.h"

namespace qx QX_INTERNAL {

int NZAndEqnContribution(const ProcedureView &p, QX_ModelTypeEx *owner, int group, int &count);
int NZAndEqnContribution(const ProcedureView &p, QX_StructureTypeEx *owner, int group, int &count);

struct EquationArguments {
    int group;
    int flags;   // handed to each equation's constructor
    int *&rows;  // the Jacobian's row and column cursors
    int *&cols;
    int &counter;  // the running equation counter
    const char *text;
    int mode;  // handed to each equation's constructor
};
void CreateEquationsAndSetGroup(const ProcedureView &p, const EquationArguments &a, QX_ModelTypeEx *owner);
void CreateEquationsAndSetGroup(const ProcedureView &p, const EquationArguments &a, QX_StructureTypeEx *owner);

}  // namespace QX_INTERNAL
