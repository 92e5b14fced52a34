// Both equation passes of distributions through the stand-in host, at several
// sizes, each beside its ceiling:
//  - Line: 1D, N node intervals under CFD4, second derivatives, "idx"
//    (about 3N equations);
//  - Cube: 3D, N node intervals along each direction under CFD4, second
//    derivatives and the integrals "idxdydz" activates (IDX, IDXDY, IDXDYDZ;
//    about 9 (N+1)^3 equations).
// Sizes: Line 10^3 .. 10^6 and Cube 8 .. 48 intervals; with QX_BENCH_LARGE=1
// also Line 10^7 and Cube 64 and 100 (several GB).  QX_BENCH_INTERVALS=N
// runs one size of each (for profiling).
//
// The host is warm: the domains are assigned and every element exists before
// the first timed run, so a run measures the pass and the host's recording.
// One model lives at a time; building the next frees the last.
//
// Counters of BM_StructurePass<...> and BM_ExpressionPass<...>:
//   eq/s, ns/eq       the pass
//   vs_ceiling        the pass's time over its ceiling's (ceiling.h), both
//                     measured in every iteration, one after the other
//   ceiling ns/eq     the ceiling: the same host calls into trivial bodies
//   decode/ceiling    the share of the ceiling spent reading its recording
//                     and choosing the next call
//   vs_calls          the pass's time over the ceiling's without that share:
//                     the calls alone, a bound the other way (vs_ceiling
//                     leaves the replay's reading in, vs_calls takes out
//                     also the loading of the arguments a pass must do)
//   tokens, bytes/token  what the stand-in kept (non-zeros, or operators,
//                     constants and terms) and its recording memory per token
//   allocs/run, heap allocs/run  global (the stand-in's containers) and
//                     host-heap (the library's) allocations per run
//   peak bytes/eq     growth of the process's peak RSS while the model was
//                     built and both passes first ran, per equation
// The ceiling is recorded only up to kCeilingEquations equations (its
// recording takes some 5 bytes per host call).
#include "ceiling.h"
#include "pass_model.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Global allocations of the process (the stand-in's std containers among
// them).
namespace {
std::atomic<std::size_t> g_Allocations{0};
}

__attribute__((noinline)) void *operator new(std::size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::size_t kCeilingEquations = 3500000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Resident and peak resident bytes of the process.
std::size_t StatusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
    return 0;
}

// Starts a new peak: the kernel's peak RSS becomes the current RSS.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Shape {
    const char *name;
    int directions;
    const char *integrals;
};
const Shape kLine{"Line", 1, "idx"};
const Shape kCube{"Cube", 3, "idxdydz"};

// The spacing of `intervals` equal intervals on the unit length, written
// with every digit it needs to come back as the same double.
std::string Spacing(int intervals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", 1.0 / intervals);
    return text;
}

// A distribution over one domain per direction, each under CFD4 with second
// derivatives, built and warmed once; the host's recordings of both passes,
// whose buffers every run reuses; and the ceilings of both passes.
struct Model {
    const Shape &shape;
    int intervals;
    std::size_t before;  // resident bytes before the model was built
    qxbench::DistributionModel model;
    QX_ModelType *d = &model.Distribution();
    std::size_t nonzeros = 0;
    std::size_t equations = 0;
    double peakBytesPerEquation = 0.0;
    zidaza::StructurePass structure;
    zidaza::ExpressionPass expression;
    qxbench::Recording structureCalls, expressionCalls;
    std::unique_ptr<qxbench::Replay> structureCeiling, expressionCeiling;

    Model(const Shape &s, int n)
        : shape(s), intervals(n), before(StartPeak()),
          model(std::vector<qxbench::DomainSettings>(s.directions, {"CFD4", 1, Spacing(n), "", 2}), s.integrals)
    {
        // The first runs create every element the equations name and size
        // the host's buffers.
        zidaza::RunStructurePass(*d, structure);
        nonzeros = structure.nonzeros.size();
        equations = structure.equations.size();
        zidaza::RunExpressionPass(*d, nonzeros, expression);
        peakBytesPerEquation = static_cast<double>(StatusBytes("VmHWM") - before) / static_cast<double>(equations);
        if (equations <= kCeilingEquations)
            RecordCeilings();
    }

    // The resident bytes now, from which a new peak starts.
    static std::size_t StartPeak()
    {
        malloc_trim(0);
        const std::size_t now = StatusBytes("VmRSS");
        ResetPeak();
        return now;
    }

    // One more run of each pass with its host calls recorded, the accessors
    // among them, for the ceilings.
    void RecordCeilings()
    {
        {
            qxbench::CeilingRecorder recorder;
            qxbench::HostCallHooks hooks(recorder, true);
            if (!hooks.Installed())
                return;
            zidaza::RunStructurePass(*d, structure);
            structureCalls = recorder.Done();
        }
        {
            qxbench::CeilingRecorder recorder;
            qxbench::HostCallHooks hooks(recorder, true);
            zidaza::RunExpressionPass(*d, nonzeros, expression);
            expressionCalls = recorder.Done();
        }
        structureCeiling = std::make_unique<qxbench::Replay>(structureCalls);
        expressionCeiling = std::make_unique<qxbench::Replay>(expressionCalls);
    }
};

// The model of a shape and size; the previous one goes first.  The last one
// lives until the process ends (the host's own state goes at exit).
Model &ModelOf(const Shape &s, int intervals)
{
    static Model *model = nullptr;
    if (!model || &model->shape != &s || model->intervals != intervals) {
        delete model;
        model = nullptr;
        model = new Model(s, intervals);
    }
    return *model;
}

// Allocations of both kinds since `from`.
struct Allocations {
    std::size_t global = g_Allocations.load(std::memory_order_relaxed);
    std::size_t heap = zidaza::Heap().allocations;

    Allocations Since(const Allocations &from) const { return {global - from.global, heap - from.heap}; }
};

// What a pass benchmark reports; the pass and ceiling seconds are sums over
// the iterations.
struct Totals {
    double pass = 0.0;
    double ceiling = 0.0;
    std::size_t kept = 0, bytes = 0;
    Allocations allocations;
};

void Report(benchmark::State &state, const Model &m, const Totals &t, qxbench::Replay *ceiling)
{
    const double iterations = static_cast<double>(state.iterations());
    const double equations = static_cast<double>(m.equations);
    state.counters["equations"] = equations;
    state.counters["eq/s"] = benchmark::Counter(equations, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/eq"] = 1e9 * t.pass / iterations / equations;
    state.counters["tokens"] = static_cast<double>(t.kept);
    state.counters["bytes/token"] = static_cast<double>(t.bytes) / static_cast<double>(t.kept);
    state.counters["allocs/run"] = static_cast<double>(t.allocations.global);
    state.counters["heap allocs/run"] = static_cast<double>(t.allocations.heap);
    state.counters["peak bytes/eq"] = m.peakBytesPerEquation;
    if (!ceiling)
        return;
    state.counters["vs_ceiling"] = t.pass / t.ceiling;
    state.counters["ceiling ns/eq"] = 1e9 * t.ceiling / iterations / equations;
    // Reading the recording alone, as often as the ceiling ran (at least 3):
    // without it, what is left of the ceiling is the calls alone.
    const int runs = std::max(3, static_cast<int>(state.iterations()));
    const auto start = Clock::now();
    for (int k = 0; k < runs; ++k)
        ceiling->DecodeOnly();
    const double decode = Seconds(start, Clock::now()) / runs;
    state.counters["decode/ceiling"] = decode / (t.ceiling / iterations);
    state.counters["vs_calls"] = t.pass / (t.ceiling - decode * iterations);
}

// One pass benchmark: per iteration the pass (the time reported) and then its
// ceiling.  `run` runs the pass and fills the totals' recording sizes.
template <class Run>
void PassBenchmark(benchmark::State &state, Model &m, qxbench::Replay *ceiling, Run run)
{
    Totals t;
    for (auto _ : state) {
        const Allocations before;
        const auto start = Clock::now();
        if (!run(t)) {
            state.SkipWithError("pass failed");
            return;
        }
        const auto passed = Clock::now();
        t.allocations = Allocations().Since(before);
        if (ceiling) {
            ceiling->Run();
            t.ceiling += Seconds(passed, Clock::now());
        }
        t.pass += Seconds(start, passed);
        state.SetIterationTime(Seconds(start, passed));
    }
    if (ceiling && !ceiling->Valid()) {
        state.SkipWithError("ceiling replay does not match the pass");
        return;
    }
    Report(state, m, t, ceiling);
}

void BM_StructurePass(benchmark::State &state, const Shape *shape)
{
    Model &m = ModelOf(*shape, static_cast<int>(state.range(0)));
    zidaza::StructurePass &pass = m.structure;
    PassBenchmark(state, m, m.structureCeiling.get(), [&](Totals &t) {
        zidaza::RunStructurePass(*m.d, pass);
        t.kept = pass.nonzeros.size();
        t.bytes = pass.equations.capacity() * sizeof(zidaza::StructureEquation) +
                  pass.nonzeros.capacity() * sizeof(const QX_VarParam *);
        return pass.result == static_cast<int>(m.equations) && pass.errors.empty();
    });
}

void BM_ExpressionPass(benchmark::State &state, const Shape *shape)
{
    Model &m = ModelOf(*shape, static_cast<int>(state.range(0)));
    zidaza::ExpressionPass &pass = m.expression;
    PassBenchmark(state, m, m.expressionCeiling.get(), [&](Totals &t) {
        zidaza::RunExpressionPass(*m.d, m.nonzeros, pass);
        t.kept = pass.tokens.size();
        t.bytes = pass.tokens.capacity() * sizeof(zidaza::Token) + pass.reals.capacity() * sizeof(double) +
                  pass.equations.capacity() * sizeof(zidaza::ExpressionEquation) +
                  (pass.rows.capacity() + pass.cols.capacity()) * sizeof(int);
        return pass.result == static_cast<int>(m.equations) && pass.written == m.nonzeros && pass.errors.empty();
    });
}

// The ceilings alone, with the host calls per equation.
void BM_Ceiling(benchmark::State &state, const Shape *shape, bool expression)
{
    Model &m = ModelOf(*shape, static_cast<int>(state.range(0)));
    qxbench::Replay *ceiling = expression ? m.expressionCeiling.get() : m.structureCeiling.get();
    if (!ceiling) {
        state.SkipWithError("no ceiling at this size");
        return;
    }
    for (auto _ : state)
        ceiling->Run();
    const qxbench::Recording &calls = expression ? m.expressionCalls : m.structureCalls;
    state.counters["eq/s"] =
        benchmark::Counter(static_cast<double>(m.equations), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["calls/eq"] = static_cast<double>(calls.calls) / static_cast<double>(m.equations);
    state.counters["bytes/call"] = static_cast<double>(calls.bytes.size()) / static_cast<double>(calls.calls);
}

// Registers every benchmark of one shape and size: both passes, then both
// ceilings.
void Register(const Shape &shape, int intervals, bool ceilings)
{
    const std::string at = std::string("<") + shape.name + ">";
    benchmark::RegisterBenchmark(("BM_StructurePass" + at).c_str(), BM_StructurePass, &shape)
        ->Arg(intervals)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("BM_ExpressionPass" + at).c_str(), BM_ExpressionPass, &shape)
        ->Arg(intervals)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    if (!ceilings)
        return;
    benchmark::RegisterBenchmark(("BM_StructureCeiling" + at).c_str(), BM_Ceiling, &shape, false)
        ->Arg(intervals)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_ExpressionCeiling" + at).c_str(), BM_Ceiling, &shape, true)
        ->Arg(intervals)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const bool g_Registered = [] {
    if (const char *text = std::getenv("QX_BENCH_INTERVALS")) {
        const int n = std::atoi(text);
        Register(kLine, n, true);
        Register(kCube, n, true);
        return true;
    }
    const bool large = std::getenv("QX_BENCH_LARGE") != nullptr;
    for (int n : {1000, 10000, 100000, 1000000})
        Register(kLine, n, n == 1000000);
    if (large)
        Register(kLine, 10000000, false);
    for (int n : {8, 16, 32, 48})
        Register(kCube, n, n == 48);
    if (large)
        for (int n : {64, 100})
            Register(kCube, n, false);
    return true;
}();

}  // namespace
