// The stand-in host's cost in the equation passes of a 3D distribution under
// CFD4 with second derivatives and the integrals "idxdydz" activates:
//  - BM_FirstStructurePass: the first structure pass of a fresh model (it
//    creates every element the equations name) against BM_WarmStructurePass,
//    a later pass over the same model; 48 intervals per direction;
//  - BM_AssignAndBothPasses: a fresh model's assignments and both passes,
//    the in-process reference for qxhost's run of the same model;
//  - BM_DomainOfSections: a domain of 10^4 sections assigned until settled
//    (each section's base sums the node counts of the sections before it),
//    with ns/step over the sums' steps and vs_ceiling, its time over that of
//    the sums' host calls into trivial bodies (DomainSumsCeiling);
//  - BM_PeakMemoryPerEquation: both passes of a fresh model at 100 intervals
//    per direction (QX_BENCH_HOST_INTERVALS overrides), the process's peak
//    resident memory over the number of equations.
#include "pass_model.h"
#include "standin.h"
#include "trivial_host.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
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

namespace trivial = qxbench::trivial;

// The iterator's element, a host call the trivial host of the passes has no
// body for (the passes' recordings leave it out).
__attribute__((noinline)) int IteratorV(const trivial::Iterator &it) { return it.current; }

// One of the domain's sums on the trivial host: the node intervals of sections
// 1 .. last, with the host calls the domain makes for it (the range and its
// iterator, then per section Next, the iterator's element, the SECTION link,
// the section's look-up and its NODECOUNT).
double TrivialSum(trivial::Object &link, int last)
{
    trivial::Object range;
    trivial::MakeRange(range, 1, last);
    trivial::Iterator it;
    trivial::MakeIterator(it, range);
    double sum = 0.0;
    while (trivial::Next(it))
        sum = static_cast<double>(trivial::IntV(*trivial::FindSection(*trivial::Link(link), IteratorV(it)))) + sum;
    trivial::DestroyIterator(it);
    trivial::DestroySet(range);
    return sum;
}

// Steps of the domain's sums in one round: each section's base (the sections
// before it) and the two sums over all sections.
double SumSteps(long long sections) { return sections * (sections - 1) / 2.0 + 2.0 * sections; }

// The ceiling of the domain's sums: each round's sums on the trivial host, over
// packed sections of 8 node intervals each.  The rest of the assignments (a
// few dozen statements per section) is left out.
double DomainSumsCeiling(int sections, int rounds)
{
    std::vector<trivial::Object> records(static_cast<std::size_t>(sections));
    for (trivial::Object &record : records)
        record.integer = 8;
    trivial::Object array;
    array.target = records.data();
    trivial::Object link;
    link.target = &array;
    const auto start = std::chrono::steady_clock::now();
    double total = 0.0;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 2; i <= sections; ++i)
            total += TrivialSum(link, i - 1);
        total += TrivialSum(link, sections) + TrivialSum(link, sections);
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DomainOfSections(benchmark::State &state)
{
    const int sections = int(state.range(0));
    int rounds = 0;
    double domain = 0.0, ceiling = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        zidaza::Reset();
        std::vector<QX_Container *> objects{new QX_DOMAIN(true)};
        zidaza::Name(objects[0], "X");
        zidaza::Fix("X.NUMSECTIONS", std::to_string(sections));
        objects[0]->SetDims();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        rounds = zidaza::RunAssignments(objects, 1, 0, 10);
        state.PauseTiming();
        domain += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        zidaza::Forget(objects[0]);
        delete objects[0];
        zidaza::Reset();
        ceiling += DomainSumsCeiling(sections, rounds);
        state.ResumeTiming();
    }
    const double steps = SumSteps(sections) * rounds * double(state.iterations());
    state.counters["rounds"] = rounds;
    state.counters["ns/step"] = 1e9 * domain / steps;
    state.counters["ceiling ns/step"] = 1e9 * ceiling / steps;
    state.counters["vs_ceiling"] = domain / ceiling;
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
