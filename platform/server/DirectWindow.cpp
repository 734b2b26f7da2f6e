// The server side of BDirectWindow: a window's two buffers, the flip at each display refresh
// (or, for a paced window, the signal that its presentation is due and the flip of the frame it
// hands over) and the calls of the client's DirectConnected. The ticks are RefreshTicker's.

#include "server/Window.h"

#include <QGuiApplication>
#include <QScreen>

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
