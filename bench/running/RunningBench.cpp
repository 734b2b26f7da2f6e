// The running program's table rate: a real simulation window (offscreen display server) with
// its medium, propagation thread and drawing thread, painting in colour-scale mode at zoom 2,
// for a few seconds at 510, 256 and 100 cells. Next to it, in the same seconds, this thread runs
// a bare loop of the propagation thread's 1 ms sleep. A loop of that sleep and one table cannot
// pass 1 / (the sleep + the table alone): that is the ceiling, with the table timed alone
// before the window opens, and the share of it the window reaches is what the rest of the
// program (the drawing thread and the display server above all) leaves to the tables.
//
// It also times opening a preset, from its file to the window's first painted frame.
//
// The application runs in the main thread, as in the program; the benchmarks run in a thread
// of their own and end the application when they are done.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Messenger.h"
#include "bench/running/RunningSupport.h"
#include "core/medium/Milieu2D.h"
#include "core/medium/testing/HeldMedium.h"
#include "display/OndaraWindow.h"
#include "kernel/OS.h"
#include "setup/Presets.h"
#include "setup/SetupFile.h"
#include "support/Rect.h"

namespace {

using running_bench::CloseWindow;
using running_bench::Disturb;
using running_bench::ProcessCpu;
using running_bench::ThreadsCpu;

constexpr int32_t kZoom = 2;
constexpr auto kMeasured = std::chrono::seconds(3);
constexpr bigtime_t kConnectTimeout = 10000000;

// A window as the panel's restart builds it: tension and friction 1, black to cyan.
OndaraWindow* OpenWindow(int dimension) {
    return new OndaraWindow(BRect(10, 10, kZoom * dimension + 10, kZoom * dimension + 10), 1.0f,
                            1.0f, nullptr, nullptr, nullptr, 0, 0, 0, dimension, dimension, kZoom,
                            0, 0x00FFFF, 0.07f);
}

// The production table on its own, in seconds: the median of a few batches, on a medium whose
// own thread is held, filled as the window's.
double TableAlone(int dimension) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    milieu.FillUniform(1.0f, 1.0f);
    for (int y = 0; y <= dimension; ++y)
        for (int x = 0; x <= dimension; ++x)
            milieu->SetValeur(y, x, static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.07)));
    constexpr int kBatches = 7;
    constexpr int kTables = 100;
    std::vector<double> batches;
    for (int b = 0; b < kBatches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < kTables; ++t)
            milieu.Table(TableKernel::Auto);
        batches.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            kTables);
    }
    std::sort(batches.begin(), batches.end());
    return batches[kBatches / 2];
}

bool WaitUntilConnected(OndaraWindow* window) {
    const bigtime_t deadline = real_time_clock_usecs() + kConnectTimeout;
    while (!window->Connected()) {
        if (real_time_clock_usecs() > deadline)
            return false;
        snooze(1000);
    }
    return true;
}

void RunningRate(benchmark::State& state, int dimension) {
    const double table = TableAlone(dimension);
    OndaraWindow* window = OpenWindow(dimension);
    if (!WaitUntilConnected(window)) {
        state.SkipWithError("the window was never connected");
        CloseWindow(window);
        return;
    }
    Milieu2D& milieu = window->Milieu();
    Disturb(milieu);
    snooze(200000); // the first report groups and the first frames settle

    double seconds = 0;
    int64_t tables = 0;
    int64_t sleeps = 0;
    for (auto _ : state) {
        const int64_t before = milieu.mTableCount.load(std::memory_order_acquire);
        const auto start = std::chrono::steady_clock::now();
        auto now = start;
        for (; now - start < kMeasured; now = std::chrono::steady_clock::now()) {
            snooze(1000);
            ++sleeps;
        }
        tables += milieu.mTableCount.load(std::memory_order_acquire) - before;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    CloseWindow(window);

    const double ceiling = 1.0 / (seconds / static_cast<double>(sleeps) + table);
    state.counters["tables_per_s"] = tables / seconds;
    state.counters["sleeps_per_s"] = sleeps / seconds;
    state.counters["table_alone_us"] = table * 1e6;
    state.counters["ceiling_per_s"] = ceiling;
    state.counters["share"] = tables / seconds / ceiling;
}

// A preset from its file to its first painted frame, as the Setups menu opens it: the file
// read (its pictures decoded), the window made, its medium filled, the first frame painted.
void OpenPreset(benchmark::State& state, const char* name) {
    const std::string path = PresetPath(name);
    if (path.empty()) {
        state.SkipWithError("the preset is not there: build the example_maps target");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        std::optional<Scene> scene = ReadSetupFile(path, &reason);
        if (!scene) {
            state.SkipWithError(reason.c_str());
            return;
        }
        const SimulationSettings& settings = scene->settings;
        auto* window = new OndaraWindow(BRect(10, 10, settings.zoom * settings.dimensionX + 10,
                                              settings.zoom * settings.dimensionY + 10),
                                        *scene);
        const bigtime_t deadline = real_time_clock_usecs() + kConnectTimeout;
        while (window->FramesPainted() == 0 && real_time_clock_usecs() < deadline)
            snooze(200);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const bool painted = window->FramesPainted() > 0;
        CloseWindow(window);
        if (!painted) {
            state.SkipWithError("no frame was painted");
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // No display is needed: the display server paints offscreen unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char name[64];
    for (int dimension : {510, 256, 100}) {
        std::snprintf(name, sizeof name, "Running/%d", dimension);
        benchmark::RegisterBenchmark(name, RunningRate, dimension)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    for (const char* preset : {"double-slit", "lens", "resonant-box"}) {
        std::snprintf(name, sizeof name, "OpenPreset/%s", preset);
        benchmark::RegisterBenchmark(name, OpenPreset, preset)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    return running_bench::RunInApplication("application/x-vnd.Ondara-RunningBench");
}
