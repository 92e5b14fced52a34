// Parameter types, sections and domains, and the domain's node placement,
// seen through the stand-in host.
#include "support.h"
#include "domains/domain.h"
#include "domains/rounding.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

extern "C" QX_Type *DOMAINFactory();
extern "C" QX_Type *LENGTHDOMAINFactory();
extern "C" QX_Type *ANGLEDOMAINFactory();
extern "C" QX_Type *SECTIONDATAMODELFactory();

namespace {

constexpr int kLevel = 5;
constexpr int kContext = 7;

using qxtest::Elements;
using qxtest::Range;

// The last value handed to a property, or null.
const zidaza::AssignmentRecord *LastAssignment(const QX_Containable &target)
{
    const auto &log = zidaza::AssignmentLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->target == &target)
            return &*it;
    return nullptr;
}

int StatementOf(const QX_Containable &target)
{
    const zidaza::AssignmentRecord *record = LastAssignment(target);
    return record ? record->statement : 0;
}

// A domain made by its factory, named X, with its arrays bound.
class DomainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zidaza::Reset();
        zidaza::LogAssignments(true);
        liveBefore = zidaza::Heap().live;
        d = Make(DOMAINFactory, "X");
    }
    void TearDown() override
    {
        for (QX_Type *object : made) {
            zidaza::Forget(object);
            object->Release();
        }
        EXPECT_TRUE(zidaza::HostErrors().empty()) << zidaza::HostErrors().front();
        EXPECT_EQ(zidaza::Heap().live, liveBefore) << "releasing the domains frees their sections and nodes";
    }

    QX_DOMAIN *Make(QX_Type *(*factory)(), const char *name)
    {
        QX_Type *object = factory();
        made.push_back(object);
        zidaza::Name(object, name);
        auto *domain = static_cast<QX_DOMAIN *>(object);
        domain->SetDims();
        return domain;
    }

    void Fix(QX_Containable &object, const std::string &text) { ASSERT_TRUE(zidaza::Fix(&object, text)) << text; }
    int Settle(QX_DOMAIN &domain, int maxRounds = 10)
    {
        return zidaza::RunAssignments({&domain}, kLevel, kContext, maxRounds);
    }

    QX_SECTIONDATAMODEL &Section(int i) { return (*d->SECTION)(i); }
    double Node(int x) { return (*d->VALUE)(x).v(); }

    QX_DOMAIN *d = nullptr;
    std::vector<QX_Type *> made;
    std::size_t liveBefore = 0;
};

// ---------------------------------------------------------------------------
// Parameter types

template <class T>
std::string DefaultText(QX_Value *(T::*accessor)() const)
{
    T a(true), b(false);
    QX_Value *value = (a.*accessor)();
    EXPECT_NE(value, nullptr);
    EXPECT_EQ(value, (b.*accessor)()) << "one default object per accessor, shared by every instance";
    EXPECT_FALSE(value->m_Tagged);
    EXPECT_EQ(value->m_Flags, 0u);
    return zidaza::FormatValue(*value);
}

TEST(DomainParameterTypes, DefaultsAreSharedAndHoldTheTypesValues)
{
    EXPECT_EQ(DefaultText(&QX_ANGLEPARAMETER::QX_DefaultPHYSICALQUANTITY), "Angle");
    EXPECT_EQ(DefaultText(&QX_ANGLEPARAMETER::QX_DefaultBASEUOMNAME), "rad");
    EXPECT_EQ(DefaultText(&QX_LENGTHPARAMETER::QX_DefaultPHYSICALQUANTITY), "Length");
    EXPECT_EQ(DefaultText(&QX_LENGTHPARAMETER::QX_DefaultBASEUOMNAME), "m");
    EXPECT_EQ(DefaultText(&QX_DISCRETIZATIONMETHODPARAM_DOMAIN::QX_DefaultVALUE), "BFD1");
    EXPECT_EQ(DefaultText(&QX_NUMSECTIONSPARAM_DOMAIN::QX_DefaultVALUE), "1");
    EXPECT_EQ(DefaultText(&QX_NUMSECTIONSPARAM_DOMAIN::QX_DefaultLOWER), "1");
    EXPECT_EQ(DefaultText(&QX_POLYPOINTSPARAM_DOMAIN::QX_DefaultVALUE), "0");
    EXPECT_EQ(DefaultText(&QX_POLYPOINTSPARAM_DOMAIN::QX_DefaultLOWER), "0");

    QX_ANGLEPARAMETER angle;
    QX_LENGTHPARAMETER length;
    EXPECT_NE(angle.QX_DefaultPHYSICALQUANTITY(), length.QX_DefaultPHYSICALQUANTITY());
    EXPECT_EQ(angle.QX_PQCol(), 1);
    EXPECT_EQ(angle.QX_PQRow(), 32);
    EXPECT_EQ(length.QX_PQCol(), 1);
    EXPECT_EQ(length.QX_PQRow(), 17);
    // Attributes the types leave alone keep the host's answer.
    EXPECT_EQ(angle.QX_DefaultVALUE(), nullptr);
    EXPECT_EQ(QX_NUMSECTIONSPARAM_DOMAIN().QX_DefaultUPPER(), nullptr);
}

TEST(DomainParameterTypes, ValidMethodsAreTheTenNamesInOrder)
{
    QX_DISCRETIZATIONMETHODPARAM_DOMAIN method;
    const QX_Value *valid = method.QX_DefaultVALID();
    ASSERT_NE(valid, nullptr);
    EXPECT_EQ(valid, QX_DISCRETIZATIONMETHODPARAM_DOMAIN(false).QX_DefaultVALID());
    ASSERT_TRUE(valid->IsStringSet());
    const char *names[] = {"BFD1", "BFD2", "CFD2", "CFD4", "FFD1", "FFD2", "OCFE2", "OCFE3", "OCFE4", "UBFD4"};
    ASSERT_EQ(valid->SetSize(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_STREQ(valid->StrAt(k), names[k]);
    EXPECT_STREQ(valid->StrAt(0), method.QX_DefaultVALUE()->TextValue());
}

TEST(DomainParameterTypes, InitialisationSeesTheTypesDefaultsOnlyWhenAsked)
{
    EXPECT_STREQ(static_cast<const char *>(QX_DISCRETIZATIONMETHODPARAM_DOMAIN(true)), "BFD1");
    EXPECT_STREQ(static_cast<const char *>(QX_DISCRETIZATIONMETHODPARAM_DOMAIN(false)), "");
    EXPECT_EQ(QX_NUMSECTIONSPARAM_DOMAIN(true).v(), 1);
    EXPECT_EQ(QX_NUMSECTIONSPARAM_DOMAIN(false).v(), 0);
    EXPECT_EQ(QX_POLYPOINTSPARAM_DOMAIN(true).v(), 0);
    QX_LENGTHPARAMETER length;
    EXPECT_EQ(&*length, &length);
    QX_Virtual<QX_ANGLEPARAMETER> holder;
    EXPECT_EQ(holder.VirtualBaseType(), QX_REALPARAMETER::QX_ContainerId());
    EXPECT_EQ(QX_External<QX_NUMSECTIONSPARAM_DOMAIN>().ExternalTypeName(), QX_INTEGERPARAMETER::QX_ContainerId());
}

// ---------------------------------------------------------------------------
// Types, registration and the assignment protocol

TEST_F(DomainTest, DomainRegistersItsMembersInOrder)
{
    struct Expected {
        const char *name;
        const char *description;
        zidaza::Form form;
        QX_Direction direction;
    };
    const Expected expected[] = {
        {"QX_SECTION_SET1", nullptr, zidaza::Form::Type, QX_DirNone},
        {"SECTION", nullptr, zidaza::Form::Virtual, QX_DirNone},
        {"LENGTH", "Domain length", zidaza::Form::Virtual, QX_DirNone},
        {"SPACINGPREFERENCE", "Preferred node spacing for domain", zidaza::Form::Virtual, QX_DirNone},
        {"QX_VALUE_SET1", nullptr, zidaza::Form::Type, QX_DirNone},
        {"VALUE", "DO NOT EDIT - Location of each node in domain", zidaza::Form::Virtual, QX_DirNone},
        {"USERNOTES", nullptr, zidaza::Form::Type, QX_DirNone},
        {"INPUTSIGNAL", nullptr, zidaza::Form::Type, QX_DirInput},
        {"OUTPUTSIGNAL", nullptr, zidaza::Form::Type, QX_DirOutput},
        {"DISCRETIZATIONMETHOD", "Method used to calculate partial derivatives", zidaza::Form::Type, QX_DirNone},
        {"NUMSECTIONS", "Number of sections in the domain", zidaza::Form::Type, QX_DirNone},
        {"MINNODECOUNT", nullptr, zidaza::Form::Type, QX_DirNone},
        {"NUMPOLYPOINTS", nullptr, zidaza::Form::Type, QX_DirNone},
        {"QX_POLYPOINT_SET1", nullptr, zidaza::Form::Type, QX_DirNone},
        {"POLYPOINT", nullptr, zidaza::Form::Type, QX_DirNone},
        {"HIGHESTORDERDERIVATIVE", nullptr, zidaza::Form::Type, QX_DirNone},
        {"INTERIOR", nullptr, zidaza::Form::Type, QX_DirNone},
        {"ENDNODE", "DO NOT EDIT - Index of the rightmost element in domain", zidaza::Form::Type, QX_DirNone},
    };
    std::vector<zidaza::Registration> own;
    for (const auto &r : zidaza::Registrations())
        if (r.owner == d)
            own.push_back(r);
    ASSERT_EQ(own.size(), std::size(expected));
    for (std::size_t k = 0; k < own.size(); ++k) {
        SCOPED_TRACE(expected[k].name);
        EXPECT_EQ(own[k].name, expected[k].name);
        EXPECT_EQ(own[k].hasDescription, expected[k].description != nullptr);
        if (expected[k].description) {
            EXPECT_EQ(own[k].description, expected[k].description);
        }
        EXPECT_EQ(own[k].form, expected[k].form);
        EXPECT_EQ(own[k].direction, expected[k].direction);
        EXPECT_FALSE(own[k].flag);
        EXPECT_EQ(zidaza::IsExported(own[k].property), expected[k].direction == QX_DirNone);
    }
    EXPECT_EQ(static_cast<const char *>(d->DISCRETIZATIONMETHOD), std::string("BFD1"));
    EXPECT_EQ(d->NUMSECTIONS.v(), 1);
    EXPECT_EQ(d->ComponentList(), nullptr);
}

TEST_F(DomainTest, SectionRegistersAfterTheGenericModel)
{
    const std::size_t before = zidaza::Registrations().size();
    QX_Type *section = SECTIONDATAMODELFactory();
    made.push_back(section);
    const auto &regs = zidaza::Registrations();
    const char *names[] = {"USERNOTES", "COMPONENTLIST",     "INPUTSIGNAL",   "OUTPUTSIGNAL", "MINNODECOUNT",
                           "LOCATION",  "SPACINGPREFERENCE", "SPACINGUSED",   "LENGTH",       "NODECOUNT",
                           "BASE",      "NUMELEMENTS",       "ELEMENTLENGTH", "INTERIOR"};
    const zidaza::Form forms[] = {
        zidaza::Form::Type,    zidaza::Form::Type,    zidaza::Form::Type,    zidaza::Form::Type, zidaza::Form::External,
        zidaza::Form::Virtual, zidaza::Form::Virtual, zidaza::Form::Virtual, zidaza::Form::Type, zidaza::Form::Type,
        zidaza::Form::Type,    zidaza::Form::Type,    zidaza::Form::Type,    zidaza::Form::Type};
    ASSERT_EQ(regs.size() - before, std::size(names));
    for (std::size_t k = 0; k < std::size(names); ++k) {
        EXPECT_EQ(regs[before + k].owner, section);
        EXPECT_EQ(regs[before + k].name, names[k]);
        EXPECT_EQ(regs[before + k].form, forms[k]) << names[k];
    }
    EXPECT_EQ(regs[before + 5].description, "Absolute location of LH boundary of this section");
    EXPECT_EQ(regs[before + 6].description, "Preferred spacing between nodes in this section");
    EXPECT_EQ(regs[before + 7].description, "Actual spacing used between nodes in this section");
    auto *typed = static_cast<QX_SECTIONDATAMODEL *>(section);
    EXPECT_EQ(typed->ComponentList(), &typed->COMPONENTLIST);
    // A section on its own has no assignments.
    zidaza::ClearLogs();
    EXPECT_EQ(typed->ExecuteAssignments(kLevel, kContext), 0);
    EXPECT_TRUE(zidaza::AssignmentLog().empty());
    EXPECT_TRUE(zidaza::IndexSetLog().empty());
}

TEST_F(DomainTest, IdentitiesAndDerivation)
{
    QX_DOMAIN *length = Make(LENGTHDOMAINFactory, "L");
    QX_DOMAIN *angle = Make(ANGLEDOMAINFactory, "A");
    QX_SECTIONDATAMODEL section(false);
    EXPECT_STREQ(d->QX_DefaultDESCRIPTION(), "Model DOMAIN\tV7.2");
    EXPECT_STREQ(length->QX_DefaultDESCRIPTION(), "Model LENGTHDOMAIN\tV7.2");
    EXPECT_STREQ(angle->QX_DefaultDESCRIPTION(), "Model ANGLEDOMAIN\tV7.2");
    EXPECT_STREQ(section.QX_DefaultDESCRIPTION(), "Model SECTIONDATAMODEL\tV7.2");
    EXPECT_TRUE(length->ContainerDerivesFrom("mOdEl dOmAiN\tv7.2"));
    EXPECT_TRUE(angle->ContainerDerivesFrom("Model DOMAIN\tV7.2"));
    EXPECT_TRUE(angle->ContainerDerivesFrom("model angledomain\tv7.2"));
    EXPECT_FALSE(angle->ContainerDerivesFrom("Model LENGTHDOMAIN\tV7.2"));
    EXPECT_FALSE(d->ContainerDerivesFrom("Model LENGTHDOMAIN\tV7.2"));
    EXPECT_FALSE(d->ContainerDerivesFrom("Model DOMAIN"));
    EXPECT_TRUE(section.ContainerDerivesFrom("Model GENERICMODEL\tV7.2"));
    EXPECT_TRUE(section.ContainerDerivesFrom("MODEL SECTIONDATAMODEL\tV7.2"));
    EXPECT_STREQ(QX_Virtual<QX_LENGTHDOMAIN>().VirtualBaseType(), "Model LENGTHDOMAIN\tV7.2");
    EXPECT_STREQ(QX_External<QX_SECTIONDATAMODEL>().ExternalTypeName(), "Model SECTIONDATAMODEL\tV7.2");
    using SectionArray = QX_ARRAY_I<QX_SECTIONDATAMODEL, QX_SECTIONDATAMODEL>;
    EXPECT_EQ(QX_Virtual<SectionArray>().VirtualBaseType(), QX_Matrix::QX_ContainerId());
    // Each derived domain registers the domain's members once.
    int lengthProperties = 0;
    for (const auto &r : zidaza::Registrations())
        lengthProperties += r.owner == length;
    EXPECT_EQ(lengthProperties, 18);
}

// Pass 0 initialises the three sets, runs the statements; pass 1 initialises
// the sets again from what the statements left.  A derived domain's
// statements carry its level less one; the base's result comes back
// unchanged, negative or not.
TEST_F(DomainTest, AssignmentProtocolTagsEveryValue)
{
    QX_DOMAIN *length = Make(LENGTHDOMAINFactory, "L");
    struct Case {
        QX_DOMAIN *domain;
        int level;
    };
    for (const Case &c : {Case{d, kLevel}, Case{length, kLevel - 1}}) {
        zidaza::ClearLogs();
        zidaza::SetBaseResults(-3, 0, 0);
        EXPECT_EQ(c.domain->ExecuteAssignments(kLevel, kContext), -3);
        zidaza::SetBaseResults(0, 0, 0);

        const auto &sets = zidaza::IndexSetLog();
        ASSERT_EQ(sets.size(), 6u);
        QX_Set *order[] = {&c.domain->QX_SECTION_SET1, &c.domain->QX_VALUE_SET1, &c.domain->QX_POLYPOINT_SET1};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(sets[k].set, order[k % 3]);
            EXPECT_EQ(sets[k].pass, k / 3);
            EXPECT_EQ(sets[k].value.m_Statement, k % 3 + 1);
            EXPECT_EQ(sets[k].value.m_Level, static_cast<unsigned>(c.level));
            EXPECT_EQ(sets[k].value.m_Context, static_cast<unsigned>(kContext));
        }
        // Pass 1 sees the end node the statements assigned.
        EXPECT_EQ(Elements(sets[4].value), Range(0, 8));
        EXPECT_EQ(Elements(sets[5].value), Range(1, 0));

        // The default domain: BFD1, one section of eight intervals.
        std::vector<int> statements;
        for (const auto &r : zidaza::AssignmentLog()) {
            statements.push_back(r.statement);
            EXPECT_EQ(r.level, static_cast<unsigned>(c.level));
            EXPECT_EQ(r.context, static_cast<unsigned>(kContext));
            EXPECT_TRUE(r.value.m_Tagged);
        }
        std::vector<int> expected = {4, 5, 6, 49, 24, 25, 27, 28, 31, 33, 34, 35, 36, 40, 41, 42, 43, 44};
        expected.insert(expected.end(), 8, 48);
        EXPECT_EQ(statements, expected);
    }
}

// ---------------------------------------------------------------------------
// Node placement for each method: LENGTH 1.0, one section, spacing 0.125.

struct MethodCase {
    const char *method;
    int minimum;      // 0: not assigned (the host's 0 stays)
    int npStatement;  // 0: not assigned
    std::vector<double> points;
    int nodeCount;
    int elements;
    double elementLength;
    int elementLengthStatement;
    std::vector<int> interiorAtTwo;  // the section's and the domain's INTERIOR at HIGHESTORDERDERIVATIVE 2
    int interiorStatementAtTwo;
    int endNode;
    std::vector<double> positions;
    int lastNodeStatement;
};

std::vector<double> Uniform(int intervals)
{
    std::vector<double> out;
    for (int x = 0; x <= intervals; ++x)
        out.push_back(x * (1.0 / intervals));
    return out;
}

// Points at fractions of equal elements.
std::vector<double> Collocation(int elements, const std::vector<double> &points)
{
    std::vector<double> out = {0.0};
    for (int j = 0; j < elements; ++j) {
        for (double p : points)
            out.push_back((j + p) / elements);
        out.push_back((j + 1.0) / elements);
    }
    return out;
}

const double kOcfe3[] = {0.21132, 0.78868};
const double kOcfe4[] = {0.1127, 0.5, 0.8873};

const MethodCase kMethodCases[] = {
    {"BFD1", 2, 49, {}, 8, 8, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 48},
    {"FFD1", 2, 49, {}, 8, 8, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 48},
    {"BFD2", 2, 11, {0.5}, 8, 4, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 46},
    {"FFD2", 2, 11, {0.5}, 8, 4, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 46},
    {"cfd2", 2, 11, {0.5}, 8, 4, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 46},
    {"CFD4", 4, 20, {0.25, 0.5, 0.75}, 8, 2, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 46},
    {"UBFD4", 4, 20, {0.25, 0.5, 0.75}, 8, 2, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 46},
    {"OCFE2", 2, 9, {0.5}, 8, 4, 0.25, 37, {1, 3, 5, 7}, 39, 8, Uniform(8), 48},
    {"OCFE3",
     3,
     13,
     {0.21132, 0.78868},
     9,
     3,
     1.0 / 3,
     37,
     {1, 2, 4, 5, 7, 8},
     39,
     9,
     Collocation(3, {kOcfe3[0], kOcfe3[1]}),
     48},
    {"Ocfe4",
     4,
     16,
     {0.1127, 0.5, 0.8873},
     8,
     2,
     0.5,
     37,
     {1, 2, 3, 5, 6, 7},
     39,
     8,
     Collocation(2, {kOcfe4[0], kOcfe4[1], kOcfe4[2]}),
     48},
    // A name outside the list: no minimum, no points; nodes by the NP = 0 test.
    {"XYZ", 0, 0, {}, 8, 8, 0.125, 36, Range(1, 7), 38, 8, Uniform(8), 48},
};

void PrintTo(const MethodCase &c, std::ostream *os) { *os << c.method; }

class DomainMethodTest : public DomainTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(DomainMethodTest, PlacesSectionsNodesAndPoints)
{
    const MethodCase &c = GetParam();
    Fix(d->DISCRETIZATIONMETHOD, c.method);
    EXPECT_EQ(Settle(*d), 2) << "one section settles in one call";

    QX_SECTIONDATAMODEL &s = Section(1);
    EXPECT_EQ(d->MINNODECOUNT.v(), c.minimum);
    EXPECT_EQ(StatementOf(d->MINNODECOUNT), c.minimum == 0 ? 0 : c.minimum == 3 ? 7 : c.minimum == 4 ? 8 : 6);
    EXPECT_EQ(d->NUMPOLYPOINTS.v(), static_cast<int>(c.points.size()));
    EXPECT_EQ(StatementOf(d->NUMPOLYPOINTS), c.npStatement);
    for (std::size_t k = 0; k < c.points.size(); ++k) {
        EXPECT_EQ(d->POLYPOINT(k + 1).v(), c.points[k]);
        EXPECT_EQ(StatementOf(d->POLYPOINT(k + 1)), c.npStatement + static_cast<int>(k) + 1);
    }
    EXPECT_EQ(d->HIGHESTORDERDERIVATIVE.v(), 1);
    EXPECT_EQ((*d->LENGTH).v(), 1.0);
    EXPECT_EQ((*d->SPACINGPREFERENCE).v(), 0.125);
    EXPECT_EQ((*s.LOCATION).v(), 0.0);
    EXPECT_EQ(s.LENGTH.v(), 1.0);
    EXPECT_EQ(s.NODECOUNT.v(), c.nodeCount);
    EXPECT_EQ(StatementOf(s.NODECOUNT), 31);
    EXPECT_EQ(s.BASE.v(), 0);
    EXPECT_DOUBLE_EQ((*s.SPACINGUSED).v(), 1.0 / c.nodeCount);
    EXPECT_EQ(s.NUMELEMENTS.v(), c.elements);
    EXPECT_DOUBLE_EQ(s.ELEMENTLENGTH.v(), c.elementLength);
    EXPECT_EQ(StatementOf(s.ELEMENTLENGTH), c.elementLengthStatement);
    EXPECT_EQ(Elements(s.INTERIOR.v()), Range(1, c.endNode - 1));
    EXPECT_EQ(StatementOf(s.INTERIOR), 40);
    EXPECT_EQ(Elements(d->INTERIOR.v()), Range(1, c.endNode - 1));
    EXPECT_EQ(StatementOf(d->INTERIOR), 42);
    EXPECT_EQ(d->ENDNODE.v(), c.endNode);
    ASSERT_EQ(c.positions.size(), static_cast<std::size_t>(c.endNode + 1));
    for (int x = 0; x <= c.endNode; ++x)
        EXPECT_NEAR(Node(x), c.positions[x], 1e-12) << "node " << x;
    EXPECT_EQ(StatementOf((*d->VALUE)(0)), 44);
    EXPECT_EQ(StatementOf((*d->VALUE)(c.endNode)), c.lastNodeStatement);
    if (!c.points.empty()) {
        EXPECT_EQ(StatementOf((*d->VALUE)(1)), c.lastNodeStatement - 1);
    }

    // From the second derivative on, the interiors leave the element joins out.
    Fix(d->HIGHESTORDERDERIVATIVE, "2");
    zidaza::ClearLogs();
    Settle(*d);
    EXPECT_EQ(Elements(s.INTERIOR.v()), c.interiorAtTwo);
    EXPECT_EQ(StatementOf(s.INTERIOR), c.interiorStatementAtTwo);
    EXPECT_EQ(Elements(d->INTERIOR.v()), c.interiorAtTwo);
    EXPECT_EQ(StatementOf(d->INTERIOR), 41);
    EXPECT_EQ(d->ENDNODE.v(), c.endNode);
}

INSTANTIATE_TEST_SUITE_P(Methods, DomainMethodTest, ::testing::ValuesIn(kMethodCases),
                         [](const ::testing::TestParamInfo<MethodCase> &info) {
                             return std::string(info.param.method);
                         });

TEST_F(DomainTest, OcfeThreeEndsAtNodeNineAtOne)
{
    Fix(d->DISCRETIZATIONMETHOD, "OCFE3");
    Settle(*d);
    const double element = Section(1).ELEMENTLENGTH.v();
    EXPECT_EQ(d->ENDNODE.v(), 9);
    EXPECT_DOUBLE_EQ(Node(9), 1.0);
    EXPECT_EQ(Node(1), element * ((0.21132 + 1) - 1.0));
    EXPECT_EQ(Node(2), element * ((0.78868 + 1) - 1.0));
    EXPECT_EQ(Node(3), element * 1);
    EXPECT_EQ(Elements(d->QX_VALUE_SET1.v()), Range(0, 9));
    EXPECT_EQ(Elements(d->QX_POLYPOINT_SET1.v()), Range(1, 2));
}

// Statement 29 reads the next section's location before this call assigns
// it: on a fresh domain the first call gives the first section no length,
// the second call settles it.
TEST_F(DomainTest, TwoSectionsOfCfdFourSettleOnTheSecondCall)
{
    Fix(d->DISCRETIZATIONMETHOD, "CFD4");
    Fix(d->NUMSECTIONS, "2");
    d->ExecuteAssignments(kLevel, kContext);
    EXPECT_EQ(Section(1).LENGTH.v(), 0.0);
    EXPECT_EQ(Section(1).NODECOUNT.v(), 4);
    EXPECT_EQ(StatementOf(Section(1).NODECOUNT), 30);
    EXPECT_EQ((*Section(2).LOCATION).v(), 0.5);
    EXPECT_EQ(Section(2).LENGTH.v(), 0.5);
    EXPECT_EQ(Section(2).NODECOUNT.v(), 8);
    EXPECT_EQ(Section(2).BASE.v(), 4);
    EXPECT_EQ(StatementOf(Section(2).BASE), 32);
    EXPECT_EQ(d->ENDNODE.v(), 12);

    d->ExecuteAssignments(kLevel, kContext);
    EXPECT_EQ(Section(1).LENGTH.v(), 0.5);
    EXPECT_EQ(Section(1).NODECOUNT.v(), 8);
    EXPECT_EQ(Section(2).BASE.v(), 8);
    EXPECT_EQ(d->ENDNODE.v(), 16);
    const double spacing = (*Section(1).SPACINGUSED).v();
    EXPECT_EQ(spacing, 0.0625);
    EXPECT_DOUBLE_EQ(Node(1), spacing);
    EXPECT_DOUBLE_EQ(Node(4), 4 * spacing);
    EXPECT_DOUBLE_EQ(Node(16), 1.0);
    EXPECT_EQ(Elements(d->INTERIOR.v()), Range(1, 15));
}

// What the domain has computed: every section's values, the domain's sets
// and every node position.
std::vector<std::string> Snapshot(QX_DOMAIN &domain)
{
    std::vector<std::string> out;
    auto add = [&](QX_Containable &object) { out.push_back(zidaza::FormatValue(*zidaza::ValueOf(&object))); };
    for (int i = 1; i <= domain.NUMSECTIONS.v(); ++i) {
        QX_SECTIONDATAMODEL &s = (*domain.SECTION)(i);
        const std::vector<QX_Containable *> values = {&*s.LOCATION, &*s.SPACINGUSED, &s.LENGTH,        &s.NODECOUNT,
                                                      &s.BASE,      &s.NUMELEMENTS,  &s.ELEMENTLENGTH, &s.INTERIOR};
        for (QX_Containable *value : values)
            add(*value);
    }
    add(domain.INTERIOR);
    add(domain.ENDNODE);
    add(domain.QX_VALUE_SET1);
    for (int x = 0; x <= domain.ENDNODE.v(); ++x)
        add((*domain.VALUE)(x));
    return out;
}

// Three sections of a third: the first call places them from stale
// locations, the second settles them, the third changes nothing.  Below the
// second derivative the domain's INTERIOR is assigned twice in every call
// (the sections' union, then every node between the ends), so the values are
// compared from call to call rather than counted as they are assigned.
TEST_F(DomainTest, SeveralSectionsSettleInAFewRounds)
{
    struct Case {
        const char *hod;  // fixed; null: the domain's own 1
        std::vector<int> interior;
    };
    std::vector<int> withoutJoins;
    for (int base = 0; base < 27; base += 9)
        for (int j = 0; j < 3; ++j)
            withoutJoins.insert(withoutJoins.end(), {base + 3 * j + 1, base + 3 * j + 2});
    const Case cases[] = {{nullptr, Range(1, 26)}, {"2", withoutJoins}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hod ? c.hod : "1");
        QX_DOMAIN *domain = Make(DOMAINFactory, "M");
        ASSERT_TRUE(zidaza::Fix(&domain->DISCRETIZATIONMETHOD, "OCFE3"));
        ASSERT_TRUE(zidaza::Fix(&domain->NUMSECTIONS, "3"));
        if (c.hod) {
            ASSERT_TRUE(zidaza::Fix(&domain->HIGHESTORDERDERIVATIVE, c.hod));
        }
        std::vector<std::vector<std::string>> states;
        for (int round = 0; round < 3; ++round) {
            domain->ExecuteAssignments(kLevel, kContext);
            states.push_back(Snapshot(*domain));
        }
        EXPECT_NE(states[0], states[1]);
        EXPECT_EQ(states[1], states[2]);
        if (c.hod) {
            EXPECT_EQ(Settle(*domain), 1) << "nothing left to change";
        }

        // n = 8 in every section of a third, taken up to three elements of three.
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            QX_SECTIONDATAMODEL &s = (*domain->SECTION)(i);
            EXPECT_DOUBLE_EQ(s.LENGTH.v(), 1.0 / 3);
            EXPECT_EQ(s.NODECOUNT.v(), 9);
            EXPECT_EQ(s.BASE.v(), 9 * (i - 1));
            EXPECT_EQ(s.NUMELEMENTS.v(), 3);
            EXPECT_DOUBLE_EQ((*domain->VALUE)(s.BASE.v()).v(), (i - 1) / 3.0);
        }
        EXPECT_EQ(domain->ENDNODE.v(), 27);
        EXPECT_DOUBLE_EQ((*domain->VALUE)(27).v(), 1.0);
        EXPECT_EQ(Elements(domain->INTERIOR.v()), c.interior);
    }
}

// A domain switched to a method without interior points must not keep the
// previous method's count: its nodes are uniform and its element is one
// spacing long.
TEST_F(DomainTest, SwitchingToFirstOrderDifferencesResetsThePoints)
{
    const char *cases[][2] = {{"OCFE3", "BFD1"}, {"CFD4", "FFD1"}, {"OCFE4", "bfd1"}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " to " + c[1]);
        QX_DOMAIN *domain = Make(DOMAINFactory, "S");
        ASSERT_TRUE(zidaza::Fix(&domain->DISCRETIZATIONMETHOD, c[0]));
        Settle(*domain);
        ASSERT_NE(domain->NUMPOLYPOINTS.v(), 0);
        ASSERT_TRUE(zidaza::Fix(&domain->DISCRETIZATIONMETHOD, c[1]));
        Settle(*domain);
        QX_SECTIONDATAMODEL &s = (*domain->SECTION)(1);
        EXPECT_EQ(domain->NUMPOLYPOINTS.v(), 0);
        EXPECT_EQ(StatementOf(domain->NUMPOLYPOINTS), 49);
        EXPECT_EQ(s.NODECOUNT.v(), 8);
        EXPECT_EQ(s.NUMELEMENTS.v(), 8);
        EXPECT_EQ(s.ELEMENTLENGTH.v(), 0.125);
        EXPECT_EQ(domain->ENDNODE.v(), 8);
        for (int x = 0; x <= 8; ++x)
            EXPECT_DOUBLE_EQ((*domain->VALUE)(x).v(), 0.125 * x) << "node " << x;
        EXPECT_EQ(Elements(domain->QX_POLYPOINT_SET1.v()), Range(1, 0));
    }
}

// The two union results are one object each, shared by every domain; each
// call refills it for its caller.
TEST_F(DomainTest, UnionResultsAreSharedAndRefilled)
{
    QX_DOMAIN *other = Make(DOMAINFactory, "Y");
    Fix(d->DISCRETIZATIONMETHOD, "OCFE3");
    Fix(other->DISCRETIZATIONMETHOD, "OCFE2");
    Settle(*d);
    Settle(*other);
    const QX_IntSetValue first(1, 1);
    QX_IntegerSetIter it(first);
    ASSERT_TRUE(it.Next());
    QX_SetValue &mine = d->UnionFn25548848(it);
    EXPECT_EQ(Elements(mine), std::vector<int>({1, 2, 4, 5, 7, 8}));
    QX_SetValue &theirs = other->UnionFn25548848(it);
    EXPECT_EQ(&mine, &theirs);
    EXPECT_EQ(Elements(theirs), std::vector<int>({1, 3, 5, 7}));
    EXPECT_EQ(Elements(d->UnionFn25553304()), Range(1, 8));
    // A section without an element has no interior points.
    Fix(Section(1).NUMELEMENTS, "0");
    EXPECT_EQ(d->UnionFn25548848(it).SetSize(), 0);
    EXPECT_EQ(d->Sigma25478392(it), 0.0);
    EXPECT_EQ(d->Sigma25554168(), 9.0);
    EXPECT_EQ(d->Sigma25558216(), 9.0);
}

// ---------------------------------------------------------------------------
// Rounding

TEST(DomainRounding, HalvesGoAwayFromZeroAndEveryInputHasAResult)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        int round, trunc;
    };
    // A rounded value the int range cannot hold, or not a number, is the
    // integer indefinite value INT_MIN.  Truncated, a value past the int range
    // is held to it; not a number has none (0).
    const Case cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {std::nextafter(2.5, 0.0), 2, 2},
        {-1.7, -2, -1},
        {0.0, 0, 0},
        {8.0, 8, 8},
        {2147483647.4, INT_MAX, INT_MAX},
        {2147483647.9, INT_MIN, INT_MAX},  // rounds past the int range
        {2147483648.0, INT_MIN, INT_MAX},
        {-2147483648.4, INT_MIN, INT_MIN},  // rounds to -2147483648.9, still an int toward zero
        {-2147483648.6, INT_MIN, INT_MIN},  // rounds past the int range
        {-2147483647.6, INT_MIN, -2147483647},
        {1e300, INT_MIN, INT_MAX},
        {-1e300, INT_MIN, INT_MIN},
        {inf, INT_MIN, INT_MAX},
        {-inf, INT_MIN, INT_MIN},
        {nan, INT_MIN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(qx::RoundToInt(c.x), c.round);
        EXPECT_EQ(qx::TruncToInt(c.x), c.trunc);
    }
}

// Every section keeps at least the minimum node count, and its count grows
// with the spacing's share of the length up to the finest mesh that int node
// indices allow.  A share that is not a number or lies past the int range (a
// spacing of zero, negative, infinite, not a number or too fine for an int
// count) gives the minimum count, as the platform's conversion to INT_MIN
// and the rule "n < MIN gives MIN" do: never the finest mesh that fits.  No
// node index is ever negative.  The huge sections are given no element
// (NUMELEMENTS held at 0), so that no node position is written.
TEST_F(DomainTest, RoundingKeepsTheMinimumAndTheFinestIndexableMesh)
{
    struct Case {
        const char *name;
        const char *method;
        const char *length;   // the domain's, fixed
        const char *spacing;  // the section's, fixed; null: assigned
        int nodeCount;
        int nodeCountStatement;
        const char *polyPoints = nullptr;  // fixed with the minimum below; null: assigned
        const char *minimum = nullptr;
    };
    const Case cases[] = {
        {"zero length and spacing", "OCFE3", "0.0", nullptr, 3, 30},
        {"negative length", "OCFE4", "-1.0", "0.125", 4, 30},
        {"rounding up to one element", "CFD4", "1.0", "0.2", 8, 31},
        {"zero spacing", "BFD1", "1.0", "0.0", 2, 30},
        {"negative spacing", "CFD2", "1.0", "-0.125", 2, 30},
        {"spacing not a number", "OCFE3", "1.0", "nan", 3, 30},
        {"infinite spacing", "CFD4", "1.0", "inf", 4, 30},
        {"spacing too fine for an int", "OCFE3", "1.0", "1e-300", 3, 30},
        {"huge length", "CFD2", "1e300", "1.0", 2, 30},
        {"n at the int limit, n + NP past it", "CFD4", "2147483647.0", "1.0", 2147483644, 31},
        {"n rounds past the int limit", "OCFE2", "2147483647.5", "1.0", 2, 30},
        // Points held outside their range by the user: elements of NP + 1 = 0
        // intervals have no count; NP + 1 = -1 still gives one by the rule.
        {"elements of no interval", "XYZ", "1.0", nullptr, 2, 30, "-1", "2"},
        {"elements of -1 interval", "XYZ", "1.0", nullptr, 6, 31, "-2", "2"},
        // No whole number of elements within the int range keeps the minimum.
        {"minimum above the largest whole count", "CFD4", "2147483647.0", "1.0", INT_MAX, 30, "3", "2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QX_DOMAIN *domain = Make(DOMAINFactory, "R");
        QX_SECTIONDATAMODEL &s = (*domain->SECTION)(1);
        ASSERT_TRUE(zidaza::Fix(&domain->DISCRETIZATIONMETHOD, c.method));
        ASSERT_TRUE(zidaza::Fix(&*domain->LENGTH, c.length));
        if (c.spacing) {
            ASSERT_TRUE(zidaza::Fix(&*s.SPACINGPREFERENCE, c.spacing));
        }
        if (c.polyPoints) {
            ASSERT_TRUE(zidaza::Fix(&domain->NUMPOLYPOINTS, c.polyPoints));
            ASSERT_TRUE(zidaza::Fix(&domain->MINNODECOUNT, c.minimum));
        }
        const bool huge = c.nodeCount > 1000;
        if (huge) {
            ASSERT_TRUE(zidaza::Fix(&s.NUMELEMENTS, "0"));
        }
        zidaza::ClearLogs();
        if (c.nodeCount == INT_MAX) {
            // The node set [0 .. INT_MAX] holds more elements than an int
            // counts: the host refuses it once the count is assigned.
            EXPECT_THROW(Settle(*domain), zidaza::HostFailure);
            EXPECT_EQ(s.NODECOUNT.v(), c.nodeCount);
            EXPECT_EQ(StatementOf(s.NODECOUNT), c.nodeCountStatement);
            continue;
        }
        EXPECT_LE(Settle(*domain), 3);
        EXPECT_EQ(s.NODECOUNT.v(), c.nodeCount);
        EXPECT_EQ(StatementOf(s.NODECOUNT), c.nodeCountStatement);
        EXPECT_EQ(s.BASE.v(), 0);
        EXPECT_EQ(domain->ENDNODE.v(), c.nodeCount);
        if (!c.polyPoints && !huge) {
            EXPECT_EQ(s.NUMELEMENTS.v(), c.nodeCount / (domain->NUMPOLYPOINTS.v() + 1));
            EXPECT_DOUBLE_EQ((*domain->VALUE)(c.nodeCount).v(), (*domain->LENGTH).v()) << "the mesh spans the length";
        }
    }
}

// Sections whose node counts add up past the int range: the bases and the end
// node are held to the last index there is, never negative.
TEST_F(DomainTest, NodeIndicesPastTheIntRangeStayAtTheLast)
{
    // Three sections of length 1.5e9, 1.5e9 and 3e9 from the first call on
    // (the locations held), no elements, and a spacing of 1: the first two
    // take 1.5e9 node intervals each, the third, whose share lies past the
    // int range, the minimum.
    Fix(d->NUMSECTIONS, "3");
    Fix(*d->LENGTH, "6e9");
    Fix(*d->SPACINGPREFERENCE, "1.0");
    const char *locations[] = {"0.0", "1.5e9", "3e9"};
    for (int i = 1; i <= 3; ++i) {
        Fix(*Section(i).LOCATION, locations[i - 1]);
        Fix(Section(i).NUMELEMENTS, "0");
    }
    // The node set [0 .. ENDNODE] then holds more elements than an int
    // counts: the host refuses it when the next pass initialises it, after
    // every value below has been assigned.
    EXPECT_THROW(Settle(*d), zidaza::HostFailure);
    EXPECT_EQ(Section(1).NODECOUNT.v(), 1500000000);
    EXPECT_EQ(Section(2).NODECOUNT.v(), 1500000000);
    EXPECT_EQ(Section(3).NODECOUNT.v(), 2);
    EXPECT_EQ(Section(1).BASE.v(), 0);
    EXPECT_EQ(Section(2).BASE.v(), 1500000000);
    EXPECT_EQ(Section(3).BASE.v(), INT_MAX);
    EXPECT_EQ(d->ENDNODE.v(), INT_MAX);
    EXPECT_EQ(Section(3).INTERIOR.v().SetSize(), 0) << "its nodes lie past the last index";
    const QX_SetValue &interior = d->INTERIOR.v();
    ASSERT_GT(interior.SetSize(), 0);
    EXPECT_EQ(interior.IntAt(0), 1);
    EXPECT_EQ(interior.IntAt(interior.SetSize() - 1), INT_MAX - 1);
}

// A section whose nodes run past the last index: its elements write the
// positions of the nodes up to it, in order, and none past it (no index is
// held at the last one, so no position is overwritten).
TEST_F(DomainTest, NodesPastTheLastIndexHaveNoPosition)
{
    Fix(d->NUMSECTIONS, "2");
    Fix(Section(1).NODECOUNT, std::to_string(INT_MAX - 3));
    Fix(Section(1).NUMELEMENTS, "0");
    Fix(Section(1).INTERIOR, "");
    Fix(Section(2).NODECOUNT, "8");
    Fix(Section(2).NUMELEMENTS, "8");
    zidaza::ClearLogs();
    // The node set [0 .. INT_MAX] is refused when the next pass initialises
    // it, after the first pass has placed the nodes.
    EXPECT_THROW(Settle(*d), zidaza::HostFailure);
    EXPECT_EQ(Section(2).BASE.v(), INT_MAX - 3);
    EXPECT_EQ(d->ENDNODE.v(), INT_MAX);
    const QX_SetValue &inner = Section(2).INTERIOR.v();
    ASSERT_EQ(inner.SetSize(), 3);
    EXPECT_EQ(inner.IntAt(0), INT_MAX - 2);
    EXPECT_EQ(inner.IntAt(2), INT_MAX);
    // BFD1: element j of section 2 ends at node BASE + j; elements 1 to 3 end
    // within the index range, element 4 and on past it.
    auto element = [&](const QX_VarParamProp *node) {
        for (int j = 1; j <= 3; ++j)
            if (node == &(*d->VALUE)(INT_MAX - 3 + j))
                return j;
        return 0;
    };
    std::vector<int> written;
    for (const auto &a : zidaza::AssignmentLog())
        if (a.statement == 46 || a.statement == 48)
            written.push_back(element(a.target));
    ASSERT_FALSE(written.empty());
    const std::vector<int> round = {1, 2, 3};
    for (std::size_t k = 0; k < written.size(); ++k)
        EXPECT_EQ(written[k], round[k % 3]) << k;
    EXPECT_DOUBLE_EQ(Node(INT_MAX), (*Section(2).LOCATION).v() + 3 * Section(2).ELEMENTLENGTH.v());
}

}  // namespace
