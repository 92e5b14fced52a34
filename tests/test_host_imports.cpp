// The library as the real host loads it: it imports every host
// member it calls, and every host virtual operation that a table of its
// classes holds, by name; it defines no member of a host class and compiles
// none of the host's code.  Read from the library's ELF file: its symbols and
// its dynamic relocations.
//
// The host classes are those the host's header declares and those whose
// typeinfo the stand-in exports (which adds the two wrapper instances the
// host owns, QX_External<QX_INTEGERPARAMETER> and QX_Virtual<QX_REALPARAMETER>).
#include "elf_symbols.h"
#include "host_classes.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using qxtest::ElfFile;
using qxtest::ElfRelocation;
using qxtest::ElfSymbol;
using qxtest::HostClassSet;
using qxtest::HostLibrary;
using qxtest::NameParts;
using qxtest::PartName;

std::string Describe(const ElfSymbol &s, const NameParts &p)
{
    const char *where = s.Exported() ? "exported" : s.bind == STB_LOCAL ? "local" : "hidden";
    return std::string(where) + " " + (p.text.empty() ? s.name : p.text);
}

class HostImports : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Library = new ElfFile(QX_LIBRARY_PATH);
        s_Host = new ElfFile(HostLibrary());
        s_HostClasses = new HostClassSet(qxtest::HostClasses());
    }
    static void TearDownTestSuite()
    {
        delete s_Library;
        delete s_Host;
        delete s_HostClasses;
    }

    static ElfFile *s_Library, *s_Host;
    static HostClassSet *s_HostClasses;
};
ElfFile *HostImports::s_Library = nullptr;
ElfFile *HostImports::s_Host = nullptr;
HostClassSet *HostImports::s_HostClasses = nullptr;

TEST_F(HostImports, TheHostClassesAreKnown)
{
    ASSERT_TRUE(s_Library->Ok()) << QX_LIBRARY_PATH;
    ASSERT_TRUE(s_Host->Ok()) << HostLibrary();
    // The host's class tree and its own wrapper instances, found by
    // the header and the host's exports (a check that both were read).
    for (const char *name : {"IUnknown", "QX_PtrVectorObject", "QX_Containable", "QX_Type", "QX_ModelExtensions",
                             "QX_LongPtrVectorOwnsData", "SUValue", "QX_SetIter", "QX_ProcedureEquationType",
                             "QX_External<QX_INTEGERPARAMETER>", "QX_Virtual<QX_REALPARAMETER>"})
        EXPECT_EQ(s_HostClasses->all.count(name), 1u) << name;
    EXPECT_EQ(s_HostClasses->all.count("QX_DOMAIN"), 0u);
    // Only the interfaces of pure operations lack a key function among the
    // polymorphic classes (QX_VarParamProp has its destructor).
    for (const char *name :
         {"IUnknown", "IDispatch", "QX_ModelExtensions", "QX_ModelDiscontinuity", "QX_ModelExtensions2"})
        EXPECT_EQ(s_HostClasses->keyless.count(name), 1u) << name;
    for (const char *name : {"QX_Update", "QX_VarParamProp", "QX_Type", "QX_SetIter", "QX_IncrementalUpdate"})
        EXPECT_EQ(s_HostClasses->keyless.count(name), 0u) << name;
}

// No member of a host class, no table, typeinfo or thunk of one, and no
// clone of one is defined in the library, locally or exported: the host's
// code is the host's.  (The sanitizer build's one exception: the typeinfo
// of an interface without a key function, which its checks of dynamic types
// need, weak and exported, so one copy serves the process.)
TEST_F(HostImports, TheLibraryDefinesNoMemberOfAHostClass)
{
    ASSERT_TRUE(s_Library->HasFullSymbols()) << "the library keeps its full symbol table";
    std::vector<std::string> defined;
    std::size_t seen = 0;
    for (const ElfSymbol &s : s_Library->Symbols()) {
        if (!s.defined || s.name.empty())
            continue;
        const NameParts p = PartName(s.name);
        if (p.text.empty())
            continue;
        ++seen;
        if (s_HostClasses->Has(p) && !s_HostClasses->MergedTypeinfo(s, p))
            defined.push_back(Describe(s, p));
    }
    EXPECT_GT(seen, 4000u);
    EXPECT_TRUE(defined.empty()) << defined.size()
                                 << " host members defined in the library, the first: " << defined.front();
}

// Every slot of a library class's virtual table that holds a host operation
// is a relocation against the host's symbol by name, resolved in the host,
// never an address inside the library; and the library's own operations in
// its tables bind within it (-Bsymbolic-functions), never through a symbol.
TEST_F(HostImports, EveryTableSlotHoldingAHostOperationIsImportedByName)
{
    const std::vector<ElfSymbol> &symbols = s_Library->Symbols();
    // The library's functions by address, and its own definitions by name.
    std::multimap<std::uint64_t, const ElfSymbol *> functions;
    std::set<std::string> ownDefinitions;
    for (const ElfSymbol &s : symbols) {
        if (!s.defined)
            continue;
        ownDefinitions.insert(s.name);
        if (s.type == STT_FUNC)
            functions.emplace(s.value, &s);
    }
    for (const ElfSymbol &s : s_Library->Dynamic())
        if (s.defined)
            ownDefinitions.insert(s.name);
    std::set<std::string> hostExports;
    for (const ElfSymbol &s : s_Host->Dynamic())
        if (s.Exported())
            hostExports.insert(s.name);

    // The library's tables, by address range.
    struct Table {
        std::string name;
        std::uint64_t from, to;
        bool exported;
        int imported = 0;
    };
    std::vector<Table> tables;
    for (const ElfSymbol &s : symbols) {
        if (!s.defined || s.size == 0 || s.type != STT_OBJECT || s.name.compare(0, 4, "_ZTV") != 0)
            continue;
        const NameParts p = PartName(s.name);
        if (!s_HostClasses->Has(p))
            tables.push_back({p.text, s.value, s.value + s.size, s.Exported()});
    }
    std::sort(tables.begin(), tables.end(), [](const Table &a, const Table &b) { return a.from < b.from; });
    ASSERT_GE(tables.size(), 60u);

    std::vector<std::string> wrong;
    std::size_t imported = 0, thunks = 0, own = 0;
    for (const ElfRelocation &r : s_Library->Relocations()) {
        auto t = std::upper_bound(tables.begin(), tables.end(), r.offset,
                                  [](std::uint64_t at, const Table &table) { return at < table.from; });
        if (t == tables.begin() || r.offset >= (--t)->to)
            continue;
        if (r.type == R_X86_64_RELATIVE) {
            // An address inside the library: its own operation, or a copy of
            // a host's.
            auto [from, to] = functions.equal_range(static_cast<std::uint64_t>(r.addend));
            for (auto f = from; f != to; ++f) {
                const NameParts p = PartName(f->second->name);
                if (s_HostClasses->Has(p))
                    wrong.push_back(t->name + ": a slot holds the library's copy of " + p.text);
            }
            own += from != to;
            continue;
        }
        if (r.symbol.empty())
            continue;
        const NameParts p = PartName(r.symbol);
        if (!s_HostClasses->Has(p)) {
            // The library's own function through a symbol: it would not bind
            // within the library.
            if (ownDefinitions.count(r.symbol) && p.kind.compare(0, 8, "typeinfo") != 0 &&
                p.kind.find("vtable") == std::string::npos)
                wrong.push_back(t->name + ": a slot names the library's own " + p.text);
            continue;
        }
        if (ownDefinitions.count(r.symbol))
            wrong.push_back(t->name + ": a slot names " + p.text + ", which the library defines");
        else if (!hostExports.count(r.symbol))
            wrong.push_back(t->name + ": a slot names " + p.text + ", which the host does not export");
        else if (r.type != R_X86_64_64)
            wrong.push_back(t->name + ": the slot of " + p.text + " is not a symbol's address");
        else {
            ++imported;
            ++t->imported;
            thunks += p.kind.find("thunk") != std::string::npos;
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " slots wrong, the first: " << wrong.front();
    // Every exported class of the library derives from the host's: its
    // table holds host operations (QueryInterface ... Name at least), each by
    // name.  (The library's hidden helpers with tables of their own derive
    // from nothing of the host's.)
    for (const Table &t : tables) {
        if (t.exported) {
            EXPECT_GE(t.imported, 10) << t.name;
        }
    }
    EXPECT_GT(imported, 5000u);
    // The interface tables of the model and port types (QX_ModelExtensions
    // and the others, whose operations the library never defines) hold the
    // host's adjusting thunks.
    EXPECT_GT(thunks, 0u);
    EXPECT_GT(own, 0u);
}

// Every host symbol the library names, in a table or in its import table,
// is the host's export: nothing of the host is taken from anywhere else.
TEST_F(HostImports, EveryHostNameTheLibraryImportsIsTheHosts)
{
    std::set<std::string> hostExports;
    for (const ElfSymbol &s : s_Host->Dynamic())
        if (s.Exported())
            hostExports.insert(s.name);
    std::vector<std::string> missing;
    std::size_t imports = 0;
    for (const ElfSymbol &s : s_Library->Dynamic()) {
        if (s.defined || s.name.empty())
            continue;
        const NameParts p = PartName(s.name);
        if (!s_HostClasses->Has(p))
            continue;
        ++imports;
        if (!hostExports.count(s.name))
            missing.push_back(p.text);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " not exported by the host, the first: " << missing.front();
    EXPECT_GT(imports, 300u);
}

// The header gives no host member a body: a body there would be compiled
// into the library (inline, without a trace in its symbols) instead of
// being the host's.
TEST(HostHeader, GivesNoHostMemberABody)
{
    const std::string code = qxtest::HostHeaderCode();
    ASSERT_FALSE(code.empty()) << QX_HOST_HEADER;
    ASSERT_EQ(qxtest::BodiesIn("int f() const { return 0; }\nint g() = default;\nint h();").size(), 2u);
    std::vector<std::string> found;
    for (std::size_t at : qxtest::BodiesIn(code)) {
        const long line = 1 + std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        const std::size_t from = code.rfind('\n', at) + 1;
        found.push_back("line " + std::to_string(line) + ": " + code.substr(from, code.find('\n', at) - from));
    }
    EXPECT_TRUE(found.empty()) << found.size() << " bodies in the host's header, the first at " << found.front();
}

}  // namespace
