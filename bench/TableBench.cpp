// One table of the medium: the production table (as the propagation thread runs it) against
// the plain reference, at the grid sizes the settings allow. Cells per second are interior
// cells updated.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "kernel/CpuFeatures.h"
#include "medium/testing/HeldMedium.h"
#include "medium/testing/LiteralTable.h"

namespace {

// The surface is a smooth wave over the whole grid without friction, so it neither decays
// towards subnormal numbers nor starts from flat zeros, however many tables the benchmark runs.
// The semaphore is held for the whole run, so the medium's own thread waits without spinning.
void FillWave(HeldMedium& milieu, int dimension) {
    milieu.FillUniform(1.0f, 1.0f);
    for (int y = 0; y <= dimension; ++y)
        for (int x = 0; x <= dimension; ++x)
            milieu->SetValeur(y, x, static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.07)));
}

void TableProduction(benchmark::State& state, int dimension, TableKernel kernel) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    FillWave(milieu, dimension);
    int64_t cells = 0;
    for (auto _ : state)
        cells += milieu.Table(kernel);
    state.SetItemsProcessed(cells);
}

void TableLiteral(benchmark::State& state, int dimension) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    FillWave(milieu, dimension);
    int64_t cells = 0;
    for (auto _ : state)
        cells += LiteralTable(*milieu);
    state.SetItemsProcessed(cells);
}

} // namespace

// Each size's production table (what the propagation thread runs: AVX2 where the processor
// has it), the portable table and the reference, one after the other.
int main(int argc, char** argv) {
    const char* production = cpu_has_avx2() ? "Avx2" : "Portable";
    for (int dimension : {510, 256, 100}) {
        const std::string size = "/" + std::to_string(dimension);
        benchmark::RegisterBenchmark(("Table/Auto(" + std::string(production) + ")" + size).c_str(),
                                     TableProduction, dimension, TableKernel::Auto)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Table/Portable" + size).c_str(), TableProduction, dimension,
                                     TableKernel::Portable)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Table/Reference" + size).c_str(), TableLiteral, dimension)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
