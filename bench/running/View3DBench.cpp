// The 3-D view and the movie recorder beside a running simulation window, as the user opens
// them: key 3 opens the view, R and a file name start the movie at the default K. Each case
// runs a window of 256 cells at zoom 2 (the panel's default) or of 510 at zoom 1, with a wave
// over its whole surface, and counts over a few seconds its tables per second, the 3-D view's
// frames per second, the movie's frames written and skipped per second, and the processor
// time of the whole process and of the 3-D view's drawing thread and the display server.
//
// The display server runs on Qt's offscreen platform, as the other window benchmarks do; its
// OpenGL is Mesa's, which draws through an X server: the benchmark starts one of its own
// (Xvfb) unless DISPLAY names one. The application runs in the main thread, as in the
// program; the benchmarks run in a thread of their own and end the application when done.

#include <algorithm>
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
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Messenger.h"
#include "bench/running/RunningSupport.h"
#include "core/medium/Milieu2D.h"
#include "display/AuxView.h"
#include "display/OndaraWindow.h"
#include "display/SurfaceWindow3D.h"
#include "display/WindowTools.h"
#include "kernel/OS.h"
#include "movies/MovieRecorder.h"
#include "support/Rect.h"
#include "testing/UserDriver.h"
#include "testing/XServer.h"

namespace {

using running_bench::CloseWindow;
using running_bench::Disturb;
using running_bench::ProcessCpu;
using running_bench::ThreadsCpu;

using Clock = std::chrono::steady_clock;
using ondara_testing::UserDriver;

constexpr auto kMeasured = std::chrono::seconds(3);
constexpr bigtime_t kDeadline = 30000000;
// The main thread, which runs the display server, keeps the program's name.
constexpr const char* kServerThread = "view3d_bench";

enum class Beside { Nothing, View3D, Movie };

bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = kDeadline) {
    return running_bench::WaitUntil(condition, timeout, 1000);
}

SurfaceWindow3D* Find3DView(UserDriver& user) {
    for (const ondara_testing::WindowInfo& info : user.Windows())
        if (info.visible)
            if (auto* window = dynamic_cast<SurfaceWindow3D*>(user.WindowFor(info)))
                return window;
    return nullptr;
}

// The movie's counts, read under the window lock that guards the window's tools.
struct MovieCounts {
    bool recording = false;
    int64_t written = 0;
    int64_t skipped = 0;
};

MovieCounts CountsOf(OndaraWindow* window, AuxView* view) {
    MovieCounts counts;
    window->Lock();
    if (const MovieRecorder* recorder = view->Tools().Recorder()) {
        counts.recording = true;
        counts.written = recorder->FramesWritten();
        counts.skipped = recorder->FramesSkipped();
    }
    window->Unlock();
    return counts;
}

class Folder {
public:
    Folder() {
        char name[] = "/tmp/ondara-view3d-bench-XXXXXX";
        mPath = mkdtemp(name) ? name : "";
    }
    ~Folder() {
        if (!mPath.empty())
            std::filesystem::remove_all(mPath);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

void Beside3D(benchmark::State& state, int dimension, int zoom, Beside beside) {
    UserDriver user;
    Folder folder;
    const float side = static_cast<float>(zoom * dimension);
    auto* window =
        new OndaraWindow(BRect(10, 10, 10 + side, 10 + side), 1.0f, 1.0f, nullptr, nullptr, nullptr,
                         0, 0, 0, dimension, dimension, zoom, 0, 0x00FFFF, 0.07f);
    // Closes the window (and so what it opened beside it) however the case ends.
    struct Closer {
        UserDriver& user;
        OndaraWindow* window;
        ~Closer() {
            BMessenger messenger(window);
            messenger.SendMessage(B_QUIT_REQUESTED);
            WaitUntil([&] { return !messenger.IsValid() && Find3DView(user) == nullptr; });
        }
    } closer{user, window};
    if (!WaitUntil([&] { return window->Connected(); })) {
        state.SkipWithError("the window was never connected");
        return;
    }
    window->Lock();
    auto* mouse = dynamic_cast<AuxView*>(window->FindView("OndaraMouseView"));
    window->Unlock();
    Milieu2D& milieu = window->Milieu();
    Disturb(milieu);

    SurfaceWindow3D* view3D = nullptr;
    if (beside == Beside::View3D) {
        std::string why;
        if (!SurfaceWindow3D::Available(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        if (!user.PressKey(window, "3") ||
            !WaitUntil([&] { return (view3D = Find3DView(user)) != nullptr; }) ||
            !WaitUntil([&] { return view3D->FramesDrawn() > 5; })) {
            state.SkipWithError("the 3-D view never showed");
            return;
        }
    } else if (beside == Beside::Movie) {
        if (folder.Path().empty() || !user.PressKey(window, "r") ||
            !WaitUntil([&] { return user.FilePanelShowing(); }) ||
            !user.ConfirmSave(folder.Path() + "/movie") ||
            !WaitUntil([&] { return CountsOf(window, mouse).recording; })) {
            state.SkipWithError("the movie never started");
            return;
        }
    }
    snooze(500000); // the first frames settle, the encoder has started

    double seconds = 0, processCpu = 0, drawingCpu = 0, serverCpu = 0;
    int64_t tables = 0, frames = 0, written = 0, skipped = 0;
    for (auto _ : state) {
        const int64_t tablesBefore = milieu.mTableCount.load(std::memory_order_acquire);
        const int64_t framesBefore = view3D ? view3D->FramesDrawn() : 0;
        const MovieCounts movieBefore = CountsOf(window, mouse);
        const double processBefore = ProcessCpu();
        const double drawingBefore = ThreadsCpu("surface_3d");
        const double serverBefore = ThreadsCpu(kServerThread);
        const auto start = Clock::now();
        snooze(std::chrono::duration_cast<std::chrono::microseconds>(kMeasured).count());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        tables += milieu.mTableCount.load(std::memory_order_acquire) - tablesBefore;
        if (view3D)
            frames += view3D->FramesDrawn() - framesBefore;
        const MovieCounts movieAfter = CountsOf(window, mouse);
        written += movieAfter.written - movieBefore.written;
        skipped += movieAfter.skipped - movieBefore.skipped;
        processCpu += ProcessCpu() - processBefore;
        drawingCpu += ThreadsCpu("surface_3d") - drawingBefore;
        serverCpu += ThreadsCpu(kServerThread) - serverBefore;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const auto perSecond = [&](double count) { return count / seconds; };
    state.counters["tables_per_s"] = perSecond(static_cast<double>(tables));
    state.counters["cpu"] = processCpu / seconds;
    state.counters["server_cpu"] = serverCpu / seconds;
    if (beside == Beside::View3D) {
        state.counters["frames_per_s"] = perSecond(static_cast<double>(frames));
        state.counters["drawing_cpu"] = drawingCpu / seconds;
    }
    if (beside == Beside::Movie) {
        state.counters["movie_frames_per_s"] = perSecond(static_cast<double>(written));
        state.counters["movie_skipped_per_s"] = perSecond(static_cast<double>(skipped));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt's offscreen platform, as the other window benchmarks; its OpenGL needs an X server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::optional<ondara_testing::XServer> xserver;
    if (getenv("DISPLAY") == nullptr || *getenv("DISPLAY") == '\0') {
        xserver.emplace();
        if (!xserver->Running()) {
            std::fprintf(stderr, "view3d_bench: no X server could be started (Xvfb)\n");
            return 1;
        }
    }
    struct Size {
        int dimension;
        int zoom;
    };
    const struct {
        const char* name;
        Beside beside;
    } cases[] = {{"Alone", Beside::Nothing}, {"View3D", Beside::View3D}, {"Movie", Beside::Movie}};
    char name[64];
    for (const Size size : {Size{256, 2}, Size{510, 1}}) {
        for (const auto& c : cases) {
            std::snprintf(name, sizeof name, "Beside/%s/%d", c.name, size.dimension);
            benchmark::RegisterBenchmark(name, Beside3D, size.dimension, size.zoom, c.beside)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    return running_bench::RunInApplication("application/x-vnd.Ondara-View3DBench");
}
