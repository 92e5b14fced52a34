// Fuzz target "procedure": one interpolation procedure driven as the host
// drives it, from a script of host calls, one a line (words separated by
// blanks; a line starting with '#' is a comment; unknown lines are passed
// over):
//
//   procedure CLASS [FLAG MODE]  construct: interp (QXProc_INTERPOLATE), diff
//                                (the same function differenced by the
//                                template), interp-vector, diff-vector (the
//                                output a vector); by default interp 0 0
//   real NAME VALUE              a real variable; integer NAME VALUE an
//                                integer parameter (at most kMaxVariables)
//   value NAME VALUE             a new current value
//   solver NAME 0|1              a solver variable or not
//   bounds NAME LOWER UPPER
//   controller NAME|-            an update controller declining NAME, or none
//   argument [NAME]              Argument() or Argument(variable)
//   constant int|real VALUE      Argument(int) or Argument(double)
//   size N                       SetDimensionSize(N)
//   element NAME [COUNT]         Element(variable), COUNT times
//   last                         LastArgument()
//   again                        the calls up to the first "last", once more:
//                                the filling pass that repeats the counting pass
//   strings                      InitializeCStrings()
//   equations model|structure    both equation passes of an owner of that kind
//   residuals / jacobian         Residuals / Jacobian over the host's buffer
//   precall 0|1                  Precall(flag)
//   switches ALWAYS POSTSET      the host's call switches
//   library missing|present      the procedure library path
//   fail N                       the next N host allocations fail
//   copy                         continue with a copy; the original is deleted
//
// VALUE is a real or integer word ("1.5", "-0.0", "nan", "-inf", "1e-300",
// "2147483648" saturates). Argument collection is taken before the first
// "equations" only, calls after it only, as the host orders its phases.
//
// Invariants: every call returns a failure (negative) or finite values in
// exactly the host's buffer (the equation count of residuals, the non-zero
// count of Jacobian entries, each row led by the output's 1.0); a failed
// call is never served later as success while nothing changed; when the two
// passes of argument collection are the same well-formed table, a call
// succeeds only when the function, called here on a buffer laid out by hand,
// does (a scalar output: exactly then), and the residual is the output
// variable minus the function's value; when they are the same table but
// some argument is given more or fewer elements than its sizes declare, no
// call succeeds; the equation passes declare what the structure pass
// counted, and a layout the structure pass refuses (a negative non-zero
// count) counts no equation and serves no call; the host sees no misuse;
// and the host heap balances once everything is deleted.
#include "harness.h"

#include "procedures/interpolate.h"
#include "qxhost/interpolate_variant.h"
#include "standin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxVariables = 64;
constexpr int kMaxRepeat = 1 << 17;              // one "element" line
constexpr long long kMaxElementCalls = 1 << 20;  // all of them
constexpr int kMaxFail = 4;
// The host drives no call whose buffers would pass this many entries.
constexpr long long kMaxNonzeros = 1 << 22;
constexpr int kGuard = 4;  // sentinel entries after each buffer
constexpr double kSentinel = -7.25e101;

struct Controller : QX_IncrementalUpdate {
    const QX_VarParamProp *declined = nullptr;
    bool IncludesVariable(QX_VarParamProp *v) override { return v != declined; }
};

// A call of argument collection, as recorded for "again" and for judging
// whether the table is well formed.
struct Call {
    enum Kind { Start, StartWith, ConstInt, ConstReal, Size, Element, Last } kind;
    int variable = -1;  // Start (with a variable), Element
    int integer = 0;    // ConstInt, Size; Element: the repeat count
    double real = 0.0;  // ConstReal
    bool operator==(const Call &o) const
    {
        return kind == o.kind && variable == o.variable && integer == o.integer &&
               (real == o.real || (real != real && o.real != o.real));
    }
};

// Where a well-formed table takes its inputs from.
struct Source {
    int variable = -1;  // or a constant
    double real = 0.0;
    int integer = 0;
};

struct Table {
    Source x, n;
    std::vector<int> xs, ys, ys_out;  // variables by index; ys_out: the outputs
};

enum class Form { Other, Agreeing, Disagreeing };

// The answer of the procedure library's own function for a table, called on
// a call buffer laid out here as the procedure calls it (for values and
// derivatives when it returns them), and judged as the host judges it: false
// for a failed call (a failure code, or a result that is not finite).
bool Interpolate(double x, const std::vector<double> &xs, const std::vector<double> &ys, int n, bool derivatives,
                 double &out)
{
    using Function = void (*)(int *, double *, int *, double *, int *, int *, int *, int *, double *, int *, int *,
                              int *, int *, int *, double *, int *);
    static const auto function =
        reinterpret_cast<Function>(dlsym(dlopen(QX_DOZOVOZE_PATH, RTLD_NOW | RTLD_LOCAL), "INTERP"));
    QXFUZZ_CHECK(function != nullptr, "no INTERP in %s", QX_DOZOVOZE_PATH);
    const int p = static_cast<int>(xs.size()), q = static_cast<int>(ys.size());
    std::vector<double> in(static_cast<std::size_t>(p) + q + 2);
    in[0] = x;
    std::copy(xs.begin(), xs.end(), in.begin() + 1);
    std::copy(ys.begin(), ys.end(), in.begin() + 1 + p);
    std::memcpy(&in[1 + p + q], &n, sizeof n);
    // One derivative slot per input element of the output.
    const int slots = derivatives ? p + q + 2 : 0;
    std::vector<int> rows(static_cast<std::size_t>(slots), 1), cols(static_cast<std::size_t>(slots));
    for (int k = 0; k < slots; ++k)
        cols[k] = k + 1;
    std::vector<double> values(static_cast<std::size_t>(slots));
    int type = derivatives ? 4 : 0, none = 0, count = slots, code = 1, dims[] = {p, q},
        offsets[] = {0, 1, 1 + p, 1 + p + q}, outOffsets[] = {0};
    out = 0.0;
    function(&type, in.data(), dims, &out, nullptr, offsets, outOffsets, &none, nullptr, &none, &count,
             derivatives ? rows.data() : nullptr, derivatives ? cols.data() : nullptr, &none,
             derivatives ? values.data() : nullptr, &code);
    return code == 0 && std::isfinite(out);
}

// A model or a structure whose equations are those of one procedure call.
template <class Proc, class Base>
struct Owner : Base {
    Proc *proc = nullptr;
    int nonzeros = 0;
    int SetUpEquations() override
    {
        int count = 0;
        nonzeros = proc->NZAndEqnContribution(this, 7, count);
        return count;
    }
    int JacPattern(int *&rows, int *&cols, QX_EquationType **) override
    {
        int counter = 0;
        proc->CreateEquationsAndSetGroup(7, 0, rows, cols, counter, this, "call", 0);
        return counter;
    }
};

// The script's variables by name.
struct Variables {
    std::vector<std::string_view> names;
    std::vector<QX_VarParam *> vars;

    int Find(std::string_view name) const
    {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }
    void Declare(const std::vector<std::string_view> &w)
    {
        double value = 0.0;
        if (w.size() != 3 || vars.size() >= kMaxVariables || Find(w[1]) >= 0 || !qxfuzz::ReadReal(w[2], value))
            return;
        QX_VarParam *v = w[0] == "real" ? static_cast<QX_VarParam *>(new QX_REALVARIABLE(true))
                                        : static_cast<QX_VarParam *>(new QX_INTEGERPARAMETER(true));
        if (v == nullptr)
            return;
        v->SetCurrentValue(value);
        names.push_back(w[1]);
        vars.push_back(v);
    }
    ~Variables()
    {
        for (QX_VarParam *v : vars)
            delete v;
    }
};

// The host's buffer of n entries and its sentinels.
struct Buffer {
    explicit Buffer(int n) : size(n), values(static_cast<std::size_t>(n) + kGuard, kSentinel) {}
    void CheckWritten(const char *call, int count) const
    {
        QXFUZZ_CHECK(count >= 0 && count <= size, "%s: %d entries in a buffer of %d", call, count, size);
        for (int k = 0; k < kGuard; ++k)
            QXFUZZ_CHECK(values[size + k] == kSentinel, "%s: written past a buffer of %d entries", call, size);
    }
    int size;
    std::vector<double> values;
};

template <class Proc>
class Driver {
public:
    Driver(bool flag, int mode, Variables &variables, qxfuzz::Session &session)
        : m_Proc(MakeProcedure(flag, mode)), m_Variables(variables), m_Session(session)
    {
    }
    ~Driver() { delete static_cast<QX_ProcedureType *>(m_Proc); }
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    void Command(const std::vector<std::string_view> &w);

private:
    static Proc *MakeProcedure(bool flag, int mode)
    {
        if constexpr (std::is_same_v<Proc, QXProc_INTERPOLATE>)
            return new QXProc_INTERPOLATE(flag, mode);
        else
            return new Proc;
    }

    QX_VarParam *Var(int k) const { return k >= 0 ? m_Variables.vars[k] : nullptr; }
    void Collect(const Call &c);
    void Equations(bool structure);
    template <class Owner>
    void RunPasses(Owner &owner);
    struct Served {
        explicit Served(int n) : buffer(n) {}
        Buffer buffer;
        int result = 0, count = 0;
        bool allocated = true;  // the host heap refused nothing meanwhile
        Form form = Form::Other;
        Table table;
    };
    template <class F>
    Served Serve(const char *name, int n, bool failedBefore, F call);
    void Residuals();
    void Jacobian();
    void Precall(bool flag);
    void Changed() { m_Failed = {}; }
    Form Declared(Table &t) const;
    bool Reference(double &out) const;
    bool OutputsFinite() const;

    Proc *m_Proc;
    Variables &m_Variables;
    qxfuzz::Session &m_Session;
    Controller m_Controller;
    std::vector<Call> m_Calls;
    std::size_t m_CountingEnd = 0;  // calls of the counting pass, once it ended
    long long m_ElementCalls = 0;
    bool m_Equations = false, m_TooLarge = false, m_Refused = false;
    int m_EquationCount = 0, m_Nonzeros = 0;
    // What failed since the last change: a later call of that kind must fail too.
    struct {
        bool residuals = false, jacobian = false, precall = false;
    } m_Failed;
};

template <class Proc>
void Driver<Proc>::Collect(const Call &c)
{
    if (m_Equations)
        return;
    switch (c.kind) {
    case Call::Start:
        m_Proc->Argument();
        break;
    case Call::StartWith:
        m_Proc->Argument(*Var(c.variable));
        break;
    case Call::ConstInt:
        m_Proc->Argument(c.integer);
        break;
    case Call::ConstReal:
        m_Proc->Argument(c.real);
        break;
    case Call::Size:
        m_Proc->SetDimensionSize(c.integer);
        break;
    case Call::Element:
        for (int k = 0; k < c.integer && m_ElementCalls < kMaxElementCalls; ++k, ++m_ElementCalls)
            m_Proc->Element(*Var(c.variable));
        break;
    case Call::Last:
        m_Proc->LastArgument();
        if (m_CountingEnd == 0)
            m_CountingEnd = m_Calls.size() + 1;
        break;
    }
    m_Calls.push_back(c);
}

// What the two passes of argument collection declared: the same table in
// both, in the form the argument table asks for, with every argument given
// as many elements as its sizes say (Agreeing) or not (Disagreeing); or
// anything else, which no rule here judges (Other).
template <class Proc>
Form Driver<Proc>::Declared(Table &t) const
{
    const std::size_t n = m_CountingEnd;
    if (n == 0 || m_Calls.size() != 2 * n || !std::equal(m_Calls.begin(), m_Calls.begin() + n, m_Calls.begin() + n))
        return Form::Other;
    std::size_t k = 0;
    bool agreeing = true;
    auto agree = [&](bool given) { agreeing = agreeing && given; };
    auto elements = [&](std::vector<int> *out) {
        long long count = 0;
        for (; k < n && m_Calls[k].kind == Call::Element; ++k) {
            count += m_Calls[k].integer;
            if (out)
                out->insert(out->end(), m_Calls[k].integer, m_Calls[k].variable);
        }
        return count;
    };
    auto scalar = [&](Source &s, bool constants, Call::Kind constant) {
        if (k >= n)
            return false;
        const Call &c = m_Calls[k++];
        std::vector<int> given;
        if (c.kind == Call::StartWith) {
            s.variable = c.variable;
            agree(elements(nullptr) == 0);
        } else if (c.kind == Call::Start) {
            agree(elements(&given) == 1);
            s.variable = given.empty() ? -1 : given[0];
        } else if (constants && c.kind == constant) {
            s.real = c.real;
            s.integer = c.integer;
            agree(elements(nullptr) == 0);
        } else {
            return false;
        }
        return true;
    };
    auto vector = [&](std::vector<int> &out) {
        if (k + 1 >= n || m_Calls[k].kind != Call::Start || m_Calls[k + 1].kind != Call::Size ||
            m_Calls[k + 1].integer < 0)
            return false;
        const int size = m_Calls[k + 1].integer;
        k += 2;
        agree(elements(&out) == size);
        return true;
    };
    Source y;
    const bool vectorOutput = Proc::Dimensions(4) == 1;
    if (!scalar(t.x, true, Call::ConstReal) || !vector(t.xs) || !vector(t.ys) || !scalar(t.n, true, Call::ConstInt))
        return Form::Other;
    if (vectorOutput ? !vector(t.ys_out) : !scalar(y, false, Call::Last))
        return Form::Other;
    if (!vectorOutput)
        t.ys_out = {y.variable};
    if (k + 1 != n || m_Calls[k].kind != Call::Last)
        return Form::Other;
    return agreeing ? Form::Agreeing : Form::Disagreeing;
}

// The interpolated value the function gives for the declared table now.
template <class Proc>
bool Driver<Proc>::Reference(double &out) const
{
    Table t;
    if (Declared(t) != Form::Agreeing)
        return false;
    auto values = [&](const std::vector<int> &vars) {
        std::vector<double> v;
        for (int k : vars)
            v.push_back(Var(k)->Real());
        return v;
    };
    const double x = t.x.variable >= 0 ? Var(t.x.variable)->Real() : t.x.real;
    const int n = t.n.variable >= 0 ? Var(t.n.variable)->Integer() : t.n.integer;
    return Interpolate(x, values(t.xs), values(t.ys), n, Proc::ReturnsDerivatives(), out);
}

// Every variable given as an output holds a finite value (else a residual
// may not be finite either).
template <class Proc>
bool Driver<Proc>::OutputsFinite() const
{
    int arg = -1;
    for (const Call &c : m_Calls) {
        if (c.kind == Call::Last)
            arg = -1;
        else if (c.kind != Call::Size && c.kind != Call::Element)
            ++arg;
        if ((c.kind == Call::StartWith || c.kind == Call::Element) && arg >= Proc::InputArgs() &&
            !std::isfinite(Var(c.variable)->Real()))
            return false;
    }
    return true;
}

template <class Proc>
template <class Owner>
void Driver<Proc>::RunPasses(Owner &owner)
{
    owner.proc = m_Proc;
    const std::size_t failed = zidaza::Heap().failed;
    const zidaza::StructurePass s = zidaza::RunStructurePass(owner);
    m_EquationCount = s.result;
    m_Nonzeros = owner.nonzeros;
    // A negative non-zero count: the layout is refused, and counts no equation.
    m_Refused = m_Nonzeros < 0;
    QXFUZZ_CHECK(m_EquationCount >= 0 && (!m_Refused || m_EquationCount == 0),
                 "the structure pass counts %d equations, %d non-zeros", m_EquationCount, m_Nonzeros);
    if (m_Refused)
        m_Nonzeros = 0;
    m_TooLarge = m_Nonzeros > kMaxNonzeros;
    if (m_TooLarge)
        return;
    const zidaza::ExpressionPass x = zidaza::RunExpressionPass(owner, static_cast<std::size_t>(m_Nonzeros));
    QXFUZZ_CHECK(x.errors.empty(), "expression pass: %s", x.errors.empty() ? "" : x.errors.front().c_str());
    for (const zidaza::ExpressionEquation &e : x.equations)
        QXFUZZ_CHECK(!e.name.empty(), "a procedure equation without a name");
    if (zidaza::Heap().failed == failed) {
        QXFUZZ_CHECK(x.equations.size() == static_cast<std::size_t>(m_EquationCount),
                     "the structure pass counts %d equations, the expression pass declares %zu", m_EquationCount,
                     x.equations.size());
        QXFUZZ_CHECK(x.written == static_cast<std::size_t>(m_Nonzeros),
                     "the structure pass counts %d non-zeros, the expression pass writes %zu", m_Nonzeros, x.written);
    }
}

template <class Proc>
void Driver<Proc>::Equations(bool structure)
{
    m_Equations = true;
    Changed();
    if (structure) {
        Owner<Proc, QX_StructureTypeEx> owner;
        RunPasses(owner);
    } else {
        Owner<Proc, QX_ModelTypeEx2> owner;
        RunPasses(owner);
    }
}

// One value call into the host's buffer of n entries: whatever it returns,
// it writes within the buffer; a success fills the buffer, follows no failure
// of the same call while nothing changed, and comes from arguments given as
// many elements as they declare.
template <class Proc>
template <class F>
typename Driver<Proc>::Served Driver<Proc>::Serve(const char *name, int n, bool failedBefore, F call)
{
    Served s(n);
    const std::size_t failed = zidaza::Heap().failed;
    s.result = call(s.buffer.values.data(), s.count);
    s.buffer.CheckWritten(name, s.count);
    s.allocated = zidaza::Heap().failed == failed;
    s.form = Declared(s.table);
    if (s.result >= 0) {
        QXFUZZ_CHECK(!m_Refused, "%s succeeds on a layout the structure pass refused", name);
        QXFUZZ_CHECK(s.count == n, "%s succeeds with %d of %d entries", name, s.count, n);
        QXFUZZ_CHECK(!(s.allocated && failedBefore), "%s fails, then succeeds with nothing changed", name);
        QXFUZZ_CHECK(s.form != Form::Disagreeing, "%s succeeds on arguments given more or fewer elements than declared",
                     name);
    }
    return s;
}

template <class Proc>
void Driver<Proc>::Residuals()
{
    const Served s = Serve("Residuals", m_EquationCount, m_Failed.residuals,
                           [&](double *values, int &count) { return m_Proc->Residuals(values, count); });
    const std::vector<double> &v = s.buffer.values;
    double f = 0.0;
    if (s.allocated && s.form == Form::Agreeing) {
        const bool expected = Reference(f);
        QXFUZZ_CHECK(s.result < 0 || expected, "Residuals succeeds (%d) where the function cannot", s.result);
        QXFUZZ_CHECK(s.result >= 0 || !expected || Proc::Dimensions(4) == 1,
                     "Residuals fails (%d) where the function gives %g", s.result, f);
        if (s.result >= 0 && s.count > 0) {
            const double y = Var(s.table.ys_out[0])->Real(), want = y - f;
            QXFUZZ_CHECK(v[0] == want || std::fabs(v[0] - want) <= 1e-12 * (std::fabs(y) + std::fabs(f)),
                         "Residuals gives %.17g, the output %.17g less the value %.17g is %.17g", v[0], y, f, want);
        }
    }
    if (s.result >= 0 && OutputsFinite())
        for (int k = 0; k < s.count; ++k)
            QXFUZZ_CHECK(std::isfinite(v[k]), "Residuals succeeds with entry %d = %g", k, v[k]);
    m_Failed.residuals = s.allocated && s.result < 0;
}

template <class Proc>
void Driver<Proc>::Jacobian()
{
    const Served s = Serve("Jacobian", m_Nonzeros, m_Failed.jacobian || m_Failed.residuals,
                           [&](double *values, int &count) { return m_Proc->Jacobian(values, count); });
    const std::vector<double> &v = s.buffer.values;
    if (s.result >= 0) {
        const int stride = m_EquationCount > 0 ? m_Nonzeros / m_EquationCount : 0;
        for (int k = 0; k < s.count; ++k) {
            QXFUZZ_CHECK(std::isfinite(v[k]), "Jacobian succeeds with entry %d = %g", k, v[k]);
            QXFUZZ_CHECK(stride == 0 || k % stride != 0 || v[k] == 1.0, "Jacobian row %d starts with %g", k / stride,
                         v[k]);
        }
        double f = 0.0;
        QXFUZZ_CHECK(!s.allocated || s.form != Form::Agreeing || Reference(f),
                     "Jacobian succeeds where the function cannot");
    }
    m_Failed.jacobian = s.allocated && s.result < 0;
    if (Proc::ReturnsDerivatives())
        m_Failed.residuals = m_Failed.residuals || m_Failed.jacobian;
}

template <class Proc>
void Driver<Proc>::Precall(bool flag)
{
    const int r = m_Proc->Precall(flag);
    QXFUZZ_CHECK(r < 0 || !m_Failed.precall, "Precall fails, then succeeds with nothing changed");
    QXFUZZ_CHECK(r < 0 || !m_Refused, "Precall succeeds on a layout the structure pass refused");
    m_Failed.precall = r < 0;
}

template <class Proc>
void Driver<Proc>::Command(const std::vector<std::string_view> &w)
{
    const std::string_view op = w[0];
    const int var = w.size() > 1 ? m_Variables.Find(w[1]) : -1;
    int i = 0;
    double d = 0.0;
    if (op == "argument") {
        if (w.size() == 1)
            Collect({Call::Start});
        else if (var >= 0)
            Collect({Call::StartWith, var});
    } else if (op == "constant" && w.size() == 3 && w[1] == "int" && qxfuzz::ReadInt(w[2], i)) {
        Collect({Call::ConstInt, -1, i});
    } else if (op == "constant" && w.size() == 3 && w[1] == "real" && qxfuzz::ReadReal(w[2], d)) {
        Collect({Call::ConstReal, -1, 0, d});
    } else if (op == "size" && w.size() == 2 && qxfuzz::ReadInt(w[1], i)) {
        Collect({Call::Size, -1, i});
    } else if (op == "element" && var >= 0) {
        int repeat = 1;
        if (w.size() < 3 || (qxfuzz::ReadInt(w[2], repeat) && repeat >= 1 && repeat <= kMaxRepeat))
            Collect({Call::Element, var, repeat});
    } else if (op == "last") {
        Collect({Call::Last});
    } else if (op == "again" && m_CountingEnd > 0) {
        const std::vector<Call> counting(m_Calls.begin(), m_Calls.begin() + m_CountingEnd);
        for (const Call &c : counting)
            Collect(c);
    } else if (op == "strings" && !m_Equations) {
        m_Proc->InitializeCStrings();
    } else if (op == "equations" && w.size() == 2) {
        Equations(w[1] == "structure");
    } else if (op == "residuals" && m_Equations && !m_TooLarge) {
        Residuals();
    } else if (op == "jacobian" && m_Equations && !m_TooLarge) {
        Jacobian();
    } else if (op == "precall" && m_Equations && w.size() == 2) {
        Precall(w[1] == "1");
    } else if (op == "value" && var >= 0 && w.size() == 3 && qxfuzz::ReadReal(w[2], d)) {
        Var(var)->SetCurrentValue(d);
        Changed();
    } else if (op == "solver" && var >= 0 && w.size() == 3) {
        if (auto *v = dynamic_cast<QX_Variable *>(Var(var)))
            zidaza::SetSolverVariable(*v, w[2] == "1");
        Changed();
    } else if (op == "bounds" && var >= 0 && w.size() == 4) {
        double lower = 0.0, upper = 0.0;
        auto *v = dynamic_cast<QX_Variable *>(Var(var));
        if (v && qxfuzz::ReadReal(w[2], lower) && qxfuzz::ReadReal(w[3], upper))
            zidaza::SetBounds(*v, lower, upper);
        Changed();
    } else if (op == "controller" && w.size() == 2) {
        m_Controller.declined = Var(var);
        zidaza::SetUpdateController(*m_Proc, w[1] == "-" ? nullptr : &m_Controller);
        Changed();
    } else if (op == "switches" && w.size() == 3) {
        zidaza::SetProcedureSwitches(w[1] == "1", w[2] == "1");
        Changed();
    } else if (op == "library" && w.size() == 2) {
        zidaza::SetProcedureLibrary("DOZovOze", w[1] == "missing" ? "/nonexistent/libDOZovOze.so" : QX_DOZOVOZE_PATH);
        Changed();
    } else if (op == "fail" && w.size() == 2 && qxfuzz::ReadInt(w[1], i)) {
        zidaza::FailNextAllocations(std::min(std::max(i, 0), kMaxFail));
        Changed();
    } else if (op == "copy") {
        Proc *copy = new Proc(*m_Proc);
        if (copy != nullptr) {
            delete static_cast<QX_ProcedureType *>(m_Proc);
            m_Proc = copy;
            zidaza::SetUpdateController(*m_Proc, nullptr);
        }
        Changed();
    }
    m_Session.CheckHostErrors(std::string(op).c_str());
}

template <class Proc>
void Drive(const std::vector<std::vector<std::string_view>> &script, bool flag, int mode, Variables &variables,
           qxfuzz::Session &session)
{
    Driver<Proc> driver(flag, mode, variables, session);
    for (const auto &w : script) {
        if (w[0] == "real" || w[0] == "integer")
            variables.Declare(w);
        else
            driver.Command(w);
    }
}

void Run(std::string_view text)
{
    std::vector<std::vector<std::string_view>> script;
    for (std::string_view line : qxfuzz::Lines(text))
        if (auto w = qxfuzz::Words(line); !w.empty())
            script.push_back(std::move(w));
    std::string_view kind = "interp";
    bool flag = false;
    int mode = 0;
    if (!script.empty() && script[0][0] == "procedure") {
        if (script[0].size() > 1)
            kind = script[0][1];
        flag = script[0].size() > 2 && script[0][2] == "1";
        if (script[0].size() > 3)
            qxfuzz::ReadInt(script[0][3], mode);
        script.erase(script.begin());
    }

    qxfuzz::Session session;
    zidaza::SetProcedureLibrary("DOZovOze", QX_DOZOVOZE_PATH);
    session.MarkHostErrors();
    Variables variables;
    session.Refusable([&] {
        if (kind == "diff")
            Drive<qxhost::InterpolateVariant<false, false>>(script, flag, mode, variables, session);
        else if (kind == "interp-vector")
            Drive<qxhost::InterpolateVariant<true, true>>(script, flag, mode, variables, session);
        else if (kind == "diff-vector")
            Drive<qxhost::InterpolateVariant<false, true>>(script, flag, mode, variables, session);
        else
            Drive<QXProc_INTERPOLATE>(script, flag, mode, variables, session);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Run(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
