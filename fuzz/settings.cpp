// Fuzz target "settings": a distribution D over one, two or three domains
// X, Y, Z, made through the library's factories, a short list of user-fixed
// values, and then the host's sequence as qxhost runs it (link, SetDims,
// assignments until they settle, structure pass, expression pass).
//
// Input: the first line gives the dimension count, "1", "2" or "3" (another
// first byte b gives 1 + b % 3); every further line is one setting
// PATH=VALUE, as qxhost's --set takes it ("X.SECTION(2).NODECOUNT=3",
// "D.INTEGRALS=idx,idxdy"); at most kMaxSettings of them.  A PATH "@k" is
// row k of the property table (settings_paths.def), so that a change of a
// digit sets another property of another domain.  A VALUE "#k" is row k of
// the value table (settings_values.def), which holds the extremes: NaN,
// infinities, -0.0, the int limits and beyond, 1e-300, non-numbers, odd
// method names and cases, empty and reversed sets.  A literal VALUE is taken
// when it is a row of the table or every number in it is of ordinary size,
// so that a model grows large only through the table's extremes.  A path
// that leads nowhere or a value the host does not parse is passed over, as
// the host refuses it; a value outside the property's valid set or bounds is
// fixed all the same (qxhost refuses it), so that the library meets it.
//
// Invariants on every input: the assignments and both passes report no
// misuse of the host; a domain given no node index or count by the user
// assigns none that is negative; both passes declare the same equations in
// the same groups, every non-zero of the structure pass is a variable term
// of the same equation's residual, and every residual is a complete
// expression; the host heap returns to its starting block count once the
// objects are released; and the run stays within the budget of harness.h
// (enforced by libFuzzer and by the replay).  A model of more than
// kMaxNodes nodes is not taken through the passes.
#include "harness.h"

#include "model_setup.h"
#include "standin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

extern "C" {
QX_Type *DOMAINFactory();
QX_Type *DISTRIBUTION1DFactory();
QX_Type *DISTRIBUTION2DFactory();
QX_Type *DISTRIBUTION3DFactory();
}

namespace {

constexpr std::size_t kMaxSettings = 32;
// Literal numbers: 0, or a magnitude from 1/16 to 16.
constexpr double kOrdinary = 16.0;
// Models with more nodes than this (the product over the directions) are
// not taken through the equation passes: their size says nothing new.
constexpr long long kMaxNodes = 512;
constexpr const char *kCoarse3D = "0.25";

const char *const kValues[] = {
#define QXFUZZ_VALUE(text) text,
#include "settings_values.def"
#undef QXFUZZ_VALUE
};
constexpr std::size_t kValueCount = sizeof kValues / sizeof kValues[0];

enum Owner { Domain, Distribution };
struct PathRow {
    Owner owner;
    const char *path;
};
const PathRow kPaths[] = {
#define QXFUZZ_PATH(owner, path) {owner, path},
#include "settings_paths.def"
#undef QXFUZZ_PATH
};
constexpr unsigned kPathCount = sizeof kPaths / sizeof kPaths[0];

const char *const kDomains[] = {"X", "Y", "Z"};

using zidaza::Setting;

// Every number written in the text is of ordinary size.
bool Ordinary(const std::string &text)
{
    const char *p = text.c_str();
    while (*p) {
        const bool starts =
            (*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+' || *p == '.') && p[1] >= '0' && p[1] <= '9');
        if (!starts) {
            ++p;
            continue;
        }
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        if (!(v == 0.0 || (std::fabs(v) >= 1.0 / kOrdinary && std::fabs(v) <= kOrdinary)))
            return false;
        p = end;
    }
    return true;
}

bool InTable(const std::string &text)
{
    return std::find(std::begin(kValues), std::end(kValues), text) != std::end(kValues);
}

int ReadDims(std::string_view first)
{
    if (first.size() == 1 && first[0] >= '1' && first[0] <= '3')
        return first[0] - '0';
    return first.empty() ? 1 : 1 + static_cast<unsigned char>(first[0]) % 3;
}

std::vector<Setting> ReadSettings(const std::vector<std::string_view> &lines)
{
    std::vector<Setting> out;
    for (std::size_t k = 1; k < lines.size() && out.size() < kMaxSettings; ++k) {
        const std::string_view line = lines[k];
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        Setting s{std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
        if (s.path[0] == '@') {
            int k = 0;
            qxfuzz::ReadInt(std::string_view(s.path).substr(1), k);
            const PathRow &row = kPaths[static_cast<unsigned>(k) % kPathCount];
            s.path = (row.owner == Domain ? kDomains[static_cast<unsigned>(k) / kPathCount % 3] : "D") +
                     std::string(".") + row.path;
        }
        if (!s.value.empty() && s.value[0] == '#') {
            int row = 0;
            qxfuzz::ReadInt(std::string_view(s.value).substr(1), row);
            s.value = kValues[static_cast<unsigned>(row) % kValueCount];
        } else if (!InTable(s.value) && !Ordinary(s.value)) {
            continue;
        }
        out.push_back(std::move(s));
    }
    return out;
}

int IntAt(const std::string &path)
{
    const QX_SetValue *v = zidaza::ValueOf(zidaza::Lookup(path));
    return v && v->Kind() == SUValue::KindInt ? v->IntValue() : 0;
}

// The paths of a domain's sections ("X.SECTION(2)").
std::vector<std::string> Sections(const char *domain)
{
    std::vector<std::string> out;
    if (const auto *array = dynamic_cast<const QX_Matrix *>(zidaza::Lookup(std::string(domain) + ".SECTION")))
        for (unsigned k = 0; k < array->m_Elements.Elements(); ++k)
            if (array->m_Elements[k] != nullptr)
                out.push_back(zidaza::PathOf(array->m_Elements[k]));
    return out;
}

// Nodes along one direction: past the end node and past every section's last
// node, whichever lies further (an empty or negative range has none).
long long NodesOf(const char *domain)
{
    long long n = IntAt(std::string(domain) + ".ENDNODE") + 1LL;
    for (const std::string &section : Sections(domain))
        n = std::max(n, IntAt(section + ".BASE") + static_cast<long long>(IntAt(section + ".NODECOUNT")) + 1);
    return std::max(n, 0LL);
}

// A domain that the user gave no node index or count of its own assigns
// none that is negative.
void CheckIndices(const char *domain)
{
    const std::string name(domain);
    const char *const own[] = {".ENDNODE", ".INTERIOR", ".MINNODECOUNT", ".NUMPOLYPOINTS"};
    const char *const perSection[] = {".BASE", ".NODECOUNT", ".NUMELEMENTS", ".MINNODECOUNT", ".INTERIOR"};
    for (const char *p : own)
        if (zidaza::IsFixed(zidaza::Lookup(name + p)))
            return;
    const std::vector<std::string> sections = Sections(domain);
    for (const std::string &section : sections)
        for (const char *p : perSection)
            if (zidaza::IsFixed(zidaza::Lookup(section + p)))
                return;
    QXFUZZ_CHECK(IntAt(name + ".ENDNODE") >= 0, "%s.ENDNODE is %d", domain, IntAt(name + ".ENDNODE"));
    for (const std::string &section : sections)
        for (const char *p : {".BASE", ".NODECOUNT", ".NUMELEMENTS"})
            QXFUZZ_CHECK(IntAt(section + p) >= 0, "%s%s is %d", section.c_str(), p, IntAt(section + p));
}

// The two passes declare the same equations.
void CheckPasses(const zidaza::StructurePass &s, const zidaza::ExpressionPass &x)
{
    QXFUZZ_CHECK(s.errors.empty(), "structure pass: %s", s.errors.empty() ? "" : s.errors.front().c_str());
    QXFUZZ_CHECK(x.errors.empty(), "expression pass: %s", x.errors.empty() ? "" : x.errors.front().c_str());
    const std::size_t n = s.equations.size();
    QXFUZZ_CHECK(x.equations.size() == n, "the structure pass declares %zu equations, the expression pass %zu", n,
                 x.equations.size());
    QXFUZZ_CHECK(s.result == static_cast<long long>(n) && x.result == static_cast<long long>(n),
                 "%zu equations, results %d and %d", n, s.result, x.result);
    std::unordered_set<const QX_VarParam *> terms;
    for (std::size_t k = 0; k < n; ++k) {
        const zidaza::ExpressionEquation &e = x.equations[k];
        QXFUZZ_CHECK(s.equations[k].group == e.group, "equation %zu (%.*s): group %d, then %d", k,
                     static_cast<int>(e.name.size()), e.name.data(), s.equations[k].group, e.group);
        double value = 0.0;
        QXFUZZ_CHECK(zidaza::Evaluate(
                         x, k, [](const QX_VarParam *) { return 1.0; }, value),
                     "equation %zu (%.*s): %s", k, static_cast<int>(e.name.size()), e.name.data(),
                     zidaza::Render(x, k).c_str());
        terms.clear();
        for (std::size_t t = e.tokenBegin; t < e.tokenEnd; ++t)
            if (x.tokens[t].kind == zidaza::Token::Var)
                terms.insert(zidaza::VarOf(x.tokens[t]));
        for (std::size_t z = s.equations[k].nzBegin; z < s.equations[k].nzEnd; ++z)
            QXFUZZ_CHECK(terms.count(s.nonzeros[z]) != 0, "equation %zu (%.*s): non-zero %s is no term of %s", k,
                         static_cast<int>(e.name.size()), e.name.data(), zidaza::PathOf(s.nonzeros[z]).c_str(),
                         zidaza::Render(x, k).c_str());
    }
}

void Run(int dims, const std::vector<Setting> &settings)
{
    qxfuzz::Session session;
    std::vector<QX_Type *> objects;
    for (int d = 0; d < dims; ++d) {
        objects.push_back(DOMAINFactory());
        zidaza::Name(objects.back(), kDomains[d]);
    }
    QX_Type *(*const factories[])() = {DISTRIBUTION1DFactory, DISTRIBUTION2DFactory, DISTRIBUTION3DFactory};
    objects.push_back(factories[dims - 1]());
    zidaza::Name(objects.back(), "D");
    std::vector<std::pair<std::string, QX_Type *>> domains;
    for (int d = 0; d < dims; ++d)
        domains.emplace_back(kDomains[d], objects[d]);
    const std::string missing = zidaza::LinkDomains("D", domains);
    QXFUZZ_CHECK(missing.empty(), "the distribution has no link %s", missing.c_str());
    // A 3D model starts from coarse domains, so that it costs about what a
    // 1D or 2D one does and the fuzzer keeps its pace.
    for (int d = 0; dims == 3 && d < dims; ++d)
        zidaza::Fix(std::string(kDomains[d]) + ".SPACINGPREFERENCE", kCoarse3D);
    session.MarkHostErrors();
    session.Refusable([&] {
        zidaza::SetUp(objects, {settings}, [](const Setting &s) {
            if (zidaza::Lookup(s.path) != nullptr)
                zidaza::Fix(s.path, s.value);
            return true;
        });
        session.CheckHostErrors("the assignments");
        for (int d = 0; d < dims; ++d)
            CheckIndices(kDomains[d]);

        long long nodes = 1;
        for (int d = 0; d < dims && nodes <= kMaxNodes; ++d)
            nodes *= NodesOf(kDomains[d]);
        if (nodes <= kMaxNodes) {
            auto &subject = dynamic_cast<QX_ModelType &>(*objects.back());
            const zidaza::StructurePass s = zidaza::RunStructurePass(subject);
            const zidaza::ExpressionPass x = zidaza::RunExpressionPass(subject, s.nonzeros.size());
            CheckPasses(s, x);
            session.CheckHostErrors("the equation passes");
        }
    });
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        zidaza::Forget(*it);
        (*it)->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string_view> lines = qxfuzz::Lines(text);
    Run(ReadDims(lines.empty() ? std::string_view() : lines.front()), ReadSettings(lines));
    return 0;
}
