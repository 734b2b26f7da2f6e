// The drawing thread of a simulation window: one frame after another, with no pause, painted
// straight into the direct buffer through the window's clip list.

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
    debug.SendFormat("x %d y %d", 0, 0);

    while (!window.mClosing.load(std::memory_order_acquire)) {
        ++frames;
        const bigtime_t start = real_time_clock_usecs();
        window.mWindowLock->Lock();
        milieu.mLocker->Lock();
        if (window.mConnected.load(std::memory_order_relaxed) && window.mPixelFormat == B_RGB32) {
            FrameTarget target;
            target.frameBuffer = window.mFrameBuffer;
            target.bytesPerRow = window.mBytesPerRow;
            target.windowBounds = window.mWindowBounds;
            target.clipCount = window.mClipCount;
            target.clipList = window.mClipList;
            PaintFrame(source, target);
        }
        milieu.mLocker->Unlock();
        window.mWindowLock->Unlock();
        elapsed += real_time_clock_usecs() - start;
        // The lock is not fair: taken again at once, it would keep a waiting DirectConnected
        // (and with it the display server) out for many frames. Let it in first.
        while (window.mDirectWaiting.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();

        if (frames == kReportFrames) {
            const double rate = 1000000.0 / (static_cast<double>(elapsed) / kReportFrames);
            debug.SendFormat("Affichage %f Images/s", rate);
            frames = 0;
            elapsed = 0;
        }
    }
    return 0;
}
