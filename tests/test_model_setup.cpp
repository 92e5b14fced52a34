// The host's set-up of a model (model_setup.h): the distribution's links to
// its domains, then the user's values fixed in order, SetDims, assignments.
#include "support.h"
#include "distributions/distribution.h"
#include "model_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ModelSetUp : public qxtest::HostTest {
protected:
    void TearDown() override
    {
        zidaza::Forget(d);
        delete d;
        zidaza::Forget(x);
        delete x;
        qxtest::HostTest::TearDown();
    }

    QX_DOMAIN *x = Named(new QX_DOMAIN(true), "X");
    QX_DISTRIBUTION1D *d = Named(new QX_DISTRIBUTION1D(true), "D");

private:
    template <class T>
    static T *Named(T *object, const char *name)
    {
        zidaza::Name(object, name);
        return object;
    }
};

TEST_F(ModelSetUp, LinksThenFixesInOrderThenAssigns)
{
    EXPECT_EQ(zidaza::LinkDomains("D", {{"Q", x}}), "D.QDOMAIN");
    ASSERT_EQ(zidaza::LinkDomains("D", {{"X", x}}), "");
    EXPECT_EQ(zidaza::Lookup("D.XDOMAIN.NUMSECTIONS"), zidaza::Lookup("X.NUMSECTIONS"));

    const std::vector<zidaza::Setting> values = {
        {"X.NUMSECTIONS", "2"}, {"X.SECTION(2).SPACINGPREFERENCE", "0.125"}, {"D.INTEGRALS", "idx"}};
    std::vector<std::string> fixed;
    const int rounds = zidaza::SetUp({x, d}, {values}, [&](const zidaza::Setting &s) {
        fixed.push_back(s.path);
        return zidaza::Fix(s.path, s.value);
    });
    EXPECT_GE(rounds, 1);
    EXPECT_EQ(fixed, (std::vector<std::string>{values[0].path, values[1].path, values[2].path}));
    for (const zidaza::Setting &s : values)
        EXPECT_TRUE(zidaza::IsFixed(zidaza::Lookup(s.path))) << s.path;
    EXPECT_FALSE(zidaza::AssignmentLog().empty());
}

// A value that cannot be fixed: the rest are still fixed and SetDims called,
// but no assignment runs.
TEST_F(ModelSetUp, AFailedFixRunsNoAssignment)
{
    ASSERT_EQ(zidaza::LinkDomains("D", {{"X", x}}), "");
    const std::vector<zidaza::Setting> values = {{"X.NUMSECTIONS", "many"}, {"X.SPACINGPREFERENCE", "0.25"}};
    EXPECT_EQ(zidaza::SetUp({x, d}, {values}, [](const zidaza::Setting &s) { return zidaza::Fix(s.path, s.value); }),
              -1);
    EXPECT_FALSE(zidaza::IsFixed(zidaza::Lookup("X.NUMSECTIONS")));
    EXPECT_TRUE(zidaza::IsFixed(zidaza::Lookup("X.SPACINGPREFERENCE")));
    EXPECT_TRUE(zidaza::AssignmentLog().empty());
}

// The user's values fixed as a host fixes them: a method outside the valid
// set the library registers, or a section count below its lower bound, is
// refused with its reason and left unfixed; a method in another case is
// taken, and the library's own assignments (points per element) stand.
TEST_F(ModelSetUp, ValuesOutsideTheLibrarysValidSetAndBoundsAreRefused)
{
    ASSERT_EQ(zidaza::LinkDomains("D", {{"X", x}}), "");
    const std::vector<zidaza::Setting> values = {{"X.DISCRETIZATIONMETHOD", "ocfe3"},
                                                 {"X.NUMSECTIONS", "0"},
                                                 {"X.DISCRETIZATIONMETHOD", "OCFE9"},
                                                 {"X.NUMSECTIONS", "2"}};
    std::vector<std::string> refused;
    const auto fix = [&](const zidaza::Setting &s) {
        refused.push_back(zidaza::FixChecked(s.path, s.value));
        return refused.back().empty();
    };
    EXPECT_EQ(zidaza::SetUp({x, d}, {values}, fix), -1);
    EXPECT_EQ(refused, (std::vector<std::string>{
                           "", "cannot set X.NUMSECTIONS to '0': it must be at least 1",
                           "cannot set X.DISCRETIZATIONMETHOD to 'OCFE9': it must be one of BFD1, BFD2, CFD2, CFD4, "
                           "FFD1, FFD2, OCFE2, OCFE3, OCFE4, UBFD4 (in any letter case)",
                           ""}));
    EXPECT_STREQ(static_cast<const char *>(x->DISCRETIZATIONMETHOD), "ocfe3");
    EXPECT_EQ(x->NUMSECTIONS.v(), 2);

    refused.clear();
    EXPECT_GE(zidaza::SetUp({x, d}, {{values[0], values[3]}}, fix), 1);
    EXPECT_EQ(refused, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(x->NUMPOLYPOINTS.v(), 2);
    EXPECT_FALSE(zidaza::IsFixed(&x->NUMPOLYPOINTS));
}

}  // namespace
