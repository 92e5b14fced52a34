// The stand-in host's cost in the equation passes of a 3D distribution under
// CFD4 with second derivatives and the integrals "idxdydz" activates:
//  - BM_FirstStructurePass: the first structure pass of a fresh model (it
//    creates every element the equations name) against BM_WarmStructurePass,
//    a later pass over the same model; 48 intervals per direction;
//  - BM_AssignAndBothPasses: a fresh model's assignments and both passes,
//    the in-process reference for qxhost's run of the same model;
//  - BM_DomainOfSections: a domain of 10^4 sections assigned until settled
//    (each section's base sums the node counts of the sections before it);
//  - BM_PeakMemoryPerEquation: both passes of a fresh model at 100 intervals
//    per direction (QX_BENCH_HOST_INTERVALS overrides), the process's peak
//    resident memory over the number of equations.
#include "pass_model.h"
#include "standin.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Model = qxbench::DistributionModel;

// Domains X, Y, Z under CFD4 with second derivatives at the given intervals
// per direction and a distribution D over them with "idxdydz", assigned.
std::unique_ptr<Model> Model3D(int intervals)
{
    char spacing[64];
    std::snprintf(spacing, sizeof spacing, "%.17g", 1.0 / intervals);
    const qxbench::DomainSettings dir{"CFD4", 1, spacing, "", 2};
    return std::make_unique<Model>(std::vector<qxbench::DomainSettings>{dir, dir, dir}, "idxdydz");
}

void BM_FirstStructurePass(benchmark::State &state)
{
    std::size_t equations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = Model3D(int(state.range(0)));
        zidaza::StructurePass pass;
        state.ResumeTiming();
        zidaza::RunStructurePass(model->Distribution(), pass);
        state.PauseTiming();
        equations = pass.equations.size();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["equations"] = double(equations);
}
BENCHMARK(BM_FirstStructurePass)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WarmStructurePass(benchmark::State &state)
{
    const auto model = Model3D(int(state.range(0)));
    zidaza::StructurePass pass;
    zidaza::RunStructurePass(model->Distribution(), pass);
    for (auto _ : state)
        zidaza::RunStructurePass(model->Distribution(), pass);
    state.counters["equations"] = double(pass.equations.size());
}
BENCHMARK(BM_WarmStructurePass)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AssignAndBothPasses(benchmark::State &state)
{
    std::size_t equations = 0;
    for (auto _ : state) {
        auto model = Model3D(int(state.range(0)));
        zidaza::StructurePass structure;
        zidaza::ExpressionPass expression;
        zidaza::RunStructurePass(model->Distribution(), structure);
        zidaza::RunExpressionPass(model->Distribution(), structure.nonzeros.size(), expression);
        equations = structure.equations.size();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["equations"] = double(equations);
}
BENCHMARK(BM_AssignAndBothPasses)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DomainOfSections(benchmark::State &state)
{
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zidaza::Reset();
        std::vector<QX_Container *> objects{new QX_DOMAIN(true)};
        zidaza::Name(objects[0], "X");
        zidaza::Fix("X.NUMSECTIONS", std::to_string(state.range(0)));
        objects[0]->SetDims();
        state.ResumeTiming();
        rounds = zidaza::RunAssignments(objects, 1, 0, 10);
        state.PauseTiming();
        zidaza::Forget(objects[0]);
        delete objects[0];
        zidaza::Reset();
        state.ResumeTiming();
    }
    state.counters["rounds"] = rounds;
}
BENCHMARK(BM_DomainOfSections)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory is a property of the process: run it alone
// (--benchmark_filter=PeakMemory) for a figure of this model only.
void BM_PeakMemoryPerEquation(benchmark::State &state)
{
    const char *text = std::getenv("QX_BENCH_HOST_INTERVALS");
    const int intervals = text ? std::atoi(text) : int(state.range(0));
    std::size_t equations = 0;
    long before = PeakResidentKiB();
    for (auto _ : state) {
        const auto model = Model3D(intervals);
        zidaza::StructurePass structure;
        zidaza::ExpressionPass expression;
        zidaza::RunStructurePass(model->Distribution(), structure);
        zidaza::RunExpressionPass(model->Distribution(), structure.nonzeros.size(), expression);
        equations = structure.equations.size();
    }
    const long peak = PeakResidentKiB();
    state.counters["equations"] = double(equations);
    state.counters["peak MiB"] = double(peak) / 1024.0;
    state.counters["bytes/equation"] = double(peak - before) * 1024.0 / double(equations);
}
BENCHMARK(BM_PeakMemoryPerEquation)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
