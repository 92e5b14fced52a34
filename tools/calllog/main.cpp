// qxcalllog: the full log of the host calls that the equation passes make,
// for a fixed table of configurations (every method in one, two and three
// directions, derivative orders, integrals, one and two sections of unequal
// spacing).  Each configuration is set up as the host sets it up (values
// fixed, links, SetDims, assignments until they settle); then both passes run
// twice with every host call recorded, the first round creating the elements
// and the second finding them.  A line holds the call, the object it is made
// on, its arguments and its result; objects are named by their paths
// (variables with their column numbers), set values and iterators by the
// order of their construction.
//
//   qxcalllog            one line per configuration: number, name, calls, hash
//   qxcalllog --dump N   the whole log of configuration N
//
// The log does not depend on addresses: two builds of the library make the
// same calls when this program prints the same against each of them
// (LD_LIBRARY_PATH=<other build> qxcalllog).
#include "../../bench/host_calls.h"
#include "../../bench/pass_model.h"
#include "domains/methods.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using qxbench::HostCall;
using qxbench::HostOp;

// The methods in their table's order.
const std::array<const char *, qx::kMethodCount> kMethodNames = [] {
    std::array<const char *, qx::kMethodCount> names{};
    for (int k = 0; k < qx::kMethodCount; ++k)
        names[k] = qx::kMethods[k].name;
    return names;
}();

struct Direction {
    std::string method;
    int sections;
    int order;
};

struct Configuration {
    std::vector<Direction> dirs;
    std::string integrals;

    std::string Name() const
    {
        std::string s = std::to_string(dirs.size()) + "D";
        for (const Direction &d : dirs)
            s += " " + d.method + "/" + std::to_string(d.sections) + "s/o" + std::to_string(d.order);
        return s + " [" + integrals + "]";
    }
};

std::vector<Configuration> Configurations()
{
    std::vector<Configuration> out;
    for (const char *m : kMethodNames)
        for (int sections : {1, 2})
            for (int order : {0, 1, 2, 3})
                for (const char *integrals : {"None", "idx"})
                    out.push_back({{{m, sections, order}}, integrals});
    for (const char *m : {"ocfe3", "XYZ"})
        for (const char *integrals : {"None", "idx"})
            out.push_back({{{m, 2, 2}}, integrals});
    for (int m = 0; m < 10; ++m) {
        const int pairs[3][2] = {{m, m}, {m, (m + 3) % 10}, {(m + 7) % 10, m}};
        for (const auto &p : pairs)
            for (const char *integrals : {"idx", "idy,idxdy"})
                for (int orders : {22, 13})
                    out.push_back(
                        {{{kMethodNames[p[0]], 1 + m % 2, orders / 10}, {kMethodNames[p[1]], 2 - m % 2, orders % 10}},
                         integrals});
    }
    for (int m = 0; m < 10; ++m) {
        const int triples[2][3] = {{m, (m + 1) % 10, (m + 2) % 10}, {m, m, m}};
        for (const auto &t : triples)
            for (const char *integrals : {"idxdydz", "idy,idz,idxdz,idydz"})
                for (int orders : {222, 123})
                    out.push_back({{{kMethodNames[t[0]], 1 + m % 2, orders / 100},
                                    {kMethodNames[t[1]], 1, orders / 10 % 10},
                                    {kMethodNames[t[2]], 2 - m % 2, orders % 10}},
                                   integrals});
    }
    return out;
}

// Names the objects of the log: host objects by path, set values and
// iterators by construction order, anything else by first appearance.
class Names {
public:
    std::string Path(const void *p) { return zidaza::PathOf(static_cast<const QX_Containable *>(p)); }

    std::string Set(const void *p)
    {
        auto it = m_Known.find(p);
        if (it != m_Known.end())
            return it->second;
        return m_Known[p] = "u" + std::to_string(m_Unknown++);
    }
    std::string Made(const void *p, const char *kind) { return m_Known[p] = kind + std::to_string(m_Made[kind]++); }
    void Gone(const void *p) { m_Known.erase(p); }
    void Call(const void *p, const std::string &name) { m_Known[p] = name; }

    // The value sets of every array of the distribution.
    void Arrays(QX_Containable *owner)
    {
        for (QX_Containable *p : zidaza::Properties(owner)) {
            QX_Containable *object = p;
            if (auto *v = dynamic_cast<QX_VirtualBase *>(p))
                object = v->m_Object ? v->m_Object : p;
            if (auto *a = dynamic_cast<QX_Matrix *>(object))
                for (int k = 0; k < a->IndexCount(); ++k)
                    m_Known[a->IndexValues() + k] = Path(a) + ".values[" + std::to_string(k) + "]";
        }
    }

private:
    std::map<const void *, std::string> m_Known;
    std::map<std::string, int> m_Made;
    int m_Unknown = 0;
};

std::string Text(const char *t) { return t ? "\"" + std::string(t) + "\"" : "null"; }

std::string Real(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// One line per call.
std::string Line(const HostCall &c, Names &names)
{
    std::string s = qxbench::NameOf(c.op);
    auto n = [](long long v) { return std::to_string(v); };
    switch (c.op) {
    case HostOp::BaseSetUpEquations:
    case HostOp::BaseJacPattern:
        return s + " -> " + n(c.result);
    case HostOp::SetGroupLimits:
        return s + " " + n(c.a);
    case HostOp::AddNonZero:
        return s + " " + names.Path(c.object) + " #" + n(static_cast<const QX_VarParam *>(c.object)->m_VarIndex);
    case HostOp::SetLocalEqnCount:
        return s + " " + n(c.a) + " -> " + n(c.result);
    case HostOp::AddEquation:
        return s + " " + Text(c.text) + " " + n(c.a) + " " + n(c.b) + " -> " + n(c.result);
    case HostOp::ResetExpressions:
        return s;
    case HostOp::AddOp:
    case HostOp::AddTermInt:
        return s + " " + n(c.a) + " @" + n(c.b);
    case HostOp::AddTermReal:
        return s + " " + Real(c.real) + " @" + n(c.b);
    case HostOp::AddTermVar:
        return s + " " + names.Path(c.object) + " #" + n(static_cast<const QX_VarParam *>(c.object)->m_VarIndex) +
               " @" + n(c.b);
    case HostOp::IntSetRange:
        return s + " " + names.Made(c.self, "s") + " " + n(c.a) + " " + n(c.b);
    case HostOp::IntSetText:
        return s + " " + names.Made(c.self, "s") + " " + Text(c.text);
    case HostOp::IntSetCopy: {
        const std::string from = names.Set(c.object);
        return s + " " + names.Made(c.self, "s") + " " + from;
    }
    case HostOp::IntSetDestroy:
    case HostOp::IterDestroy: {
        s += " " + names.Set(c.self);
        names.Gone(c.self);
        return s;
    }
    case HostOp::AddInt:
        return s + " " + names.Set(c.self) + " " + n(c.a) + " -> " + names.Set(c.resultObject);
    case HostOp::AddSet:
        return s + " " + names.Set(c.self) + " " + names.Set(c.object) + " -> " + names.Set(c.resultObject);
    case HostOp::IterMake: {
        const std::string set = names.Set(c.object);
        return s + " " + names.Made(c.self, "it") + " " + set;
    }
    case HostOp::Next:
        return s + " " + names.Set(c.self) + " -> " + n(c.result) + (c.result ? " " + n(c.c) : "");
    case HostOp::IntV:
    case HostOp::IntFv:
        return s + " " + names.Path(c.self) + " -> " + n(c.result);
    case HostOp::Text:
        return s + " " + names.Path(c.self) + " -> " + Text(c.text);
    case HostOp::SetV:
    case HostOp::SetFv: {
        const std::string path = names.Path(c.self);
        names.Call(c.resultObject, "value(" + path + ")");
        return s + " " + path;
    }
    case HostOp::CompareCI:
        return s + " " + Text(c.text) + " " + Text(c.text2) + " -> " + n(c.result);
    case HostOp::HasWord:
        return s + " " + names.Set(c.self) + " " + Text(c.text) + " -> " + n(c.result);
    case HostOp::RealV:
        return s + " " + names.Path(c.self) + " -> " + Real(c.real);
    case HostOp::VirtualLink:
    case HostOp::ExternalLink:
        return s + " " + names.Path(c.self) + " -> " + names.Path(c.resultObject);
    case HostOp::FindSection:
        return s + " " + names.Path(c.self) + " " + n(c.a) + " -> " + names.Path(c.resultObject);
    case HostOp::SetContains:
        return s + " " + names.Set(c.self) + " " + n(c.a) + " -> " + n(c.result) + " " + n(c.b);
    case HostOp::SetSize:
        return s + " " + names.Set(c.self) + " -> " + n(c.result);
    case HostOp::SetAddAtOffset:
        return s + " " + names.Set(c.self) + " " + n(c.a) + " " + n(c.b);
    case HostOp::AddNullEntries:
        return s + " " + n(c.a) + " " + n(c.b) + " " + n(c.c);
    case HostOp::AddIndexToString:
        return s + " " + names.Path(c.self) + " " + n(c.a) + " " + n(c.b);
    case HostOp::AddElement:
        return s + " " + names.Path(c.self) + " -> " + names.Path(c.resultObject) + " #" +
               n(c.resultObject ? static_cast<const QX_VarParam *>(c.resultObject)->m_VarIndex : -1);
    case HostOp::ObjectNew:
        return s + " " + n(c.a) + " -> " + n(c.result);
    case HostOp::RealVariableMake:
    case HostOp::PartialDerivativeMake:
        return s + " " + n(c.a);
#define QX_ACCESSOR_CASE(op, mangled, shown) case HostOp::op:
        QX_HOST_ACCESSORS(QX_ACCESSOR_CASE)
#undef QX_ACCESSOR_CASE
        break;  // the log does not hook them
    }
    return s;
}

// The log of one configuration, line by line into `out`, hashed (FNV-1a).
class Log : public qxbench::HostCallListener {
public:
    Log(Names &names, std::FILE *out) : m_Names(names), m_Out(out) {}

    void OnCall(const HostCall &call) override
    {
        const std::string line = Line(call, m_Names);
        for (char ch : line + "\n") {
            m_Hash ^= static_cast<unsigned char>(ch);
            m_Hash *= 1099511628211ull;
        }
        ++m_Calls;
        if (m_Out)
            std::fprintf(m_Out, "%s\n", line.c_str());
    }

    std::uint64_t Hash() const { return m_Hash; }
    long Calls() const { return m_Calls; }

private:
    Names &m_Names;
    std::FILE *m_Out;
    std::uint64_t m_Hash = 14695981039346656037ull;
    long m_Calls = 0;
};

// Sets up one configuration and runs both passes twice, logged; false when
// the setting up fails.
bool Run(const Configuration &config, std::FILE *out, long &calls, std::uint64_t &hash)
{
    std::vector<qxbench::DomainSettings> dirs;
    for (std::size_t k = 0; k < config.dirs.size(); ++k)
        dirs.push_back({config.dirs[k].method, config.dirs[k].sections, k == 0 ? "0.125" : "0.25", "0.0625",
                        config.dirs[k].order});
    qxbench::DistributionModel model(dirs, config.integrals);
    if (!model.Ok())
        return false;
    QX_ModelType &d = model.Distribution();
    zidaza::SetBaseResults(0, 5, 7);
    zidaza::SetLastGroup(40);
    Names names;
    names.Arrays(&d);
    Log log(names, out);
    qxbench::HostCallHooks hooks(log);
    if (!hooks.Installed() || !hooks.Missing().empty()) {
        std::fprintf(stderr, "qxcalllog: hooks not installed (%zu missing%s%s)\n", hooks.Missing().size(),
                     hooks.Missing().empty() ? "" : ", first ",
                     hooks.Missing().empty() ? "" : hooks.Missing().front().c_str());
        return false;
    }
    // The first round creates the elements, the second finds them.
    for (int round = 0; round < 2; ++round) {
        const zidaza::StructurePass s = zidaza::RunStructurePass(d);
        zidaza::RunExpressionPass(d, s.nonzeros.size());
    }
    calls = log.Calls();
    hash = log.Hash();
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<Configuration> configs = Configurations();
    int dump = -1;
    if (argc == 3 && std::string(argv[1]) == "--dump")
        dump = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: qxcalllog [--dump N]\n");
        return 2;
    }
    for (int k = 0; k < static_cast<int>(configs.size()); ++k) {
        if (dump >= 0 && k != dump)
            continue;
        long calls = 0;
        std::uint64_t hash = 0;
        if (!Run(configs[k], dump >= 0 ? stdout : nullptr, calls, hash))
            return 1;
        if (dump < 0)
            std::printf("%3d %-60s %9ld %016" PRIx64 "\n", k, configs[k].Name().c_str(), calls, hash);
    }
    return 0;
}
