// The setup file and the batch run at the largest grid: writing and reading a 510² setup with
// its waves (a friction map, walls and sources too), and the batch run's time per table, which
// the summary sets against the table benchmark's table alone.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "setup/Batch.h"
#include "setup/PresetScenes.h"
#include "setup/SetupFile.h"

namespace {

constexpr int32_t kDimension = 510;

// As the table benchmark's medium: a smooth wave over the whole grid, tension and friction 1.
Scene LargeScene(bool absorbing) {
    Scene scene;
    scene.settings.dimensionX = kDimension;
    scene.settings.dimensionY = kDimension;
    if (absorbing) {
        scene.settings.frictionSource = ValueSource::Map;
        scene.frictionMap = AbsorbingFriction(scene.Columns(), scene.Rows());
        for (int32_t y = 100; y < 400; ++y)
            scene.SetWall(y, 255, true);
        scene.sources = {{40, 255, 20}, {40, 265, 20}};
    }
    SceneSurface surface;
    surface.tableCount = 1000;
    for (int32_t y = 0; y <= kDimension; ++y)
        for (int32_t x = 0; x <= kDimension; ++x) {
            surface.values.push_back(static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.07)));
            surface.velocities.push_back(static_cast<float>(std::cos(x * 0.03) * 1e-3));
        }
    scene.surface = surface;
    return scene;
}

std::string Temporary(const char* leaf) {
    return (std::filesystem::temp_directory_path() /
            (std::string("ondara-bench-") + std::to_string(getpid()) + "-" + leaf))
        .string();
}

void Write(benchmark::State& state) {
    const Scene scene = LargeScene(true);
    const std::string path = Temporary("write.ondara");
    for (auto _ : state)
        if (!WriteSetupFile(scene, Waves::Included, path, nullptr))
            state.SkipWithError("the setup could not be written");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void Read(benchmark::State& state) {
    const std::string path = Temporary("read.ondara");
    WriteSetupFile(LargeScene(true), Waves::Included, path, nullptr);
    for (auto _ : state) {
        std::optional<Scene> scene = ReadSetupFile(path, nullptr);
        if (!scene)
            state.SkipWithError("the setup could not be read");
        benchmark::DoNotOptimize(scene);
    }
    std::filesystem::remove(path);
}

// The time of one batch table: a run of N tables less a run of none, the same setup opened
// and the same medium made both times, divided by N.
void BatchTable(benchmark::State& state) {
    const std::string path = Temporary("batch.ondara");
    WriteSetupFile(LargeScene(false), Waves::Included, path, nullptr);
    FILE* sink = std::fopen("/dev/null", "w");
    constexpr int64_t kTables = 1000;
    auto run = [&](int64_t tables) {
        BatchRequest request;
        request.setup = path;
        request.tables = tables;
        const auto start = std::chrono::steady_clock::now();
        if (RunBatch(request, sink) != 0)
            state.SkipWithError("the batch run failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const double none = run(0);
        const double some = run(kTables);
        state.SetIterationTime(std::max(0.0, some - none) / kTables);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kDimension - 1} * (kDimension - 1));
    std::fclose(sink);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(Write)->Name("Setup/Write/510")->Unit(benchmark::kMillisecond);
BENCHMARK(Read)->Name("Setup/Read/510")->Unit(benchmark::kMillisecond);
BENCHMARK(BatchTable)
    ->Name("Batch/Table/510")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
