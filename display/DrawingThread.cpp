// The drawing thread of a simulation window: one frame per presentation of the window, painted
// straight into the direct buffer through the window's clip list just before the display
// server presents it, and none when nothing changed since the last one.

#include <thread>

#include "core/medium/Milieu2D.h"
#include "core/painter/FramePainter.h"
#include "diagnostics/BeDC.h"
#include "display/OndaraWindow.h"
#include "support/Locker.h"

namespace {

constexpr int32_t kReportFrames = 200;

} // namespace

int32_t DrawingThread(void* data) {
    OndaraWindow& window = *static_cast<OndaraWindow*>(data);

    BeDC debug("Ondara", 4);
    debug.SendMessage("Entree Dans DrawingThread");
    int32_t frames = 0;
    bigtime_t elapsed = 0;

    Milieu2D& milieu = *window.mMilieu;
    FrameSource source;
    source.values = milieu.PlanDesValeurs();
    source.image = milieu.mImage;
    source.colorTable = window.mColorTable;
    source.renderingMode = window.mRenderingMode;
    source.horizontalZoom = window.mHorizontalZoom;
    source.verticalZoom = window.mVerticalZoom;
    source.walls = window.mWalls;
    source.wallColor = window.mWallColor;
    source.tint = window.mTint;
    debug.SendFormat("x %d y %d", 0, 0);

    bool painted = false;
    int64_t paintedTables = 0;
    uint32_t paintedChanges = 0;
    while (window.WaitForPresentation() && !window.mClosing.load(std::memory_order_acquire)) {
        // Read before the frame: a change made while it is painted is painted next time.
        const int64_t tables = milieu.mTableCount.load(std::memory_order_acquire);
        const uint32_t changes = window.mChanges.load(std::memory_order_acquire);
        if (painted && tables == paintedTables && changes == paintedChanges) {
            window.mFramesSkipped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const bigtime_t start = real_time_clock_usecs();
        bool drawn = false;
        window.mWindowLock->Lock();
        milieu.mLocker->Lock();
        // The window's thread changes the scale under the window lock.
        source.scale = window.mScaleOptions;
        if (window.mConnected.load(std::memory_order_relaxed) && window.mPixelFormat == B_RGB32) {
            FrameTarget target;
            target.frameBuffer = window.mFrameBuffer;
            target.bytesPerRow = window.mBytesPerRow;
            target.windowBounds = window.mWindowBounds;
            target.clipCount = window.mClipCount;
            target.clipList = window.mClipList;
            // The intensity view paints the averaged plane through the same colour table.
            source.values = window.mIntensityShown.load(std::memory_order_acquire)
                                ? window.mIntensity.Shown()
                                : milieu.PlanDesValeurs();
            PaintFrame(source, target);
            window.mOverlay.Paint(target, source.horizontalZoom, source.verticalZoom);
            drawn = true;
        }
        milieu.mLocker->Unlock();
        window.mWindowLock->Unlock();
        if (!drawn) {
            window.mFramesSkipped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        elapsed += real_time_clock_usecs() - start;
        painted = true;
        paintedTables = tables;
        paintedChanges = changes;
        window.mFramesPainted.fetch_add(1, std::memory_order_relaxed);
        window.FramePainted();
        // The lock is not fair: taken again at once, it would keep a waiting DirectConnected
        // (and with it the display server) out. Let it in first.
        while (window.mDirectWaiting.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();

        if (++frames == kReportFrames) {
            const double rate = 1000000.0 / (static_cast<double>(elapsed) / kReportFrames);
            debug.SendFormat("Affichage %f Images/s", rate);
            frames = 0;
            elapsed = 0;
        }
    }
    return 0;
}
