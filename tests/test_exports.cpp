// What the host finds in the library by name: the function-local statics
// with their guard words, the operator* of every type, a dynamic symbol
// table that holds the library's classes and exports and nothing else, and
// every member of those classes that the library defines.
#include "support.h"
#include "elf_symbols.h"
#include "host_classes.h"
#include "connectivity/multiport.h"
#include "domains/domain.h"
#include "exports/toplevel_types.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using qxtest::Loaded;

// ---------------------------------------------------------------------------
// Function-local statics

// Checks the static `object` of the function `owner` (both as the library
// exports them), calling the owner through the library's own copy as the
// host does.
using CheckStatic = void (*)(void *owner, const void *object);

// A default accessor returns its Default itself.
template <class T>
void DefaultOf(void *owner, const void *object)
{
    T parameter(true);
    EXPECT_EQ(reinterpret_cast<QX_Value *(*)(const T *)>(owner)(&parameter), object);
}

// The valid methods' Default is built from the set Value: both hold the ten
// names.
void ValidSet(void *owner, const void *object)
{
    QX_DISCRETIZATIONMETHODPARAM_DOMAIN method(true);
    const QX_Value *value =
        reinterpret_cast<QX_Value *(*)(const QX_DISCRETIZATIONMETHODPARAM_DOMAIN *)>(owner)(&method);
    const auto *set = static_cast<const QX_StrSetValue *>(object);
    ASSERT_EQ(set->SetSize(), 10);
    EXPECT_EQ(value->SetSize(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_STREQ(set->StrAt(k), value->StrAt(k));
}

// The unions return their result on a domain made by the library.
template <class Call>
void OnDomain(Call call)
{
    Loaded lib;
    auto factory = lib.Symbol<QX_Type *()>("DOMAINFactory");
    ASSERT_NE(factory, nullptr);
    auto *domain = static_cast<QX_DOMAIN *>(factory());
    domain->SetDims();
    call(domain);
    domain->Release();
}

void SectionUnion(void *owner, const void *object)
{
    OnDomain([&](QX_DOMAIN *domain) {
        const QX_IntSetValue first(1, 1);
        QX_IntegerSetIter it(first);
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(&reinterpret_cast<QX_SetValue &(*)(QX_DOMAIN *, QX_IntegerSetIter &)>(owner)(domain, it), object);
    });
}

void DomainUnion(void *owner, const void *object)
{
    OnDomain(
        [&](QX_DOMAIN *domain) { EXPECT_EQ(&reinterpret_cast<QX_SetValue &(*)(QX_DOMAIN *)>(owner)(domain), object); });
}

struct Static {
    const char *object;  // the static's decorated name
    const char *owner;   // the decorated name of the function that owns it
    CheckStatic check;
};

const Static kStatics[] = {
    {"_ZZNK17QX_ANGLEPARAMETER26QX_DefaultPHYSICALQUANTITYEvE7Default",
     "_ZNK17QX_ANGLEPARAMETER26QX_DefaultPHYSICALQUANTITYEv", DefaultOf<QX_ANGLEPARAMETER>},
    {"_ZZNK17QX_ANGLEPARAMETER21QX_DefaultBASEUOMNAMEEvE7Default", "_ZNK17QX_ANGLEPARAMETER21QX_DefaultBASEUOMNAMEEv",
     DefaultOf<QX_ANGLEPARAMETER>},
    {"_ZZNK18QX_LENGTHPARAMETER26QX_DefaultPHYSICALQUANTITYEvE7Default",
     "_ZNK18QX_LENGTHPARAMETER26QX_DefaultPHYSICALQUANTITYEv", DefaultOf<QX_LENGTHPARAMETER>},
    {"_ZZNK18QX_LENGTHPARAMETER21QX_DefaultBASEUOMNAMEEvE7Default", "_ZNK18QX_LENGTHPARAMETER21QX_DefaultBASEUOMNAMEEv",
     DefaultOf<QX_LENGTHPARAMETER>},
    {"_ZZNK35QX_DISCRETIZATIONMETHODPARAM_DOMAIN15QX_DefaultVALUEEvE7Default",
     "_ZNK35QX_DISCRETIZATIONMETHODPARAM_DOMAIN15QX_DefaultVALUEEv", DefaultOf<QX_DISCRETIZATIONMETHODPARAM_DOMAIN>},
    {"_ZZNK35QX_DISCRETIZATIONMETHODPARAM_DOMAIN15QX_DefaultVALIDEvE5Value",
     "_ZNK35QX_DISCRETIZATIONMETHODPARAM_DOMAIN15QX_DefaultVALIDEv", ValidSet},
    {"_ZZNK35QX_DISCRETIZATIONMETHODPARAM_DOMAIN15QX_DefaultVALIDEvE7Default",
     "_ZNK35QX_DISCRETIZATIONMETHODPARAM_DOMAIN15QX_DefaultVALIDEv", DefaultOf<QX_DISCRETIZATIONMETHODPARAM_DOMAIN>},
    {"_ZZNK26QX_NUMSECTIONSPARAM_DOMAIN15QX_DefaultVALUEEvE7Default",
     "_ZNK26QX_NUMSECTIONSPARAM_DOMAIN15QX_DefaultVALUEEv", DefaultOf<QX_NUMSECTIONSPARAM_DOMAIN>},
    {"_ZZNK26QX_NUMSECTIONSPARAM_DOMAIN15QX_DefaultLOWEREvE7Default",
     "_ZNK26QX_NUMSECTIONSPARAM_DOMAIN15QX_DefaultLOWEREv", DefaultOf<QX_NUMSECTIONSPARAM_DOMAIN>},
    {"_ZZNK25QX_POLYPOINTSPARAM_DOMAIN15QX_DefaultVALUEEvE7Default",
     "_ZNK25QX_POLYPOINTSPARAM_DOMAIN15QX_DefaultVALUEEv", DefaultOf<QX_POLYPOINTSPARAM_DOMAIN>},
    {"_ZZNK25QX_POLYPOINTSPARAM_DOMAIN15QX_DefaultLOWEREvE7Default",
     "_ZNK25QX_POLYPOINTSPARAM_DOMAIN15QX_DefaultLOWEREv", DefaultOf<QX_POLYPOINTSPARAM_DOMAIN>},
    {"_ZZN9QX_DOMAIN15UnionFn25548848ER17QX_IntegerSetIterE6result",
     "_ZN9QX_DOMAIN15UnionFn25548848ER17QX_IntegerSetIter", SectionUnion},
    {"_ZZN9QX_DOMAIN15UnionFn25553304EvE6result", "_ZN9QX_DOMAIN15UnionFn25553304Ev", DomainUnion},
};

// g++'s name of the guard word of a static: "_ZGV" and the static's name
// without its "_Z".
std::string GuardOf(const char *object) { return std::string("_ZGV") + (object + 2); }

class ExportsTest : public qxtest::HostTest {};

TEST_F(ExportsTest, EveryFunctionLocalStaticIsTheObjectItsOwnerReturns)
{
    Loaded lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const Static &s : kStatics) {
        SCOPED_TRACE(s.object);
        void *object = dlsym(lib.handle, s.object);
        void *owner = dlsym(lib.handle, s.owner);
        const auto *guard = lib.Symbol<const unsigned char>(GuardOf(s.object));
        ASSERT_NE(object, nullptr);
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(guard, nullptr);
        s.check(owner, object);
        EXPECT_NE(guard[0], 0) << "built, under its guard word";
        s.check(owner, object);  // and the same object on the next call
    }
}

// ---------------------------------------------------------------------------
// operator*

// Calls the exported operator* of T on an object of T: it is the object.
using CheckIdentity = void (*)(void *function);

template <class T>
void Identity(void *function)
{
    T object;
    EXPECT_EQ(&reinterpret_cast<T &(*)(T *)>(function)(&object), &object);
}

struct Type {
    const char *name;
    CheckIdentity check;
};

// Every class that declares operator*, but the templates (whose instances are
// exported whole): the top-level types, the ports, the parameter types and
// the multiport declaration classes.
const Type kTypes[] = {
#define QX_TOPLEVEL(NAME, CLASS) {#CLASS, Identity<CLASS>},
#include "exports/toplevel.def"
#undef QX_TOPLEVEL
#define QX_MULTIPORT_CLASS(NAME, PORT) {#NAME, Identity<NAME>},
#include "connectivity/multiports.def"
#undef QX_MULTIPORT_CLASS
    {"QX_CONTROLPORT", Identity<QX_CONTROLPORT>},
    {"QX_GENERICPORT", Identity<QX_GENERICPORT>},
    {"QX_CONNECTIONPORT", Identity<QX_CONNECTIONPORT>},
    {"QX_ANGLEPARAMETER", Identity<QX_ANGLEPARAMETER>},
    {"QX_LENGTHPARAMETER", Identity<QX_LENGTHPARAMETER>},
    {"QX_DISCRETIZATIONMETHODPARAM_DOMAIN", Identity<QX_DISCRETIZATIONMETHODPARAM_DOMAIN>},
    {"QX_NUMSECTIONSPARAM_DOMAIN", Identity<QX_NUMSECTIONSPARAM_DOMAIN>},
    {"QX_POLYPOINTSPARAM_DOMAIN", Identity<QX_POLYPOINTSPARAM_DOMAIN>},
};

// The decorated name of T::operator*().
std::string OperatorStarOf(const char *type) { return "_ZN" + std::to_string(std::strlen(type)) + type + "deEv"; }

TEST_F(ExportsTest, EveryTypeExportsOperatorStar)
{
    Loaded lib;
    EXPECT_EQ(std::size(kTypes), 14u + 9u + 3u + 5u);
    for (const Type &t : kTypes) {
        SCOPED_TRACE(t.name);
        void *function = dlsym(lib.handle, OperatorStarOf(t.name).c_str());
        ASSERT_NE(function, nullptr);
        t.check(function);
    }
}

// ---------------------------------------------------------------------------
// The dynamic symbol table

struct Symbol {
    char type;         // nm's letter
    std::string name;  // decorated
};

std::vector<Symbol> DynamicSymbols(const char *library)
{
    std::vector<Symbol> out;
    FILE *pipe = popen(("nm -D --defined-only " + std::string(library)).c_str(), "r");
    if (pipe == nullptr)
        return out;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[8192];
        if (std::sscanf(line, "%*s %c %8191s", &type, name) == 2)
            out.push_back({type, name});
    }
    pclose(pipe);
    return out;
}

std::string Demangled(const std::string &name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && text ? std::string(text.get()) : std::string();
}

// The class a demangled name belongs to: what stands before its first "::"
// outside brackets, after a return type; "vtable for X", "guard variable for
// X::f()::s" and the like belong to X.  A name without "::" belongs to no
// class.
std::string OwnerOf(std::string name)
{
    bool special = false;
    for (const char *prefix : {"vtable for ", "VTT for ", "typeinfo for ", "typeinfo name for ", "guard variable for "})
        if (name.compare(0, std::strlen(prefix), prefix) == 0) {
            name.erase(0, std::strlen(prefix));
            special = true;
            break;
        }
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && c == ' ')
            start = i + 1;
        else if (depth == 0 && c == ':' && name[i + 1] == ':')
            return name.substr(start, i - start);
    }
    return special ? name : std::string();
}

// The undecorated exports: factories, property-information functions,
// compatibility words of the top-level types, and resources.
bool PlainExport(const std::string &name)
{
    auto typeName = [](const std::string &s) {
        return !s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos;
    };
    for (const std::string suffix : {"Factory", "PropertyInfo"})
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            typeName(name.substr(0, name.size() - suffix.size())))
            return true;
    for (const std::string prefix : {"_Compatibility", "_JacData"})
        if (name.compare(0, prefix.size(), prefix) == 0 && typeName(name.substr(prefix.size())))
            return true;
    return name.compare(0, 11, "QX_Resource") == 0 || name.compare(0, 10, "QX_Version") == 0;
}
// The address sanitizer's marker of an exported datum.
const char kSanitizerMarker[] = "__odr_asan.";

TEST(ExportsTable, HoldsTheLibrarysClassesAndExportsOnly)
{
    const std::vector<Symbol> symbols = DynamicSymbols(QX_LIBRARY_PATH);
    ASSERT_GT(symbols.size(), 1000u) << "nm -D lists the library's dynamic symbols";

    // The library's classes: those whose virtual tables it exports.
    std::set<std::string> classes;
    for (const Symbol &s : symbols) {
        const std::string text = Demangled(s.name);
        if (text.compare(0, 11, "vtable for ") == 0)
            classes.insert(text.substr(11));
    }
    EXPECT_GE(classes.size(), 60u);

    // Nothing of the host's is among them: every host class's table and
    // typeinfo is the host's alone (test_host_imports.cpp), but for the
    // typeinfo the sanitizer build makes of an interface without a key
    // function (weak and exported: merged with the host's).
    std::set<std::string> merged;
    {
        const qxtest::HostClassSet host = qxtest::HostClasses();
        const qxtest::ElfFile library(QX_LIBRARY_PATH);
        for (const qxtest::ElfSymbol &s : library.Dynamic())
            if (host.MergedTypeinfo(s, qxtest::PartName(s.name)))
                merged.insert(s.name);
    }
    std::map<std::string, char> exported;
    std::vector<std::string> internal;
    for (const Symbol &s : symbols) {
        exported[s.name] = s.type;
        std::string name = s.name;
        if (name.compare(0, std::strlen(kSanitizerMarker), kSanitizerMarker) == 0)
            name.erase(0, std::strlen(kSanitizerMarker));
        if (PlainExport(name) || merged.count(name))
            continue;
        const std::string text = Demangled(name);
        const bool local = text.find("{lambda") != std::string::npos ||
                           text.find("(anonymous namespace)") != std::string::npos ||
                           text.find("qx::") != std::string::npos;
        if (text.empty() || local || classes.count(OwnerOf(text)) == 0)
            internal.push_back(text.empty() ? name : text);
    }
    EXPECT_TRUE(internal.empty()) << internal.size() << " internal names exported, the first: " << internal.front();

    // Everything the export tests name is there; the statics and their guard
    // words are unique globals.
    for (const Static &s : kStatics) {
        for (const std::string &name : {std::string(s.object), GuardOf(s.object)}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(exported.count(name), 1u);
            EXPECT_EQ(exported[name], 'u');
        }
        EXPECT_EQ(exported.count(s.owner), 1u) << s.owner;
    }
    for (const Type &t : kTypes)
        EXPECT_EQ(exported.count(OperatorStarOf(t.name)), 1u) << t.name;
}

// Every member of the library's classes that the library defines is exported
// (the procedure's members among them): its functions, its statics and
// the function-local statics with their guard words, its virtual table and
// typeinfo.  The classes are those whose virtual tables the library exports;
// what is deliberately local stays so (the helpers of namespace qx and the
// classes the library keeps hidden, lambdas, anonymous namespaces, the
// allocation operators and other free functions, standard-library instances,
// the compiler's clones of an exported function).
TEST(ExportsTable, EveryMemberOfALibraryClassIsExported)
{
    const qxtest::ElfFile library(QX_LIBRARY_PATH);
    ASSERT_TRUE(library.Ok());
    ASSERT_TRUE(library.HasFullSymbols()) << "the library keeps its full symbol table";
    std::set<std::string> classes, exported;
    for (const qxtest::ElfSymbol &s : library.Dynamic()) {
        if (!s.Exported())
            continue;
        exported.insert(s.name);
        const qxtest::NameParts p = qxtest::PartName(s.name);
        if (p.kind == "vtable for")
            classes.insert(p.scope);
    }
    EXPECT_GE(classes.size(), 60u);
    ASSERT_EQ(classes.count("QXProc_INTERPOLATE"), 1u);

    std::vector<std::string> local;
    std::size_t members = 0;
    for (const qxtest::ElfSymbol &s : library.Symbols()) {
        if (!s.defined || (s.type != STT_FUNC && s.type != STT_OBJECT && s.type != STT_GNU_IFUNC))
            continue;
        const qxtest::NameParts p = qxtest::PartName(s.name);
        if (p.text.empty() || p.clone || p.local || classes.count(p.scope) == 0)
            continue;
        ++members;
        if (!exported.count(s.name))
            local.push_back(p.text);
    }
    EXPECT_GT(members, 2000u);
    EXPECT_TRUE(local.empty()) << local.size()
                               << " members of the library's classes not exported, the first: " << local.front();

    // The procedure's argument table: its accessors and their arrays.
    for (const char *name :
         {"_ZN18QXProc_INTERPOLATE10DimensionsEi", "_ZN18QXProc_INTERPOLATE4TypeEi",
          "_ZN18QXProc_INTERPOLATE15IsVariableInputEi", "_ZZN18QXProc_INTERPOLATE10DimensionsEiE5nDims",
          "_ZZN18QXProc_INTERPOLATE4TypeEiE6iTypes", "_ZZN18QXProc_INTERPOLATE15IsVariableInputEiE6bIsVar"})
        EXPECT_EQ(exported.count(name), 1u) << name;
}

}  // namespace
