// Ports, multiports and the generic structure, stream, signal and connection
// types, seen through the stand-in host.
#include "support.h"
#include "connectivity/connection.h"
#include "connectivity/control_signal.h"
#include "connectivity/generic_model.h"
#include "connectivity/generic_port.h"
#include "connectivity/generic_stream.h"
#include "connectivity/generic_structure.h"
#include "connectivity/multiport.h"
#include "standin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

namespace {

// Adds nothing to the host fixture. It gives the plain tests here one suite name and serves as the
// base of the two typed fixtures further down, so set-up common to all of them belongs in this
// class.
class ConnectivityTest : public qxtest::HostTest {};

using qxtest::Loaded;

// Filters the host's one registration list down to the entries of a single owner, keeping their
// order. Tests that create several objects need it, because the list mixes the entries of all of
// them.
std::vector<const zidaza::Registration *> RegistrationsOf(const QX_Containable *owner)
{
    // The pointers lead into the host's own list, not to copies, so read them before another
    // registration or a reset changes that list.
    std::vector<const zidaza::Registration *> out;
    for (const auto &r : zidaza::Registrations())
        if (r.owner == owner)
            out.push_back(&r);
    return out;
}

// Turns the value the host holds for a property into text that can be compared in one expectation.
std::string ValueText(const QX_Containable *object)
{
    const QX_SetValue *value = zidaza::ValueOf(object);
    return value == nullptr ? "<none>" : zidaza::FormatValue(*value);
}

// ---------------------------------------------------------------------------
// Registrations of every type: names, order, descriptions, directions,
// export state and host port types.

struct Property {
    const char *name;
    QX_Direction direction;
    bool exported;
    QX_HostPortType portType;
    const char *description;  // null: none
};

// One row of the table that drives the registration test. A row sets either factory or make: when
// factory is not null the object comes from the loaded library and make is never called. The
// properties stand in the order in which they must be registered, and their number must match
// exactly, so an empty list demands that the type registers nothing.
struct TypeCase {
    const char *label;
    const char *factory;  // exported name prefix of a top-level type, else null
    std::function<QX_Type *()> make;
    const char *id;  // its description and type test; null: the host base's
    std::vector<Property> properties;
};

constexpr QX_Direction kNone = QX_DirNone, kIn = QX_DirInput, kOut = QX_DirOutput;
constexpr QX_HostPortType kPlain = QX_PortPlain, kConn = QX_PortConnection;

const Property kNotes{"USERNOTES", kNone, true, kPlain, nullptr};
const Property kList{"COMPONENTLIST", kNone, true, kPlain, nullptr};
// Signals and connections use the same two names and directions for their ends. They differ in the
// rest: a signal's ends are plain and not exported, a connection's are exported and carry the
// connection port type. Swapping the two pairs in the table below would therefore fail on those
// two properties.
const Property kSignalSource{"SOURCE", kIn, false, kPlain, nullptr};
const Property kSignalDest{"DEST", kOut, false, kPlain, nullptr};
const Property kConnSource{"SOURCE", kIn, true, kConn, nullptr};
const Property kConnDest{"DEST", kOut, true, kConn, nullptr};
// The one shared property here with a description. For the others the null pointer demands that
// the host was given no description at all, which is tested apart from an empty text.
const Property kConnections{"CONNECTION", kNone, true, kPlain, "Active Multiport connections"};

// Gives the table a plain function pointer for types that have no exported factory. The object
// comes back with no reference counted yet, so the test's first AddRef answers 1 and one Release
// frees it.
template <class T>
QX_Type *Make()
{
    return new T();
}

// Builds the table afresh on each call. The multiport rows at its end come from the list in
// multiports.def, so a class added there is tested without a change here. Their id is null because
// they answer with the id of their host base, and the identity checks are then skipped.
std::vector<TypeCase> AllTypes()
{
    return {
        {"GENERICSTRUCTURE", "GENERICSTRUCTURE", nullptr, "Structure GENERICSTRUCTURE\tV7.2", {kNotes, kList}},
        {"GENERICSTREAM",
         "GENERICSTREAM",
         nullptr,
         "Stream GENERICSTREAM\tV7.2",
         {kNotes,
          kList,
          {"QX_UNCONNECTABLEINPUT", kIn, false, kPlain, nullptr},
          {"QX_UNCONNECTABLEOUTPUT", kOut, false, kPlain, nullptr},
          {"INPUTSIGNAL", kIn, false, kPlain, nullptr},
          {"OUTPUTSIGNAL", kOut, false, kPlain, nullptr}}},
        {"GENERICCONTROLSIGNAL",
         "GENERICCONTROLSIGNAL",
         nullptr,
         "Model GENERICCONTROLSIGNAL\tV7.2",
         {kNotes, kSignalSource, kSignalDest}},
        {"CONTROLSIGNAL", "CONTROLSIGNAL", nullptr, "Model CONTROLSIGNAL\tV7.2", {kNotes, kSignalSource, kSignalDest}},
        {"GENERICCONNECTION",
         "GENERICCONNECTION",
         nullptr,
         "Model GENERICCONNECTION\tV7.2",
         {kNotes, kConnSource, kConnDest}},
        {"CONNECTION", "CONNECTION", nullptr, "Model CONNECTION\tV7.2", {kNotes, kConnSource, kConnDest}},
        {"GENERICPORT",
         nullptr,
         Make<QX_GENERICPORT>,
         "Port GENERICPORT\tV7.2",
         {{"ISCONNECTED", kNone, true, kPlain, nullptr},
          {"ISLINKED", kNone, true, kPlain, nullptr},
          {"COMPONENTLIST", kNone, true, kPlain, nullptr}}},
        {"CONNECTIONPORT", nullptr, Make<QX_CONNECTIONPORT>, "Port CONNECTIONPORT\tV7.2", {}},
#define QX_MULTIPORT_CLASS(NAME, PORT) {#NAME, nullptr, Make<NAME>, nullptr, {kConnections}},
#include "connectivity/multiports.def"
#undef QX_MULTIPORT_CLASS
    };
}

// Walks the table and takes each type through its whole life: creation, identity, registrations,
// reference count and release. The order matters, since the registrations can only be read while
// the object is alive.
TEST_F(ConnectivityTest, EveryTypeRegistersItsPropertiesOnceInOrder)
{
    Loaded lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    std::vector<int *> infos;
    for (const TypeCase &c : AllTypes()) {
        SCOPED_TRACE(c.label);
        // Starts the type with an empty registration list, which is what allows the size check
        // below to demand exactly this type's properties. The heap is measured after the reset and
        // before the object exists, so the final comparison covers the object alone.
        zidaza::Reset();
        const zidaza::HeapStats before = zidaza::Heap();
        QX_Type *object = nullptr;
        if (c.factory != nullptr) {
            const std::string prefix = c.factory;
            // The exported names are built from the prefix: GENERICSTREAM gives
            // GENERICSTREAMFactory, GENERICSTREAMPropertyInfo, _CompatibilityGENERICSTREAM and
            // _JacDataGENERICSTREAM. The first two are functions and the last two are data, so the
            // latter are read through pointers.
            auto factory = lib.Symbol<QX_Type *()>(prefix + "Factory");
            auto info = lib.Symbol<int *()>(prefix + "PropertyInfo");
            const int *compatibility = lib.Symbol<const int>("_Compatibility" + prefix);
            const int *jacData = lib.Symbol<const int>("_JacData" + prefix);
            ASSERT_TRUE(factory && info && compatibility && jacData);
            EXPECT_EQ(*compatibility, 6);
            EXPECT_EQ(*jacData, 22);
            ASSERT_NE(info(), nullptr);
            EXPECT_EQ(*info(), 0);
            // Compares addresses, not contents. All these words hold 0, so two types sharing one
            // word would pass the value check above and be caught only here.
            for (int *other : infos)
                EXPECT_NE(info(), other);  // one word per type
            infos.push_back(info());
            object = factory();
        } else {
            object = c.make();
        }
        ASSERT_NE(object, nullptr);

        if (c.id != nullptr) {
            EXPECT_STREQ(object->QX_DefaultDESCRIPTION(), c.id);
            EXPECT_TRUE(object->ContainerDerivesFrom(c.id));
        }
        // A null name must answer false, and this holds for the multiports too, whose other
        // identity checks are skipped.
        EXPECT_FALSE(object->ContainerDerivesFrom(nullptr));

        const auto &regs = zidaza::Registrations();
        // Stops the test on a wrong count, because the loop below uses one index for both lists
        // and would otherwise read past the end of the shorter one.
        ASSERT_EQ(regs.size(), c.properties.size());  // nothing else anywhere, each once
        for (std::size_t k = 0; k < regs.size(); ++k) {
            const Property &p = c.properties[k];
            const zidaza::Registration &r = regs[k];
            SCOPED_TRACE(p.name);
            EXPECT_EQ(r.owner, object);
            EXPECT_EQ(r.name, p.name);
            EXPECT_EQ(r.hasDescription, p.description != nullptr);
            EXPECT_EQ(r.description, p.description != nullptr ? p.description : "");
            EXPECT_EQ(r.direction, p.direction);
            EXPECT_FALSE(r.flag);
            EXPECT_EQ(r.form, zidaza::Form::Type);
            // Export state, port type, direction and owner are asked of the property itself, while
            // the lines above read what was logged at registration. The direction is checked both
            // ways, so a property whose own state disagrees with its log entry fails.
            EXPECT_EQ(zidaza::IsExported(r.property), p.exported);
            EXPECT_EQ(zidaza::PortTypeOf(r.property), p.portType);
            EXPECT_EQ(zidaza::DirectionOf(r.property), p.direction);
            EXPECT_EQ(zidaza::OwnerOf(r.property), object);
        }

        if (c.factory != nullptr) {
            // One reference, the host's: releasing it frees every block.
            EXPECT_EQ(object->AddRef(), 2u);
            // The added reference is given back first and the original one second. Counts of 2, 1
            // and 0 show that the factory handed over exactly one reference. The object must not
            // be touched after the last call.
            EXPECT_EQ(object->Release(), 1u);
            EXPECT_EQ(object->Release(), 0u);
        } else {
            EXPECT_EQ(object->AddRef(), 1u);  // nothing added by the library
            EXPECT_EQ(object->Release(), 0u);
        }
        EXPECT_EQ(zidaza::Heap().live, before.live);
    }
}

// Checks the failure path of the factories: a refused allocation must come back as a null pointer,
// with no block left behind and no property registered.
TEST_F(ConnectivityTest, FactoriesAnswerNullWhenTheHeapIsFull)
{
    Loaded lib;
    for (const TypeCase &c : AllTypes()) {
        if (c.factory == nullptr)
            continue;
        SCOPED_TRACE(c.label);
        auto factory = lib.Symbol<QX_Type *()>(std::string(c.factory) + "Factory");
        ASSERT_NE(factory, nullptr);
        const std::size_t live = zidaza::Heap().live;
        // Arms one refusal just before the call, so that it hits the factory and not the symbol
        // lookup or the test's own strings. The count is set back to 0 directly afterwards, to
        // keep a refusal that was not used up from reaching later code.
        zidaza::FailNextAllocations(1);
        EXPECT_EQ(factory(), nullptr);
        zidaza::FailNextAllocations(0);
        EXPECT_EQ(zidaza::Heap().live, live);
        // Holds for the whole loop and not just for this type, since no factory called so far has
        // produced an object.
        EXPECT_TRUE(zidaza::Registrations().empty());
    }
}

// ---------------------------------------------------------------------------
// Type identity

TEST_F(ConnectivityTest, ContainerDerivesFromMatchesOwnAndParentIdsIgnoringCase)
{
    QX_GENERICPORT genericPort;
    QX_CONNECTIONPORT connectionPort;
    QX_CONTROLPORT controlPort;
    QX_GENERICSTRUCTURE structure;
    QX_GENERICSTREAM stream;
    QX_GENERICCONTROLSIGNAL genericSignal;
    QX_CONTROLSIGNAL signal;
    QX_GENERICCONNECTION genericConnection;
    QX_CONNECTION connection;

    struct Case {
        QX_Type *object;
        const char *name;
        bool expected;
    };
    // The whole id counts, including the leading kind word, the tab and the version: "Port
    // GENERICPORT" without its version is refused, and so is "Model GENERICSTREAM" with the wrong
    // kind. The chain runs one way: a CONTROLSIGNAL answers to GENERICCONTROLSIGNAL, but not the
    // reverse. The ports do not chain at all, so neither CONNECTIONPORT nor CONTROLPORT answers to
    // GENERICPORT.
    const Case cases[] = {
        {&connectionPort, "Port CONNECTIONPORT\tV7.2", true},
        {&connectionPort, "port connectionPORT\tv7.2", true},
        {&connectionPort, "Port CONTROLPORT\tV7.2", false},
        {&connectionPort, "Port GENERICPORT\tV7.2", false},
        {&genericPort, "PORT GENERICPORT\tV7.2", true},
        {&genericPort, "Port CONNECTIONPORT\tV7.2", false},
        {&genericPort, "Port GENERICPORT", false},
        {&controlPort, "Port GENERICPORT\tV7.2", false},
        {&structure, "structure genericstructure\tv7.2", true},
        {&structure, "Model GENERICSTRUCTURE\tV7.2", false},
        {&stream, "Stream GENERICSTREAM\tV7.2", true},
        {&stream, "Model GENERICSTREAM\tV7.2", false},
        {&genericSignal, "Model GENERICCONTROLSIGNAL\tV7.2", true},
        {&genericSignal, "Model CONTROLSIGNAL\tV7.2", false},
        {&signal, "Model CONTROLSIGNAL\tV7.2", true},
        {&signal, "MODEL genericcontrolsignal\tV7.2", true},
        {&signal, "Model GENERICCONNECTION\tV7.2", false},
        {&genericConnection, "Model GENERICCONNECTION\tV7.2", true},
        {&genericConnection, "Model CONNECTION\tV7.2", false},
        {&connection, "model CONNECTION\tv7.2", true},
        {&connection, "Model GenericConnection\tV7.2", true},
        {&connection, "Model GENERICCONTROLSIGNAL\tV7.2", false},
        {&connection, "Model CONNECTION", false},
        {&connection, "", false},
        {&connection, nullptr, false},
        {&signal, nullptr, false},
        {&structure, nullptr, false},
    };
    for (const Case &c : cases) {
        // The null name is replaced by a word for the trace, because building a std::string from a
        // null pointer is undefined.
        SCOPED_TRACE(std::string(c.object->QX_DefaultDESCRIPTION()) + " / " + (c.name ? c.name : "null"));
        EXPECT_EQ(c.object->ContainerDerivesFrom(c.name), c.expected);
    }

    // The description is the container id itself, not a copy.
    EXPECT_EQ(genericPort.QX_DefaultDESCRIPTION(), QX_GENERICPORT::QX_ContainerId());
    // EXPECT_EQ on two character pointers compares addresses, unlike the EXPECT_STREQ used for the
    // table, so an equal text stored elsewhere would fail.
    EXPECT_EQ(connectionPort.QX_DefaultDESCRIPTION(), QX_CONNECTIONPORT::QX_ContainerId());
    EXPECT_EQ(signal.QX_DefaultDESCRIPTION(), QX_CONTROLSIGNAL::QX_ContainerId());
    EXPECT_EQ(connection.QX_DefaultDESCRIPTION(), QX_CONNECTION::QX_ContainerId());
    EXPECT_EQ(&*connection, &connection);
    EXPECT_EQ(&*genericPort, &genericPort);
}

// The wrappers of the types made here report each type's own name; arrays and
// multiports report their host base's.
template <class T>
void ExpectWrapperName(const char *expected)
{
    // Both wrappers are default constructed and hold no object, so the name has to come from the
    // type alone.
    QX_External<T> external;
    QX_Virtual<T> holder;
    EXPECT_EQ(external.ExternalTypeName(), expected);
    EXPECT_EQ(holder.VirtualBaseType(), expected);
}

TEST_F(ConnectivityTest, WrappersReportTheTypeNames)
{
    ExpectWrapperName<QX_GENERICPORT>(QX_GENERICPORT::QX_ContainerId());
    ExpectWrapperName<QX_CONNECTIONPORT>(QX_CONNECTIONPORT::QX_ContainerId());
    ExpectWrapperName<QX_GENERICSTRUCTURE>(QX_GENERICSTRUCTURE::QX_ContainerId());
    ExpectWrapperName<QX_GENERICSTREAM>(QX_GENERICSTREAM::QX_ContainerId());
    ExpectWrapperName<QX_GENERICCONTROLSIGNAL>(QX_GENERICCONTROLSIGNAL::QX_ContainerId());
    ExpectWrapperName<QX_CONTROLSIGNAL>(QX_CONTROLSIGNAL::QX_ContainerId());
    ExpectWrapperName<QX_GENERICCONNECTION>(QX_GENERICCONNECTION::QX_ContainerId());
    ExpectWrapperName<QX_CONNECTION>(QX_CONNECTION::QX_ContainerId());
    ExpectWrapperName<QX_ARRAY_S<QX_CONTROLPORT, QX_CONTROLPORT>>(QX_Matrix::QX_ContainerId());
    ExpectWrapperName<QX_ARRAY_S<QX_GENERICPORT, QX_GENERICPORT>>(QX_Matrix::QX_ContainerId());
    ExpectWrapperName<QX_ARRAY_S<QX_CONNECTIONPORT, QX_CONNECTIONPORT>>(QX_Matrix::QX_ContainerId());
// Expands to one check per class in the list. The expected id is the same for all of them, so the
// port argument of the macro goes unused.
#define QX_MULTIPORT_CLASS(NAME, PORT) ExpectWrapperName<NAME>(QX_MULTIPORT_BaseType::QX_ContainerId());
#include "connectivity/multiports.def"
#undef QX_MULTIPORT_CLASS

    // A default connection made for the host has its ports registered.
    QX_Virtual<QX_CONNECTION> holder;
    // The three registrations expected below are USERNOTES, SOURCE and DEST. The holder still
    // answers null afterwards, which means it did not keep the object; the test owns it and has to
    // delete it.
    QX_Type *made = holder.NewDefaultVirtual();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RegistrationsOf(made).size(), 3u);
    EXPECT_EQ(holder.get(), nullptr);
    delete made;
}

// ---------------------------------------------------------------------------
// Ports

TEST_F(ConnectivityTest, GenericPortAnswersItsFlagAndComponentList)
{
    // The false argument suppresses registration only. The members exist all the same, so the
    // accessors must still return their addresses.
    QX_GENERICPORT bare(false);
    EXPECT_TRUE(zidaza::Registrations().empty());
    EXPECT_EQ(bare.ComponentList(), &bare.COMPONENTLIST);
    EXPECT_EQ(bare.IsConnected(), &bare.ISCONNECTED);

    QX_GENERICPORT port;
    EXPECT_EQ(port.IsConnected(), &port.ISCONNECTED);
    EXPECT_EQ(ValueText(port.IsConnected()), "0");  // the host's default: false
    // The host reaches them through the virtual table.
    QX_Containable &asHost = port;
    EXPECT_EQ(asHost.ComponentList(), &port.COMPONENTLIST);
    EXPECT_EQ(asHost.IsConnected(), &port.ISCONNECTED);

    // operator= copies both flags, the component list and the three ints.
    ASSERT_TRUE(zidaza::Fix(&port.ISCONNECTED, "1"));
    ASSERT_TRUE(zidaza::Fix(&port.ISLINKED, "1"));
    ASSERT_TRUE(zidaza::Fix(&port.COMPONENTLIST, "water"));
    port.m_GroupBase = 11;
    port.m_LocalEqnCount = 12;
    port.m_LocalNZCount = 13;
    // The target was built without registering and has to stay that way: assignment carries values
    // and bookkeeping over but must not enter the target's properties with the host, as the last
    // check here confirms.
    bare = port;
    EXPECT_EQ(ValueText(&bare.ISCONNECTED), "1");
    EXPECT_EQ(ValueText(&bare.ISLINKED), "1");
    EXPECT_EQ(ValueText(&bare.COMPONENTLIST), ValueText(&port.COMPONENTLIST));
    EXPECT_EQ(bare.m_GroupBase, 11);
    EXPECT_EQ(bare.m_LocalEqnCount, 12);
    EXPECT_EQ(bare.m_LocalNZCount, 13);
    EXPECT_TRUE(RegistrationsOf(&bare).empty());
}

// Runs the passes on ports that have no equations of their own. What comes back must be the base's
// result, and the only trace left is the bookkeeping of the level.
TEST_F(ConnectivityTest, PortsHaveBarePasses)
{
    QX_GENERICPORT generic;
    QX_CONNECTIONPORT connection;
    for (QX_ModelType *port : std::vector<QX_ModelType *>{&generic, &connection}) {
        SCOPED_TRACE(port->QX_DefaultDESCRIPTION());
        // The three numbers are the base's results for assignments, structure pass and expression
        // pass, in that order. They differ, so a pass that returned the result of another would be
        // noticed: 4 is expected from the structure pass, 9 from the expression pass and -6 from
        // the assignments.
        zidaza::SetBaseResults(-6, 4, 9);
        zidaza::SetLastGroup(21);
        EXPECT_EQ(zidaza::RunStructurePass(*port).result, 4);
        const zidaza::ExpressionPass x = zidaza::RunExpressionPass(*port, 4);
        EXPECT_EQ(x.result, 9);
        EXPECT_EQ(x.resetCount, 1);
        EXPECT_EQ(x.written, 0u);
        EXPECT_EQ(port->ExecuteAssignments(2, 3), -6);
        // With no equations there is nothing to evaluate, so both calls have to answer 0 even when
        // the first argument is null.
        EXPECT_EQ(port->Residuals(nullptr, 1, 2), 0);
        EXPECT_EQ(port->Jacobian(nullptr, 1, 2), 0);
    }
    EXPECT_EQ(generic.m_GroupBase, 21);
    EXPECT_EQ(connection.m_GroupBase, 21);
    EXPECT_EQ(generic.m_LocalEqnCount + generic.m_LocalNZCount, 0);
    EXPECT_EQ(connection.m_LocalEqnCount + connection.m_LocalNZCount, 0);
}

// Every level without equations: after a failed base expression pass too,
// its result comes back unchanged and each class level (Type's own, then its
// Parents') stores that it wrote no Jacobian entry (it kept the last pass's
// count).
template <class Type, class... Parents>
void ExpectNoEntriesAfterAFailedBase()
{
    Type object;
    SCOPED_TRACE(object.QX_DefaultDESCRIPTION());
    // Each class level declares its own m_LocalNZCount, and the derived one hides the parent's.
    // The cast to the parent type is what reaches the hidden counter. With no parents given the
    // pack is empty and the list holds one pointer.
    const std::vector<int *> counts{&object.m_LocalNZCount, &static_cast<Parents &>(object).m_LocalNZCount...};
    // A value no pass here would store, so a counter that was left alone is told apart from one
    // that was set to 0.
    for (int *count : counts)
        *count = 99;
    zidaza::SetBaseResults(0, 0, -5);
    const zidaza::ExpressionPass x = zidaza::RunExpressionPass(object, 4);
    EXPECT_EQ(x.result, -5);
    // One reset is due per class level: 1 for a type given without parents, 2 for QX_CONTROLSIGNAL
    // with its generic parent.
    EXPECT_EQ(x.resetCount, static_cast<int>(counts.size()));
    EXPECT_EQ(x.written, 0u);
    for (int *count : counts)
        EXPECT_EQ(*count, 0);
}

// A parent has to be named for the two derived types. Without it their second reset would not
// match the expected count, and the parent's counter would go unchecked.
TEST_F(ConnectivityTest, FailedBaseExpressionPassLeavesNoEntries)
{
    ExpectNoEntriesAfterAFailedBase<QX_GENERICMODEL>();
    ExpectNoEntriesAfterAFailedBase<QX_GENERICSTRUCTURE>();
    ExpectNoEntriesAfterAFailedBase<QX_GENERICSTREAM>();
    ExpectNoEntriesAfterAFailedBase<QX_GENERICPORT>();
    ExpectNoEntriesAfterAFailedBase<QX_CONNECTIONPORT>();
    ExpectNoEntriesAfterAFailedBase<QX_CONTROLPORT>();
    ExpectNoEntriesAfterAFailedBase<QX_CONTROLSIGNAL, QX_GENERICCONTROLSIGNAL>();
    ExpectNoEntriesAfterAFailedBase<QX_CONNECTION, QX_GENERICCONNECTION>();
}

// ---------------------------------------------------------------------------
// Root and derived class levels

// The two derived types with their generic parents.
template <class Derived, class Parent>
struct LevelPair {
    using D = Derived;
    using P = Parent;
};

// Runs the tests below once for the signal pair and once for the connection pair. They take the
// derived type from TypeParam::D and its parent from TypeParam::P, so both families must keep to
// the same rules.
template <class Pair>
class ConnectionAndSignalLevels : public ConnectivityTest {
};

using DerivedPairs = ::testing::Types<LevelPair<QX_CONTROLSIGNAL, QX_GENERICCONTROLSIGNAL>,
                                      LevelPair<QX_CONNECTION, QX_GENERICCONNECTION>>;
TYPED_TEST_SUITE(ConnectionAndSignalLevels, DerivedPairs);

TYPED_TEST(ConnectionAndSignalLevels, StructurePassKeepsEachLevelsBookkeeping)
{
    // The object and the parent reference are one object seen at two levels. Going through the
    // reference is the way to the parent's own integers, which the derived class hides behind
    // members of the same names.
    typename TypeParam::D object;
    typename TypeParam::P &parent = object;
    // Different start values for the two levels, so that a failing pass which copied one level's
    // group to the other would show.
    object.m_GroupBase = 17;
    parent.m_GroupBase = 18;
    object.m_LocalEqnCount = parent.m_LocalEqnCount = 5;

    // A failing base: the result comes back unchanged, nothing is written.
    zidaza::SetBaseResults(0, -3, 0);
    // Group 40 is already on offer during the failing pass. That 17 and 18 survive shows the
    // result is tested before the group is stored. The second pass returns 8, which counts as
    // success, and then both levels take 40 and clear their equation counts from 5 to 0.
    zidaza::SetLastGroup(40);
    EXPECT_EQ(zidaza::RunStructurePass(object).result, -3);
    EXPECT_EQ(object.m_GroupBase, 17);
    EXPECT_EQ(parent.m_GroupBase, 18);
    EXPECT_EQ(object.m_LocalEqnCount, 5);
    EXPECT_EQ(parent.m_LocalEqnCount, 5);

    zidaza::SetBaseResults(0, 8, 0);
    EXPECT_EQ(zidaza::RunStructurePass(object).result, 8);
    EXPECT_EQ(object.m_GroupBase, 40);
    EXPECT_EQ(parent.m_GroupBase, 40);
    EXPECT_EQ(object.m_LocalEqnCount, 0);
    EXPECT_EQ(parent.m_LocalEqnCount, 0);
}

// The derived type resets the expression interface once for itself and once through its parent,
// two in all, while the parent type on its own resets it once. The result of the base comes back
// unchanged in both cases.
TYPED_TEST(ConnectionAndSignalLevels, ExpressionPassResetsOncePerLevel)
{
    typename TypeParam::D object;
    typename TypeParam::P &parent = object;
    typename TypeParam::P generic;
    object.m_LocalNZCount = parent.m_LocalNZCount = generic.m_LocalNZCount = 99;
    zidaza::SetBaseResults(0, 0, 12);
    const zidaza::ExpressionPass x = zidaza::RunExpressionPass(object, 8);
    EXPECT_EQ(x.result, 12);
    EXPECT_EQ(x.resetCount, 2);
    EXPECT_EQ(x.written, 0u);
    EXPECT_EQ(object.m_LocalNZCount, 0);
    EXPECT_EQ(parent.m_LocalNZCount, 0);

    const zidaza::ExpressionPass g = zidaza::RunExpressionPass(generic, 8);
    EXPECT_EQ(g.result, 12);
    EXPECT_EQ(g.resetCount, 1);
    EXPECT_EQ(generic.m_LocalNZCount, 0);
}

TYPED_TEST(ConnectionAndSignalLevels, AssignmentsPassTheBaseStatusThrough)
{
    typename TypeParam::D object;
    typename TypeParam::P generic;
    // Zero, a negative and a positive status are all tried, because none of them may be altered or
    // treated as a special case on the way up.
    for (long status : {0L, -4L, 7L}) {
        zidaza::SetBaseResults(status, 0, 0);
        // Empties the call log for each status, so the two entries read below belong to this
        // round.
        zidaza::ClearLogs();
        EXPECT_EQ(object.ExecuteAssignments(5, 7), status);
        EXPECT_EQ(generic.ExecuteAssignments(5, 7), status);
        // The derived level lowers the level once for its parent and the
        // parent once more for the host; the context passes unchanged.
        const auto &calls = zidaza::BaseAssignmentCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].object, static_cast<QX_Container *>(&object));
        // Called with level 5, the derived object reaches the host at 5 - 1 - 1 = 3, and the
        // stand-alone parent at 5 - 1 = 4. The recorded object is compared through a base pointer,
        // since that is how the host saw it.
        EXPECT_EQ(calls[0].level, 3);
        EXPECT_EQ(calls[0].context, 7);
        EXPECT_EQ(calls[1].object, static_cast<QX_Container *>(&generic));
        EXPECT_EQ(calls[1].level, 4);
        EXPECT_EQ(calls[1].context, 7);
    }
    EXPECT_TRUE(zidaza::AssignmentLog().empty());
    EXPECT_TRUE(zidaza::IndexSetLog().empty());
}

TYPED_TEST(ConnectionAndSignalLevels, RegistersOnlyThroughItsOwnConstruct)
{
    typename TypeParam::D built(true);
    const auto regs = RegistrationsOf(&built);
    ASSERT_EQ(regs.size(), 3u);
    EXPECT_EQ(regs[0]->name, "USERNOTES");
    EXPECT_EQ(regs[1]->name, "SOURCE");
    EXPECT_EQ(regs[2]->name, "DEST");

    // An object built with false registers nothing until Construct is called, and that call must
    // then give the same three properties as building with true. A derived level that added
    // entries of its own would raise the count above 3.
    typename TypeParam::D bare(false);
    EXPECT_TRUE(RegistrationsOf(&bare).empty());
    bare.Construct();  // the parent's properties, once
    EXPECT_EQ(RegistrationsOf(&bare).size(), 3u);

    // operator= copies both levels' ints.
    typename TypeParam::P &parentOfBuilt = built;
    built.m_GroupBase = 1;
    built.m_LocalEqnCount = 2;
    built.m_LocalNZCount = 3;
    parentOfBuilt.m_GroupBase = 4;
    parentOfBuilt.m_LocalEqnCount = 5;
    parentOfBuilt.m_LocalNZCount = 6;
    bare = built;
    typename TypeParam::P &parentOfBare = bare;
    // Packs three one-digit integers into one number: 1, 2 and 3 become 123 and the parent's 4, 5
    // and 6 become 456. All six differ, so a skipped field or a mix-up between the levels changes
    // a digit.
    EXPECT_EQ(bare.m_GroupBase * 100 + bare.m_LocalEqnCount * 10 + bare.m_LocalNZCount, 123);
    EXPECT_EQ(parentOfBare.m_GroupBase * 100 + parentOfBare.m_LocalEqnCount * 10 + parentOfBare.m_LocalNZCount, 456);
}

TEST_F(ConnectivityTest, StructureAndStreamHaveBarePassesAndComponentLists)
{
    QX_GENERICSTRUCTURE structure;
    QX_GENERICSTREAM stream;
    // The cast makes the call go through the virtual table from the host's base class, so an
    // accessor that failed to override it would not return the member's address.
    EXPECT_EQ(static_cast<QX_Containable &>(structure).ComponentList(), &structure.COMPONENTLIST);
    EXPECT_EQ(static_cast<QX_Containable &>(stream).ComponentList(), &stream.COMPONENTLIST);
    EXPECT_TRUE(structure.IsStructureType());
    for (QX_ModelType *object : std::vector<QX_ModelType *>{&structure, &stream}) {
        SCOPED_TRACE(object->QX_DefaultDESCRIPTION());
        zidaza::SetBaseResults(3, 2, 5);
        zidaza::SetLastGroup(9);
        EXPECT_EQ(zidaza::RunStructurePass(*object).result, 2);
        const zidaza::ExpressionPass x = zidaza::RunExpressionPass(*object, 4);
        EXPECT_EQ(x.result, 5);
        EXPECT_EQ(x.resetCount, 1);  // the structure resets its own expression interface too
        EXPECT_EQ(object->ExecuteAssignments(1, 1), 3);
    }
    EXPECT_EQ(structure.m_GroupBase, 9);
    EXPECT_EQ(stream.m_GroupBase, 9);
}

// ---------------------------------------------------------------------------
// Global-structure reference

// A class level over the structure that chains its type test to it.
class TestStructureLevel : public QX_GENERICSTRUCTURE {
public:
    // Built without registering, since the tests need only its identity. Its type test tries its
    // own id first and falls back to the structure's, so it answers to both.
    TestStructureLevel() : QX_GENERICSTRUCTURE(false) {}
    bool ContainerDerivesFrom(const char *name) override
    {
        return qx::IdMatches(name, "Structure TESTLEVEL\tV7.2") || QX_GENERICSTRUCTURE::ContainerDerivesFrom(name);
    }
};

TEST_F(ConnectivityTest, GlobalStructureReferenceTestsCompatibility)
{
    QX_GLOBALSTRUCTUREREFNAME<QX_GENERICSTRUCTURE> ref;
    QX_GENERICSTRUCTURE structure;
    TestStructureLevel level;
    QX_GENERICMODEL model;
    QX_CONNECTION connection;
    // The structure itself and a level derived from it are accepted. A model and a connection are
    // refused although they are valid objects, and a null pointer answers false.
    EXPECT_TRUE(ref.CheckCompatibleStructureType(&structure));
    EXPECT_TRUE(ref.CheckCompatibleStructureType(&level));
    EXPECT_FALSE(ref.CheckCompatibleStructureType(&model));
    EXPECT_FALSE(ref.CheckCompatibleStructureType(&connection));
    EXPECT_FALSE(ref.CheckCompatibleStructureType(nullptr));

    // The host resolves the name; both accessors follow it.
    ref.m_Structure = &structure;
    EXPECT_EQ(&*ref, &structure);
    QX_GENERICSTRUCTURE &converted = ref;
    EXPECT_EQ(&converted, &structure);
    // Assignment has to carry over the instance the reference has been resolved to, so the copy
    // can be followed at once.
    QX_GLOBALSTRUCTUREREFNAME<QX_GENERICSTRUCTURE> other;
    other = ref;
    EXPECT_EQ(&*other, &structure);

    // Naming nothing, there is no instance to follow.
    QX_GLOBALSTRUCTUREREFNAME<QX_GENERICSTRUCTURE> unresolved;
    // The death test runs the statement in a child process and matches its error output against
    // the pattern, so the abort ends the child and not this test. The wildcard leaves room for
    // whatever the message prints in the middle.
    EXPECT_DEATH(*unresolved, "global structure reference .* followed before it names an instance");
}

TEST_F(ConnectivityTest, DummyInstancesAreFreshRegisteredStructures)
{
    QX_GLOBALSTRUCTUREREFNAME<QX_GENERICSTRUCTURE> ref;
    // Both instances are later disposed of in different ways, and the heap must return to this
    // count after both.
    const std::size_t live = zidaza::Heap().live;
    QX_ModelType *a = ref.CreateDummyInstance();
    QX_ModelType *b = ref.CreateDummyInstance();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->ContainerDerivesFrom(QX_GENERICSTRUCTURE::QX_ContainerId()));
    EXPECT_EQ(RegistrationsOf(a).size(), 2u);
    EXPECT_EQ(RegistrationsOf(b).size(), 2u);
    // The answer 1 shows that the count stood at 0 before. The Release that follows brings it back
    // to 0 and so frees the first instance, which may not be used again. The second never had a
    // reference and is deleted directly.
    EXPECT_EQ(a->AddRef(), 1u);  // no reference added by the library
    a->Release();
    delete b;
    EXPECT_EQ(zidaza::Heap().live, live);

    zidaza::FailNextAllocations(1);
    EXPECT_EQ(ref.CreateDummyInstance(), nullptr);
    EXPECT_EQ(zidaza::Heap().live, live);
}

// ---------------------------------------------------------------------------
// Multiports: the nine declaration classes behave alike.

template <class M>
class MultiPortTest : public ConnectivityTest {
protected:
    using Port = std::remove_reference_t<decltype(std::declval<M &>().CONNECTION("x"))>;
};

// The leading comma lets the list be spliced in behind the three template instances written out
// below, so the same tests cover the bare template and the classes declared from it. Placing the
// comma after the name would break the type list.
#define QX_MULTIPORT_CLASS(NAME, PORT) , NAME
using MultiportClasses =
    ::testing::Types<QX_MULTIPORT<QX_CONTROLPORT>, QX_MULTIPORT<QX_GENERICPORT>, QX_MULTIPORT<QX_CONNECTIONPORT>
#include "connectivity/multiports.def"
                     >;
#undef QX_MULTIPORT_CLASS
TYPED_TEST_SUITE(MultiPortTest, MultiportClasses);

// Checks the state right after construction: one registration, an empty name set and no elements.
// The array's first declared set must be the multiport's own name set, since the names added later
// decide which elements exist.
TYPED_TEST(MultiPortTest, RegistersItsConnectionArrayBoundToTheNameSet)
{
    TypeParam multiport;
    const auto regs = zidaza::Registrations();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].owner, &multiport);
    EXPECT_EQ(regs[0].property, &multiport.CONNECTION);
    EXPECT_EQ(regs[0].name, "CONNECTION");
    EXPECT_TRUE(regs[0].hasDescription);
    EXPECT_EQ(regs[0].description, "Active Multiport connections");
    EXPECT_EQ(regs[0].direction, QX_DirNone);
    EXPECT_EQ(multiport.CONNECTION.m_DeclaredSets[0], &multiport.m_ConnectionNames);
    EXPECT_EQ(ValueText(&multiport.m_ConnectionNames), "{}");
    EXPECT_EQ(multiport.CONNECTION.m_Elements.Elements(), 0u);
    EXPECT_TRUE(multiport.IsAMultiport());
    EXPECT_EQ(&*multiport, &multiport);
}

TYPED_TEST(MultiPortTest, CreatesEachConnectionOnceUnderItsName)
{
    using Port = typename TestFixture::Port;
    TypeParam multiport;
    // An arbitrary flag value, chosen to be neither 0 nor a single bit, so dropping or masking a
    // bit shows up in the record read below.
    QX_PortType *a = multiport.CreateConnectionPort("a", 0x25);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->ContainerDerivesFrom(Port::QX_ContainerId()));
    EXPECT_EQ(a, multiport.CONNECTION.Get("a"));
    ASSERT_FALSE(zidaza::AssignmentLog().empty());
    const zidaza::AssignmentRecord &assigned = zidaza::AssignmentLog().back();
    EXPECT_EQ(assigned.target, &multiport.m_ConnectionNames);
    EXPECT_EQ(assigned.value.m_Flags, 0x25u);  // the caller's flags, unchanged
    EXPECT_EQ(ValueText(&multiport.m_ConnectionNames), "{a}");

    // The same name again: assigned again, same port, nothing new made.
    const std::size_t assignments = zidaza::AssignmentLog().size();
    // Taken before the repeated call. An unchanged allocation count there means the existing
    // element was found again without a new block being requested, which comparing the two
    // pointers alone would not show.
    const std::size_t allocations = zidaza::Heap().allocations;
    EXPECT_EQ(multiport.CreateConnectionPort("a", 0), a);
    EXPECT_EQ(zidaza::AssignmentLog().size(), assignments + 1);
    EXPECT_EQ(zidaza::Heap().allocations, allocations);
    EXPECT_EQ(ValueText(&multiport.m_ConnectionNames), "{a}");

    QX_PortType *b = multiport.CreateConnectionPort("b", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(ValueText(&multiport.m_ConnectionNames), "{a,b}");
    EXPECT_EQ(multiport.CONNECTION.m_Elements.Elements(), 2u);

    // Finding leaves the names alone.
    EXPECT_EQ(multiport.FindConnectionPort("b"), b);
    EXPECT_EQ(multiport.FindConnectionPort("a"), a);
    EXPECT_EQ(ValueText(&multiport.m_ConnectionNames), "{a,b}");

    // No name: nothing is made, nothing assigned, nothing re-applied.
    multiport.SetDirection(QX_DirOutput);
    const std::size_t before = zidaza::AssignmentLog().size();
    EXPECT_EQ(multiport.CreateConnectionPort(nullptr, 0), nullptr);
    EXPECT_EQ(multiport.FindConnectionPort(nullptr), nullptr);
    EXPECT_EQ(zidaza::AssignmentLog().size(), before);
    EXPECT_EQ(zidaza::DirectionOf(&multiport.CONNECTION), QX_DirNone);
    EXPECT_EQ(ValueText(&multiport.m_ConnectionNames), "{a,b}");
}

// Setting the direction or port type on the multiport does not reach the array by itself. Creating
// a connection is what passes them on, so the order here is always state first, then
// CreateConnectionPort.
TYPED_TEST(MultiPortTest, ConnectionArrayFollowsDirectionAndExportState)
{
    TypeParam exported;
    exported.SetDirection(QX_DirInput);
    exported.HostPortType(QX_PortConnection);
    ASSERT_NE(exported.CreateConnectionPort("in", 0), nullptr);
    EXPECT_EQ(zidaza::DirectionOf(&exported.CONNECTION), QX_DirInput);
    EXPECT_EQ(zidaza::PortTypeOf(&exported.CONNECTION), QX_PortConnection);
    EXPECT_TRUE(zidaza::IsExported(&exported.CONNECTION));

    // Re-applied at every call: the current direction wins.
    exported.SetDirection(QX_DirOutput);
    // The name already exists, so no port is made, yet the direction must still be brought up to
    // date.
    exported.CreateConnectionPort("in", 0);
    EXPECT_EQ(zidaza::DirectionOf(&exported.CONNECTION), QX_DirOutput);

    TypeParam hidden;
    hidden.SetDirection(QX_DirOutput);
    hidden.HostPortType(QX_PortConnection);
    hidden.UnsetIsToBeExported();
    ASSERT_NE(hidden.CreateConnectionPort("out", 0), nullptr);
    EXPECT_EQ(zidaza::DirectionOf(&hidden.CONNECTION), QX_DirOutput);
    EXPECT_FALSE(zidaza::IsExported(&hidden.CONNECTION));
    // For a hidden multiport the direction is passed on and the export state is cleared, but the
    // connection port type set above must not reach the array.
    EXPECT_EQ(zidaza::PortTypeOf(&hidden.CONNECTION), QX_PortPlain);  // never a host port type
}

// The multiport is port 0 and its connections follow in the array's order.
// The array is always asked for all its ports, so neither a multiport that is
// not exported (its array is not either) nor a hidden connection loses one.
TYPED_TEST(MultiPortTest, GetPortAndPortCountCountTheMultiportThenEachConnection)
{
    // Hiding is applied at two places. The multiport is hidden before its connections are created,
    // so its array takes over that state, whereas a connection is hidden after it exists. Neither
    // may change the numbering.
    struct Variant {
        const char *what;
        bool hideMultiport, hideFirstConnection;
    };
    // GetPort takes the index by reference and changes it. With four ports, index 2 gives the
    // second connection and leaves -1; index 4 is past the end, gives none and leaves 4 - 4 = 0,
    // ready for whatever follows; index 0 gives the multiport and leaves -1. A negative index also
    // names the multiport and goes down by one, so -3 becomes -4.
    struct Case {
        int index;
        int answer;  // 0: the multiport, k: the k-th connection, -1: none
        int after;   // the caller's index after the call
    };
    for (const Variant &v : {Variant{"all exported", false, false}, Variant{"multiport hidden", true, false},
                             Variant{"first connection hidden", false, true}}) {
        SCOPED_TRACE(v.what);
        TypeParam multiport;
        if (v.hideMultiport)
            multiport.UnsetIsToBeExported();
        QX_Type *const connections[] = {multiport.CreateConnectionPort("a", 0), multiport.CreateConnectionPort("b", 0),
                                        multiport.CreateConnectionPort("c", 0)};
        for (QX_Type *connection : connections)
            ASSERT_NE(connection, nullptr);
        if (v.hideFirstConnection)
            connections[0]->UnsetIsToBeExported();
        // The array counts 3 here and the multiport adds itself, giving 4. The answer has to be 4
        // for either argument, even when something is hidden.
        ASSERT_EQ(multiport.CONNECTION.PortCount(false), 3);
        EXPECT_EQ(multiport.PortCount(true), 4);
        EXPECT_EQ(multiport.PortCount(false), 4);

        // The least int has none below it: it stays, and names the multiport.
        for (const Case &c :
             {Case{0, 0, -1}, Case{-3, 0, -4}, Case{INT_MIN + 1, 0, INT_MIN}, Case{INT_MIN, 0, INT_MIN}, Case{1, 1, -1},
              Case{2, 2, -1}, Case{3, 3, -1}, Case{4, -1, 0}, Case{INT_MAX, -1, INT_MAX - 4}}) {
            SCOPED_TRACE(c.index);
            // A copy, because the call writes to it and the case must keep its original value.
            int index = c.index;
            // Answers count connections from 1 while the array starts at 0, hence the subtraction;
            // -1 stands for a null result.
            QX_Type *expected = c.answer == 0 ? &multiport : c.answer > 0 ? connections[c.answer - 1] : nullptr;
            EXPECT_EQ(multiport.GetPort(index, true), expected);
            EXPECT_EQ(index, c.after);
        }
    }
}

TYPED_TEST(MultiPortTest, CopiesAndDefaultObjects)
{
    TypeParam source;
    source.CreateConnectionPort("a", 0);
    TypeParam copy;
    // The names have to arrive in the copy, but the copy registered its array when it was built
    // and assignment must not register it a second time.
    copy = source;
    EXPECT_EQ(ValueText(&copy.m_ConnectionNames), "{a}");
    EXPECT_EQ(RegistrationsOf(&copy).size(), 1u);

    QX_Virtual<TypeParam> holder;
    QX_Type *made = holder.NewDefaultVirtual();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsAMultiport());
    ASSERT_EQ(RegistrationsOf(made).size(), 1u);
    EXPECT_EQ(RegistrationsOf(made)[0]->name, "CONNECTION");
    EXPECT_EQ(holder.VirtualBaseType(), QX_MULTIPORT_BaseType::QX_ContainerId());
    delete made;
}

// A refused allocation must give a null port and leave the multiport usable. The second attempt
// uses the same name on purpose: whatever the failed call left behind must not stop the port from
// being made and found.
TYPED_TEST(MultiPortTest, CreateConnectionPortAnswersNullWhenThePortCannotBeMade)
{
    TypeParam multiport;
    zidaza::FailNextAllocations(1);
    EXPECT_EQ(multiport.CreateConnectionPort("a", 0), nullptr);
    zidaza::FailNextAllocations(0);
    QX_PortType *a = multiport.CreateConnectionPort("a", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(multiport.FindConnectionPort("a"), a);
}

}  // namespace
