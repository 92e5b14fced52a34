// The host's classes as the tests of the library's symbols see them
// (test_host_imports.cpp, test_exports.cpp): those the host's header declares
// and those whose typeinfo the stand-in exports, never a hand list.
#pragma once

#include "elf_symbols.h"
#include "zidaza.h"

#include <dlfcn.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qxtest {

// Built with the sanitizers (the CI's second build): its checks of dynamic
// types make the compiler emit the typeinfo of the classes it checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Where the host runtime lies.
inline std::string HostLibrary()
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void *>(&MyAllocate), &info) && info.dli_fname ? info.dli_fname : "";
}

// The host's header without its comments and preprocessor lines, each line
// kept (so that line numbers stay).
inline std::string HostHeaderCode()
{
    std::ifstream in(QX_HOST_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = text.str();
    std::string out;
    bool lineComment = false, blockComment = false, directive = false, lineStart = true;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\n') {
            lineComment = false;
            if (!(directive && i > 0 && code[i - 1] == '\\'))
                directive = false;
            lineStart = true;
            out += '\n';
            continue;
        }
        if (blockComment) {
            if (c == '*' && i + 1 < code.size() && code[i + 1] == '/') {
                blockComment = false;
                ++i;
            }
            continue;
        }
        if (lineComment || directive)
            continue;
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            lineComment = true;
            continue;
        }
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            blockComment = true;
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            directive = true;
            continue;
        }
        if (c != ' ' && c != '\t')
            lineStart = false;
        out += c;
    }
    return out;
}

// Reading the header's code.
inline bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
inline std::size_t SkipSpace(const std::string &code, std::size_t at)
{
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])))
        ++at;
    return at;
}
// Whether `word` stands at `at` as a whole word.
inline bool WordAt(const std::string &code, std::size_t at, const char *word)
{
    const std::size_t n = std::char_traits<char>::length(word);
    return code.compare(at, n, word) == 0 && (at == 0 || !IdentifierChar(code[at - 1])) &&
           (at + n >= code.size() || !IdentifierChar(code[at + n]));
}
inline std::size_t IdentifierEnd(const std::string &code, std::size_t at)
{
    while (at < code.size() && IdentifierChar(code[at]))
        ++at;
    return at;
}

// The places in the header's code where a function is given a body: a
// parameter list's ')' followed, after its qualifiers, by '{', or "=
// default".
inline std::vector<std::size_t> BodiesIn(const std::string &code)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == ')') {
            std::size_t at = SkipSpace(code, i + 1);
            for (bool more = true; more;) {
                more = false;
                for (const char *q : {"const", "noexcept", "override", "final"})
                    if (WordAt(code, at, q)) {
                        at = SkipSpace(code, at + std::char_traits<char>::length(q));
                        more = true;
                    }
            }
            if (at < code.size() && code[at] == '{')
                out.push_back(i);
        } else if (code[i] == '=' && WordAt(code, SkipSpace(code, i + 1), "default")) {
            out.push_back(i);
        }
    }
    return out;
}

struct HostClassSet {
    std::set<std::string> all;
    // Those the header gives no key function: no virtual operation of their
    // own that is not pure (the platform's and the model interfaces), so
    // their typeinfo is made by whichever module needs it.
    std::set<std::string> keyless;

    bool Has(const NameParts &p) const { return all.count(p.outer) != 0 || all.count(p.scope) != 0; }

    // A typeinfo object of a class without a key function that the sanitizer
    // build's checks of dynamic types need: weak and exported, so the
    // dynamic linker takes one copy for the process (the host's, whichever
    // module asks).  Only in that build; the normal build makes none.
    bool MergedTypeinfo(const ElfSymbol &s, const NameParts &p) const
    {
        return kSanitized && (p.kind == "typeinfo for" || p.kind == "typeinfo name for") &&
               keyless.count(p.scope) != 0 && s.type == STT_OBJECT && s.bind == STB_WEAK && s.Exported();
    }
};

inline HostClassSet HostClasses()
{
    HostClassSet out;
    const std::string code = HostHeaderCode();
    // "class" or "struct", the export mark, the name, then ':', '{' or ';'.
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (!WordAt(code, i, "class") && !WordAt(code, i, "struct"))
            continue;
        std::size_t at = SkipSpace(code, IdentifierEnd(code, i));
        if (WordAt(code, at, "QX_HOST_API"))
            at = SkipSpace(code, IdentifierEnd(code, at));
        const std::size_t end = IdentifierEnd(code, at);
        const std::size_t next = SkipSpace(code, end);
        if (end == at || next >= code.size() || (code[next] != ':' && code[next] != '{' && code[next] != ';'))
            continue;
        const std::string name = code.substr(at, end - at);
        out.all.insert(name);
        if (code[next] == ';')
            continue;
        // The class's body, up to the brace that closes it: a key function is
        // a virtual operation (or an override) declared there that is not pure.
        const std::size_t open = code.find('{', next);
        std::size_t close = open;
        for (int depth = 0; close < code.size(); ++close) {
            depth += code[close] == '{' ? 1 : code[close] == '}' ? -1 : 0;
            if (depth == 0)
                break;
        }
        if (open == std::string::npos || close >= code.size())
            continue;
        std::stringstream declarations(code.substr(open + 1, close - open - 1));
        bool key = false;
        for (std::string d; std::getline(declarations, d, ';');) {
            bool isVirtual = false;
            for (std::size_t k = 0; k < d.size(); ++k)
                isVirtual = isVirtual || WordAt(d, k, "virtual") || WordAt(d, k, "override");
            const std::size_t last = d.find_last_not_of(" \t\n");
            const bool pure = last != std::string::npos && d[last] == '0' &&
                              d.find_last_not_of(" \t\n", last - 1) != std::string::npos &&
                              d[d.find_last_not_of(" \t\n", last - 1)] == '=';
            key = key || (isVirtual && !pure);
        }
        if (!key)
            out.keyless.insert(name);
        i = next;
    }
    const ElfFile host(HostLibrary());
    for (const ElfSymbol &s : host.Dynamic()) {
        if (!s.Exported() || s.name.compare(0, 4, "_ZTI") != 0)
            continue;
        const NameParts p = PartName(s.name);
        if (p.local || p.outer.empty() || p.outer == "std" || p.outer == "__gnu_cxx" || p.outer == "__cxxabiv1")
            continue;
        out.all.insert(p.scope);
    }
    return out;
}

}  // namespace qxtest
