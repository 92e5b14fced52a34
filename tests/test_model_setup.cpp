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

}  // namespace
