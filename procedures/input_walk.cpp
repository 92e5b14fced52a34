// The input-element walk.
#include "procedures/input_walk.h"

namespace qx {

InputWalk::InputWalk(const ProcedureView &p) : m_P(p), m_Record(*Record(p)), m_Vars(p.host.m_Vars) {}

bool InputWalk::NextArgument()
{
    // Loops because an argument can have no elements: sizes 3 and 0 multiply to 0, so the walk
    // must go on to the next argument before an element is taken.
    while (m_Left == 0) {
        if (++m_Argument >= m_P.inputs)
            return false;
        const int dims = m_P.Dimensions(m_Argument);
        m_Constant = !m_P.byRef[m_Argument];
        m_Left = 1;
        if (!m_Constant) {
            m_Left = SizeProduct(&m_P.dimSizes[m_Dimension], dims);
            m_Dimension += dims;
        }
    }
    return true;
}

}  // namespace qx
