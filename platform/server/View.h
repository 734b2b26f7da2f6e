#pragma once

// The server side of BView and its kinds: the Qt widgets that mirror a window's views, and the
// shared geometry of placing and drawing them. Platform-private; main thread only.
//
// ServerView is the base of every mirrored view; each kind of control has its file named after
// the client class it mirrors (Box.cpp, Button.cpp, RadioButton.cpp, TextControl.cpp,
// ColorControl.cpp, StringView.cpp, ChartView.cpp), and make_server_view picks the one a request
// names.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "interface/ServerLink.h"

class QLineEdit;
class QPainter;
class DisplayServer;
class ServerWindow;

// Buttons of a Qt event as the platform's mask.
uint32_t platform_buttons(Qt::MouseButtons buttons);

// A frame's size in pixels: both edges included.
int32_t edge_span(float low, float high);
// Where the server puts a frame given in floats, edges included.
QRect frame_rect(const BRect& frame);

// A label for a button, a radio button or a box title: shown exactly as given, since Qt would
// take a '&' there as the mark of a keyboard mnemonic.
QString literal_label(const std::string& label);

// Replays recorded drawing; each coordinate is taken as the pixel that contains it.
void replay_drawing(QPainter& painter, const std::vector<DrawOp>& ops);

class ServerView : public QWidget {
public:
    ServerView(DisplayServer* server, const ViewRequest& request, QWidget* parent);
    ~ServerView() override;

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
    // A field's text fits the room its frame leaves it (a view without text: true).
    virtual bool TextShowsWhole() const { return true; }
    virtual std::string ShownText() const { return std::string(); }
    virtual int32_t ShownValue() const { return mRequest.value; }
    const std::string& Label() const { return mRequest.label; }
    // The label as it shows on screen, read as a screen reader reads it: "" for a view that
    // shows none.
    std::string ShownLabel() const;
    // Where a user clicks to operate the view, in this widget's coordinates.
    virtual QPointF ClickPoint() const { return QPointF(width() / 2.0, height() / 2.0); }
    // A chart's lines as shown: each one's name and its count of points.
    virtual std::vector<std::pair<std::string, int32_t>> ShownSeries() const { return {}; }
    // A text control's line edit, or nullptr.
    virtual QLineEdit* LineEdit() const { return nullptr; }

    // Places the widget at its frame (a control may grow to its font's height).
    void Place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Posts the message to the view's handler in its window's thread.
    void PostToClient(BMessage message);
    // The widget that shows the label, or nullptr.
    virtual QWidget* LabelWidget() const { return nullptr; }
    // The height the kind needs at least.
    virtual int32_t NeededHeight() const { return 0; }
    void SendMouse(QMouseEvent* event, uint32_t what);
    // The event's position in this widget with the fractions the window system gave.
    QPointF PrecisePosition(QMouseEvent* event) const;

    DisplayServer* mServer;
    ViewRequest mRequest;
    std::vector<DrawOp> mOps;
};

// The widget of the request's kind, placed at its frame.
std::unique_ptr<ServerView> make_server_view(DisplayServer* server, const ViewRequest& request,
                                             QWidget* parent);

// One per kind, each in the file of its client class.
std::unique_ptr<ServerView> make_server_box(DisplayServer* server, const ViewRequest& request,
                                            QWidget* parent);
std::unique_ptr<ServerView> make_server_button(DisplayServer* server, const ViewRequest& request,
                                               QWidget* parent);
std::unique_ptr<ServerView> make_server_radio_button(DisplayServer* server,
                                                     const ViewRequest& request, QWidget* parent);
std::unique_ptr<ServerView> make_server_text_control(DisplayServer* server,
                                                     const ViewRequest& request, QWidget* parent);
std::unique_ptr<ServerView> make_server_color_control(DisplayServer* server,
                                                      const ViewRequest& request, QWidget* parent);
std::unique_ptr<ServerView> make_server_gl_view(DisplayServer* server, const ViewRequest& request,
                                                QWidget* parent);
// Before Qt starts (and with it OpenGL): a software renderer is left one processor fewer than
// the process may run on, for the simulation's threads.
void reserve_processor_from_opengl();
std::unique_ptr<ServerView> make_server_string_view(DisplayServer* server,
                                                    const ViewRequest& request, QWidget* parent);
std::unique_ptr<ServerView> make_server_chart_view(DisplayServer* server,
                                                   const ViewRequest& request, QWidget* parent);
