// Simulation windows side by side in the offscreen display server, as the user opens them: 1,
// 2, 4 and 8 windows of 510 cells at zoom 1, each with a wave running; one at zoom 4; one
// paused. For each case, over a few seconds: the tables per second of each window, the frames
// the server presented per second and the longest gap between two, and the processor time per
// window, of the whole process and of the drawing threads alone, and the display server's. Last,
// the time from a press on a resting window to the first presented frame that shows its drop, with
// four other windows running, and the part of it until the drop lands in the medium (the mouse
// view's pulse).
//
// The application runs in the main thread, as in the program; the benchmarks run in a thread
// of their own and end the application when they are done.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Messenger.h"
#include "bench/running/RunningSupport.h"
#include "core/medium/Milieu2D.h"
#include "display/OndaraWindow.h"
#include "interface/View.h"
#include "kernel/OS.h"
#include "support/Locker.h"
#include "support/Rect.h"
#include "testing/UserDriver.h"

namespace {

using running_bench::CloseWindow;
using running_bench::Disturb;
using running_bench::ProcessCpu;
using running_bench::ThreadsCpu;

using Clock = std::chrono::steady_clock;

constexpr int kDimension = 510;
constexpr auto kMeasured = std::chrono::seconds(3);
constexpr bigtime_t kConnectTimeout = 10000000;
// The main thread, which runs the display server, keeps the program's name.
constexpr const char* kServerThread = "windows_bench";

// A window as the panel's restart builds it (tension and friction 1, black to cyan), which
// counts the server's flips: each plain B_DIRECT_MODIFY presents a frame. Armed with a point,
// it notes when a presented frame first shows that point away from the middle of the scale.
class MeasuredWindow : public OndaraWindow {
public:
    MeasuredWindow(int index, int zoom)
        : OndaraWindow(BRect(10 + 24 * index, 10 + 24 * index, 10 + 24 * index + zoom * kDimension,
                             10 + 24 * index + zoom * kDimension),
                       1.0f, 1.0f, nullptr, nullptr, nullptr, 0, 0, 0, kDimension, kDimension, zoom,
                       0, 0x00FFFF, 0.07f) {}

    void DirectConnected(direct_buffer_info* info) override {
        if (info->buffer_state == B_DIRECT_MODIFY) {
            const Clock::time_point now = Clock::now();
            if (mWatching.load(std::memory_order_acquire))
                Watch(now);
            std::lock_guard lock(mMutex);
            if (mFlips > 0)
                mLongestGap = std::max(mLongestGap, now - mLastFlip);
            mLastFlip = now;
            ++mFlips;
        }
        OndaraWindow::DirectConnected(info);
    }

    // Starts counting again.
    void Reset() {
        std::lock_guard lock(mMutex);
        mFlips = 0;
        mLongestGap = Clock::duration::zero();
    }
    int64_t Flips() {
        std::lock_guard lock(mMutex);
        return mFlips;
    }
    double LongestGapMs() {
        std::lock_guard lock(mMutex);
        return std::chrono::duration<double, std::milli>(mLongestGap).count();
    }

    // The point (window pixels) whose presented colour is watched; Shown* read the last flip.
    void WatchPoint(int32_t x, int32_t y) {
        std::lock_guard lock(mMutex);
        mX = x;
        mY = y;
        mChangedAt.reset();
        mShowsMiddle = false;
        mWatching.store(true, std::memory_order_release);
    }
    bool ShowsMiddle() {
        std::lock_guard lock(mMutex);
        return mShowsMiddle;
    }
    std::optional<Clock::time_point> ChangedAt() {
        std::lock_guard lock(mMutex);
        return mChangedAt;
    }

private:
    // The buffer about to be presented is the one the drawing thread painted last; read under
    // the window lock, as the server reads it.
    void Watch(Clock::time_point now) {
        LockFrames();
        const DirectBufferState buffer = DirectBuffer();
        std::lock_guard lock(mMutex);
        if (buffer.frameBuffer != nullptr) {
            const uint32_t pixel = buffer.frameBuffer[mY * (buffer.bytesPerRow / 4) + mX];
            mShowsMiddle = pixel == Look().colorTable[128];
            if (!mShowsMiddle && !mChangedAt)
                mChangedAt = now;
        }
        UnlockFrames();
    }

    std::mutex mMutex;
    int64_t mFlips = 0;
    Clock::time_point mLastFlip;
    Clock::duration mLongestGap{};
    std::atomic<bool> mWatching{false};
    int32_t mX = 0;
    int32_t mY = 0;
    bool mShowsMiddle = false;
    std::optional<Clock::time_point> mChangedAt;
};

bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = kConnectTimeout) {
    return running_bench::WaitUntil(condition, timeout, 500);
}

struct Windows {
    std::vector<MeasuredWindow*> list;
    ~Windows() {
        for (MeasuredWindow* window : list)
            CloseWindow(window);
    }
    bool Open(int count, int zoom) {
        for (int i = 0; i < count; ++i)
            list.push_back(new MeasuredWindow(static_cast<int>(list.size()), zoom));
        return std::all_of(list.begin(), list.end(), [](MeasuredWindow* window) {
            return WaitUntil([&] { return window->Connected(); });
        });
    }
};

enum class Motion { Running, Paused };

void SideBySide(benchmark::State& state, int count, int zoom, Motion motion) {
    Windows windows;
    if (!windows.Open(count, zoom)) {
        state.SkipWithError("a window was never connected");
        return;
    }
    for (MeasuredWindow* window : windows.list) {
        Disturb(window->Milieu());
        if (motion == Motion::Paused) {
            window->Milieu().mUserPause.store(true, std::memory_order_release);
            acquire_sem(window->Milieu().mSem);
            release_sem(window->Milieu().mSem);
        }
    }
    snooze(300000); // the first frames settle

    double seconds = 0, processCpu = 0, drawingCpu = 0, serverCpu = 0;
    std::vector<int64_t> tables(windows.list.size(), 0), flips(windows.list.size(), 0);
    double longestGap = 0;
    for (auto _ : state) {
        std::vector<int64_t> before;
        for (MeasuredWindow* window : windows.list) {
            before.push_back(window->Milieu().mTableCount.load(std::memory_order_acquire));
            window->Reset();
        }
        const double processBefore = ProcessCpu();
        const double drawingBefore = ThreadsCpu("drawing_thread");
        const double serverBefore = ThreadsCpu(kServerThread);
        const auto start = Clock::now();
        snooze(std::chrono::duration_cast<std::chrono::microseconds>(kMeasured).count());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        processCpu += ProcessCpu() - processBefore;
        drawingCpu += ThreadsCpu("drawing_thread") - drawingBefore;
        serverCpu += ThreadsCpu(kServerThread) - serverBefore;
        for (size_t i = 0; i < windows.list.size(); ++i) {
            MeasuredWindow* window = windows.list[i];
            tables[i] += window->Milieu().mTableCount.load(std::memory_order_acquire) - before[i];
            flips[i] += window->Flips();
            longestGap = std::max(longestGap, window->LongestGapMs());
        }
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double n = static_cast<double>(windows.list.size());
    state.counters["tables_per_s"] = *std::min_element(tables.begin(), tables.end()) / seconds;
    state.counters["tables_per_s_mean"] =
        static_cast<double>(std::accumulate(tables.begin(), tables.end(), int64_t{0})) / n /
        seconds;
    state.counters["presented_per_s"] = *std::min_element(flips.begin(), flips.end()) / seconds;
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["cpu_per_window"] = processCpu / seconds / n;
    state.counters["drawing_cpu_per_window"] = drawingCpu / seconds / n;
    state.counters["server_cpu"] = serverCpu / seconds;
}

// Presses on a resting window while four others run: from the press to the first presented
// frame that shows the drop. Each press is made after a clear has been presented, at a phase
// of the refresh that a simple sequence varies.
void PressToPixel(benchmark::State& state) {
    constexpr int kOthers = 4;
    constexpr int kPresses = 60;
    Windows windows;
    if (!windows.Open(kOthers + 1, 1)) {
        state.SkipWithError("a window was never connected");
        return;
    }
    MeasuredWindow* target = windows.list.back();
    for (int i = 0; i < kOthers; ++i)
        Disturb(windows.list[i]->Milieu());
    target->Lock();
    BView* view = target->FindView("OndaraMouseView");
    target->Unlock();
    ondara_testing::UserDriver user;
    std::vector<double> latencies;
    std::vector<double> drops;
    uint32_t phase = 12345;
    for (auto _ : state) {
        for (int press = 0; press < kPresses; ++press) {
            const int32_t x = 100 + (press % 5) * 70;
            const int32_t y = 100 + (press / 5 % 5) * 70;
            user.PressKey(target, "c");
            target->WatchPoint(x, y);
            if (!WaitUntil([&] { return target->ShowsMiddle(); })) {
                state.SkipWithError("the clear was never presented");
                return;
            }
            phase = phase * 1103515245u + 12345u;
            snooze(static_cast<bigtime_t>((phase >> 8) % 20000));
            target->WatchPoint(x, y);
            const auto pressed = Clock::now();
            user.PressMouse(view, BPoint(x + 0.5f, y + 0.5f), B_PRIMARY_MOUSE_BUTTON);
            std::optional<Clock::time_point> dropped;
            const bool shown = WaitUntil([&] {
                if (!dropped && target->Milieu().Valeur(y, x) != 0.0f)
                    dropped = Clock::now();
                return target->ChangedAt().has_value();
            });
            user.ReleaseMouse(view, BPoint(x + 0.5f, y + 0.5f), B_PRIMARY_MOUSE_BUTTON);
            if (!shown) {
                state.SkipWithError("a drop was never presented");
                return;
            }
            latencies.push_back(
                std::chrono::duration<double, std::milli>(*target->ChangedAt() - pressed).count());
            if (dropped)
                drops.push_back(
                    std::chrono::duration<double, std::milli>(*dropped - pressed).count());
        }
        state.SetIterationTime(1);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<size_t>(share * static_cast<double>(latencies.size())))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = latencies.back();
    std::sort(drops.begin(), drops.end());
    if (!drops.empty()) {
        state.counters["drop_p50_ms"] = drops[drops.size() / 2];
        state.counters["drop_p90_ms"] = drops[drops.size() * 9 / 10];
    }
}

} // namespace

int main(int argc, char** argv) {
    // No display is needed: the display server paints offscreen unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char name[64];
    for (int count : {1, 2, 4, 8}) {
        std::snprintf(name, sizeof name, "Windows/%d", count);
        benchmark::RegisterBenchmark(name, SideBySide, count, 1, Motion::Running)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark("Windows/1/zoom:4", SideBySide, 1, 4, Motion::Running)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Windows/1/paused", SideBySide, 1, 1, Motion::Paused)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("PressToPixel/4others", PressToPixel)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    return running_bench::RunInApplication("application/x-vnd.Ondara-WindowsBench");
}
