/*
 * Shows the surface from a drawing thread of its own, apart from the window's looper. Each round
 * fills the view's frame with the feed's heights and the camera, then swaps it to the screen. That
 * thread reaches the view and the feed through a bare window pointer, so it must start after both
 * are set and end before either goes.
 */
#include "display/SurfaceWindow3D.h"

#include "core/painter/WallMask.h"
#include "diagnostics/BeDC.h"
#include "display/SurfaceFeed.h"
#include "display/SurfaceView3D.h"

namespace {

constexpr int32_t kReportFrames = 200;
constexpr bigtime_t kPulseRate = 20000;

} // namespace

SurfaceWindow3D::SurfaceWindow3D(BRect beside, const std::string& title,
                                 std::shared_ptr<SurfaceFeed> feed)
    : BWindow(BRect(beside.right + kGap, beside.top, beside.right + kGap + kSide - 1,
                    beside.top + kSide - 1),
              ("3-D \xe2\x80\x94 " + title).c_str(), B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
      mFeed(std::move(feed)), mView(new SurfaceView3D(Bounds())) {
    GLLook look;
    std::copy_n(mFeed->ColorTable(), 256, look.colorTable);
    look.backMap = mFeed->BackMap();
    look.wallColor = mFeed->WallColor();
    mView->SetLook(std::move(look));
    AddChild(mView);
    SetPulseRate(kPulseRate);
    mThread = spawn_thread(DrawingThread, "surface_3d", B_NORMAL_PRIORITY, this);
    resume_thread(mThread);
    Show();
}

// Covers a window whose loop never ended; after LoopEnded this call does nothing.
SurfaceWindow3D::~SurfaceWindow3D() {
    StopDrawing();
}

bool SurfaceWindow3D::Available(std::string* why) {
    return BGLView::Available(why);
}

int64_t SurfaceWindow3D::FramesDrawn() const {
    return mView->FramesShown();
}

void SurfaceWindow3D::LoopEnded() {
    StopDrawing();
    BWindow::LoopEnded();
}

// Asks, then waits until the current round is over. The -1 makes a second call harmless. The
// drawing thread must not call this, as it would wait for itself.
void SurfaceWindow3D::StopDrawing() {
    if (mThread < 0)
        return;
    request_thread_stop(mThread);
    wait_for_thread(mThread, nullptr);
    mThread = -1;
}

int32_t SurfaceWindow3D::DrawingThread(void* data) {
    auto& window = *static_cast<SurfaceWindow3D*>(data);
    SurfaceView3D& view = *window.mView;
    SurfaceFeed& feed = *window.mFeed;
    BeDC debug("Ondara", 4);
    int32_t frames = 0;
    bigtime_t since = real_time_clock_usecs();
    while (!thread_stop_requested()) {
        // Held from filling the frame to the swap, so the heights, their size and the camera
        // belong to one round.
        view.LockGL();
        GLFrame& frame = view.Frame();
        frame.columns = feed.Columns();
        frame.rows = feed.Rows();
        frame.heights.resize(static_cast<size_t>(frame.columns) * frame.rows);
        const bool alive = feed.ReadSurface(frame.heights.data());
        view.Aim(frame);
        const status_t swapped = alive ? view.SwapBuffers() : B_ERROR;
        view.UnlockGL();
        // Only frames really shown count: 200 in 4 seconds report 50. A timeout tries again at
        // once, while other failures pause 10 ms so that the loop does not spin.
        if (swapped == B_OK) {
            if (++frames == kReportFrames) {
                const bigtime_t now = real_time_clock_usecs();
                debug.SendFormat("Affichage 3D %f Images/s",
                                 1000000.0 * kReportFrames / static_cast<double>(now - since));
                frames = 0;
                since = now;
            }
        } else if (swapped != B_TIMED_OUT) {
            // Not shown (yet, or any more), or the simulation window let go: its quit request
            // is on its way.
            snooze(10000);
        }
    }
    return 0;
}
