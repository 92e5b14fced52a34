// qxhost: the stand-in host's driver.  It loads the model-type library, makes
// objects through its exported factories and drives them in the host's order
// (link, SetDims, assignments until nothing changes, structure pass,
// expression pass), then prints what they registered, assigned and declared.
#include "standin.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string &message) { throw Failure{message}; }

struct Options {
    std::string library;
    std::string type;
    int dims = -1;
    std::vector<std::pair<std::string, std::string>> sets;
    bool json = false;
};

const char *kUsage =
    "usage: qxhost [--lib PATH] (--type NAME | --dims 0|1|2|3) [--set PATH=VALUE]... [--json]";

Options Parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--lib") {
            o.library = value();
        } else if (arg == "--type") {
            o.type = value();
        } else if (arg == "--dims") {
            const std::string d = value();
            if (d.size() != 1 || d[0] < '0' || d[0] > '3')
                Fail("--dims takes 0, 1, 2 or 3, not '" + d + "'");
            o.dims = d[0] - '0';
        } else if (arg == "--set") {
            const std::string s = value();
            const auto eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                Fail("--set takes PATH=VALUE, not '" + s + "'");
            o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", kUsage);
            std::exit(0);
        } else {
            Fail("unknown option '" + arg + "'; " + kUsage);
        }
    }
    if (o.type.empty() == (o.dims < 0))
        Fail(std::string("give exactly one of --type and --dims; ") + kUsage);
    return o;
}

std::string DefaultLibrary(const char *argv0)
{
    std::string self = argv0;
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libqxtypes.so";
}

class Library {
public:
    explicit Library(const std::string &path)
    {
        m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_Handle == nullptr)
            Fail("cannot load " + path + ": " + dlerror());
    }
    QX_Type *Create(const std::string &type, const char *name)
    {
        using Factory = QX_Type *(*)();
        auto factory = reinterpret_cast<Factory>(dlsym(m_Handle, (type + "Factory").c_str()));
        if (factory == nullptr)
            Fail("unknown type '" + type + "'");
        QX_Type *object = factory();
        if (object == nullptr)
            Fail("the factory of " + type + " returned no object");
        zidaza::Name(object, name);
        return object;
    }

private:
    void *m_Handle;
};

// ---------------------------------------------------------------------------
// Printing

std::string JsonString(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonValue(const SUValue &v)
{
    if (v.IsSet()) {
        std::string out = "[";
        for (int k = 0; k < v.SetSize(); ++k) {
            if (k > 0)
                out += ", ";
            out += v.IsStringSet() ? JsonString(v.StrAt(k)) : std::to_string(v.IntAt(k));
        }
        return out + "]";
    }
    switch (v.Kind()) {
    case SUValue::KindInt: return std::to_string(v.IntValue());
    case SUValue::KindReal:
        // JSON has no infinity or NaN: those go as text.
        return std::isfinite(v.RealValue()) ? zidaza::FormatReal(v.RealValue())
                                            : JsonString(zidaza::FormatReal(v.RealValue()));
    case SUValue::KindText: return JsonString(v.TextValue() ? v.TextValue() : "");
    default: return "null";
    }
}

struct Property {
    std::string path;   // relative to its top-level object
    std::string json;   // the value as JSON
    std::string text;   // the value as the host writes it
};

void Collect(const QX_Containable *object, const std::string &path, std::vector<Property> &out);

// One registered property (or array element) and everything below it.
void CollectOne(const QX_Containable *p, const std::string &path, std::vector<Property> &out)
{
    if (auto *holder = dynamic_cast<const QX_VirtualBase *>(p)) {
        if (holder->m_Object != nullptr)
            CollectOne(holder->m_Object, path, out);
        return;
    }
    if (auto *link = dynamic_cast<const QX_ExternalBase *>(p)) {
        const std::string target = link->m_Link ? zidaza::PathOf(link->m_Link) : std::string();
        out.push_back({path, target.empty() ? "null" : JsonString(target), target});
        return;
    }
    if (auto *array = dynamic_cast<const QX_Matrix *>(p)) {
        const std::string base = zidaza::PathOf(array);
        for (unsigned k = 0; k < array->m_Elements.Elements(); ++k) {
            const QX_Type *element = array->m_Elements[k];
            if (element != nullptr)
                CollectOne(element, path + zidaza::PathOf(element).substr(base.size()), out);
        }
        return;
    }
    if (const QX_SetValue *value = zidaza::ValueOf(p)) {
        out.push_back({path, JsonValue(*value), zidaza::FormatValue(*value)});
        return;
    }
    const auto children = zidaza::Properties(p);
    if (children.empty())
        out.push_back({path, "null", "-"});
    else
        Collect(p, path + ".", out);
}

void Collect(const QX_Containable *object, const std::string &prefix, std::vector<Property> &out)
{
    for (const QX_Containable *p : zidaza::Properties(object))
        CollectOne(p, prefix + p->Name(), out);
}

struct Run {
    int rounds = 0;
    std::vector<std::pair<std::string, QX_Type *>> objects;
    QX_ModelType *subject = nullptr;  // the object whose equations are shown
    zidaza::StructurePass structure;
    zidaza::ExpressionPass expression;
};

std::string Report(const Run &run, bool json)
{
    std::string out;
    auto line = [&](const std::string &s) { out += s + "\n"; };
    if (json) {
        out += "{\"rounds\": " + std::to_string(run.rounds) + ", \"objects\": {";
        for (size_t i = 0; i < run.objects.size(); ++i) {
            const auto &[name, object] = run.objects[i];
            std::vector<Property> props;
            Collect(object, "", props);
            out += (i ? ", " : "") + JsonString(name) + ": {\"type\": " +
                   JsonString(object->QX_DefaultDESCRIPTION() ? object->QX_DefaultDESCRIPTION() : "") +
                   ", \"properties\": {";
            for (size_t k = 0; k < props.size(); ++k)
                out += (k ? ", " : "") + JsonString(props[k].path) + ": " + props[k].json;
            out += "}}";
        }
        out += "}, \"structure\": {\"result\": " + std::to_string(run.structure.result) + ", \"equations\": [";
        for (size_t k = 0; k < run.structure.equations.size(); ++k) {
            const auto &e = run.structure.equations[k];
            out += (k ? ", " : "") + std::string("{\"group\": ") + std::to_string(e.group) + ", \"nonzeros\": [";
            for (size_t z = e.nzBegin; z < e.nzEnd; ++z)
                out += (z > e.nzBegin ? ", " : "") + JsonString(zidaza::PathOf(run.structure.nonzeros[z]));
            out += "]}";
        }
        out += "]}, \"expression\": {\"result\": " + std::to_string(run.expression.result) + ", \"equations\": [";
        for (size_t k = 0; k < run.expression.equations.size(); ++k) {
            const auto &e = run.expression.equations[k];
            out += (k ? ", " : "") + std::string("{\"name\": ") + JsonString(std::string(e.name)) +
                   ", \"group\": " + std::to_string(e.group) +
                   ", \"residual\": " + JsonString(zidaza::Render(run.expression, k)) + "}";
        }
        out += "]}}\n";
        return out;
    }
    line("assignments settled after " + std::to_string(run.rounds) + " round(s)");
    for (const auto &[name, object] : run.objects) {
        line("");
        line(name + ": " + (object->QX_DefaultDESCRIPTION() ? object->QX_DefaultDESCRIPTION() : "?"));
        std::vector<Property> props;
        Collect(object, "", props);
        for (const Property &p : props)
            line("  " + p.path + " = " + p.text);
    }
    line("");
    line("structure pass: result " + std::to_string(run.structure.result) + ", " +
         std::to_string(run.structure.equations.size()) + " equation(s)");
    for (size_t k = 0; k < run.structure.equations.size(); ++k) {
        const auto &e = run.structure.equations[k];
        std::string s = "  [" + std::to_string(k) + "] group " + std::to_string(e.group) + ":";
        for (size_t z = e.nzBegin; z < e.nzEnd; ++z)
            s += " " + zidaza::PathOf(run.structure.nonzeros[z]);
        line(s);
    }
    line("expression pass: result " + std::to_string(run.expression.result) + ", " +
         std::to_string(run.expression.equations.size()) + " equation(s)");
    for (size_t k = 0; k < run.expression.equations.size(); ++k) {
        const auto &e = run.expression.equations[k];
        line("  " + std::string(e.name) + " (group " + std::to_string(e.group) + "): " +
             zidaza::Render(run.expression, k) + " = 0");
    }
    for (const std::string &e : run.structure.errors)
        line("structure pass error: " + e);
    for (const std::string &e : run.expression.errors)
        line("expression pass error: " + e);
    return out;
}

// ---------------------------------------------------------------------------

Run Drive(Library &lib, const Options &o)
{
    Run run;
    if (!o.type.empty()) {
        run.objects.emplace_back(o.type, lib.Create(o.type, o.type.c_str()));
    } else {
        static const char *const kDomains[] = {"X", "Y", "Z"};
        const int domains = o.dims == 0 ? 1 : o.dims;
        for (int d = 0; d < domains; ++d)
            run.objects.emplace_back(kDomains[d], lib.Create("DOMAIN", kDomains[d]));
        if (o.dims > 0) {
            QX_Type *dist = lib.Create("DISTRIBUTION" + std::to_string(o.dims) + "D", "D");
            run.objects.emplace_back("D", dist);
            for (int d = 0; d < domains; ++d) {
                auto *link = dynamic_cast<QX_ExternalBase *>(
                    zidaza::Lookup(std::string("D.") + kDomains[d] + "DOMAIN"));
                if (link == nullptr)
                    Fail(std::string("the distribution has no ") + kDomains[d] + "DOMAIN link");
                zidaza::Link(*link, run.objects[d].second);
            }
        }
    }
    for (const auto &[path, value] : o.sets) {
        if (zidaza::Lookup(path) == nullptr)
            Fail("unknown path '" + path + "'");
        if (!zidaza::Fix(path, value))
            Fail("cannot set " + path + " to '" + value + "'");
    }
    std::vector<QX_Container *> containers;
    for (const auto &entry : run.objects) {
        entry.second->SetDims();
        if (auto *c = dynamic_cast<QX_Container *>(entry.second))
            containers.push_back(c);
    }
    run.rounds = zidaza::RunAssignments(containers, 1, 0, 10);
    run.subject = dynamic_cast<QX_ModelType *>(run.objects.back().second);
    if (run.subject != nullptr) {
        run.structure = zidaza::RunStructurePass(*run.subject);
        run.expression = zidaza::RunExpressionPass(*run.subject, run.structure.nonzeros.size());
    }
    return run;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        Options o = Parse(argc, argv);
        if (o.library.empty())
            o.library = DefaultLibrary(argv[0]);
        Library lib(o.library);
        const Run run = Drive(lib, o);
        const std::string report = Report(run, o.json);
        std::fwrite(report.data(), 1, report.size(), stdout);
        for (auto it = run.objects.rbegin(); it != run.objects.rend(); ++it) {
            zidaza::Forget(it->second);
            it->second->Release();
        }
        return 0;
    } catch (const Failure &f) {
        std::fprintf(stderr, "qxhost: %s\n", f.message.c_str());
        return 2;
    }
}
