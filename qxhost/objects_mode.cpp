// The objects mode: one type (--type NAME), or domains X, Y, Z and a
// distribution D over them (--dims 1..3; 0: the domain X alone), with values
// fixed by the user (--set PATH=VALUE).  The host's order: link, SetDims,
// assignments until nothing changes, structure pass, expression pass.
#include "modes.h"

#include "model_setup.h"

#include <fmt/core.h>

#include <string_view>

namespace qxhost {

namespace {

// Drive fills this in and both writers read it. The subject stays null when the last object made
// is not a QX_ModelType; the passes are then skipped and the report shows structure and expression
// as they were initialised. Inside ObjectsModeImpl the method Run hides this name, hence the
// qualified qxhost::Run there.
struct Run {
    int rounds = 0;
    QX_ModelType *subject = nullptr;  // the object whose equations are shown
    zidaza::StructurePass structure;
    zidaza::ExpressionPass expression;
};

class ObjectsModeImpl : public Mode {
public:
    ObjectsModeImpl(CLI::App &app, const CommonOptions &common) : m_Sets(common.sets)
    {
        m_Type = app.add_option("--type", m_TypeName, "make one object of the top-level type NAME (below), named NAME");
        m_Dims = app.add_option("--dims", m_Directions,
                                "make domains X, Y, Z and a distribution D over 1, 2 or 3 of them (0: X alone)")
                     ->check(CLI::Range(0, 3));
    }

    // Giving both options still selects this mode, so that Check, not the choice of modes in main,
    // turns the pair away.
    bool Chosen() const override { return m_Type->count() > 0 || m_Dims->count() > 0; }

    void Check() const override
    {
        if (m_Type->count() > 0 && m_Dims->count() > 0)
            Fail("give exactly one of --type and --dims (see --help)");
        for (const std::string &s : m_Sets) {
            // The first '=' ends the path, so a value may hold further ones: "A.B=c=d" is the path
            // A.B and the value c=d. An '=' in front leaves no path and is refused.
            const auto eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                Fail("--set takes PATH=VALUE, not '" + s + "'");
            if (!IsUtf8(s))
                Fail("--set " + s.substr(0, eq) + ": the value is not valid UTF-8");
        }
    }

    void Run(Session &session, Output &out) override
    {
        qxhost::Run run;
        // Everything is made, set and passed over before either writer starts, so a refused
        // setting ends the run with no part of a report written.
        Drive(session, run);
        if (out.Json())
            WriteJson(session, run, out.JsonOut());
        else
            WriteText(session, run, out.Text());
    }

private:
    void Drive(Session &session, qxhost::Run &run) const
    {
        if (m_Type->count() > 0) {
            session.Create(m_TypeName, m_TypeName);
        } else {
            static const char *const kDomains[] = {"X", "Y", "Z"};
            // 0 stands for one domain and no distribution. With 2, the loop makes X and Y, and the
            // distribution made next is a DISTRIBUTION2D named D.
            const int domains = m_Directions == 0 ? 1 : m_Directions;
            for (int d = 0; d < domains; ++d)
                session.Create("DOMAIN", kDomains[d]);
            if (m_Directions > 0) {
                session.Create("DISTRIBUTION" + std::to_string(m_Directions) + "D", "D");
                // The domains were made first, so the first entries of the session's list are
                // exactly those to link; D, made last, is left out.
                const std::vector<std::pair<std::string, QX_Type *>> linked(session.Objects().begin(),
                                                                            session.Objects().begin() + domains);
                // An empty answer lets the run go on. Otherwise the first two characters, the
                // length of "D.", are cut off and the message names what remains.
                const std::string missing = zidaza::LinkDomains("D", linked);
                if (!missing.empty())
                    Fail("the distribution has no " + missing.substr(2) + " link");
            }
        }
        std::vector<zidaza::Setting> values;
        for (const std::string &s : m_Sets) {
            // Check has already refused a setting without '=', so the position can be used here
            // without another test.
            const auto eq = s.find('=');
            values.push_back({s.substr(0, eq), s.substr(eq + 1)});
        }
        std::vector<QX_Type *> objects;
        for (const auto &entry : session.Objects())
            objects.push_back(entry.second);
        // The settings are handed over together with the objects, and the callback fixes one
        // setting at a time. A text back from FixChecked is the reason for a refusal and ends the
        // run, so the callback returns true just for a setting that was accepted.
        run.rounds = zidaza::SetUp(objects, {values}, [](const zidaza::Setting &s) {
            const std::string refused = zidaza::FixChecked(s.path, s.value);
            if (!refused.empty())
                Fail(refused);
            return true;
        });
        // The last object made is the one examined: D for --dims 1 to 3, X for --dims 0, the
        // single object for --type. The cast gives null for an object that is no QX_ModelType.
        run.subject = dynamic_cast<QX_ModelType *>(session.Objects().back().second);
        if (run.subject != nullptr) {
            // The structure pass must come first: the number of non-zeros it finds is an argument
            // of the expression pass.
            zidaza::RunStructurePass(*run.subject, run.structure);
            zidaza::RunExpressionPass(*run.subject, run.structure.nonzeros.size(), run.expression);
        }
    }

    static const char *TypeOf(const QX_Type *object)
    {
        // A type without a description becomes an empty string, so that the JSON member "type" is
        // still a string; the text report prints "?" instead.
        const char *description = object->QX_DefaultDESCRIPTION();
        return description ? description : "";
    }

    static void WriteJson(const Session &session, const qxhost::Run &run, JsonWriter &json)
    {
        std::string path, text;
        zidaza::PathCache paths;  // owners' paths kept from one object to the next
        json.StartObject();
        json.Key("rounds");
        json.Int(run.rounds);
        json.Key("objects");
        json.StartObject();
        for (const auto &[name, object] : session.Objects()) {
            json.Key(name);
            json.StartObject();
            json.Key("type");
            json.String(TypeOf(object));
            json.Key("properties");
            json.StartObject();
            ForEachProperty(object, path, [&](const std::string &at, const detail::PropertyOf &p) {
                json.Key(at);
                if (p.kind == detail::PropertyOf::Value) {
                    json.Value(*p.value);
                } else if (p.kind == detail::PropertyOf::Link && p.target != nullptr) {
                    // AppendPath adds to what the string holds, so without the clear the path of
                    // the link before would stand in front of this one.
                    text.clear();
                    zidaza::AppendPath(text, p.target);
                    json.String(text);
                } else {
                    // Null covers both a property with nothing in it and a link that has no
                    // target.
                    json.Null();
                }
            });
            json.EndObject();
            json.EndObject();
        }
        json.EndObject();
        json.Key("structure");
        json.StartObject();
        json.Key("result");
        json.Int(run.structure.result);
        json.Key("equations");
        json.StartArray();
        const auto &nonzeros = run.structure.nonzeros;
        for (const zidaza::StructureEquation &e : run.structure.equations) {
            json.StartObject();
            json.Key("group");
            json.Int(e.group);
            json.Key("nonzeros");
            json.StartArray();
            // Each equation owns the half-open range nzBegin .. nzEnd of the one list of non-zeros
            // shared by all equations: 3 and 5 give entries 3 and 4, and equal bounds give an
            // empty array.
            for (std::size_t z = e.nzBegin; z < e.nzEnd; ++z) {
                json.StartText();
                paths.Append(json.Text(), nonzeros[z]);
                json.EndText();
            }
            json.EndArray();
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        json.Key("expression");
        json.StartObject();
        json.Key("result");
        json.Int(run.expression.result);
        json.Key("equations");
        json.StartArray();
        for (std::size_t k = 0; k < run.expression.equations.size(); ++k) {
            const zidaza::ExpressionEquation &e = run.expression.equations[k];
            json.StartObject();
            json.Key("name");
            json.String(e.name);
            json.Key("group");
            json.Int(e.group);
            json.Key("residual");
            // The residual is rendered straight into the writer's text between StartText and
            // EndText, with no string of its own in between.
            json.StartText();
            zidaza::RenderInto(run.expression, k, json.Text(), paths);
            json.EndText();
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        json.EndObject();
        std::fputc('\n', stdout);
    }

    static void WriteText(const Session &session, const qxhost::Run &run, std::FILE *out)
    {
        std::string path, text;
        zidaza::PathCache paths;  // owners' paths kept from one object to the next
        fmt::print(out, "assignments settled after {} round(s)\n", run.rounds);
        for (const auto &[name, object] : session.Objects()) {
            const char *type = object->QX_DefaultDESCRIPTION();
            fmt::print(out, "\n{}: {}\n", name, type ? type : "?");
            ForEachProperty(object, path, [&](const std::string &at, const detail::PropertyOf &p) {
                CheckTime();
                // Cleared first because one case below sets nothing: a link without a target
                // prints an empty value, while a property holding nothing prints "-".
                text.clear();
                if (p.kind == detail::PropertyOf::Value)
                    text = zidaza::FormatValue(*p.value);
                else if (p.kind == detail::PropertyOf::Link && p.target != nullptr)
                    zidaza::AppendPath(text, p.target);
                else if (p.kind == detail::PropertyOf::Nothing)
                    text = "-";
                fmt::print(out, "  {} = {}\n", at, text);
            });
        }
        fmt::print(out, "\nstructure pass: result {}, {} equation(s)\n", run.structure.result,
                   run.structure.equations.size());
        const auto &nonzeros = run.structure.nonzeros;
        zidaza::TextBuffer line;
        for (std::size_t k = 0; k < run.structure.equations.size(); ++k) {
            const zidaza::StructureEquation &e = run.structure.equations[k];
            CheckTime();
            // One buffer serves all the lines, so it is emptied for each equation; otherwise the
            // non-zeros of earlier equations would be printed again.
            line.Clear();
            for (std::size_t z = e.nzBegin; z < e.nzEnd; ++z) {
                line.Put(' ');
                paths.Append(line, nonzeros[z]);
            }
            fmt::print(out, "  [{}] group {}:{}\n", k, e.group, line.View());
        }
        fmt::print(out, "expression pass: result {}, {} equation(s)\n", run.expression.result,
                   run.expression.equations.size());
        for (std::size_t k = 0; k < run.expression.equations.size(); ++k) {
            const zidaza::ExpressionEquation &e = run.expression.equations[k];
            CheckTime();
            line.Clear();
            zidaza::RenderInto(run.expression, k, line, paths);
            fmt::print(out, "  {} (group {}): {} = 0\n", e.name, e.group, line.View());
        }
        for (const std::string &e : run.structure.errors)
            fmt::print(out, "structure pass error: {}\n", e);
        for (const std::string &e : run.expression.errors)
            fmt::print(out, "expression pass error: {}\n", e);
    }

    std::string m_TypeName;
    // Read in Drive when --type is absent; Chosen then guarantees that --dims was given and has
    // replaced the -1.
    int m_Directions = -1;
    // A reference because the mode is built before the command line is parsed: a copy taken then
    // would stay empty. The options must therefore outlive the mode.
    const std::vector<std::string> &m_Sets;
    CLI::Option *m_Type;
    CLI::Option *m_Dims;
};

}  // namespace

std::unique_ptr<Mode> ObjectsMode(CLI::App &app, const CommonOptions &common)
{
    return std::make_unique<ObjectsModeImpl>(app, common);
}

}  // namespace qxhost
