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
#include "distributions/distribution.h"
#include "standin.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Domains X, Y, Z and a distribution D over them, assigned.
struct Model3D {
    std::vector<QX_Container *> objects;
    QX_DISTRIBUTION3D *d = nullptr;

    explicit Model3D(int intervals)
    {
        static const char *const names[] = {"X", "Y", "Z"};
        zidaza::Reset();
        char spacing[64];
        std::snprintf(spacing, sizeof spacing, "%.17g", 1.0 / intervals);
        for (const char *name : names) {
            auto *domain = new QX_DOMAIN(true);
            zidaza::Name(domain, name);
            const std::string at = std::string(name) + ".";
            zidaza::Fix(at + "DISCRETIZATIONMETHOD", "CFD4");
            zidaza::Fix(at + "NUMSECTIONS", "1");
            zidaza::Fix(at + "SPACINGPREFERENCE", spacing);
            zidaza::Fix(at + "HIGHESTORDERDERIVATIVE", "2");
            objects.push_back(domain);
        }
        d = new QX_DISTRIBUTION3D(true);
        zidaza::Name(d, "D");
        for (int k = 0; k < 3; ++k)
            zidaza::Link(*static_cast<QX_ExternalBase *>(zidaza::Lookup(std::string("D.") + names[k] + "DOMAIN")),
                         objects[k]);
        zidaza::Fix("D.INTEGRALS", "idxdydz");
        objects.push_back(d);
        for (QX_Container *o : objects)
            o->SetDims();
        zidaza::RunAssignments(objects, 1, 0, 4);
        zidaza::ClearLogs();
    }

    ~Model3D()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            zidaza::Forget(*it);
            delete *it;
        }
        zidaza::Reset();
    }
};

void BM_FirstStructurePass(benchmark::State &state)
{
    std::size_t equations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *model = new Model3D(int(state.range(0)));
        zidaza::StructurePass pass;
        state.ResumeTiming();
        zidaza::RunStructurePass(*model->d, pass);
        state.PauseTiming();
        equations = pass.equations.size();
        delete model;
        state.ResumeTiming();
    }
    state.counters["equations"] = double(equations);
}
BENCHMARK(BM_FirstStructurePass)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WarmStructurePass(benchmark::State &state)
{
    Model3D model(int(state.range(0)));
    zidaza::StructurePass pass;
    zidaza::RunStructurePass(*model.d, pass);
    for (auto _ : state)
        zidaza::RunStructurePass(*model.d, pass);
    state.counters["equations"] = double(pass.equations.size());
}
BENCHMARK(BM_WarmStructurePass)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AssignAndBothPasses(benchmark::State &state)
{
    std::size_t equations = 0;
    for (auto _ : state) {
        auto *model = new Model3D(int(state.range(0)));
        zidaza::StructurePass structure;
        zidaza::ExpressionPass expression;
        zidaza::RunStructurePass(*model->d, structure);
        zidaza::RunExpressionPass(*model->d, structure.nonzeros.size(), expression);
        equations = structure.equations.size();
        state.PauseTiming();
        delete model;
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
        Model3D model(intervals);
        zidaza::StructurePass structure;
        zidaza::ExpressionPass expression;
        zidaza::RunStructurePass(*model.d, structure);
        zidaza::RunExpressionPass(*model.d, structure.nonzeros.size(), expression);
        equations = structure.equations.size();
    }
    const long peak = PeakResidentKiB();
    state.counters["equations"] = double(equations);
    state.counters["peak MiB"] = double(peak) / 1024.0;
    state.counters["bytes/equation"] = double(peak - before) * 1024.0 / double(equations);
}
BENCHMARK(BM_PeakMemoryPerEquation)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
