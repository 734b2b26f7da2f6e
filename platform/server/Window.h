#pragma once

// The server side of BWindow and BDirectWindow: the content area of a client window, a
// top-level Qt widget placed at the window's frame. Its direct access (the two buffers, the
// flips, the calls of DirectConnected) is in DirectWindow.cpp. Platform-private; main thread
// only.

#include <QImage>
#include <QWidget>
#include <vector>

#include "interface/DirectWindow.h"
#include "interface/ServerLink.h"

class DisplayServer;

class ServerWindow final : public QWidget {
public:
    ServerWindow(DisplayServer* server, const WindowRequest& request);
    ~ServerWindow() override;

    uint64_t Id() const { return mRequest.id; }
    const WindowRequest& Description() const { return mRequest; }
    void SetTitle(const std::string& title);
    // The frame the client gave (edges included), whatever part of it shows.
    BRect Frame() const { return mRequest.frame; }
    void SetVisible(bool visible);
    // The window system keeps this window above the owner (it is a transient window of it).
    void StayAbove(ServerWindow* owner);
    int32_t Age() const { return mAge; }

    // The pointer moved or a button changed over this window; position in window coordinates.
    void PublishPointer(QPointF windowPosition, Qt::MouseButtons buttons);
    // The last position published, with its fractions.
    QPointF LastPointer() const { return mLastPointer; }

    // Direct access (DirectWindow.cpp).
    void Connect(BDirectWindow* client);
    void Disconnect();
    void SetFullScreen(bool fullScreen);
    bool IsDirect() const { return mClient != nullptr || mWasDirect; }
    bool IsFullScreen() const { return mFullScreen; }
    bool IsConnected() const { return mConnected; }
    // A display refresh: a paced window is told that its presentation is due, any other is
    // flipped, which waits for its frame in progress; true when it was flipped.
    bool Refresh();
    // A paced window handed a frame over: it is flipped at once, without waiting.
    void PresentPainted();
    const QImage& PresentedBuffer() const { return mBuffers[mPresented]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceOnScreen();
    void StartDirect();
    void StopDirect();
    void Flip();
    void CallClient(direct_buffer_state state, int32_t buffer);

    DisplayServer* mServer;
    WindowRequest mRequest;
    int32_t mAge;
    bool mShownByClient = false;
    BDirectWindow* mClient = nullptr;
    bool mWasDirect = false;
    bool mConnected = false;
    bool mFullScreen = false;
    QImage mBuffers[2];
    int32_t mAppBuffer = 0; // the buffer the program paints
    int32_t mPresented = 1; // the buffer shown
    std::vector<clipping_rect> mClipList;
    QPointF mLastPointer;
};
