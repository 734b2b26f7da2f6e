// One table of the medium: the production table (as the propagation thread runs it) against
// the plain reference, at the grid sizes the settings allow. Cells per second are interior
// cells updated.

#include <cmath>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "medium/Milieu2D.h"

int32_t TableReference(Milieu2D& milieu);

namespace {

// A medium whose own thread is held: the benchmark holds the semaphore for its whole run, so the
// thread waits for it without spinning, and takes the tables itself. The surface is a
// smooth wave over the whole grid without friction, so it neither decays towards subnormal
// numbers nor starts from flat zeros, however many tables the benchmark runs.
class HeldMedium {
public:
    explicit HeldMedium(int dimension) : mMilieu(std::make_unique<Milieu2D>(dimension, dimension)) {
        mMilieu->InitK(1.0f);
        mMilieu->InitF(1.0f);
        acquire_sem(mMilieu->mSem);
        for (int y = 0; y <= dimension; ++y)
            for (int x = 0; x <= dimension; ++x)
                mMilieu->SetValeur(y, x,
                                   static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.07)));
    }
    ~HeldMedium() { release_sem(mMilieu->mSem); }

    Milieu2D& operator*() { return *mMilieu; }

private:
    std::unique_ptr<Milieu2D> mMilieu;
};

void BM_TableProduction(benchmark::State& state) {
    HeldMedium milieu(static_cast<int>(state.range(0)));
    int64_t cells = 0;
    for (auto _ : state)
        cells += (*milieu).Propage(TableKernel::Auto);
    state.SetItemsProcessed(cells);
    state.SetLabel(Milieu2D::HasAvx2() ? "avx2" : "portable");
}

void BM_TableReference(benchmark::State& state) {
    HeldMedium milieu(static_cast<int>(state.range(0)));
    int64_t cells = 0;
    for (auto _ : state)
        cells += TableReference(*milieu);
    state.SetItemsProcessed(cells);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(510)->Arg(256)->Arg(100)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_TableProduction)->Apply(Sizes);
BENCHMARK(BM_TableReference)->Apply(Sizes);

BENCHMARK_MAIN();
