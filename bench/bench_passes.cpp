// Both equation passes of large distributions through the stand-in host:
//  - 1D: 10^6 node intervals under CFD4, with second derivatives and the
//    integral "idx" (about 3 * 10^6 equations, 6.7 * 10^7 tokens);
//  - 3D: 48 node intervals along each direction under CFD4, with second
//    derivatives and the integrals "idxdydz" activates (IDX, IDXDY, IDXDYDZ).
// The host is warm: the domains are assigned and every element exists before
// the first timed run, so a run measures the passes and the host's recording.
//
// Counters per pass: equations per second, the stand-in's recording memory
// per token it kept (operators, constants and terms for the expression pass;
// non-zeros for the structure pass), and allocations per run: global ones
// (the stand-in's containers) and host-heap ones (the library's own).
#include "distributions/distribution.h"
#include "standin.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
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

// QX_BENCH_INTERVALS overrides the size (for profiling under a simulator).
int Intervals(int standard)
{
    const char *text = std::getenv("QX_BENCH_INTERVALS");
    return text ? std::atoi(text) : standard;
}

// A distribution over one domain per direction, each under CFD4 with second
// derivatives, built and warmed once; the host's recordings of both passes,
// whose buffers every run reuses.
struct Model {
    QX_ModelType *d = nullptr;
    std::size_t nonzeros = 0;
    zidaza::StructurePass structure;
    zidaza::ExpressionPass expression;

    Model(QX_ModelType *dist, int directions, int intervals, const char *integrals)
    {
        static const char *const names[] = {"X", "Y", "Z"};
        zidaza::Reset();
        std::vector<QX_Container *> objects;
        for (int k = 0; k < directions; ++k) {
            auto *domain = new QX_DOMAIN(true);
            zidaza::Name(domain, names[k]);
            const std::string at = std::string(names[k]) + ".";
            zidaza::Fix(at + "DISCRETIZATIONMETHOD", "CFD4");
            zidaza::Fix(at + "NUMSECTIONS", "1");
            zidaza::Fix(at + "LENGTH", "1.0");
            zidaza::Fix(at + "SPACINGPREFERENCE", std::to_string(1.0 / intervals));
            zidaza::Fix(at + "HIGHESTORDERDERIVATIVE", "2");
            objects.push_back(domain);
        }
        zidaza::Name(dist, "D");
        for (int k = 0; k < directions; ++k)
            zidaza::Link(*static_cast<QX_ExternalBase *>(zidaza::Lookup(std::string("D.") + names[k] + "DOMAIN")),
                         objects[k]);
        zidaza::Fix("D.INTEGRALS", integrals);
        objects.push_back(dist);
        for (QX_Container *o : objects)
            o->SetDims();
        zidaza::RunAssignments(objects, 1, 0, 4);
        zidaza::ClearLogs();
        d = dist;
        // The first runs create every element the equations name and size
        // the host's buffers.
        zidaza::RunStructurePass(*d, structure);
        nonzeros = structure.nonzeros.size();
        zidaza::RunExpressionPass(*d, nonzeros, expression);
    }
};

Model &Warm1D()
{
    static Model *model =
        new Model(new QX_DISTRIBUTION1D(true), 1, Intervals(1000000), "idx");
    return *model;
}

Model &Warm3D()
{
    static Model *model =
        new Model(new QX_DISTRIBUTION3D(true), 3, Intervals(48), "idxdydz");
    return *model;
}

// Allocations of both kinds since `from`.
struct Allocations {
    std::size_t global = g_Allocations.load(std::memory_order_relaxed);
    std::size_t heap = zidaza::Heap().allocations;

    Allocations Since(const Allocations &from) const { return {global - from.global, heap - from.heap}; }
};

void Report(benchmark::State &state, std::size_t equations, std::size_t kept, std::size_t bytes,
            const Allocations &allocations)
{
    state.counters["equations"] = static_cast<double>(equations);
    state.counters["eq/s"] =
        benchmark::Counter(static_cast<double>(equations), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tokens"] = static_cast<double>(kept);
    state.counters["bytes/token"] = static_cast<double>(bytes) / static_cast<double>(kept);
    state.counters["allocs/run"] = static_cast<double>(allocations.global);
    state.counters["heap allocs/run"] = static_cast<double>(allocations.heap);
}

template <Model &(*Warm)()>
void BM_StructurePass(benchmark::State &state)
{
    Model &m = Warm();
    std::size_t equations = 0, kept = 0, bytes = 0;
    Allocations allocations;
    zidaza::StructurePass &pass = m.structure;
    for (auto _ : state) {
        const Allocations before;
        zidaza::RunStructurePass(*m.d, pass);
        allocations = Allocations().Since(before);
        equations = pass.equations.size();
        kept = pass.nonzeros.size();
        bytes = pass.equations.capacity() * sizeof(zidaza::StructureEquation) +
                pass.nonzeros.capacity() * sizeof(const QX_VarParam *);
        if (pass.result != static_cast<int>(equations) || !pass.errors.empty())
            state.SkipWithError("structure pass failed");
    }
    Report(state, equations, kept, bytes, allocations);
}
BENCHMARK_TEMPLATE(BM_StructurePass, Warm1D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_StructurePass, Warm3D)->Unit(benchmark::kMillisecond)->UseRealTime();

template <Model &(*Warm)()>
void BM_ExpressionPass(benchmark::State &state)
{
    Model &m = Warm();
    std::size_t equations = 0, kept = 0, bytes = 0;
    Allocations allocations;
    zidaza::ExpressionPass &pass = m.expression;
    for (auto _ : state) {
        const Allocations before;
        zidaza::RunExpressionPass(*m.d, m.nonzeros, pass);
        allocations = Allocations().Since(before);
        equations = pass.equations.size();
        kept = pass.tokens.size();
        bytes = pass.tokens.capacity() * sizeof(zidaza::Token) + pass.reals.capacity() * sizeof(double) +
                pass.equations.capacity() * sizeof(zidaza::ExpressionEquation) +
                (pass.rows.capacity() + pass.cols.capacity()) * sizeof(int);
        if (pass.result != static_cast<int>(equations) || pass.written != m.nonzeros || !pass.errors.empty())
            state.SkipWithError("expression pass failed");
    }
    Report(state, equations, kept, bytes, allocations);
}
BENCHMARK_TEMPLATE(BM_ExpressionPass, Warm1D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ExpressionPass, Warm3D)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
