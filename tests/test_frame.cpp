// The model-type frame and the library's exports, seen through the stand-in host.
#include "support.h"
#include "connectivity/generic_model.h"
#include "standin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using qxtest::Loaded;

TEST(Frame, FactoryThroughDlopenRegistersGenericModel)
{
    Loaded lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto factory = reinterpret_cast<QX_Type *(*)()>(dlsym(lib.handle, "GENERICMODELFactory"));
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(lib.Symbol<const int>("_CompatibilityGENERICMODEL"), nullptr);
    EXPECT_EQ(*lib.Symbol<const int>("_CompatibilityGENERICMODEL"), 6);
    EXPECT_EQ(*lib.Symbol<const int>("_JacDataGENERICMODEL"), 22);
    auto info = reinterpret_cast<int *(*)()>(dlsym(lib.handle, "GENERICMODELPropertyInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*info(), 0);

    // The live count is taken after the library is loaded, so blocks that loading itself may leave
    // allocated do not count against the model.
    const std::size_t liveBefore = zidaza::Heap().live;
    zidaza::Reset();
    QX_Type *model = factory();
    ASSERT_NE(model, nullptr);

    const auto &regs = zidaza::Registrations();
    // This must be an ASSERT: the loop below indexes regs[0] to regs[3], and a shorter list would
    // be read past its end.
    ASSERT_EQ(regs.size(), 4u);
    // The three arrays run parallel, indexed by the order of registration, so the loop checks that
    // order too: k = 2 must be INPUTSIGNAL, an input and not exported.
    const char *names[] = {"USERNOTES", "COMPONENTLIST", "INPUTSIGNAL", "OUTPUTSIGNAL"};
    const QX_Direction directions[] = {QX_DirNone, QX_DirNone, QX_DirInput, QX_DirOutput};
    const bool exported[] = {true, true, false, false};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(regs[k].owner, model);
        EXPECT_EQ(regs[k].name, names[k]);
        EXPECT_FALSE(regs[k].hasDescription);
        EXPECT_EQ(regs[k].direction, directions[k]);
        EXPECT_FALSE(regs[k].flag);
        EXPECT_EQ(regs[k].form, zidaza::Form::Type);
        EXPECT_EQ(zidaza::IsExported(regs[k].property), exported[k]);
    }
    // One reference, held by the host: releasing it frees every block.
    EXPECT_EQ(model->AddRef(), 2u);
    // The count goes 1, 2, 1, 0. The model must not be touched after the Release that answers 0.
    EXPECT_EQ(model->Release(), 1u);
    EXPECT_EQ(model->Release(), 0u);
    EXPECT_EQ(zidaza::Heap().live, liveBefore);
}

TEST(Frame, FactoryAnswersNullWhenTheHeapIsFull)
{
    Loaded lib;
    auto factory = reinterpret_cast<QX_Type *(*)()>(dlsym(lib.handle, "GENERICMODELFactory"));
    ASSERT_NE(factory, nullptr);
    const std::size_t liveBefore = zidaza::Heap().live;
    zidaza::FailNextAllocations(1);
    EXPECT_EQ(factory(), nullptr);
    // Clears a failure that the factory did not use up, which would otherwise strike a later
    // allocation.
    zidaza::FailNextAllocations(0);
    // An unchanged count shows that the failed creation left no block behind.
    EXPECT_EQ(zidaza::Heap().live, liveBefore);
}

TEST(Frame, ResourcesAndVersion)
{
    Loaded lib;
    const char *xml = lib.Symbol<const char>("QX_ResourceContentXML");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(*lib.Symbol<const unsigned>("QX_ResourceContentXMLSize"), 99u);
    // The length is given explicitly, so the comparison needs no terminating null in the resource.
    // With \r\n counted as two bytes, the four lines are 40 + 23 + 12 + 24 = 99.
    EXPECT_EQ(std::string(xml, 99),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DEZEroDERIdeReruzar>\r\n  </Model>\r\n"
              "</DEZEroDERIdeReruzar>\r\n");
    const unsigned short *file = lib.Symbol<const unsigned short>("QX_VersionFile");
    const unsigned short *product = lib.Symbol<const unsigned short>("QX_VersionProduct");
    ASSERT_TRUE(file && product);
    EXPECT_EQ(file[0], 24);
    EXPECT_EQ(file[3], 63);
    EXPECT_EQ(product[0], 24);
    EXPECT_EQ(product[3], 0);
    EXPECT_EQ(*lib.Symbol<const unsigned short>("QX_VersionLanguage"), 0x0809);
    EXPECT_EQ(*lib.Symbol<const unsigned short>("QX_VersionCodePage"), 1200);
}

TEST(Frame, AllocationOperatorsAreNotExported)
{
    Loaded lib;
    // The mangled names of operator new and new[], then delete and delete[], plain and sized.
    for (const char *op : {"_Znwm", "_Znam", "_ZdlPv", "_ZdaPv", "_ZdlPvm", "_ZdaPvm"}) {
        Dl_info info{};
        // dlsym on a handle also searches the library's dependencies, so a non-null answer alone
        // proves nothing; dladdr tells which loaded object holds the address.
        void *sym = dlsym(lib.handle, op);
        // Whatever answers comes from the C++ run time, never from the library.
        if (sym != nullptr && dladdr(sym, &info) != 0 && info.dli_fname != nullptr) {
            EXPECT_EQ(std::strstr(info.dli_fname, "libqxtypes"), nullptr) << op;
        }
    }
}

TEST(Frame, ContainerIdsCompareIgnoringCase)
{
    QX_GENERICMODEL model;
    EXPECT_STREQ(QX_GENERICMODEL::QX_ContainerId(), "Model GENERICMODEL\tV7.2");
    // 5 for "Model", 1 for the space, 12 for the type name, 1 for the tab and 4 for the version.
    EXPECT_EQ(std::strlen(QX_GENERICMODEL::QX_ContainerId()), 23u);
    EXPECT_EQ(model.QX_DefaultDESCRIPTION(), QX_GENERICMODEL::QX_ContainerId());
    EXPECT_TRUE(model.ContainerDerivesFrom("model genericmodel\tv7.2"));
    // Only letter case is forgiven: the id without its tab and version does not match, and null
    // answers false.
    EXPECT_FALSE(model.ContainerDerivesFrom("Model GENERICMODEL"));
    EXPECT_FALSE(model.ContainerDerivesFrom(nullptr));
    EXPECT_EQ(model.ComponentList(), &model.COMPONENTLIST);
    EXPECT_EQ(&*model, &model);
}

// The bare passes hand the base's results through and keep their bookkeeping.
TEST(Frame, BarePassesPassBaseResultsThrough)
{
    QX_GENERICMODEL model;
    // An arbitrary non-zero mark, so that a failed pass overwriting the group base would show.
    model.m_GroupBase = 17;
    zidaza::Reset();
    // The three results belong, in order, to the base's assignments, structure pass and expression
    // pass. Here the structure pass fails with -3 and must leave m_GroupBase alone.
    zidaza::SetBaseResults(0, -3, 0);
    EXPECT_EQ(zidaza::RunStructurePass(model).result, -3);
    EXPECT_EQ(model.m_GroupBase, 17);

    zidaza::SetBaseResults(0, 5, 0);
    zidaza::SetLastGroup(40);
    EXPECT_EQ(zidaza::RunStructurePass(model).result, 5);
    // After a successful pass the group base is the last group set above. The model adds no
    // equations to the base's 5, so its local count is 0.
    EXPECT_EQ(model.m_GroupBase, 40);
    EXPECT_EQ(model.m_LocalEqnCount, 0);

    zidaza::SetBaseResults(0, 0, 7);
    // A stale value: the expression pass has to set the count back to 0 itself.
    model.m_LocalNZCount = 99;
    const auto expr = zidaza::RunExpressionPass(model, 4);
    EXPECT_EQ(expr.result, 7);
    EXPECT_EQ(expr.written, 0u);
    EXPECT_EQ(expr.resetCount, 1);
    EXPECT_EQ(model.m_LocalNZCount, 0);

    zidaza::SetBaseResults(-4, 0, -2);
    EXPECT_EQ(zidaza::RunExpressionPass(model, 4).result, -2);
    EXPECT_EQ(model.ExecuteAssignments(3, 9), -4);
    zidaza::Reset();

    double values[2] = {1.0, 2.0};
    EXPECT_EQ(model.Residuals(nullptr, 0, 0), 0);
    EXPECT_EQ(model.Jacobian(values, 1, 2), 0);
}

// Each class level hands its base the level one lower; at the least int there
// is none lower, so every type's host base gets the least int, and the values
// the levels assign carry it.
TEST(Frame, AssignmentLevelsStayAtTheLeastInt)
{
    // Without logging, the loop over AssignmentLog below could run over nothing and pass without
    // checking a level.
    zidaza::LogAssignments(true);
    Loaded lib;
    // The macro turns each entry of the .def file into a string literal, so a type added there is
    // tested here as well.
    const char *types[] = {
#define QX_TOPLEVEL(NAME, CLASS) #NAME,
#include "exports/toplevel.def"
#undef QX_TOPLEVEL
    };
    for (const char *type : types) {
        auto factory = lib.Symbol<QX_Type *()>(std::string(type) + "Factory");
        ASSERT_NE(factory, nullptr) << type;
        // The downcast is unchecked: every type in the list has to derive from QX_Container.
        auto *object = static_cast<QX_Container *>(factory());
        // From INT_MIN + 1 one step down reaches INT_MIN, and further steps must stay there;
        // subtracting 1 from INT_MIN would be signed overflow, which is undefined.
        for (int level : {INT_MIN, INT_MIN + 1}) {
            SCOPED_TRACE(std::string(type) + " at " + std::to_string(level));
            // Clears the calls of the previous round; otherwise the second level would find two
            // calls instead of one.
            zidaza::Reset();
            zidaza::SetBaseResults(-6, 0, 0);
            EXPECT_EQ(object->ExecuteAssignments(level, 7), -6);
            const auto &calls = zidaza::BaseAssignmentCalls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].level, INT_MIN);
            EXPECT_EQ(calls[0].context, 7);
            // Started at INT_MIN + 1, a class may still assign at that level itself, so only the
            // INT_MIN start fixes the level of every logged assignment. The log holds it unsigned,
            // as 2147483648.
            if (level == INT_MIN) {
                for (const auto &a : zidaza::AssignmentLog())
                    EXPECT_EQ(a.level, static_cast<unsigned>(INT_MIN));
            }
        }
        zidaza::Reset();
        object->Release();
    }
}

// A level's own equation count is the difference of two counts; whatever
// they are, it stays defined, held to the int range.
TEST(Frame, LocalEquationCountStaysInTheIntRange)
{
    QX_GENERICMODEL model;
    zidaza::Reset();
    struct Case {
        int base, after, local;
    };
    // The local count is after minus base: INT_MIN - INT_MAX is held to INT_MIN, INT_MAX - 0 just
    // fits, and 12 - 5 gives an ordinary 7.
    for (const Case &c : {Case{INT_MAX, INT_MIN, INT_MIN}, Case{0, INT_MAX, INT_MAX}, Case{5, 12, 7}}) {
        qx::StructurePass(
            model, [&] { return c.base; }, [&](int) { return c.after; });
        EXPECT_EQ(model.m_LocalEqnCount, c.local) << c.base << " " << c.after;
    }
    zidaza::Reset();
}

TEST(Frame, ControlPortRegistersNothing)
{
    zidaza::Reset();
    QX_CONTROLPORT built(true), bare(false);
    EXPECT_TRUE(zidaza::Registrations().empty());
    EXPECT_TRUE(built.ContainerDerivesFrom("port controlport\tV7.2"));
    EXPECT_FALSE(built.ContainerDerivesFrom("Model GENERICMODEL\tV7.2"));
}

TEST(Frame, QxhostRejectsBadInputWithStatus2)
{
    const std::string host = QX_QXHOST_PATH;
    auto status = [&](const std::string &args) {
        const int rc = std::system((host + " " + args + " >/dev/null 2>&1").c_str());
        // std::system returns a wait status, not an exit code. A run that did not exit normally
        // becomes -1, which matches neither 0 nor 2.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    // The good run comes first: it shows that the host starts and knows the type, so each 2 below
    // comes from the bad argument.
    EXPECT_EQ(status("--type GENERICMODEL --json"), 0);
    EXPECT_EQ(status("--bogus"), 2);
    EXPECT_EQ(status("--type NOSUCHTYPE"), 2);
    EXPECT_EQ(status("--type GENERICMODEL --set GENERICMODEL.NOWHERE=1"), 2);
    EXPECT_EQ(status("--type GENERICMODEL --lib /nonexistent/libqxtypes.so"), 2);
}

// Integers at the ends of the range, set by the user, reach the library
// through the host: each run ends, with status 0 (or 2, the host refusing
// the input), well within its time.  (Runs whose output holds a set of 2^31
// nodes, or whose catalogue walks a section of the least int, are bounded by
// the host and the catalogue themselves.)
TEST(Frame, QxhostRunsExtremeIntegersToTheEnd)
{
    // Paths with parentheses are in single quotes because the command goes through a shell, which
    // would otherwise read the parentheses as syntax.
    const char *runs[] = {
        "--dims 0 --set X.ENDNODE=-2147483648",
        "--dims 0 --set 'X.SECTION(1).NODECOUNT=-2147483648'",
        "--dims 0 --set X.NUMSECTIONS=-2147483648",
        "--dims 0 --set X.MINNODECOUNT=-2147483648",
        "--dims 0 --set X.NUMPOLYPOINTS=-2147483648",
        "--dims 1 --set X.ENDNODE=-2147483648 --set D.INTEGRALS=idx",
        "--dims 1 --set 'X.SECTION(1).NODECOUNT=-2147483648' --set D.INTEGRALS=idx --set X.DISCRETIZATIONMETHOD=OCFE3",
        "--dims 2 --set X.NUMPOLYPOINTS=-2147483648 --set Y.MINNODECOUNT=-2147483648 --json",
        "--dims 3 --set X.ENDNODE=-2147483648 --set Y.ENDNODE=-2147483648 "
        "--set D.INTEGRALS=idx,idy,idz,idxdy,idxdz,idydz,idxdydz",
    };
    for (const char *run : runs) {
        // timeout exits with 124 when it has to stop a run, so a hang fails the status check
        // below.
        const int rc = std::system(("timeout 120 " + std::string(QX_QXHOST_PATH) + " " + run + " >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << run;
        EXPECT_TRUE(WEXITSTATUS(rc) == 0 || WEXITSTATUS(rc) == 2) << run << ": status " << WEXITSTATUS(rc);
    }
}

// JSON has no infinity: an infinite length divided into sections reaches
// the output as null, and the document stays valid.
TEST(Frame, QxhostWritesNonFiniteValuesAsNull)
{
    const std::string command = std::string(QX_QXHOST_PATH) + " --dims 0 --set X.LENGTH=inf --json";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, so the host can write all its output before pclose waits for it
    // to end.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    // Infinity divided by any finite section count is still infinity, so the derived spacing has
    // to be written as null.
    EXPECT_NE(out.find("\"SPACINGPREFERENCE\": null"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"inf\""), std::string::npos) << out;
    EXPECT_EQ(out.find(": inf"), std::string::npos);
    EXPECT_EQ(out.find(": nan"), std::string::npos);
    EXPECT_EQ(out.find(": -nan"), std::string::npos);
}

}  // namespace
