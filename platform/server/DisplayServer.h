#pragma once

// The display server: the Qt side of the window layer. Platform-private.
//
// Owner: the application object (it is its event-loop backend), made and deleted in the main
// thread. Every Qt object lives in the main thread and is touched only there. Client threads
// reach the server only through ServerLink, the one contract between client and server: each
// command becomes a closure in the server's queue (under a mutex of ours), handled in the main
// thread in the order it was sent. The loop is woken by a byte on a pipe that a socket notifier
// watches: no client thread ever calls into Qt, not even postEvent, so nothing crosses threads
// through Qt's own (uninstrumented) locks. The server never waits for a client: it answers by
// posting messages to loopers by token and by writing the shared caches. The one bounded
// exception is DirectConnected, which waits for the frame in progress.
//
// What lives where. The server keeps the loop, the command queue, Sync and the waits for an
// answer (ShowAndAwait), the windows and views by id, and its event filter. What the other
// commands change is kept by an object of its own, a member of the server, which the commands
// are forwarded to in the main thread: the alerts (ServerAlerts), the pop-up menus
// (ServerMenus), the file panels (ServerFilePanels) and the display refresh of the direct
// windows (RefreshTicker). The window and view commands are implemented next to the widgets
// they drive, in the file named after the client class that sends them: Window.cpp, View.cpp,
// DirectWindow.cpp, GLView.cpp. Tests read the server through ServerInspector.

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ApplicationBackend.h"
#include "interface/ServerLink.h"
#include "server/AwaitedAnswer.h"
#include "server/RefreshTicker.h"
#include "server/ServerAlerts.h"
#include "server/ServerFilePanels.h"
#include "server/ServerMenus.h"

class BApplication;
class QApplication;

class ServerWindow;
class ServerView;

// Makes Qt's application object, when none exists, before anything else of the server.
struct QtApplicationHolder {
    QtApplicationHolder();
    std::unique_ptr<QApplication> owned;
};

class DisplayServer final : private QtApplicationHolder,
                            public QObject,
                            public ServerLink,
                            public ApplicationBackend {
public:
    explicit DisplayServer(BApplication* application);
    ~DisplayServer() override;

    // The server alive, or nullptr. Main thread (or a thread that knows the server lives).
    static DisplayServer* Instance();

    // ApplicationBackend.
    void RunLoop() override;
    void QuitLoop() override;
    void Wake() override;
    void RunUntil(const std::function<bool()>& done) override;
    // Closes every alert showing; their Go returns -1.
    void ApplicationQuitting() override;

    // ServerLink.
    void CreateWindow(const WindowRequest& request) override;
    void DestroyWindow(uint64_t window) override;
    void SetWindowVisible(uint64_t window, bool visible) override;
    void SetWindowTitle(uint64_t window, const std::string& title) override;
    void CreateView(const ViewRequest& request) override;
    void DestroyView(uint64_t view) override;
    void SetViewLabel(uint64_t view, const std::string& label) override;
    void SetViewText(uint64_t view, const std::string& text) override;
    void SetViewValue(uint64_t view, int32_t value) override;
    void SetViewDivider(uint64_t view, float divider) override;
    void SetViewEnabled(uint64_t view, bool enabled) override;
    void SetViewDrawing(uint64_t view, std::vector<DrawOp> ops) override;
    void Sync() override;
    int32_t RunAlert(const AlertRequest& request) override;
    BRect ScreenFrame() override;
    std::vector<int32_t> RunPopUpMenu(const PopUpMenuRequest& request) override;
    void CreateFilePanel(const FilePanelRequest& request) override;
    void SetFilePanelTarget(uint64_t panel, BMessenger target) override;
    void SetFilePanelMessage(uint64_t panel, const BMessage* message) override;
    void SetFilePanelVisible(uint64_t panel, bool visible) override;
    void SetFilePanelSaveText(uint64_t panel, const std::string& text) override;
    void DestroyFilePanel(uint64_t panel) override;
    void ConnectDirect(uint64_t window, BDirectWindow* client) override;
    void DisconnectDirect(uint64_t window) override;
    void PresentDirect(uint64_t window) override;
    void SetFullScreen(uint64_t window, bool fullScreen) override;
    bool OpenGLAvailable(std::string* why) override;
    void GLFrameReady(uint64_t view) override;

    // Runs the function in the main thread and waits for it; runs it at once when called
    // there. For Sync and the testing layer, which may wait (it is no client).
    void RunInServer(const std::function<void()>& function);

    // For the widgets, main thread only: a view widget is being deleted; whether a connected
    // direct window needs the display refresh; the user closed the window (its alerts end).
    void ForgetView(uint64_t view);
    void UpdateRefreshTimer() { mRefresh.Update(); }
    void WindowCloseRequested(uint64_t window) { mAlerts.EndOf(window); }

    // For the server's own objects, main thread only.
    ServerWindow* FindWindow(uint64_t window) const;
    std::vector<ServerWindow*> Windows() const; // by age
    // Whether a command is queued. Any thread.
    bool CommandsWaiting();

    // The font every widget uses, in pixels: small enough that the longest label of the
    // settings window ("Translucid image mode", in a 128-pixel radio button) shows whole.
    static constexpr int kFontPixels = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ServerInspector;

    // Has show run in the main thread and returns once the answer has come. In the main
    // thread itself it serves events meanwhile.
    void ShowAndAwait(std::function<void()> show, AwaitedAnswer& awaited);

    // Queues the function for the main thread. Any thread; never blocks for long.
    void Post(std::function<void()> function);
    // Main thread: runs every queued command, those queued meanwhile too.
    void DrainCommands();
    bool InServerThread() const;
    ServerView* FindView(uint64_t view) const;

    BApplication* mApplication;
    std::thread::id mMainThread;
    std::mutex mCommandMutex;
    std::deque<std::function<void()>> mCommands; // guarded by mCommandMutex
    int mWakePipe[2] = {-1, -1};
    QSocketNotifier* mWakeNotifier = nullptr;
    std::atomic<bool> mWakePending{false};
    bool mQuitLoop = false;
    std::map<uint64_t, ServerWindow*> mWindows;
    std::map<uint64_t, ServerView*> mViews;
    ServerFilePanels mFilePanels{*this};
    ServerMenus mMenus{*this};
    ServerAlerts mAlerts{*this, mApplication};
    RefreshTicker mRefresh{*this};
    // OpenGL, probed once in the server's thread (GLView.cpp): 0 not yet, 1 yes, -1 no.
    std::atomic<int32_t> mOpenGL{0};
    std::string mOpenGLWhy; // written before mOpenGL is set to -1
};
