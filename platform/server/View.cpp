/*
 * Turns requests about views into Qt widgets and sends their mouse events back as messages. The
 * DisplayServer commands post closures that find a view by id in mViews, and the factory builds
 * and places the widget of the requested kind. Qt parents own the widgets while mViews only points
 * at them, so the destructor has to take each id out of the map. Recorded drawing is stored whole
 * and replayed at each paint.
 */
#include "server/View.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/Looper.h"
#include "server/DisplayServer.h"
#include "server/Keyboard.h"
#include "server/Window.h"

namespace {

// The pixel that holds a drawn coordinate. A coordinate a rounding error away from a whole
// number is that number: Bounds of a view placed at fractional edges come out as 31.999998 for
// a widget of 33 rows, whose last row is 32. Half-pixel strips stay as they are.
int32_t DrawnPixel(float coordinate) {
    // The whole number is tried first, within a thousandth: 31.999998 gives 32, while 31.5 falls
    // through to floor and gives 31. Floor also takes -0.5 to -1, where a plain cast would give 0.
    float whole = std::round(coordinate);
    if (std::fabs(coordinate - whole) < 1e-3f)
        return static_cast<int32_t>(whole);
    return static_cast<int32_t>(std::floor(coordinate));
}

} // namespace

// Both edge pixels count, so edges on pixels 10 and 19 span 10. An inverted or empty frame still
// gets one pixel.
int32_t edge_span(float low, float high) {
    return std::max(1, frame_pixel(high) - frame_pixel(low) + 1);
}

QRect frame_rect(const BRect& frame) {
    return QRect(frame_pixel(frame.left), frame_pixel(frame.top),
                 edge_span(frame.left, frame.right), edge_span(frame.top, frame.bottom));
}

// Left and right held together set both bits; a button other than these three adds nothing to the
// mask.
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

void replay_drawing(QPainter& painter, const std::vector<DrawOp>& ops) {
    for (const DrawOp& op : ops) {
        // The pixel that holds each coordinate; both edges belong to the shape.
        int32_t left = DrawnPixel(op.rect.left);
        int32_t top = DrawnPixel(op.rect.top);
        int32_t right = DrawnPixel(op.rect.right);
        int32_t bottom = DrawnPixel(op.rect.bottom);
        // An inverted rectangle draws nothing; one with equal edges is still a pixel wide or high.
        if (right < left || bottom < top)
            continue;
        QColor color(op.color.red, op.color.green, op.color.blue, op.color.alpha);
        int32_t width = right - left + 1;
        int32_t height = bottom - top + 1;
        // An outline at most two pixels wide or high has no interior, so filling it gives the same
        // picture and keeps the side strips below from getting no height.
        if (op.kind == DrawOp::Kind::FillRect || width <= 2 || height <= 2) {
            painter.fillRect(QRect(left, top, width, height), color);
            continue;
        }
        painter.fillRect(QRect(left, top, width, 1), color);
        painter.fillRect(QRect(left, bottom, width, 1), color);
        // The sides leave out the corner rows: a 5 by 4 outline has rows of 5 and sides of 2. No
        // pixel is painted twice, which would show as darker corners with a translucent colour.
        painter.fillRect(QRect(left, top + 1, 1, height - 2), color);
        painter.fillRect(QRect(right, top + 1, 1, height - 2), color);
    }
}

// --- views -----------------------------------------------------------------------------------

ServerView::ServerView(DisplayServer* server, const ViewRequest& request, QWidget* parent)
    : QWidget(parent), mServer(server), mRequest(request) {
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
}

ServerView::~ServerView() {
    // Runs however the widget dies, also when Qt deletes it along with its parent, so mViews keeps
    // no dangling pointer.
    mServer->ForgetView(mRequest.id);
}

ServerWindow* ServerView::Window() const {
    return dynamic_cast<ServerWindow*>(window());
}

void ServerView::Place() {
    QRect rect = frame_rect(mRequest.frame);
    // A control that needs more height grows downwards; its top edge and width stay as the frame
    // gives them.
    rect.setHeight(std::max(rect.height(), NeededHeight()));
    setGeometry(rect);
}

void ServerView::SetLabel(const std::string& label) {
    mRequest.label = label;
}

QString literal_label(const std::string& label) {
    // Qt shows a doubled '&' as one: "Save & Quit" is passed as "Save && Quit".
    return QString::fromStdString(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::string ServerView::ShownLabel() const {
    QWidget* shown = LabelWidget();
    // Asks Qt's accessibility interface of the label widget, so the result comes from the widget
    // itself and not from the stored request. No label widget or no interface gives "".
    QAccessibleInterface* reader = shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    return reader ? reader->text(QAccessible::Name).toStdString() : std::string();
}

void ServerView::SetValue(int32_t value) {
    mRequest.value = value;
}

void ServerView::SetDrawing(std::vector<DrawOp> ops) {
    // The new list replaces the old one whole; an empty list clears the drawing at the next paint.
    mOps = std::move(ops);
    update();
}

void ServerView::paintEvent(QPaintEvent*) {
    if (mOps.empty())
        return;
    QPainter painter(this);
    replay_drawing(painter, mOps);
}

void ServerView::SendMouse(QMouseEvent* event, uint32_t what) {
    BMessage message(what);
    QPointF where = PrecisePosition(event);
    message.AddPoint("where", BPoint(static_cast<float>(where.x()), static_cast<float>(where.y())));
    Qt::MouseButtons held = event->buttons();
    // Qt's buttons() no longer includes the button being released, so it is added back; on a press
    // it is already there.
    if (what == B_MOUSE_UP)
        held |= event->button(); // the button that went up
    message.AddInt32("buttons", static_cast<int32_t>(platform_buttons(held)));
    message.AddInt32("modifiers", static_cast<int32_t>(platform_modifiers(event->modifiers())));
    PostToClient(message);
}

QPointF ServerView::PrecisePosition(QMouseEvent* event) const {
    // Qt hands widgets a rounded position; the window's own keeps the fractions.
    if (ServerWindow* window = Window())
        return window->LastPointer() - QPointF(mapTo(window, QPoint(0, 0)));
    return event->position();
}

void ServerView::mousePressEvent(QMouseEvent* event) {
    SendMouse(event, B_MOUSE_DOWN);
    event->accept();
}

void ServerView::mouseMoveEvent(QMouseEvent* event) {
    // No message is sent for a move; accepting it keeps Qt from offering it to the parent widget.
    event->accept();
}

void ServerView::mouseReleaseEvent(QMouseEvent* event) {
    SendMouse(event, B_MOUSE_UP);
    event->accept();
}

void ServerView::PostToClient(BMessage message) {
    // The window's id names the looper and the view's id the handler, both narrowed to 32 bits.
    post_to_looper_token(static_cast<int32_t>(mRequest.window), static_cast<int32_t>(mRequest.id),
                         message);
}

std::unique_ptr<ServerView> make_server_view(DisplayServer* server, const ViewRequest& request,
                                             QWidget* parent) {
    std::unique_ptr<ServerView> widget;
    switch (request.kind) {
    case ViewKind::Box:
        widget = make_server_box(server, request, parent);
        break;
    case ViewKind::Button:
        widget = make_server_button(server, request, parent);
        break;
    case ViewKind::RadioButton:
        widget = make_server_radio_button(server, request, parent);
        break;
    case ViewKind::TextControl:
        widget = make_server_text_control(server, request, parent);
        break;
    case ViewKind::ColorControl:
        widget = make_server_color_control(server, request, parent);
        break;
    case ViewKind::GLView:
        widget = make_server_gl_view(server, request, parent);
        break;
    case ViewKind::StringView:
        widget = make_server_string_view(server, request, parent);
        break;
    case ViewKind::ChartView:
        widget = make_server_chart_view(server, request, parent);
        break;
    case ViewKind::Plain:
        widget = std::make_unique<ServerView>(server, request, parent);
        break;
    }
    // Place calls the virtual NeededHeight, which would reach only the base version from the
    // ServerView constructor, so it waits until the whole object exists.
    widget->Place();
    widget->setEnabled(request.enabled);
    return widget;
}

// --- commands --------------------------------------------------------------------------------

void DisplayServer::CreateView(const ViewRequest& request) {
    Post([this, request] {
        ServerWindow* window = FindWindow(request.window);
        // A request for an unknown window or an id already in use is dropped.
        if (window == nullptr || mViews.count(request.id) != 0)
            return;
        QWidget* parent = window;
        // Parent 0 means directly in the window. Any other parent must already be in mViews when
        // this runs, so parents are created before their children.
        if (request.parent != 0) {
            ServerView* parentView = FindView(request.parent);
            if (parentView == nullptr)
                return;
            parent = parentView->Content();
        }
        // The Qt parent takes over ownership here; mViews keeps a plain pointer.
        ServerView* widget = make_server_view(this, request, parent).release();
        mViews[request.id] = widget;
        // Qt leaves a child hidden if it is added to a parent already on screen, so it is shown
        // explicitly.
        widget->show();
    });
}

void DisplayServer::DestroyView(uint64_t id) {
    // Deleting null does nothing, so an unknown id is harmless. Child widgets go with the view,
    // each leaving mViews through its own destructor.
    Post([this, id] { delete FindView(id); });
}

void DisplayServer::ForgetView(uint64_t id) {
    mViews.erase(id);
}

void DisplayServer::SetViewLabel(uint64_t id, const std::string& label) {
    Post([this, id, label] {
        // The view is looked up when the closure runs, since it may have been destroyed after the
        // call; then the command does nothing.
        if (ServerView* view = FindView(id))
            view->SetLabel(label);
    });
}

// Kinds that don't override SetText ignore this, as the base version is empty; SetViewDivider
// works the same way.
void DisplayServer::SetViewText(uint64_t id, const std::string& text) {
    Post([this, id, text] {
        if (ServerView* view = FindView(id))
            view->SetText(text);
    });
}

void DisplayServer::SetViewValue(uint64_t id, int32_t value) {
    Post([this, id, value] {
        if (ServerView* view = FindView(id))
            view->SetValue(value);
    });
}

void DisplayServer::SetViewDivider(uint64_t id, float divider) {
    Post([this, id, divider] {
        if (ServerView* view = FindView(id))
            view->SetDivider(divider);
    });
}

void DisplayServer::SetViewEnabled(uint64_t id, bool enabled) {
    Post([this, id, enabled] {
        // Qt applies the state to the view's child widgets too.
        if (ServerView* view = FindView(id))
            view->setEnabled(enabled);
    });
}

void DisplayServer::SetViewDrawing(uint64_t id, std::vector<DrawOp> ops) {
    // Copies of the closure share one vector, so the operations are never copied with it. Running
    // it moves them out, so it can deliver them only once.
    auto shared = std::make_shared<std::vector<DrawOp>>(std::move(ops));
    Post([this, id, shared] {
        if (ServerView* view = FindView(id))
            view->SetDrawing(std::move(*shared));
    });
}
