#include "server/Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "app/Looper.h"
#include "server/DisplayServer.h"
#include "server/Keyboard.h"
#include "server/View.h"

namespace {

int32_t gNextAge = 0;

// A window that may not be resized or zoomed gets no maximize button (Qt's default has one).
// A floating window is a tool window: the window system keeps it above its owner.
Qt::WindowFlags WindowFlagsFor(int32_t type, uint32_t flags) {
    Qt::WindowFlags qtFlags = (type == B_FLOATING_WINDOW ? Qt::Tool : Qt::Window) |
                              Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint;
    if (!(flags & (B_NOT_RESIZABLE | B_NOT_ZOOMABLE)))
        qtFlags |= Qt::WindowMaximizeButtonHint;
    return qtFlags;
}

} // namespace

ServerWindow::ServerWindow(DisplayServer* server, const WindowRequest& request)
    : QWidget(nullptr, WindowFlagsFor(request.type, request.flags)), mServer(server),
      mRequest(request), mAge(gNextAge++) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // paintEvent paints every pixel: Qt's own fill of the background before it would write a
    // direct window's whole area once more at each presentation.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QString::fromStdString(request.title));
    setMouseTracking(true);
    PlaceOnScreen();
}

ServerWindow::~ServerWindow() = default;

void ServerWindow::SetTitle(const std::string& title) {
    mRequest.title = title;
    setWindowTitle(QString::fromStdString(title));
}

// Only the part of the content that fits on the screen from the window's top-left corner gets
// a widget (and a backing store): what can never be shown costs no memory.
void ServerWindow::PlaceOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect available = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (mFullScreen) {
        setGeometry(available);
        return;
    }
    QRect content = frame_rect(mRequest.frame);
    int32_t width = std::max(1, std::min(content.width(), available.right() + 1 - content.x()));
    int32_t height = std::max(1, std::min(content.height(), available.bottom() + 1 - content.y()));
    setGeometry(content.x(), content.y(), width, height);
    if (mRequest.flags & B_NOT_RESIZABLE)
        setFixedSize(width, height);
}

void ServerWindow::SetVisible(bool visible) {
    mShownByClient = visible;
    if (visible) {
        if (mFullScreen)
            showFullScreen();
        else
            show();
        if (mClient != nullptr)
            StartDirect();
    } else {
        // The program stops painting before the window disappears.
        StopDirect();
        hide();
    }
}

void ServerWindow::StayAbove(ServerWindow* owner) {
    if (owner == nullptr)
        return;
    winId();
    owner->winId();
    windowHandle()->setTransientParent(owner->windowHandle());
}

void ServerWindow::PublishPointer(QPointF position, Qt::MouseButtons buttons) {
    mLastPointer = position;
    mRequest.mouse->SetInside(rect().contains(position.toPoint()));
    mRequest.mouse->Publish(static_cast<float>(position.x()), static_cast<float>(position.y()),
                            platform_buttons(buttons));
}

void ServerWindow::leaveEvent(QEvent* event) {
    mRequest.mouse->SetInside(false);
    QWidget::leaveEvent(event);
}

void ServerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& presented = mBuffers[mPresented];
    if (IsDirect() && !presented.isNull()) {
        painter.drawImage(0, 0, presented);
        for (const QRect& rest : QRegion(rect()) - QRegion(presented.rect()))
            painter.fillRect(rest, palette().window());
        return;
    }
    painter.fillRect(rect(), palette().window());
}

void ServerWindow::closeEvent(QCloseEvent* event) {
    // The program decides: QuitRequested runs in the window's own thread.
    event->ignore();
    if (mRequest.flags & B_NOT_CLOSABLE)
        return;
    post_to_looper_token(static_cast<int32_t>(mRequest.id), -1, BMessage(B_QUIT_REQUESTED));
    // An alert its thread waits for would keep it from the request: closing ends the alert.
    mServer->WindowCloseRequested(mRequest.id);
}

void ServerWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void ServerWindow::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void ServerWindow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

// Keys that no widget of the window took (a text field takes what it types) go to the window's
// thread, which hands them to its focus view.
void ServerWindow::keyPressEvent(QKeyEvent* event) {
    BMessage message;
    if (key_down_message(*event, &message))
        post_to_looper_token(static_cast<int32_t>(mRequest.id), -1, message);
    event->accept();
}

// --- commands --------------------------------------------------------------------------------

void DisplayServer::CreateWindow(const WindowRequest& request) {
    Post([this, request] {
        if (mWindows.count(request.id) == 0)
            mWindows[request.id] = new ServerWindow(this, request);
    });
}

void DisplayServer::DestroyWindow(uint64_t id) {
    Post([this, id] {
        auto it = mWindows.find(id);
        if (it == mWindows.end())
            return;
        ServerWindow* window = it->second;
        mWindows.erase(it);
        mMenus.Close(id);
        window->Disconnect();
        delete window;
        UpdateRefreshTimer();
    });
}

void DisplayServer::SetWindowVisible(uint64_t id, bool visible) {
    Post([this, id, visible] {
        ServerWindow* window = FindWindow(id);
        if (window == nullptr)
            return;
        if (visible)
            window->StayAbove(FindWindow(window->Description().owner));
        window->SetVisible(visible);
    });
}

void DisplayServer::SetWindowTitle(uint64_t id, const std::string& title) {
    Post([this, id, title] {
        if (ServerWindow* window = FindWindow(id))
            window->SetTitle(title);
    });
}
