#pragma once

// The Qt widgets that mirror windows and views. Platform-private; main thread only.

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "interface/DirectWindow.h"
#include "interface/ServerLink.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QAbstractButton;
class DisplayServer;

// Buttons of a Qt event as the platform's mask.
uint32_t platform_buttons(Qt::MouseButtons buttons);

// A window: the content area of a client window, positioned at its frame.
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
    bool IsShownByClient() const { return mShownByClient; }
    int32_t Age() const { return mAge; }

    // The pointer moved or a button changed over this window; position in window coordinates.
    void PublishPointer(QPointF windowPosition, Qt::MouseButtons buttons);
    // The last position published, with its fractions.
    QPointF LastPointer() const { return mLastPointer; }

    // Direct access.
    void Connect(BDirectWindow* client);
    void Disconnect();
    void SetFullScreen(bool fullScreen);
    bool IsDirect() const { return mClient != nullptr || mWasDirect; }
    bool IsFullScreen() const { return mFullScreen; }
    bool IsConnected() const { return mConnected; }
    // The flip at a display refresh.
    void Flip();
    const QImage& PresentedBuffer() const { return mBuffers[mPresented]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PlaceOnScreen();
    void StartDirect();
    void StopDirect();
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

// A view: the base of every mirrored view.
class ServerViewWidget : public QWidget {
public:
    ServerViewWidget(DisplayServer* server, const ViewRequest& request, QWidget* parent);
    ~ServerViewWidget() override;

    const ViewRequest& Description() const { return mRequest; }
    uint64_t Id() const { return mRequest.id; }
    ServerWindow* Window() const;
    // The widget that children are placed in.
    virtual QWidget* Content() { return this; }

    virtual void SetLabel(const std::string& label);
    virtual void SetText(const std::string&) {}
    virtual void SetValue(int32_t value);
    virtual void SetDivider(float) {}
    void SetDrawing(std::vector<DrawOp> ops);
    // The label's text fits the room it has.
    virtual bool LabelShowsWhole() const { return true; }
    virtual std::string ShownText() const { return std::string(); }
    virtual int32_t ShownValue() const { return mRequest.value; }
    const std::string& Label() const { return mRequest.label; }
    // Where a user clicks to operate the view, in this widget's coordinates.
    virtual QPointF ClickPoint() const { return QPointF(width() / 2.0, height() / 2.0); }
    // A text control's line edit, or nullptr.
    virtual QLineEdit* LineEdit() const { return nullptr; }

    // Places the widget at its frame (a control may grow to its font's height).
    void Place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Posts the user's action to the control in its window's thread.
    void PostToClient(uint32_t what, BMessage message);
    // The height the kind needs at least.
    virtual int32_t NeededHeight() const { return 0; }
    void SendMouse(QMouseEvent* event, uint32_t what);
    // The event's position in this widget with the fractions the window system gave.
    QPointF PrecisePosition(QMouseEvent* event) const;

    DisplayServer* mServer;
    ViewRequest mRequest;
    std::vector<DrawOp> mOps;
};

std::unique_ptr<ServerViewWidget> make_view_widget(DisplayServer* server,
                                                   const ViewRequest& request, QWidget* parent);

// Replays recorded drawing; each coordinate is taken as the pixel that contains it.
void replay_drawing(QPainter& painter, const std::vector<DrawOp>& ops);
