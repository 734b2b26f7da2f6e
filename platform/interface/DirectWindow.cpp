/*
 * Connects the window to the display server for direct access and paces its drawing thread with
 * counters and flags under mPaceMutex. The drawing thread repeats WaitForPresentation, painting
 * and FramePainted. From the server's side, PresentationDue and ConnectionChanged make a frame
 * due, FrameToPresent tells whether one can be shown, and FramePresented lets the next wait
 * finish. Disconnect ends both the connection and the waits.
 */
#include "interface/DirectWindow.h"

#include <chrono>

#include "interface/ServerLink.h"

namespace {
// Relaxed order is enough: no other data is published through this flag.
std::atomic<bool> gSupportsWindowMode{true};

// The refresh a window without a display server keeps.
constexpr auto kNominalRefresh = std::chrono::microseconds(16667);
} // namespace

void set_supports_window_mode(bool supported) {
    gSupportsWindowMode.store(supported, std::memory_order_relaxed);
}

BDirectWindow::BDirectWindow(BRect frame, const char* title, window_type type, uint32_t flags,
                             uint32_t workspace)
    : BWindow(frame, title, type, flags, workspace) {
    if (ServerLink* link = server_link())
        link->ConnectDirect(ServerId(), this);
}

// Does nothing more if LoopEnded has already disconnected, since mDisconnected is then set.
BDirectWindow::~BDirectWindow() {
    Disconnect();
}

void BDirectWindow::LoopEnded() {
    // Before the derived destructor runs: the server must stop calling DirectConnected while
    // the whole object still exists.
    Disconnect();
    BWindow::LoopEnded();
}

void BDirectWindow::Disconnect() {
    if (mDisconnected)
        return;
    mDisconnected = true;
    if (ServerLink* link = server_link())
        link->DisconnectDirect(ServerId());
    // No presentation comes any more.
    StopPresentationWaits();
}

bool BDirectWindow::WaitForPresentation() {
    // Never cleared, so the window counts as paced from the first call on.
    mPaced.store(true, std::memory_order_release);
    std::unique_lock lock(mPaceMutex);
    if (server_link() == nullptr) {
        mPaceChanged.wait_for(lock, kNominalRefresh, [this] { return mWaitsStopped; });
    } else {
        // A due refresh is not enough while a frame is still pending. With mDue 5 and mServed 3
        // the wait ends once, and mServed becomes 5.
        mPaceChanged.wait(lock,
                          [this] { return mWaitsStopped || (!mFramePending && mDue != mServed); });
    }
    if (mWaitsStopped)
        return false;
    // Refreshes missed while the last frame was painted are one presentation, not several.
    mServed = mDue;
    // Noted before painting starts, so that a connection change during the painting shows up in
    // FrameToPresent.
    mPaintedIn = mConnections;
    return true;
}

void BDirectWindow::FramePainted() {
    ServerLink* link = server_link();
    if (link == nullptr)
        return;
    {
        std::lock_guard lock(mPaceMutex);
        if (mWaitsStopped)
            return;
        // Set before the server is told, because FrameToPresent needs it; the lock is released
        // before calling the link.
        mFramePending = true;
    }
    link->PresentDirect(ServerId());
}

void BDirectWindow::StopPresentationWaits() {
    {
        // Changing the flag under the lock keeps a waiter from missing it between its check and
        // its sleep.
        std::lock_guard lock(mPaceMutex);
        mWaitsStopped = true;
    }
    mPaceChanged.notify_all();
}

void BDirectWindow::PresentationDue() {
    {
        std::lock_guard lock(mPaceMutex);
        ++mDue;
    }
    mPaceChanged.notify_all();
}

void BDirectWindow::ConnectionChanged() {
    {
        std::lock_guard lock(mPaceMutex);
        ++mConnections;
        ++mDue;
        // Without this the drawing thread would go on waiting for a frame of the old buffers to be
        // presented.
        mFramePending = false;
    }
    mPaceChanged.notify_all();
}

bool BDirectWindow::FrameToPresent() {
    std::lock_guard lock(mPaceMutex);
    // A frame begun at connection count 1 and handed over at count 2 is not offered.
    return mFramePending && mPaintedIn == mConnections;
}

void BDirectWindow::FramePresented() {
    {
        std::lock_guard lock(mPaceMutex);
        mFramePending = false;
    }
    mPaceChanged.notify_all();
}

void BDirectWindow::DirectConnected(direct_buffer_info*) {}

bool BDirectWindow::SupportsWindowMode(screen_id) {
    return gSupportsWindowMode.load(std::memory_order_relaxed);
}

status_t BDirectWindow::SetFullScreen(bool enable) {
    ServerLink* link = server_link();
    if (link == nullptr)
        return B_ERROR;
    // Also protects mWindowedFrame: enabling twice would otherwise save the screen's rectangle as
    // the windowed one.
    if (enable == mFullScreen)
        return B_OK;
    mFullScreen = enable;
    if (enable) {
        // Must be saved before the next line replaces the frame.
        mWindowedFrame = Frame();
        SetFrameFromServer(link->ScreenFrame());
    } else {
        SetFrameFromServer(mWindowedFrame);
    }
    link->SetFullScreen(ServerId(), enable);
    return B_OK;
}
