// Element lookup on the equation-pass hot path: Find of existing elements of a
// three-index array of 50 x 50 x 50 variables.
#include "foundation/arrays.h"

#include <benchmark/benchmark.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr int kSide = 50;

using Variables3 = QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>;

// Index values 0, step, 2 step, ...: step 1 keeps the host's value sets as
// ranges, a larger step makes them explicit sorted sets.
Variables3 &FilledArray(int step)
{
    static Variables3 *arrays[4] = {};
    Variables3 *&array = arrays[step];
    if (array == nullptr) {
        array = new Variables3;
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                for (int k = 0; k < kSide; ++k)
                    (*array)(i * step, j * step, k * step);
    }
    return *array;
}

// Tuples in the order an equation pass visits them (last index fastest).
void BM_FindSequential(benchmark::State &state)
{
    const int step = int(state.range(0));
    Variables3 &array = FilledArray(step);
    int i = 0, j = 0, k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(array.Find(i * step, j * step, k * step));
        if (++k == kSide) {
            k = 0;
            if (++j == kSide) {
                j = 0;
                if (++i == kSide)
                    i = 0;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindSequential)->Arg(1)->Arg(3);

// Tuples in random order (no locality in the store).
void BM_FindRandom(benchmark::State &state)
{
    const int step = int(state.range(0));
    Variables3 &array = FilledArray(step);
    std::mt19937 random(42);
    std::vector<std::tuple<int, int, int>> tuples(1 << 16);
    for (auto &t : tuples)
        t = {int(random() % kSide) * step, int(random() % kSide) * step, int(random() % kSide) * step};
    size_t n = 0;
    for (auto _ : state) {
        auto [i, j, k] = tuples[n++ & (tuples.size() - 1)];
        benchmark::DoNotOptimize(array.Find(i, j, k));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindRandom)->Arg(1)->Arg(3);

}  // namespace
