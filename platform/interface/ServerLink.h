#pragma once

// The commands that client objects send to the display server. Platform-private.
//
// The server runs in the main thread (Qt's). Every command is one-way: it is queued for the
// server and returns at once, in the order it was sent, except the few that wait for the
// server's answer (Sync, RunAlert, ScreenFrame, and DisconnectDirect, which is a Sync). The
// server never waits for a client: it posts messages to loopers by token and writes the
// shared caches below, which are guarded by their own short locks or are atomics.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/InterfaceDefs.h"
#include "support/Rect.h"

class BDirectWindow;
struct GLExchange; // opengl/GLExchange.h

// The pointer as the server last saw it for a window: position in window coordinates and the
// buttons held. Written by the server, read by any thread without waiting (a sequence lock of
// atomics: a reader retries while a write is in progress).
struct MouseSnapshot {
    void Publish(float x, float y, uint32_t buttons);
    void Read(float* x, float* y, uint32_t* buttons) const;
    // Whether the pointer is over the window: set by each move the window sees, cleared when
    // it leaves. False until the pointer first moves over it.
    void SetInside(bool inside) { mInside.store(inside, std::memory_order_relaxed); }
    bool Inside() const { return mInside.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> mInside{false};
    std::atomic<uint32_t> mSequence{0};
    std::atomic<float> mX{0};
    std::atomic<float> mY{0};
    std::atomic<uint32_t> mButtons{0};
};

// What a control shows that its client reads back. Shared by the control and the server.
struct ControlCache {
    std::atomic<int32_t> value{0};
    std::string Text() const {
        std::lock_guard lock(mutex);
        return text;
    }
    void SetText(std::string newText) {
        std::lock_guard lock(mutex);
        text = std::move(newText);
    }

private:
    mutable std::mutex mutex;
    std::string text;
};

// What a chart view plots: its series of points, its axes' titles and ranges. The client
// writes it whole into the chart's cache, then sends SetViewValue with a new count: the
// server copies the content out under the cache's lock and redraws.
struct ChartSeriesContent {
    std::string name;
    rgb_color color;
    std::vector<float> x;
    std::vector<float> y;
};
struct ChartContent {
    std::string xTitle;
    std::string yTitle;
    float xMin = 0;
    float xMax = 1;
    float yMin = 0;
    float yMax = 1;
    std::vector<ChartSeriesContent> series;
};
struct ChartCache {
    ChartContent Content() const {
        std::lock_guard lock(mutex);
        return content;
    }
    void SetContent(ChartContent newContent) {
        std::lock_guard lock(mutex);
        content = std::move(newContent);
    }

private:
    mutable std::mutex mutex;
    ChartContent content;
};

enum class ViewKind : uint8_t {
    Plain,
    Box,
    Button,
    RadioButton,
    TextControl,
    ColorControl,
    GLView,
    StringView,
    ChartView
};

struct ViewRequest {
    uint64_t id = 0;     // the view's handler token
    uint64_t parent = 0; // 0: the window itself
    uint64_t window = 0; // the window's looper token
    ViewKind kind = ViewKind::Plain;
    BRect frame;
    uint32_t flags = 0;
    std::string label;
    std::string text;
    float divider = 0;
    int32_t value = 0;
    bool enabled = true;
    int32_t layout = 0;
    float cellSize = 0;
    std::shared_ptr<ControlCache> cache;
    std::shared_ptr<GLExchange> gl;    // a GL view's frames
    std::shared_ptr<ChartCache> chart; // a chart view's
};

struct WindowRequest {
    uint64_t id = 0; // the window's looper token
    std::string title;
    BRect frame;
    int32_t type = 0;
    uint32_t flags = 0;
    // A floating window stays above this window (the one whose thread made it); 0: none.
    uint64_t owner = 0;
    std::shared_ptr<MouseSnapshot> mouse;
};

// Where the server puts a view edge given in floats: the nearest whole pixel. Client and
// server both use it, so GetMouse and the widgets agree on a view's origin.
inline int32_t frame_pixel(float coordinate) {
    return static_cast<int32_t>(std::floor(coordinate + 0.5f));
}

struct DrawOp {
    enum class Kind : uint8_t { StrokeRect, FillRect };
    Kind kind = Kind::StrokeRect;
    rgb_color color;
    BRect rect;
};

struct AlertRequest {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    int32_t type = 0;
    int32_t width = 0;
    // The window whose thread waits for the answer (its looper token); 0: no window's.
    uint64_t window = 0;
};

struct FilePanelRequest {
    uint64_t id = 0;
    int32_t mode = 0;
    bool multipleSelection = true;
    bool hideWhenDone = true;
    bool modal = false;
    std::string directory; // "" for the current folder
    std::string saveText;  // a save panel's name to start with
};

// One entry of a pop-up menu as the server shows it.
struct MenuItemRequest {
    std::string label;
    std::string shortcut; // as shown beside the label, "" for none
    std::string toolTip;  // "" for none
    bool separator = false;
    bool marked = false;
    bool enabled = true;
    bool opensSubmenu = false;
    std::vector<MenuItemRequest> submenu;
    std::shared_ptr<const BMessage> message; // with its "index"; nullptr: none
    BMessenger target;
};

struct PopUpMenuRequest {
    uint64_t window = 0; // the window whose end closes the menu; 0: none
    BPoint where;        // the menu's top-left corner, screen coordinates
    std::vector<MenuItemRequest> items;
    bool deliver = false; // the server sends the chosen item's message to its target
    bool wait = true;     // RunPopUpMenu waits for the user's choice
};

class ServerLink {
public:
    virtual ~ServerLink() = default;

    virtual void CreateWindow(const WindowRequest& request) = 0;
    virtual void DestroyWindow(uint64_t window) = 0;
    virtual void SetWindowVisible(uint64_t window, bool visible) = 0;
    virtual void SetWindowTitle(uint64_t window, const std::string& title) = 0;

    virtual void CreateView(const ViewRequest& request) = 0;
    virtual void DestroyView(uint64_t view) = 0;
    virtual void SetViewLabel(uint64_t view, const std::string& label) = 0;
    virtual void SetViewText(uint64_t view, const std::string& text) = 0;
    virtual void SetViewValue(uint64_t view, int32_t value) = 0;
    virtual void SetViewDivider(uint64_t view, float divider) = 0;
    virtual void SetViewEnabled(uint64_t view, bool enabled) = 0;
    virtual void SetViewDrawing(uint64_t view, std::vector<DrawOp> ops) = 0;

    // Waits until every command sent before has been handled.
    virtual void Sync() = 0;
    // Waits for the user's answer; the index of the button. While it shows, the alert takes
    // all input meant for the application's windows; -1 when it was closed without an answer
    // (the application quits, or the user closed the alert's window).
    virtual int32_t RunAlert(const AlertRequest& request) = 0;
    // Waits for the server: the main screen's rectangle, edges included.
    virtual BRect ScreenFrame() = 0;
    // Opens the menu. With wait, returns once the user has chosen or closed it: the place of
    // the chosen item, index by index from the top menu down, or nothing. Without, returns
    // nothing at once.
    virtual std::vector<int32_t> RunPopUpMenu(const PopUpMenuRequest& request) = 0;

    virtual void CreateFilePanel(const FilePanelRequest& request) = 0;
    virtual void SetFilePanelTarget(uint64_t panel, BMessenger target) = 0;
    virtual void SetFilePanelMessage(uint64_t panel, const BMessage* message) = 0;
    virtual void SetFilePanelVisible(uint64_t panel, bool visible) = 0;
    virtual void SetFilePanelSaveText(uint64_t panel, const std::string& text) = 0;
    virtual void DestroyFilePanel(uint64_t panel) = 0;

    // Direct access. The server calls window->DirectConnected from when ConnectDirect is
    // handled until DisconnectDirect returns (it sends B_DIRECT_STOP if still connected and
    // waits until the server has forgotten the window).
    virtual void ConnectDirect(uint64_t window, BDirectWindow* client) = 0;
    virtual void DisconnectDirect(uint64_t window) = 0;
    // The paced window's drawing thread has handed a frame over (BDirectWindow::FramePainted):
    // the server presents it once served. Never blocks.
    virtual void PresentDirect(uint64_t window) = 0;
    virtual void SetFullScreen(uint64_t window, bool fullScreen) = 0;

    // OpenGL views. Waits for the server the first time: whether the display shows OpenGL 3.3,
    // and when not, why (for the user). A new frame of the view waits to be shown.
    virtual bool OpenGLAvailable(std::string* why) = 0;
    virtual void GLFrameReady(uint64_t view) = 0;
};

// The display server, or nullptr when none runs (before the application is made, or in a
// program without the window layer). Any thread.
ServerLink* server_link();
// Set by the server while it lives.
void set_server_link(ServerLink* link);

// Platform-private: a unique id for objects that are not handlers (file panels).
uint64_t next_server_object_id();
