/*
 * Connects a window to the server's direct buffers on construction, disconnects it once, and
 * switches between windowed and full-screen frames. Disconnect is reached from LoopEnded and again
 * from the destructor, which covers a window that goes away without LoopEnded.
 */
#include "interface/DirectWindow.h"

#include "interface/ServerLink.h"

namespace {
std::atomic<bool> gSupportsWindowMode{true};
}

void set_supports_window_mode(bool supported) {
    gSupportsWindowMode.store(supported, std::memory_order_relaxed);
}

BDirectWindow::BDirectWindow(BRect frame, const char* title, window_type type, uint32_t flags,
                             uint32_t workspace)
    : BWindow(frame, title, type, flags, workspace) {
    if (ServerLink* link = server_link())
        link->ConnectDirect(ServerId(), this);
}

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
    // Makes the second of the two calls do nothing, so the server gets at most one
    // DisconnectDirect per window.
    mDisconnected = true;
    if (ServerLink* link = server_link())
        link->DisconnectDirect(ServerId());
}

void BDirectWindow::DirectConnected(direct_buffer_info*) {}

bool BDirectWindow::SupportsWindowMode(screen_id) {
    return gSupportsWindowMode.load(std::memory_order_relaxed);
}

status_t BDirectWindow::SetFullScreen(bool enable) {
    ServerLink* link = server_link();
    if (link == nullptr)
        return B_ERROR;
    if (enable == mFullScreen)
        return B_OK;
    mFullScreen = enable;
    if (enable) {
        // Saved before the frame is replaced, since Frame() then reports the screen. The early
        // return above keeps a repeated enable from saving the screen's frame here.
        mWindowedFrame = Frame();
        SetFrameFromServer(link->ScreenFrame());
    } else {
        SetFrameFromServer(mWindowedFrame);
    }
    link->SetFullScreen(ServerId(), enable);
    return B_OK;
}
