// The server side of BDirectWindow: a window's two buffers, the flip at each display refresh
// (or, for a paced window, the signal that its presentation is due and the flip of the frame it
// hands over) and the calls of the client's DirectConnected.

#include "server/Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "server/DisplayServer.h"
#include "server/View.h"

void ServerWindow::Connect(BDirectWindow* client) {
    mClient = client;
    mWasDirect = true;
    if (mShownByClient)
        StartDirect();
}

void ServerWindow::Disconnect() {
    StopDirect();
    mClient = nullptr;
}

void ServerWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == mFullScreen)
        return;
    bool restart = mConnected;
    StopDirect();
    mFullScreen = fullScreen;
    if (fullScreen) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    PlaceOnScreen();
    if (mShownByClient) {
        if (fullScreen)
            showFullScreen();
        else
            showNormal();
    }
    if (restart || (mShownByClient && mClient != nullptr))
        StartDirect();
}

void ServerWindow::StartDirect() {
    if (mClient == nullptr || mConnected)
        return;
    QSize size = geometry().size();
    if (mFullScreen) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
            size = screen->geometry().size();
    }
    for (QImage& buffer : mBuffers) {
        buffer = QImage(size, QImage::Format_RGB32);
        buffer.fill(Qt::black);
    }
    mClipList = {clipping_rect{0, 0, size.width() - 1, size.height() - 1}};
    mAppBuffer = 0;
    mPresented = 1;
    mConnected = true;
    CallClient(B_DIRECT_START, mAppBuffer);
    if (mClient != nullptr)
        mClient->ConnectionChanged();
    mServer->UpdateRefreshTimer();
}

void ServerWindow::StopDirect() {
    if (!mConnected)
        return;
    mConnected = false;
    CallClient(B_DIRECT_STOP, mAppBuffer);
    if (mClient != nullptr)
        mClient->ConnectionChanged();
    mServer->UpdateRefreshTimer();
}

bool ServerWindow::Refresh() {
    if (!mConnected || mClient == nullptr)
        return false;
    if (mClient->IsPaced()) {
        mClient->PresentationDue();
        return false;
    }
    Flip();
    return true;
}

void ServerWindow::PresentPainted() {
    if (mClient == nullptr)
        return;
    // The drawing thread waits until FramePresented: DirectConnected finds its lock free.
    if (mConnected && mClient->FrameToPresent())
        Flip();
    mClient->FramePresented();
}

void ServerWindow::Flip() {
    if (!mConnected)
        return;
    int32_t painted = mAppBuffer;
    mAppBuffer = 1 - mAppBuffer;
    // Returns once the frame in progress is finished: the painted buffer is then complete and
    // no longer written.
    CallClient(B_DIRECT_MODIFY, mAppBuffer);
    mPresented = painted;
    update();
}

void ServerWindow::CallClient(direct_buffer_state state, int32_t buffer) {
    if (mClient == nullptr)
        return;
    QImage& image = mBuffers[buffer];
    std::vector<clipping_rect> clips = mClipList;
    direct_buffer_info info;
    info.buffer_state = state;
    info.driver_state = B_DRIVER_CHANGED;
    info.bits = image.bits();
    info.bytes_per_row = static_cast<int32_t>(image.bytesPerLine());
    info.bits_per_pixel = 32;
    info.pixel_format = B_RGB32;
    if (mFullScreen) {
        info.window_bounds = clipping_rect{0, 0, image.width() - 1, image.height() - 1};
    } else {
        info.window_bounds =
            clipping_rect{0, 0, edge_span(mRequest.frame.left, mRequest.frame.right) - 1,
                          edge_span(mRequest.frame.top, mRequest.frame.bottom) - 1};
    }
    info.clip_bounds = clips.empty() ? clipping_rect{0, 0, -1, -1} : clips.front();
    info.clip_list_count = static_cast<uint32_t>(clips.size());
    info.clip_list = clips.data();
    mClient->DirectConnected(&info);
}

// --- commands --------------------------------------------------------------------------------

void DisplayServer::ConnectDirect(uint64_t id, BDirectWindow* client) {
    Post([this, id, client] {
        if (ServerWindow* window = FindWindow(id))
            window->Connect(client);
    });
}

void DisplayServer::DisconnectDirect(uint64_t id) {
    Post([this, id] {
        if (ServerWindow* window = FindWindow(id))
            window->Disconnect();
    });
    // After this the server holds no pointer to the client.
    Sync();
}

void DisplayServer::PresentDirect(uint64_t id) {
    Post([this, id] {
        if (ServerWindow* window = FindWindow(id))
            window->PresentPainted();
    });
}

void DisplayServer::SetFullScreen(uint64_t id, bool fullScreen) {
    Post([this, id, fullScreen] {
        if (ServerWindow* window = FindWindow(id))
            window->SetFullScreen(fullScreen);
    });
}

void DisplayServer::UpdateRefreshTimer() {
    bool any = std::any_of(mWindows.begin(), mWindows.end(),
                           [](const auto& entry) { return entry.second->IsConnected(); });
    if (any && !mRefreshTimer.isActive()) {
        // The screen's own refresh where Qt knows it; 60 Hz otherwise.
        qreal rate = 60;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            rate = screen->refreshRate();
        if (!(rate >= 24 && rate <= 250))
            rate = 60;
        mRefreshTimer.setInterval(std::max(1, static_cast<int>(1000 / rate)));
        mRefreshTimer.start();
    } else if (!any && mRefreshTimer.isActive())
        mRefreshTimer.stop();
}

// A paced window is only told that its presentation is due, which never waits. Each flip of
// another waits for the window's frame in progress, and a frame can be slow to end when many
// windows paint on few cores. Commands go first: after a flip, a round stops as soon as one
// waits (a quit, a window closing, a Sync) and the next tick goes on with the window after the
// last served, so every window is still served in turn. (The frames paced windows hand over
// are commands too: a round that stopped for them would leave the windows after it a tick
// behind.)
void DisplayServer::Refresh() {
    const std::vector<ServerWindow*> windows = Windows();
    const size_t count = windows.size();
    size_t start = 0;
    while (start < count && windows[start]->Age() <= mLastFlipped)
        start++;
    for (size_t n = 0; n < count; n++) {
        ServerWindow* window = windows[(start + n) % count];
        const bool flipped = window->Refresh();
        mLastFlipped = window->Age();
        if (flipped && CommandsWaiting())
            return;
    }
}
