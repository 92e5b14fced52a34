// String inputs of a procedure that the host marks as variable inputs: what
// the outside function leaves in their fields is never written back, since
// a string is no solver variable; only a solver variable's changed value is.
#include "procedure_support.h"

#include <cstring>

namespace {

using namespace qxtest;

// TextProc's arguments with the string array a variable input too.
class StringInputProc : public TextProcOf<StringInputProc, true> {};

class ProcedureStringInputs : public ProcedureTest {};

TEST_F(ProcedureStringInputs, ChangedOrBlankFieldsAreNotWrittenBack)
{
    TextRig rig;
    rig.in.SetCurrentValue(2.0);
    StringInputProc proc;
    zidaza::DeclareArguments(proc, rig.Arguments());
    proc.PackInputVars();
    Controller c;
    zidaza::SetUpdateController(proc, &c);
    char *fields = reinterpret_cast<char *>(proc.m_PackBuffer) + TextRig::kTable * 8;
    std::memcpy(fields + 40, "delta  ", 7);  // a changed text
    std::memset(fields + 80, ' ', 40);       // a blank one
    proc.UnpackInputVars();
    EXPECT_STREQ(rig.words[0]->String(), "alpha");
    EXPECT_STREQ(rig.words[1]->String(), "beta");
    EXPECT_STREQ(rig.words[2]->String(), "gamma");
    EXPECT_EQ(c.notices, 0);
    EXPECT_EQ(rig.in.Real(), 2.0);
}

}  // namespace
