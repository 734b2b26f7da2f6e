/*
 * Builds the Qt widgets that stand for a client's windows and views, and carries the user's input
 * back as messages. Each widget keeps its request as mRequest and updates it as the client or the
 * user changes something; a control writes the user's choice to the shared cache before it posts
 * its message. A window can also lend its client a pair of pixel buffers: the client paints one
 * while paintEvent shows the other, and Flip swaps them. Views come from make_view_widget, which
 * places them once they are fully built.
 */
#include "server/ServerWidgets.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>

#include "app/Looper.h"
#include "interface/WindowCodes.h"
#include "server/DisplayServer.h"

namespace {

// Counts windows made, so a larger age means a later window. It is a plain integer, so windows
// must all be made in one thread.
int32_t gNextAge = 0;

// A frame's size in pixels: both edges included.
int32_t EdgeSpan(float low, float high) {
    // Pixels 10 and 19 give 19 - 10 + 1 = 10. Edges in the wrong order give 1, so no widget gets
    // an empty or negative size.
    return std::max(1, frame_pixel(high) - frame_pixel(low) + 1);
}

QRect FrameRect(const BRect& frame) {
    // Each edge is turned into a pixel by itself and the size is taken from the pixels, so the
    // right and bottom edges land on the same pixel wherever the frame begins.
    return QRect(frame_pixel(frame.left), frame_pixel(frame.top), EdgeSpan(frame.left, frame.right),
                 EdgeSpan(frame.top, frame.bottom));
}

// The pixel that holds a drawn coordinate. A coordinate a rounding error away from a whole
// number is that number: Bounds of a view placed at fractional edges come out as 31.999998 for
// a widget of 33 rows, whose last row is 32. Half-pixel strips stay as they are.
int32_t DrawnPixel(float coordinate) {
    float whole = std::round(coordinate);
    if (std::fabs(coordinate - whole) < 1e-3f)
        return static_cast<int32_t>(whole);
    // Floor rather than a cast, for coordinates left of or above the origin: -0.25 belongs to
    // pixel -1, where a cast would give 0. A strip edge at 31.5 gives 31.
    return static_cast<int32_t>(std::floor(coordinate));
}

} // namespace

// Buttons other than these three are dropped; with none of them held the mask is 0.
uint32_t platform_buttons(Qt::MouseButtons buttons) {
    uint32_t mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= B_PRIMARY_MOUSE_BUTTON;
    if (buttons & Qt::RightButton)
        mask |= B_SECONDARY_MOUSE_BUTTON;
    if (buttons & Qt::MiddleButton)
        mask |= B_TERTIARY_MOUSE_BUTTON;
    return mask;
}

// Operations are painted in list order, so later ones cover earlier ones. A rectangle whose edges
// are in the wrong order paints nothing.
void replay_drawing(QPainter& painter, const std::vector<DrawOp>& ops) {
    for (const DrawOp& op : ops) {
        // The pixel that holds each coordinate; both edges belong to the shape.
        int32_t left = DrawnPixel(op.rect.left);
        int32_t top = DrawnPixel(op.rect.top);
        int32_t right = DrawnPixel(op.rect.right);
        int32_t bottom = DrawnPixel(op.rect.bottom);
        if (right < left || bottom < top)
            continue;
        QColor color(op.color.red, op.color.green, op.color.blue, op.color.alpha);
        int32_t width = right - left + 1;
        int32_t height = bottom - top + 1;
        // A shape at most two pixels wide or high is all border, so an outline of it is the same
        // as a fill. This also keeps height - 2 above zero for the side strips below.
        if (op.kind == DrawOp::Kind::FillRect || width <= 2 || height <= 2) {
            painter.fillRect(QRect(left, top, width, height), color);
            continue;
        }
        painter.fillRect(QRect(left, top, width, 1), color);
        painter.fillRect(QRect(left, bottom, width, 1), color);
        // The sides leave out the corner rows, so a translucent colour is not blended twice there.
        // For rows 0 to 4 the height is 5: rows 0 and 4 are drawn whole and the sides cover rows 1
        // to 3.
        painter.fillRect(QRect(left, top + 1, 1, height - 2), color);
        painter.fillRect(QRect(right, top + 1, 1, height - 2), color);
    }
}

// --- windows --------------------------------------------------------------------------------

namespace {

// A window that may not be resized or zoomed gets no maximize button (Qt's default has one).
Qt::WindowFlags WindowFlagsFor(uint32_t flags) {
    // CustomizeWindowHint switches off Qt's default decorations, so each one that is wanted has to
    // be named. B_NOT_CLOSABLE plays no part here; closeEvent handles it.
    Qt::WindowFlags qtFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint;
    if (!(flags & (B_NOT_RESIZABLE | B_NOT_ZOOMABLE)))
        qtFlags |= Qt::WindowMaximizeButtonHint;
    return qtFlags;
}

} // namespace

// The flags are read from the argument because the QWidget base is built before mRequest. The
// window starts hidden until SetVisible.
ServerWindow::ServerWindow(DisplayServer* server, const WindowRequest& request)
    : QWidget(nullptr, WindowFlagsFor(request.flags)), mServer(server), mRequest(request),
      mAge(gNextAge++) {
    setAttribute(Qt::WA_DeleteOnClose, false);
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
    QRect content = FrameRect(mRequest.frame);
    // QRect::right() is the last pixel, hence the + 1. On a screen 1024 wide, content 100 wide at
    // x = 1000 gets min(100, 1023 + 1 - 1000) = 24 pixels. Content that begins beyond the edge
    // would come out negative and gets 1.
    int32_t width = std::max(1, std::min(content.width(), available.right() + 1 - content.x()));
    int32_t height = std::max(1, std::min(content.height(), available.bottom() + 1 - content.y()));
    setGeometry(content.x(), content.y(), width, height);
    // This fixes the size after cropping, not the size the client asked for. SetFullScreen has to
    // lift the limits again before the window can grow.
    if (mRequest.flags & B_NOT_RESIZABLE)
        setFixedSize(width, height);
}

void ServerWindow::SetVisible(bool visible) {
    // The client's wish is remembered apart from Qt's own state: Connect and SetFullScreen read it
    // to decide whether to show the window or start the direct connection.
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

void ServerWindow::PublishPointer(QPointF position, Qt::MouseButtons buttons) {
    // Views compute their mouse positions from this in PrecisePosition, so it must be published
    // before the mouse event reaches a view; otherwise the view reports the previous position.
    mLastPointer = position;
    mRequest.mouse->Publish(static_cast<float>(position.x()), static_cast<float>(position.y()),
                            platform_buttons(buttons));
}

// For a window not yet shown this only remembers the client; SetVisible then starts the
// connection. mWasDirect is not cleared by Disconnect.
void ServerWindow::Connect(BDirectWindow* client) {
    mClient = client;
    mWasDirect = true;
    if (mShownByClient)
        StartDirect();
}

void ServerWindow::Disconnect() {
    // Must come before mClient is cleared, since CallClient needs it to deliver B_DIRECT_STOP.
    StopDirect();
    mClient = nullptr;
}

void ServerWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == mFullScreen)
        return;
    // Saved now because StopDirect clears mConnected. The connection is stopped across the change
    // since the buffers have the old size; StartDirect makes new ones.
    bool restart = mConnected;
    StopDirect();
    mFullScreen = fullScreen;
    if (fullScreen) {
        // Lifts the limits that setFixedSize set for a B_NOT_RESIZABLE window. On the way back
        // PlaceOnScreen fixes the size again.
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
    // Callers may ask at any time: without a client, or when already connected, nothing happens.
    // Together with the check in StopDirect this keeps start and stop calls in pairs.
    if (mClient == nullptr || mConnected)
        return;
    QSize size = geometry().size();
    // In full screen the buffers take the screen's size, whatever geometry the widget reports at
    // this moment.
    if (mFullScreen) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
            size = screen->geometry().size();
    }
    for (QImage& buffer : mBuffers) {
        // Replacing an image frees the pixels the client was given last time, so this may happen
        // only while disconnected. RGB32 has to agree with the pixel format that CallClient
        // announces.
        buffer = QImage(size, QImage::Format_RGB32);
        // A new QImage has undefined contents, and paintEvent can show a buffer before the client
        // has painted it.
        buffer.fill(Qt::black);
    }
    // Clipping edges are inclusive: a buffer of 640 by 480 gives {0, 0, 639, 479}.
    mClipList = {clipping_rect{0, 0, size.width() - 1, size.height() - 1}};
    // The two indices must always differ: the client paints buffer 0 while buffer 1, still black,
    // is shown until the first Flip.
    mAppBuffer = 0;
    mPresented = 1;
    mConnected = true;
    CallClient(B_DIRECT_START, mAppBuffer);
    mServer->UpdateRefreshTimer();
}

void ServerWindow::StopDirect() {
    if (!mConnected)
        return;
    // Cleared before the client is called, so a Flip from here on does nothing. The buffers stay
    // allocated until the next start replaces them.
    mConnected = false;
    CallClient(B_DIRECT_STOP, mAppBuffer);
    mServer->UpdateRefreshTimer();
}

void ServerWindow::Flip() {
    if (!mConnected)
        return;
    // With mAppBuffer 0 and mPresented 1, painted becomes 0, the client is moved to buffer 1, and
    // only then does mPresented become 0. Setting it before the call could put a half-painted
    // frame on the screen.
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
    // The info struct points into this local copy, so clip_list is valid only until
    // DirectConnected returns; a client that needs the list later must copy it.
    std::vector<clipping_rect> clips = mClipList;
    direct_buffer_info info;
    info.buffer_state = state;
    info.driver_state = B_DRIVER_CHANGED;
    // The non-const bits() detaches an image that is shared. A QImage copy of a buffer kept
    // elsewhere would therefore move the pixels to a new address.
    info.bits = image.bits();
    info.bytes_per_row = static_cast<int32_t>(image.bytesPerLine());
    info.bits_per_pixel = 32;
    info.pixel_format = B_RGB32;
    if (mFullScreen) {
        info.window_bounds = clipping_rect{0, 0, image.width() - 1, image.height() - 1};
    } else {
        // These are the bounds of the whole frame, while the buffer may be cropped to the screen.
        // A frame 2000 wide at x = 0 on a screen 1024 wide has a right bound of 1999 but a clip
        // that ends at 1023, so the client must paint by the clip.
        info.window_bounds =
            clipping_rect{0, 0, EdgeSpan(mRequest.frame.left, mRequest.frame.right) - 1,
                          EdgeSpan(mRequest.frame.top, mRequest.frame.bottom) - 1};
    }
    // The first rectangle serves as the bounds, which holds as long as the list has a single
    // entry, as StartDirect makes it. An empty list gives right and bottom of -1, which is empty
    // with inclusive edges.
    info.clip_bounds = clips.empty() ? clipping_rect{0, 0, -1, -1} : clips.front();
    info.clip_list_count = static_cast<uint32_t>(clips.size());
    info.clip_list = clips.data();
    mClient->DirectConnected(&info);
}

void ServerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Draws the finished buffer unscaled, never the one the client holds. Without a connection the
    // window shows its plain background.
    if (IsDirect() && !mBuffers[mPresented].isNull()) {
        painter.drawImage(0, 0, mBuffers[mPresented]);
        return;
    }
    painter.fillRect(rect(), palette().window());
}

void ServerWindow::closeEvent(QCloseEvent* event) {
    // The program decides: QuitRequested runs in the window's own thread.
    event->ignore();
    // The event is already ignored at this point, so a B_NOT_CLOSABLE window stays open as well
    // and its program is not even asked.
    if (mRequest.flags & B_NOT_CLOSABLE)
        return;
    post_to_looper_token(static_cast<int32_t>(mRequest.id), -1, BMessage(B_QUIT_REQUESTED));
}

// Mouse events that no view has taken end in these three handlers, which post no message.
void ServerWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void ServerWindow::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void ServerWindow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

// --- views ------------------------------------------------------------------------------------

ServerViewWidget::ServerViewWidget(DisplayServer* server, const ViewRequest& request,
                                   QWidget* parent)
    : QWidget(parent), mServer(server), mRequest(request) {
    // Without tracking, Qt delivers moves only while a button is held.
    setMouseTracking(true);
}

ServerViewWidget::~ServerViewWidget() {
    // Takes the view out of the server's records before the pointer goes stale, so the server must
    // outlive its views.
    mServer->ForgetView(mRequest.id);
}

ServerWindow* ServerViewWidget::Window() const {
    // Null when the topmost widget is not a ServerWindow; callers have to check.
    return dynamic_cast<ServerWindow*>(window());
}

void ServerViewWidget::Place() {
    QRect rect = FrameRect(mRequest.frame);
    // The frame's height is a minimum: a frame 15 pixels high around a control that needs 24 gets
    // 24, and may reach over what lies below. The width is not stretched; LabelShowsWhole tells
    // whether the label fits.
    rect.setHeight(std::max(rect.height(), NeededHeight()));
    setGeometry(rect);
}

// The base only records the value. Controls override this, call it first and then update their own
// Qt widget.
void ServerViewWidget::SetLabel(const std::string& label) {
    mRequest.label = label;
}

void ServerViewWidget::SetValue(int32_t value) {
    mRequest.value = value;
}

void ServerViewWidget::SetDrawing(std::vector<DrawOp> ops) {
    // Replaces the whole list rather than adding to it; an empty list leaves the view unpainted.
    mOps = std::move(ops);
    update();
}

void ServerViewWidget::paintEvent(QPaintEvent*) {
    if (mOps.empty())
        return;
    QPainter painter(this);
    replay_drawing(painter, mOps);
}

void ServerViewWidget::SendMouse(QMouseEvent* event, uint32_t what) {
    BMessage message(what);
    QPointF where = PrecisePosition(event);
    message.AddPoint("where", BPoint(static_cast<float>(where.x()), static_cast<float>(where.y())));
    // On a release Qt's buttons() no longer contains the button that went up. If left goes up
    // while right stays held, it reports right alone, and adding event->button() makes it left and
    // right.
    Qt::MouseButtons held = event->buttons();
    if (what == B_MOUSE_UP)
        held |= event->button(); // the button that went up
    message.AddInt32("buttons", static_cast<int32_t>(platform_buttons(held)));
    message.AddInt32("modifiers", 0);
    PostToClient(what, message);
}

QPointF ServerViewWidget::PrecisePosition(QMouseEvent* event) const {
    // Qt hands widgets a rounded position; the window's own keeps the fractions.
    if (ServerWindow* window = Window())
        return window->LastPointer() - QPointF(mapTo(window, QPoint(0, 0)));
    return event->position();
}

void ServerViewWidget::mousePressEvent(QMouseEvent* event) {
    SendMouse(event, B_MOUSE_DOWN);
    event->accept();
}

void ServerViewWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void ServerViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    SendMouse(event, B_MOUSE_UP);
    event->accept();
}

void ServerViewWidget::PostToClient(uint32_t, BMessage message) {
    // The view's id goes along with the window's id, where closeEvent passes -1 for the window
    // itself.
    post_to_looper_token(static_cast<int32_t>(mRequest.window), static_cast<int32_t>(mRequest.id),
                         message);
}

namespace {

// A box: a group box with the label in its top border.
class BoxWidget final : public ServerViewWidget {
public:
    BoxWidget(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerViewWidget(server, request, parent), mBox(new QGroupBox(this)) {
        // For a box the request's value carries the border style, not an on/off state.
        mBox->setFlat(request.value == B_NO_BORDER);
        SetLabel(request.label);
    }
    QWidget* Content() override { return mBox; }
    void SetLabel(const std::string& label) override {
        ServerViewWidget::SetLabel(label);
        mBox->setTitle(QString::fromStdString(label));
    }
    bool LabelShowsWhole() const override {
        if (mRequest.label.empty())
            return true;
        int32_t needed = fontMetrics().horizontalAdvance(QString::fromStdString(mRequest.label));
        // Eight pixels are kept free beside the text: a label 92 wide needs a box of at least 100.
        return needed + 8 <= width();
    }

protected:
    void resizeEvent(QResizeEvent*) override { mBox->setGeometry(rect()); }

private:
    QGroupBox* mBox;
};

class ButtonWidget final : public ServerViewWidget {
public:
    ButtonWidget(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerViewWidget(server, request, parent), mButton(new QPushButton(this)) {
        mButton->setText(QString::fromStdString(request.label));
        mButton->setEnabled(request.enabled);
        // The push button covers the view and handles a left click itself, so such a click arrives
        // as one control message and not as the base's mouse messages.
        QObject::connect(mButton, &QPushButton::clicked, mButton,
                         [this] { PostToClient(kControlByUser, BMessage(kControlByUser)); });
    }
    void SetLabel(const std::string& label) override {
        ServerViewWidget::SetLabel(label);
        mButton->setText(QString::fromStdString(label));
    }
    bool LabelShowsWhole() const override { return mButton->sizeHint().width() <= width(); }

protected:
    int32_t NeededHeight() const override { return mButton->sizeHint().height(); }
    void resizeEvent(QResizeEvent*) override { mButton->setGeometry(rect()); }

private:
    QPushButton* mButton;
};

class RadioWidget final : public ServerViewWidget {
public:
    RadioWidget(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerViewWidget(server, request, parent), mRadio(new QRadioButton(this)) {
        // Exclusion is the platform's: among the radio buttons of the same parent view.
        mRadio->setAutoExclusive(false);
        mRadio->setText(QString::fromStdString(request.label));
        mRadio->setChecked(request.value != 0);
        QObject::connect(mRadio, &QRadioButton::clicked, mRadio, [this] { Clicked(); });
    }
    void SetLabel(const std::string& label) override {
        ServerViewWidget::SetLabel(label);
        mRadio->setText(QString::fromStdString(label));
    }
    // Called for a change made by the program: it leaves the siblings alone and posts nothing,
    // since setChecked does not emit clicked.
    void SetValue(int32_t value) override {
        ServerViewWidget::SetValue(value);
        mRadio->setChecked(value != 0);
    }
    int32_t ShownValue() const override { return mRadio->isChecked() ? 1 : 0; }
    bool LabelShowsWhole() const override { return mRadio->sizeHint().width() <= width(); }
    QPointF ClickPoint() const override {
        QStyleOptionButton option;
        option.initFrom(mRadio);
        QRect indicator =
            mRadio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, mRadio);
        // Half a pixel is added because center() names a whole pixel and the click should fall in
        // its middle.
        return QPointF(indicator.center()) + QPointF(0.5, 0.5);
    }

protected:
    int32_t NeededHeight() const override { return mRadio->sizeHint().height(); }
    void resizeEvent(QResizeEvent*) override { mRadio->setGeometry(rect()); }

private:
    void Clicked() {
        // A click always leaves the button on, as the original does.
        mRadio->setChecked(true);
        // The group is the set of RadioWidget children of the same parent. Each of the others
        // loses its check mark, request value and cached value before the message goes out, so the
        // handler finds exactly one button on.
        for (QObject* sibling : parentWidget()->children()) {
            auto* other = dynamic_cast<RadioWidget*>(sibling);
            if (other == nullptr || other == this)
                continue;
            other->mRadio->setChecked(false);
            other->mRequest.value = 0;
            if (other->mRequest.cache)
                other->mRequest.cache->value.store(0, std::memory_order_relaxed);
        }
        mRequest.value = 1;
        // The cache first, then the message: the handler reads what the user chose.
        if (mRequest.cache)
            mRequest.cache->value.store(1, std::memory_order_relaxed);
        PostToClient(kControlByUser, BMessage(kControlByUser));
    }

    QRadioButton* mRadio;
};

class TextControlWidget final : public ServerViewWidget {
public:
    TextControlWidget(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerViewWidget(server, request, parent), mLabel(new QLabel(this)),
          mEdit(new QLineEdit(this)) {
        mLabel->setText(QString::fromStdString(request.label));
        mEdit->setText(QString::fromStdString(request.text));
        mEdit->setCursorPosition(0);
        // textEdited comes only from the user's typing, not from setText, so mEdited means that
        // there is user text not yet committed.
        QObject::connect(mEdit, &QLineEdit::textEdited, mEdit, [this] { mEdited = true; });
        QObject::connect(mEdit, &QLineEdit::returnPressed, mEdit, [this] { Commit(); });
        // Return emits returnPressed and then editingFinished. Commit has cleared mEdited by then,
        // so one Return posts one message. Leaving the field commits only when something was
        // typed, while Return commits even unchanged text.
        QObject::connect(mEdit, &QLineEdit::editingFinished, mEdit, [this] {
            if (mEdited)
                Commit();
        });
    }
    void SetLabel(const std::string& label) override {
        ServerViewWidget::SetLabel(label);
        mLabel->setText(QString::fromStdString(label));
    }
    void SetText(const std::string& text) override {
        mEdit->setText(QString::fromStdString(text));
        // A field narrower than its text shows the start ("1.00000", not ".000000") unless the
        // user is in it.
        if (!mEdit->hasFocus())
            mEdit->setCursorPosition(0);
        // Text set by the program replaces whatever the user had typed, so leaving the field
        // afterwards must not commit it.
        mEdited = false;
    }
    void SetDivider(float divider) override {
        mRequest.divider = divider;
        Layout();
    }
    std::string ShownText() const override { return mEdit->text().toStdString(); }
    QLineEdit* LineEdit() const override { return mEdit; }
    QPointF ClickPoint() const override {
        return QPointF(mEdit->geometry().center()) + QPointF(0.5, 0.5);
    }
    bool LabelShowsWhole() const override { return mLabel->sizeHint().width() <= mLabel->width(); }

protected:
    // The font's line and the field's frame; the style's minimum field height would make
    // fields overlap the control below them in panels laid out 20 pixels apart.
    int32_t NeededHeight() const override {
        return std::max(mEdit->fontMetrics().height() + 4, mLabel->sizeHint().height());
    }
    void resizeEvent(QResizeEvent*) override { Layout(); }

private:
    void Layout() {
        // The clamp keeps both parts from getting a negative width: a divider of 120 in a view 100
        // wide gives the label 100 and the field 0.
        int32_t divider =
            std::clamp(static_cast<int32_t>(std::lround(mRequest.divider)), 0, width());
        mLabel->setGeometry(0, 0, divider, height());
        mEdit->setGeometry(divider, 0, width() - divider, height());
    }
    void Commit() {
        mEdited = false;
        // The cache first, then the message: Text() in the handler is the committed text.
        if (mRequest.cache)
            mRequest.cache->SetText(mEdit->text().toStdString());
        PostToClient(kControlByUser, BMessage(kControlByUser));
    }

    QLabel* mLabel;
    QLineEdit* mEdit;
    bool mEdited = false;
};

// Ramps of red, green, blue and grey; a press (or a drag) picks a level on one of them.
class ColorControlWidget final : public ServerViewWidget {
public:
    // The value packs a colour as red, green and blue from the top byte down: red in bits 24 to
    // 31, green in 16 to 23, blue in 8 to 15.
    ColorControlWidget(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerViewWidget(server, request, parent) {}
    void SetValue(int32_t value) override {
        ServerViewWidget::SetValue(value);
        update();
    }
    int32_t ShownValue() const override { return mRequest.value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        int32_t ramps = 4;
        for (int32_t ramp = 0; ramp < ramps; ramp++) {
            QRect band = RampRect(ramp);
            for (int32_t x = 0; x < width(); x++) {
                // Each column is sampled at its middle. In a view 128 wide, column 0 gives
                // floor(0.5 * 2) = 1 and column 127 gives 255.
                int32_t level = LevelAt(x + 0.5);
                QColor color = ramp == 0   ? QColor(level, 0, 0)
                               : ramp == 1 ? QColor(0, level, 0)
                               : ramp == 2 ? QColor(0, 0, level)
                                           : QColor(level, level, level);
                painter.fillRect(QRect(x, band.top(), 1, band.height()), color);
            }
        }
        // The current colour's levels, marked on each ramp.
        uint32_t packed = static_cast<uint32_t>(mRequest.value);
        int32_t levels[4] = {int32_t(packed >> 24 & 0xff), int32_t(packed >> 16 & 0xff),
                             int32_t(packed >> 8 & 0xff), -1};
        painter.setPen(Qt::white);
        // Grey has no level of its own in the packed value, so only the first three ramps get a
        // mark.
        for (int32_t ramp = 0; ramp < 3; ramp++) {
            QRect band = RampRect(ramp);
            // Level 128 in a view 200 wide is marked at 128 * 200 / 256 = 100, and level 255 at
            // 199, the last column.
            int32_t x = static_cast<int32_t>(levels[ramp] * width() / 256);
            painter.drawLine(x, band.top(), x, band.bottom());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        QPointF where = PrecisePosition(event);
        // In a view 40 high, y = 25 gives 25 * 4 / 40 = 2, the blue ramp. It must be set before
        // Pick, which reads mRamp.
        mRamp = std::clamp(static_cast<int32_t>(where.y() * 4 / height()), 0, 3);
        Pick(where);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A drag stays on the ramp it began on.
        if ((event->buttons() & Qt::LeftButton) && mRamp >= 0)
            Pick(PrecisePosition(event));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // With -1, moves no longer pick. Pick uses mRamp as an index into its shifts, so it may
        // run only with a ramp from 0 to 3.
        mRamp = -1;
        event->accept();
    }

private:
    QRect RampRect(int32_t ramp) const {
        int32_t top = ramp * height() / 4;
        // The bottom is computed as the next ramp's top, so rounding leaves no gaps: a height of
        // 30 gives bands of 7, 8, 7 and 8 rows.
        int32_t bottom = (ramp + 1) * height() / 4;
        return QRect(0, top, width(), bottom - top);
    }
    int32_t LevelAt(double x) const {
        // A drag can leave the view while the button is held; positions beyond the sides stay at
        // level 0 or 255.
        return std::clamp(static_cast<int32_t>(std::floor(x * 256.0 / width())), 0, 255);
    }
    void Pick(QPointF where) {
        int32_t ramp = mRamp;
        uint32_t level = static_cast<uint32_t>(LevelAt(where.x()));
        uint32_t packed = static_cast<uint32_t>(mRequest.value);
        uint32_t shifts[3] = {24, 16, 8};
        if (ramp < 3) {
            // Clears one byte and puts the new level there: 0x10203000 with green set to 0xff
            // becomes 0x10ff3000. The grey ramp instead sets all three, so level 0x80 gives
            // 0x80808000.
            packed = (packed & ~(0xffu << shifts[ramp])) | (level << shifts[ramp]);
        } else {
            packed = (level << 24) | (level << 16) | (level << 8);
        }
        mRequest.value = static_cast<int32_t>(packed);
        update();
        // The cache is written before the message is posted, so its handler can read the new
        // colour. A drag posts one message for each move.
        if (mRequest.cache)
            mRequest.cache->value.store(mRequest.value, std::memory_order_relaxed);
        PostToClient(kControlByUser, BMessage(kControlByUser));
    }

    int32_t mRamp = -1; // the ramp a press began on, while the button is held
};

} // namespace

// The caller owns the result, but a Qt parent deletes its children too: the widget must be
// destroyed or released before its parent goes.
std::unique_ptr<ServerViewWidget> make_view_widget(DisplayServer* server,
                                                   const ViewRequest& request, QWidget* parent) {
    std::unique_ptr<ServerViewWidget> widget;
    // A new ViewKind needs its own case, since the lines after the switch use the widget without a
    // check.
    switch (request.kind) {
    case ViewKind::Box:
        widget = std::make_unique<BoxWidget>(server, request, parent);
        break;
    case ViewKind::Button:
        widget = std::make_unique<ButtonWidget>(server, request, parent);
        break;
    case ViewKind::RadioButton:
        widget = std::make_unique<RadioWidget>(server, request, parent);
        break;
    case ViewKind::TextControl:
        widget = std::make_unique<TextControlWidget>(server, request, parent);
        break;
    case ViewKind::ColorControl:
        widget = std::make_unique<ColorControlWidget>(server, request, parent);
        break;
    case ViewKind::Plain:
        widget = std::make_unique<ServerViewWidget>(server, request, parent);
        break;
    }
    // Place calls the virtual NeededHeight, which inside the base constructor would not yet reach
    // the control's override; hence it runs here.
    widget->Place();
    widget->setEnabled(request.enabled);
    return widget;
}
