// The procedure mode: one call of the library's procedure "INTERP"
// (QXProc_INTERPOLATE) over host variables, driven in the host's order: the
// counting and filling passes of its arguments, its owner's structure and
// expression passes, Residuals, Jacobian (zidaza::RunProcedure).  The
// sequence runs twice over the same variables: on the library's object, with
// the derivatives the function returns, and on an object of qxhost's own
// procedure class over the same function, whose Jacobian is formed by forward
// differences.
//
// The arguments: x (input 1, a real), X and Y (inputs 2 and 3, the table's
// abscissae and ordinates), n (input 4, the points in use: an integer
// parameter, never a solver input) and y (the output).  The residual is the
// host's, y minus the function's value; the report gives the value itself,
// as the function left it in the call buffer.
#include "modes.h"
#include "procedure_classes.h"

#include <fmt/core.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace qxhost {

namespace {

using zidaza::ProcedureArgument;
using zidaza::ProcedureCheck;
using zidaza::ProcedureRun;

// ---------------------------------------------------------------------------
// The call's settings and host variables

struct Settings {
    // These defaults make a complete call by themselves, so --procedure INTERP needs no --set; a
    // setting replaces just the member it names.
    double x = 3.0;
    std::vector<double> X{0.0, 1.0, 2.0, 4.0}, Y{0.0, 10.0, 20.0, 0.0};
    std::optional<int> n;  // none: the number of abscissae
    double y = 0.0;
    std::vector<std::string> fixed;  // of kSolverInputs: no solver inputs
    // A given n wins even when it differs from the table's length; INTERP then judges it. Without
    // one the length of X decides, not that of Y: --set X=0,1 alone gives 2.
    int Points() const { return n ? *n : static_cast<int>(X.size()); }
};

// The inputs that may be solver inputs, by the first letter of their names.
constexpr const char kSolverInputs[] = "xXY";
constexpr const char *kInputs = "INTERP takes x, X, Y, n and gives y";

double RealOf(std::string_view name, std::string_view text)
{
    double v = 0.0;
    // from_chars stops at the first character it cannot use, so the whole text counts as a number
    // only if it stops at the end: "3x" and an empty text fail, and so does "+3", as no leading
    // plus is taken. "1e999" fails as out of range. The words inf and nan are accepted here;
    // FiniteOf refuses them for y.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        Fail(fmt::format("--set {}: '{}' is not a number{}", name, text,
                         ec == std::errc::result_out_of_range ? " in range" : ""));
    return v;
}

// The output's value: the function never sees it, so it must be finite for
// the residual to mean anything.
double FiniteOf(std::string_view name, std::string_view text)
{
    const double v = RealOf(name, text);
    if (!std::isfinite(v))
        Fail(fmt::format("--set {}: the output's value must be finite", name));
    return v;
}

std::vector<double> RealsOf(std::string_view name, std::string_view text)
{
    if (text.empty())
        Fail(fmt::format("--set {}: give the table's numbers, separated by commas", name));
    std::vector<double> values;
    // For "0,1,2,4" the commas are found at 1, 3 and 5; the last search finds none and is cut to
    // the text's size, 7, which ends the loop after the 4. A doubled or trailing comma leaves an
    // empty piece, which RealOf refuses.
    for (std::size_t at = 0;;) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        values.push_back(RealOf(name, text.substr(at, comma - at)));
        if (comma == text.size())
            return values;
        at = comma + 1;
    }
}

int IntegerOf(std::string_view name, std::string_view text)
{
    int v = 0;
    // The same whole-text rule as for reals: "4" passes, while "4.0" stops at the point and fails.
    // A number too large for an int fails through ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        Fail(fmt::format("--set {}: '{}' is not an integer of 32 bits", name, text));
    return v;
}

// The host variables of the call, named as the report names them: x, X(1)..,
// Y(1).., n and y.  Released, on every way out, after the procedures that
// name them.
class CallVariables {
public:
    explicit CallVariables(const Settings &s)
    {
        // Room for both tables and for x, n and y, 11 with the default tables. Make can then
        // record a new variable without the list having to grow, an allocation that could throw
        // while nothing yet owned the variable.
        m_Made.all.reserve(s.X.size() + s.Y.size() + 3);
        m_Inputs[0].push_back(Real("x", s.x));
        MakeTable(1, s.X);
        MakeTable(2, s.Y);
        m_n = Make<QX_INTEGERPARAMETER>("n");
        m_n->SetCurrentValue(static_cast<double>(s.Points()));
        m_y = Real("y", s.y);
        // The letter's position in "xXY" is the index of its input: X gives 1, and each element of
        // that table stops being a solver variable. Parse lets no other letters through, so strchr
        // finds a match.
        for (const std::string &name : s.fixed)
            for (QX_REALVARIABLE *v : m_Inputs[std::strchr(kSolverInputs, name[0]) - kSolverInputs])
                zidaza::SetSolverVariable(*v, false);
    }

    std::vector<ProcedureArgument> Arguments() const
    {
        // The order is that of INTERP's inputs 1 to 4, then its output. The arguments refer to
        // variables this object owns, so it has to outlive the calls made with them.
        return {ProcedureArgument::Var(*m_Inputs[0][0]), Table(m_Inputs[1]), Table(m_Inputs[2]),
                ProcedureArgument::Var(*m_n), ProcedureArgument::Var(*m_y)};
    }

private:
    // A member of its own rather than a destructor of CallVariables: when the constructor throws
    // half way, the destructor of CallVariables does not run, but that of this finished member
    // does, and it releases what was made so far, last first.
    struct Made {
        std::vector<QX_VarParam *> all;
        Made() = default;
        Made(const Made &) = delete;
        Made &operator=(const Made &) = delete;
        ~Made()
        {
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                // Forget takes the variable while it still exists, so it has to come before the
                // delete.
                zidaza::Forget(*it);
                delete *it;
            }
        }
    };

    template <class V>
    V *Make(const std::string &name)
    {
        V *v = new V(true);  // the host's allocation: null when its heap refuses
        if (v == nullptr)
            Fail("the host's heap refused a variable (--max-memory)");
        // Recorded before it is named, so that a failure in naming it or in a later step still
        // releases it.
        m_Made.all.push_back(v);
        zidaza::Name(v, name.c_str());
        return v;
    }
    QX_REALVARIABLE *Real(const std::string &name, double value)
    {
        QX_REALVARIABLE *v = Make<QX_REALVARIABLE>(name);
        v->SetCurrentValue(value);
        return v;
    }
    void MakeTable(int input, const std::vector<double> &values)
    {
        // The names count from 1 as the report shows them: values[0] of input 1 becomes X(1), the
        // letter again taken from kSolverInputs.
        for (std::size_t k = 0; k < values.size(); ++k)
            m_Inputs[input].push_back(Real(fmt::format("{}({})", kSolverInputs[input], k + 1), values[k]));
    }
    static ProcedureArgument Table(const std::vector<QX_REALVARIABLE *> &elements)
    {
        // One dimension, as long as the table. The pointers are copied into a new vector because a
        // vector of pointers to a derived class does not convert to one of pointers to its base.
        return ProcedureArgument::Array({static_cast<int>(elements.size())},
                                        std::vector<QX_VarParam *>(elements.begin(), elements.end()));
    }

    Made m_Made;
    std::vector<QX_REALVARIABLE *> m_Inputs[3];  // x, X, Y
    QX_INTEGERPARAMETER *m_n = nullptr;
    QX_REALVARIABLE *m_y = nullptr;
};

// ---------------------------------------------------------------------------
// The report

struct Outcome {
    ProcedureRun returned, differenced;
    std::optional<double> value;  // the function's output, when Residuals succeeded
};

// The function's output in the procedure's call buffer: the first output
// word, where the last call that went ahead left it.
std::optional<double> OutputOf(const QX_ProcedureType &p)
{
    // There is no value to give when the procedure has no buffer or its output word lies outside
    // it.
    if (p.m_PackBuffer == nullptr || p.m_OutputWord < 0 || p.m_OutputWord >= p.m_PackWords)
        return std::nullopt;
    return p.m_PackBuffer[p.m_OutputWord];
}

// What the stand-in's "INTERP" means by its failure codes.
const char *CodeMeaning(int code)
{
    switch (code) {
    case 2:
        return "n outside 2 .. the lengths of X and Y";
    case 3:
        return "arguments missing";
    case 4:
        return "X not strictly increasing";
    case 5:
        return "a value that is not finite";
    default:
        return "unknown";
    }
}

const char *CallTypeName(int type)
{
    static const char *const kNames[] = {"values", "precall", "postcall", "derivatives", "values and derivatives"};
    return type >= 0 && type < 5 ? kNames[type] : "unknown";
}

// The first failed call of a run, as one line; empty when none failed.
std::string FailureOf(const ProcedureRun &run, const char *jacobian)
{
    // The result printed is that of the whole call, the failure code that of the first external
    // call with a negative result. Code 0 on such a call is reported as an output that is not
    // finite; no such call at all means that the procedure itself refused.
    const auto line = [&](const char *call, int result) {
        for (const ProcedureCheck &c : run.checks)
            if (c.result < 0)
                return c.code != 0 ? fmt::format("{} gave {}: INTERP's failure code {} ({})", call, result, c.code,
                                                 CodeMeaning(c.code))
                                   : fmt::format("{} gave {}: INTERP left an output that is not finite", call, result);
        return fmt::format("{} gave {} without an external call: the procedure refused the call", call, result);
    };
    // The order decides which failure is told: Residuals hides a failure of the Jacobian, and the
    // host's errors are looked at once both calls have succeeded.
    if (run.residualsResult < 0)
        return line("Residuals", run.residualsResult);
    if (run.jacobianResult < 0)
        return line(jacobian, run.jacobianResult);
    if (!run.errors.empty())
        return "the host found the procedure out of step: " + run.errors.front();
    return {};
}

// Consecutive equal calls, as (first, count).
template <class Visit>
void ForEachCallRun(const std::vector<ProcedureCheck> &checks, Visit &&visit)
{
    // Calls A, A, B, A are visited as (A, 2), (B, 1), (A, 1): like calls are joined just when they
    // are neighbours, so the order of the calls survives. The count starts at 1, so the outer loop
    // always moves on.
    for (std::size_t k = 0, count; k < checks.size(); k += count) {
        const ProcedureCheck &c = checks[k];
        for (count = 1; k + count < checks.size(); ++count) {
            const ProcedureCheck &d = checks[k + count];
            if (d.type != c.type || d.code != c.code || d.flag != c.flag || d.result != c.result)
                break;
        }
        visit(c, count);
    }
}

void Member(JsonWriter &json, const char *key, long long value)
{
    json.Key(key);
    json.Int(value);
}

template <class Items, class Write>
void ArrayOf(JsonWriter &json, const char *key, const Items &items, Write &&write)
{
    json.Key(key);
    json.StartArray();
    for (const auto &item : items)
        write(item);
    json.EndArray();
}

// Values of a call, null where the call failed.
void Reals(JsonWriter &json, const char *key, const std::vector<double> &values, bool valid)
{
    // A failed call keeps its array's length, with a null in each place, so that a row's values
    // still match its columns.
    ArrayOf(json, key, values, [&](double v) { valid ? json.Real(v) : json.Null(); });
}

// Opens the object of a call: its result and the external calls it made.
void OpenCall(JsonWriter &json, const char *key, int result, std::size_t calls)
{
    // The object is left open: the caller adds the call's values or rows and must then close it
    // with EndObject.
    json.Key(key);
    json.StartObject();
    Member(json, "result", result);
    Member(json, "calls", static_cast<long long>(calls));
}

// Writes one complete object, used for both the returned and the differenced run, so the two can
// be compared member by member. Each external call is listed separately here, where the text
// report joins like neighbours.
void WriteRunJson(const ProcedureRun &run, JsonWriter &json)
{
    const auto text = [&](const std::string &t) { json.String(t); };
    json.StartObject();
    Member(json, "nonzeros", run.nonzeros);
    OpenCall(json, "residuals", run.residualsResult, run.residualsCalls);
    Reals(json, "values", run.residuals, run.residualsResult >= 0);
    json.EndObject();
    OpenCall(json, "jacobian", run.jacobianResult, run.jacobianCalls);
    ArrayOf(json, "rows", run.jacobian, [&](const zidaza::ProcedureRow &row) {
        json.StartObject();
        json.Key("equation");
        json.String(row.equation);
        ArrayOf(json, "columns", row.columns, text);
        Reals(json, "values", row.values, run.jacobianResult >= 0);
        json.EndObject();
    });
    json.EndObject();
    ArrayOf(json, "calls", run.checks, [&](const ProcedureCheck &c) {
        json.StartObject();
        Member(json, "type", c.type);
        Member(json, "code", c.code);
        json.Key("flag");
        json.Bool(c.flag);
        Member(json, "result", c.result);
        json.EndObject();
    });
    ArrayOf(json, "errors", run.errors, text);
    json.EndObject();
}

void WriteRunText(const char *title, const ProcedureRun &run, std::FILE *out)
{
    fmt::print(out, "\n{}: {} non-zero(s), {} equation(s)\n", title, run.nonzeros, run.equations.size());
    std::string values;
    // Built whether or not Residuals succeeded, but printed below just when its result is not
    // negative.
    for (double r : run.residuals)
        values += " " + zidaza::FormatReal(r);
    fmt::print(out, "  Residuals: result {}, {} external call(s){}{}\n", run.residualsResult, run.residualsCalls,
               run.residualsResult >= 0 ? ", residual" : "", run.residualsResult >= 0 ? values : "");
    fmt::print(out, "  Jacobian: result {}, {} external call(s)\n", run.jacobianResult, run.jacobianCalls);
    for (const zidaza::ProcedureRow &row : run.jacobian) {
        fmt::print(out, "    row of equation {}:\n", row.equation);
        // The longest column name of the row sets the width, so that the values line up under one
        // another.
        std::size_t width = 0;
        for (const std::string &c : row.columns)
            width = std::max(width, c.size());
        // A failed Jacobian, or a column with no value at its index, shows "-" while the column's
        // name is still printed.
        for (std::size_t c = 0; c < row.columns.size(); ++c)
            fmt::print(out, "      {:<{}}  {}\n", row.columns[c], width,
                       run.jacobianResult >= 0 && c < row.values.size() ? zidaza::FormatReal(row.values[c]) : "-");
    }
    fmt::print(out, "  external calls: {}\n", run.checks.size());
    ForEachCallRun(run.checks, [&](const ProcedureCheck &c, std::size_t count) {
        fmt::print(out, "    {} of type {} ({}): failure code {}, result {}\n", count, c.type, CallTypeName(c.type),
                   c.code, c.result);
    });
    for (const std::string &e : run.errors)
        fmt::print(out, "  host error: {}\n", e);
}

std::string ListOf(const std::vector<double> &values)
{
    std::string text;
    for (double v : values)
        text += (text.empty() ? "" : ",") + zidaza::FormatReal(v);
    return text;
}

// ---------------------------------------------------------------------------
// The mode

class ProcedureModeImpl : public Mode {
public:
    ProcedureModeImpl(CLI::App &app, const CommonOptions &common) : m_Sets(common.sets)
    {
        m_Procedure = app.add_option("--procedure", m_Name,
                                     "call the library's procedure NAME (INTERP) over host variables set by --set "
                                     "x=3 --set X=0,1,2,4 --set Y=0,10,20,0 --set n=4 (--set y=0: the output)");
        // Each --fixed takes one name, and TakeAll gathers repeated ones: --fixed X --fixed Y
        // makes both tables fixed.
        m_Fixed = app.add_option("--fixed", m_FixedNames, "--procedure: the input x, X or Y is no solver input")
                      ->expected(1)
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    // --fixed alone also selects this mode, so that Parse can say what it belongs to instead of
    // main reporting that no mode was given.
    bool Chosen() const override { return m_Procedure->count() > 0 || m_Fixed->count() > 0; }

    // Parsed for its failures alone and the settings dropped, so that bad input ends the run
    // before the library is loaded; Run parses the same options again.
    void Check() const override { Parse(); }

    void Run(Session &session, Output &out) override
    {
        const Settings s = Parse();
        const Outcome o = Drive(session, s);
        if (out.Json())
            WriteJson(s, o, out.JsonOut());
        else
            WriteText(s, o, out.Text());
        // The report is written first and the failures are looked for afterwards, so a failed call
        // still shows its codes. The library's run is asked first, and the differenced one just
        // when that has nothing to tell.
        std::string failure = FailureOf(o.returned, "Jacobian");
        if (failure.empty())
            failure = FailureOf(o.differenced, "Jacobian by forward differences");
        if (!failure.empty()) {
            // Fail throws past the Finish in main, so the report is finished here before the run
            // ends with status 2.
            out.Finish();
            Fail(failure);
        }
    }

private:
    Settings Parse() const
    {
        if (m_Procedure->count() == 0)
            Fail("--fixed belongs to --procedure (see --help)");
        if (m_Name != "INTERP")
            Fail("unknown procedure '" + m_Name + "': the library's procedure is INTERP");
        Settings s;
        for (const std::string &setting : m_Sets) {
            const auto eq = setting.find('=');
            if (eq == std::string::npos)
                Fail("--set takes NAME=VALUE, not '" + setting + "'");
            // Both are views into the stored setting and stay valid while it is converted. An
            // empty name, as in "=3", matches nothing below and is refused as unknown. When a name
            // is given twice the later value wins.
            const std::string_view name = std::string_view(setting).substr(0, eq),
                                   value = std::string_view(setting).substr(eq + 1);
            if (name == "x")
                s.x = RealOf(name, value);
            else if (name == "X")
                s.X = RealsOf(name, value);
            else if (name == "Y")
                s.Y = RealsOf(name, value);
            else if (name == "n")
                s.n = IntegerOf(name, value);
            else if (name == "y")
                s.y = FiniteOf(name, value);
            else
                Fail(fmt::format("--set: unknown name '{}' ({})", name, kInputs));
        }
        for (const std::string &name : m_FixedNames) {
            // The length is tested first, so that name[0] is read from a name of exactly one
            // character.
            if (name.size() != 1 || std::strchr(kSolverInputs, name[0]) == nullptr)
                Fail(fmt::format("--fixed {}: only x, X and Y are solver inputs ({})", name, kInputs));
            s.fixed.push_back(name);
        }
        return s;
    }

    static Outcome Drive(Session &session, const Settings &s)
    {
        const std::string library = session.Beside("libDOZovOze.so");
        // Tested before any variable is made, so that a missing library is reported by its path
        // rather than as a failure of the calls.
        if (access(library.c_str(), R_OK) != 0)
            Fail("cannot find the procedure library " + library);
        zidaza::SetProcedureLibrary("DOZovOze", library);
        // The count of live blocks before the variables and procedures exist, compared below once
        // they are gone.
        const std::size_t live = zidaza::Heap().live;
        Outcome o;
        {
            // The scopes set the order of release: the library's procedure goes before the
            // differenced one is made, and the variables go last. Both runs use the same
            // arguments, so what separates their results is how the derivatives were formed.
            CallVariables variables(s);
            const std::vector<ProcedureArgument> arguments = variables.Arguments();
            {
                LibraryInterpolate procedure(session);
                o.returned = zidaza::RunProcedure(procedure, arguments);
                // Read inside the scope, as OutputOf looks into the procedure object, which is
                // destroyed at its end.
                if (o.returned.residualsResult >= 0)
                    o.value = OutputOf(procedure);
            }
            DifferencedInterpolate differenced;
            o.differenced = zidaza::RunProcedure(differenced, arguments);
        }
        // All of the scope's objects are gone by now, so the count must be back at its start; a
        // difference of 2 is reported as 2 blocks.
        if (zidaza::Heap().live != live)
            Fail(fmt::format("the procedure left {} host heap block(s) behind", zidaza::Heap().live - live));
        return o;
    }

    static void WriteJson(const Settings &s, const Outcome &o, JsonWriter &json)
    {
        json.StartObject();
        json.Key("procedure");
        json.String("INTERP");
        json.Key("inputs");
        json.StartObject();
        json.Key("x");
        json.Real(s.x);
        Reals(json, "X", s.X, true);
        Reals(json, "Y", s.Y, true);
        // The number of points in use, so it appears even when no n was given.
        Member(json, "n", s.Points());
        json.EndObject();
        json.Key("y");
        json.Real(s.y);
        ArrayOf(json, "fixed", s.fixed, [&](const std::string &f) { json.String(f); });
        json.Key("value");
        // Null when Residuals failed or the call buffer held no output word; the value comes from
        // the library's run, not the differenced one.
        o.value ? json.Real(*o.value) : json.Null();
        json.Key("returned");
        WriteRunJson(o.returned, json);
        json.Key("differenced");
        WriteRunJson(o.differenced, json);
        Member(json, "calls", static_cast<long long>(o.returned.checks.size() + o.differenced.checks.size()));
        json.EndObject();
        std::fputc('\n', stdout);
    }

    static void WriteText(const Settings &s, const Outcome &o, std::FILE *out)
    {
        fmt::print(out, "INTERP at x = {}, X = {}, Y = {}, n = {}\n", zidaza::FormatReal(s.x), ListOf(s.X), ListOf(s.Y),
                   s.Points());
        if (o.value)
            fmt::print(out, "value: {} (INTERP's output; y = {})\n", zidaza::FormatReal(*o.value),
                       zidaza::FormatReal(s.y));
        else
            fmt::print(out, "value: - (Residuals failed)\n");
        WriteRunText("returned derivatives", o.returned, out);
        WriteRunText("forward differences", o.differenced, out);
        // The total over both runs, the same sum that the JSON report gives as its outer "calls".
        fmt::print(out, "\nexternal calls: {}\n", o.returned.checks.size() + o.differenced.checks.size());
    }

    // Refers to the common options, which are filled in after this mode is built and have to
    // outlive it.
    const std::vector<std::string> &m_Sets;
    std::string m_Name;
    std::vector<std::string> m_FixedNames;
    CLI::Option *m_Procedure;
    CLI::Option *m_Fixed;
};

}  // namespace

std::unique_ptr<Mode> ProcedureMode(CLI::App &app, const CommonOptions &common)
{
    return std::make_unique<ProcedureModeImpl>(app, common);
}

}  // namespace qxhost
