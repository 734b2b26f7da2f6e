// One table of the medium: the production table (as the propagation thread runs it) against
// the plain reference, at the grid sizes the settings allow; and the same table in the two
// situations the running program puts it in: after the propagation thread's 1 ms sleep, and
// while a drawing thread paints the same medium once per display refresh. Cells per second are
// interior cells updated.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/medium/testing/HeldMedium.h"
#include "core/medium/testing/LiteralTable.h"
#include "core/painter/ColorTable.h"
#include "core/painter/FramePainter.h"
#include "core/scene/IntensityAverage.h"
#include "core/scene/SourceDriver.h"
#include "core/scene/TableHooks.h"
#include "kernel/CpuFeatures.h"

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

// A table as the propagation thread runs it (the hooks and the count included), with or
// without the intensity view's average after it.
void TableAdvance(benchmark::State& state, int dimension, bool intensity) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    FillWave(milieu, dimension);
    TableHooks hooks;
    IntensityAverage average;
    if (intensity)
        average.Start(hooks, *milieu);
    int64_t cells = 0;
    for (auto _ : state)
        cells += milieu->AdvanceTable();
    state.SetItemsProcessed(cells);
    if (intensity)
        average.Stop(hooks, *milieu);
    // The fixture counts the tables it ran itself.
    milieu.CountFromHere();
}

void TableLiteral(benchmark::State& state, int dimension) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    FillWave(milieu, dimension);
    int64_t cells = 0;
    for (auto _ : state)
        cells += LiteralTable(*milieu);
    state.SetItemsProcessed(cells);
}

// A drawing thread as the simulation window runs one: a frame of the medium, colour scale at
// zoom 2, into a frame buffer of the window's size, once per presentation of a 62.5 Hz refresh
// (the display server's 16 ms).
class Painter {
public:
    explicit Painter(Milieu2D& milieu) {
        const int32_t zoom = 2;
        const int32_t side = zoom * milieu.mDimensionX + 1;
        BuildColorTable(mTable, 0x000000, 0x00ffff, 0.07f);
        mPixels.assign(static_cast<size_t>(side) * side, 0);
        mClip = {0, 0, side - 1, side - 1};
        mSource.values = milieu.PlanDesValeurs();
        mSource.colorTable = mTable;
        mSource.horizontalZoom = zoom;
        mSource.verticalZoom = zoom;
        mTarget.frameBuffer = mPixels.data();
        mTarget.bytesPerRow = side * 4;
        mTarget.windowBounds = mClip;
        mTarget.clipCount = 1;
        mTarget.clipList = &mClip;
        mThread = std::thread([this] {
            auto due = std::chrono::steady_clock::now();
            std::unique_lock lock(mMutex);
            while (!mStop) {
                PaintFrame(mSource, mTarget);
                mFrames.fetch_add(1, std::memory_order_relaxed);
                due += kRefresh;
                mStopped.wait_until(lock, due, [this] { return mStop; });
            }
        });
        // The table is timed only once the painter is under way.
        while (mFrames.load(std::memory_order_relaxed) < 2)
            std::this_thread::yield();
    }
    ~Painter() {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mStopped.notify_all();
        mThread.join();
    }

    int64_t Frames() const { return mFrames.load(std::memory_order_relaxed); }

private:
    uint32_t mTable[256] = {};
    std::vector<uint32_t> mPixels;
    clipping_rect mClip{};
    FrameSource mSource;
    FrameTarget mTarget;
    static constexpr auto kRefresh = std::chrono::milliseconds(16);
    std::mutex mMutex;
    std::condition_variable mStopped;
    bool mStop = false; // guarded by mMutex
    std::atomic<int64_t> mFrames{0};
    std::thread mThread;
};

enum class Sleep { None, Between };
enum class Drawing { None, Painting };

// The production table timed on its own (manual time): back to back or with the propagation
// thread's 1 ms sleep between tables, with or without a drawing thread painting the medium.
void TableSituated(benchmark::State& state, int dimension, Sleep sleep, Drawing drawing) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    FillWave(milieu, dimension);
    std::unique_ptr<Painter> painter;
    if (drawing == Drawing::Painting)
        painter = std::make_unique<Painter>(*milieu);
    const int64_t framesBefore = painter ? painter->Frames() : 0;
    int64_t cells = 0;
    for (auto _ : state) {
        if (sleep == Sleep::Between)
            snooze(1000);
        const auto start = std::chrono::steady_clock::now();
        cells += milieu.Table(TableKernel::Auto);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(cells);
    // How often the drawing thread read the whole plane per table (0 without one).
    state.counters["frames_per_table"] =
        painter ? static_cast<double>(painter->Frames() - framesBefore) / state.iterations() : 0;
}

// The table as the propagation thread runs it (the table hook and the count), with the given
// sources: none (no hook at all), or 64 spread over the grid, 16 of them moving.
void TableWithSources(benchmark::State& state, int dimension, int32_t count, int32_t moving) {
    HeldMedium milieu(dimension, dimension, Hold::Semaphore);
    FillWave(milieu, dimension);
    std::vector<SceneSource> sources;
    for (int32_t i = 0; i < count; ++i) {
        SceneSource source{20 + (i % 8) * (dimension - 40) / 8, 20 + (i / 8) * (dimension - 40) / 8,
                           10 + i};
        source.phase = static_cast<float>(i * 30 % 360);
        if (i < moving) {
            source.vx = 0.3f;
            source.vy = -0.2f;
        }
        sources.push_back(source);
    }
    TableHooks hooks;
    SourceDriver driver;
    driver.Set(hooks, *milieu, sources); // the fixture holds the semaphore
    for (auto _ : state)
        milieu.Advance(1);
    driver.Set(hooks, *milieu, {});
    state.SetItemsProcessed(state.iterations() * (dimension - 1) * (dimension - 1));
}

} // namespace

// Each size's production table (what the propagation thread runs: AVX2 where the processor
// has it), the plain C++ table and the reference, one after the other; then the production table
// in the running program's situations.
int main(int argc, char** argv) {
    const char* production = cpu_has_avx2() ? "Avx2" : "Plain";
    // Names are built with snprintf: GCC 12 at -O3 warns (-Wrestrict) on string concatenation.
    char name[64];
    for (int dimension : {510, 256, 100}) {
        std::snprintf(name, sizeof name, "Table/Auto(%s)/%d", production, dimension);
        benchmark::RegisterBenchmark(name, TableProduction, dimension, TableKernel::Auto)
            ->Unit(benchmark::kMicrosecond);
        std::snprintf(name, sizeof name, "Table/Plain/%d", dimension);
        benchmark::RegisterBenchmark(name, TableProduction, dimension, TableKernel::Plain)
            ->Unit(benchmark::kMicrosecond);
        std::snprintf(name, sizeof name, "Table/Reference/%d", dimension);
        benchmark::RegisterBenchmark(name, TableLiteral, dimension)->Unit(benchmark::kMicrosecond);
    }
    for (bool intensity : {false, true}) {
        std::snprintf(name, sizeof name, "TableAdvance/%s/510", intensity ? "Intensity" : "Plain");
        benchmark::RegisterBenchmark(name, TableAdvance, 510, intensity)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Sources/None/510", TableWithSources, 510, 0, 0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sources/64Moving16/510", TableWithSources, 510, 64, 16)
        ->Unit(benchmark::kMicrosecond);
    const struct {
        const char* name;
        Sleep sleep;
        Drawing drawing;
    } situations[] = {
        {"Alone", Sleep::None, Drawing::None},
        {"AfterSleep", Sleep::Between, Drawing::None},
        {"WhilePainted", Sleep::None, Drawing::Painting},
        {"AfterSleepWhilePainted", Sleep::Between, Drawing::Painting},
    };
    for (int dimension : {510, 256}) {
        for (const auto& s : situations) {
            std::snprintf(name, sizeof name, "TableIn/%s/%d", s.name, dimension);
            auto* bench =
                benchmark::RegisterBenchmark(name, TableSituated, dimension, s.sleep, s.drawing);
            bench->UseManualTime()->Unit(benchmark::kMicrosecond);
            // Only the tables are timed, not the sleeps: a run by time would last minutes.
            if (s.sleep == Sleep::Between)
                bench->Iterations(1000);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
