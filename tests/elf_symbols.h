// The symbols and dynamic relocations of a shared library, read from its ELF
// file (64-bit, little-endian, as the platform's), and the demangled names
// parted into the class or namespace they belong to.  For the tests of what
// the library defines, exports and imports (test_exports.cpp,
// test_host_imports.cpp): the same reading in the normal and the sanitizer
// builds, no tool on the path needed.
#pragma once

#include <cxxabi.h>
#include <elf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qxtest {

struct ElfSymbol {
    std::string name;  // decorated
    std::uint64_t value = 0;
    std::uint64_t size = 0;
    unsigned char type = STT_NOTYPE;
    unsigned char bind = STB_LOCAL;
    unsigned char visibility = STV_DEFAULT;
    bool defined = false;

    // Seen from outside the file: defined, bound globally (GNU's unique
    // objects too) and not hidden.
    bool Exported() const
    {
        return defined && bind != STB_LOCAL && (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
    }
};

struct ElfRelocation {
    std::uint64_t offset = 0;  // the address it writes
    unsigned type = 0;         // R_X86_64_*
    std::string symbol;        // the symbol it names, or empty
    std::int64_t addend = 0;
};

class ElfFile {
public:
    explicit ElfFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (m_Bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(m_Bytes.data(), ELFMAG, SELFMAG) != 0 ||
            m_Bytes[EI_CLASS] != ELFCLASS64)
            return;
        const auto &header = At<Elf64_Ehdr>(0);
        if (header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
            return;
        std::vector<Elf64_Shdr> sections;
        for (unsigned k = 0; k < header.e_shnum; ++k)
            sections.push_back(At<Elf64_Shdr>(header.e_shoff + k * sizeof(Elf64_Shdr)));
        for (const Elf64_Shdr &s : sections) {
            if (s.sh_type == SHT_SYMTAB)
                m_Symbols = Read(s, sections[s.sh_link]);
            else if (s.sh_type == SHT_DYNSYM)
                m_Dynamic = Read(s, sections[s.sh_link]);
        }
        for (const Elf64_Shdr &s : sections) {
            if (s.sh_type != SHT_RELA || s.sh_entsize != sizeof(Elf64_Rela))
                continue;
            const std::vector<ElfSymbol> &named = sections[s.sh_link].sh_type == SHT_DYNSYM ? m_Dynamic : m_Symbols;
            for (std::uint64_t k = 0; k < s.sh_size / sizeof(Elf64_Rela); ++k) {
                const auto &r = At<Elf64_Rela>(s.sh_offset + k * sizeof(Elf64_Rela));
                ElfRelocation out;
                out.offset = r.r_offset;
                out.type = ELF64_R_TYPE(r.r_info);
                out.addend = r.r_addend;
                const std::uint64_t index = ELF64_R_SYM(r.r_info);
                if (index != 0 && index < named.size())
                    out.symbol = named[index].name;
                m_Relocations.push_back(out);
            }
        }
        m_Ok = !m_Dynamic.empty();
    }

    bool Ok() const { return m_Ok; }
    // The full symbol table (local symbols included) when the file keeps it,
    // else the dynamic one.
    const std::vector<ElfSymbol> &Symbols() const { return m_Symbols.empty() ? m_Dynamic : m_Symbols; }
    bool HasFullSymbols() const { return !m_Symbols.empty(); }
    const std::vector<ElfSymbol> &Dynamic() const { return m_Dynamic; }
    const std::vector<ElfRelocation> &Relocations() const { return m_Relocations; }

private:
    template <class T>
    const T &At(std::uint64_t offset) const
    {
        static const T none{};
        if (offset + sizeof(T) > m_Bytes.size())
            return none;
        return *reinterpret_cast<const T *>(m_Bytes.data() + offset);
    }

    std::vector<ElfSymbol> Read(const Elf64_Shdr &table, const Elf64_Shdr &strings) const
    {
        std::vector<ElfSymbol> out;
        if (table.sh_entsize != sizeof(Elf64_Sym))
            return out;
        for (std::uint64_t k = 0; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
            const auto &s = At<Elf64_Sym>(table.sh_offset + k * sizeof(Elf64_Sym));
            ElfSymbol e;
            if (strings.sh_offset + s.st_name < m_Bytes.size())
                e.name = m_Bytes.data() + strings.sh_offset + s.st_name;
            e.value = s.st_value;
            e.size = s.st_size;
            e.type = ELF64_ST_TYPE(s.st_info);
            e.bind = ELF64_ST_BIND(s.st_info);
            e.visibility = ELF64_ST_VISIBILITY(s.st_other);
            e.defined = s.st_shndx != SHN_UNDEF;
            out.push_back(e);
        }
        return out;
    }

    std::vector<char> m_Bytes;
    std::vector<ElfSymbol> m_Symbols, m_Dynamic;
    std::vector<ElfRelocation> m_Relocations;
    bool m_Ok = false;
};

inline std::string Demangle(const std::string &name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && text ? std::string(text.get()) : std::string();
}

// A demangled name parted into what it belongs to.
//
//   "int QX_Type::Dimensions() const"        scope QX_Type, outer QX_Type
//   "A<int>::B::f(char const*)::s"           scope A<int>::B (a static of f)
//   "vtable for A<int>::B"                   scope A<int>::B
//   "non-virtual thunk to QX_ModelTypeEx::AddOp(EOp, int)"  scope QX_ModelTypeEx
//   "f(int)"                                 no scope
//
// scope is what stands before the entity's own name (a class or a
// namespace), outer the first part of it.  A compiler's clone ("[clone
// .cold]") is marked and parted as its original; a name inside a lambda or
// an anonymous namespace is marked local.
struct NameParts {
    std::string text;  // demangled; empty when the name is not a C++ name
    std::string kind;  // "vtable for", "typeinfo for", ..., or empty
    std::string scope;
    std::string outer;
    bool clone = false;
    bool local = false;  // in a lambda, a local class or an anonymous namespace
};

inline NameParts PartName(const std::string &decorated)
{
    NameParts p;
    p.text = Demangle(decorated);
    if (p.text.empty())
        return p;
    std::string name = p.text;
    for (std::size_t at; (at = name.find(" [clone ")) != std::string::npos;) {
        name.erase(at, name.find(']', at) - at + 1);
        p.clone = true;
    }
    p.local = name.find("{lambda") != std::string::npos || name.find("(anonymous namespace)") != std::string::npos ||
              name.find("{unnamed type") != std::string::npos;
    for (std::size_t at; (at = name.find("(anonymous namespace)")) != std::string::npos;)
        name.replace(at, std::strlen("(anonymous namespace)"), "{anonymous}");
    bool entityIsScope = false;
    for (const char *prefix :
         {"vtable for ", "VTT for ", "construction vtable for ", "typeinfo for ", "typeinfo name for ",
          "guard variable for ", "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
          "TLS init function for ", "TLS wrapper function for ", "reference temporary "}) {
        if (name.compare(0, std::strlen(prefix), prefix) == 0) {
            p.kind = std::string(prefix, std::strlen(prefix) - 1);
            name.erase(0, std::strlen(prefix));
            entityIsScope = p.kind.find("vtable") != std::string::npos || p.kind == "VTT for" ||
                            p.kind.compare(0, 8, "typeinfo") == 0;
            break;
        }
    }
    if (p.kind == "reference temporary") {  // "#0 for X": belongs to X
        const std::size_t at = name.find(" for ");
        name = at == std::string::npos ? std::string() : name.substr(at + 5);
    }
    // The entity's qualified name: after its return type, before its
    // parameters (an operator's name taken whole).
    std::size_t start = 0, end = name.size();
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (depth == 0 && name.compare(i, 8, "operator") == 0 && (i == 0 || name[i - 1] == ':' || name[i - 1] == ' ')) {
            std::size_t j = i + 8;
            if (name.compare(j, 2, "()") == 0)
                j += 2;
            while (j < name.size() && name[j] != '(')
                ++j;
            end = j;
            break;
        }
        const char c = name[i];
        if (c == '<' || c == '{' || (c == '(' && depth > 0))
            ++depth;
        else if (c == '>' || c == '}' || (c == ')' && depth > 0))
            --depth;
        else if (c == '(' && depth == 0) {
            end = i;
            break;
        } else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    const std::string qualified = name.substr(start, end - start);
    // The scope: before the last "::" outside brackets; a vtable's or
    // typeinfo's entity is the class itself.
    std::size_t first = std::string::npos, last = std::string::npos;
    depth = 0;
    for (std::size_t i = 0; i + 1 < qualified.size(); ++i) {
        const char c = qualified[i];
        if (c == '<' || c == '{' || c == '(')
            ++depth;
        else if (c == '>' || c == '}' || c == ')')
            --depth;
        else if (depth == 0 && c == ':' && qualified[i + 1] == ':') {
            if (first == std::string::npos)
                first = i;
            last = i;
            ++i;
        }
    }
    p.scope = entityIsScope ? qualified : last == std::string::npos ? std::string() : qualified.substr(0, last);
    p.outer = first == std::string::npos ? (entityIsScope ? qualified : std::string()) : qualified.substr(0, first);
    return p;
}

}  // namespace qxtest
