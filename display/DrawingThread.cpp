// The drawing thread of a simulation window: one frame per presentation of the window, painted
// straight into the direct buffer through the window's clip list just before the display
// server presents it (OndaraWindow::PaintShownFrame), and none when nothing changed since the
// last one.

#include "core/medium/Milieu2D.h"
#include "diagnostics/BeDC.h"
#include "display/OndaraWindow.h"

namespace {

constexpr int32_t kReportFrames = 200;

} // namespace

int32_t DrawingThread(void* data) {
    OndaraWindow& window = *static_cast<OndaraWindow*>(data);

    BeDC debug("Ondara", 4);
    debug.SendMessage("Entree Dans DrawingThread");
    int32_t frames = 0;
    bigtime_t elapsed = 0;

    const Milieu2D& milieu = window.Milieu();
    debug.SendFormat("x %d y %d", 0, 0);

    bool painted = false;
    int64_t paintedTables = 0;
    uint32_t paintedChanges = 0;
    while (window.WaitForPresentation() && !window.Closing()) {
        // Read before the frame: a change made while it is painted is painted next time.
        const int64_t tables = milieu.mTableCount.load(std::memory_order_acquire);
        const uint32_t changes = window.ChangeCount();
        if (painted && tables == paintedTables && changes == paintedChanges) {
            window.SkipFrame();
            continue;
        }
        const bigtime_t start = real_time_clock_usecs();
        if (!window.PaintShownFrame())
            continue;
        elapsed += real_time_clock_usecs() - start;
        painted = true;
        paintedTables = tables;
        paintedChanges = changes;
        window.FramePainted();
        window.YieldToDirectConnected();

        if (++frames == kReportFrames) {
            const double rate = 1000000.0 / (static_cast<double>(elapsed) / kReportFrames);
            debug.SendFormat("Affichage %f Images/s", rate);
            frames = 0;
            elapsed = 0;
        }
    }
    return 0;
}
