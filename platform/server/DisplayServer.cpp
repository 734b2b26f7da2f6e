#include "server/DisplayServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/Application.h"
#include "commandline/CommandLine.h"
#include "server/View.h"
#include "server/Window.h"

namespace {

// Fusion draws a group box's frame by scaling a cached picture, which Qt spreads over worker
// threads for large boxes. An etched rectangle, as the original's fancy border, keeps all
// painting in the main thread (and costs less).
class ServerStyle final : public QProxyStyle {
public:
    explicit ServerStyle(QStyle* base) : QProxyStyle(base) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QRect frame = option->rect.adjusted(0, 0, -1, -1);
        painter->save();
        painter->setPen(option->palette.dark().color());
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        painter->setPen(option->palette.light().color());
        painter->drawRect(frame.adjusted(1, 1, 0, 0));
        painter->restore();
    }
};

DisplayServer* gInstance = nullptr;

std::unique_ptr<ApplicationBackend> MakeDisplayServer(BApplication* application) {
    return std::make_unique<DisplayServer>(application);
}

// Any program linked with the server (the platform's umbrella library keeps all of it) runs
// Qt's loop in BApplication::Run.
[[maybe_unused]] const bool kRegistered = set_application_backend_factory(&MakeDisplayServer);

} // namespace

namespace {

// What Qt says while its application object starts. Main thread only, during the start.
struct StartupMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<StartupMessage> gStartupMessages;
QtMessageHandler gHandlerBeforeStartup = nullptr;

// A Qt that finds no display (none, a wrong -display, an unknown -platform) says so over
// several lines, then aborts. The user gets one line, from the first thing Qt said, and the
// program ends with status 1.
void OnStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        gStartupMessages.push_back({type, context.category ? context.category : "", text});
        return;
    }
    QString reason = gStartupMessages.empty() ? text : gStartupMessages.front().text;
    reason = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
    for (QChar& c : reason)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            c = QLatin1Char('?');
    if (reason.isEmpty())
        reason = QStringLiteral("no platform plugin could be started");
    fatal_platform_error(("cannot open the display: " + reason.toStdString()).c_str());
}

} // namespace

QtApplicationHolder::QtApplicationHolder() {
    if (QCoreApplication::instance() != nullptr)
        return;
    gHandlerBeforeStartup = qInstallMessageHandler(OnStartupMessage);
    reserve_processor_from_opengl();
    owned = std::make_unique<QApplication>(toolkit_argc(), toolkit_argv());
    qInstallMessageHandler(gHandlerBeforeStartup);
    // Started: what Qt said meanwhile is told as it would have been.
    std::vector<StartupMessage> said;
    said.swap(gStartupMessages);
    for (const StartupMessage& message : said) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
}

DisplayServer::DisplayServer(BApplication* application)
    : mApplication(application), mMainThread(std::this_thread::get_id()) {
    // One look everywhere, whatever desktop the tests or the user run under.
    if (QStyle* style = QStyleFactory::create("Fusion"))
        QApplication::setStyle(new ServerStyle(style));
    QFont font("DejaVu Sans");
    font.setPixelSize(kFontPixels);
    QApplication::setFont(font);
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
    if (pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        mWakeNotifier = new QSocketNotifier(mWakePipe[0], QSocketNotifier::Read, this);
        QObject::connect(mWakeNotifier, &QSocketNotifier::activated, this, [this] {
            char bytes[64];
            while (read(mWakePipe[0], bytes, sizeof bytes) > 0) {
            }
            DrainCommands();
        });
    } else {
        // Without it no command would ever be served, and the first Sync would wait for ever.
        fatal_platform_error(
            (std::string("cannot start the display server: pipe2: ") + std::strerror(errno))
                .c_str());
    }
    gInstance = this;
    set_server_link(this);
}

DisplayServer::~DisplayServer() {
    // Commands still queued (the last Syncs among them) are handled before the server goes.
    DrainCommands();
    set_server_link(nullptr);
    DrainCommands();
    delete mWakeNotifier;
    for (int fd : mWakePipe)
        if (fd >= 0)
            close(fd);
    mRefresh.Stop();
    qApp->removeEventFilter(this);
    mAlerts.EndAll();
    mMenus.Close(0);
    mFilePanels.DestroyAll();
    std::map<uint64_t, ServerWindow*> windows;
    windows.swap(mWindows);
    for (auto& [id, window] : windows)
        delete window;
    mAlerts.DeleteShowing();
    gInstance = nullptr;
}

DisplayServer* DisplayServer::Instance() {
    return gInstance;
}

bool DisplayServer::InServerThread() const {
    return std::this_thread::get_id() == mMainThread;
}

// --- event loop -------------------------------------------------------------------------------

void DisplayServer::RunLoop() {
    mQuitLoop = false;
    while (!mQuitLoop)
        QApplication::exec();
}

void DisplayServer::QuitLoop() {
    Post([this] {
        mQuitLoop = true;
        QCoreApplication::exit(0);
    });
}

void DisplayServer::Wake() {
    if (mWakePending.exchange(true, std::memory_order_acq_rel))
        return;
    Post([this] {
        mWakePending.store(false, std::memory_order_release);
        mApplication->DispatchQueued();
    });
}

void DisplayServer::RunUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool DisplayServer::eventFilter(QObject* watched, QEvent* event) {
    if (mAlerts.Blocks(watched, event))
        return true;
    QEvent::Type type = event->type();
    if (type == QEvent::Hide) {
        // A file panel's name completion pops up a list of its own; left showing after the
        // dialog went, it would take the next click in any other window.
        if (auto* dialog = qobject_cast<QFileDialog*>(watched))
            for (QCompleter* completer : dialog->findChildren<QCompleter*>())
                if (completer->popup() != nullptr && completer->popup()->isVisible())
                    completer->popup()->hide();
        return false;
    }
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    // The window system's event, before Qt hands it to a widget: its position keeps the
    // fractions (widgets get it rounded) and lies outside the window while a button is held.
    auto* handle = qobject_cast<QWindow*>(watched);
    if (handle == nullptr)
        return false;
    for (auto& [id, window] : mWindows) {
        if (window->windowHandle() == handle) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            window->PublishPointer(mouse->position(), mouse->buttons());
            break;
        }
    }
    return false;
}

void DisplayServer::Post(std::function<void()> function) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mCommandMutex);
        wasEmpty = mCommands.empty();
        mCommands.push_back(std::move(function));
    }
    // One byte per batch: the main thread empties the whole queue once woken.
    if (wasEmpty && mWakePipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(mWakePipe[1], &byte, 1);
    }
}

bool DisplayServer::CommandsWaiting() {
    std::lock_guard lock(mCommandMutex);
    return !mCommands.empty();
}

// One at a time: a command may drain the queue itself (a Sync in the main thread), and the
// commands must still run in the order they were sent.
void DisplayServer::DrainCommands() {
    while (true) {
        std::function<void()> command;
        {
            std::lock_guard lock(mCommandMutex);
            if (mCommands.empty())
                return;
            command = std::move(mCommands.front());
            mCommands.pop_front();
        }
        command();
    }
}

void DisplayServer::RunInServer(const std::function<void()>& function) {
    if (InServerThread()) {
        DrainCommands();
        function();
        return;
    }
    std::binary_semaphore done{0};
    Post([&] {
        function();
        done.release();
    });
    done.acquire();
}

void DisplayServer::ShowAndAwait(std::function<void()> show, AwaitedAnswer& awaited) {
    if (InServerThread()) {
        DrainCommands();
        show();
        while (!awaited.answered.load(std::memory_order_acquire))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    Post(std::move(show));
    awaited.given.acquire();
}

void DisplayServer::Sync() {
    RunInServer([] {});
}

BRect DisplayServer::ScreenFrame() {
    BRect frame(0, 0, 1023, 767);
    RunInServer([&] {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect geometry = screen->geometry();
            frame = BRect(geometry.left(), geometry.top(), geometry.right(), geometry.bottom());
        }
    });
    return frame;
}

// --- alerts, menus, file panels: waited for or queued here, kept by their objects ----------

void DisplayServer::ApplicationQuitting() {
    mAlerts.CloseAll();
    mMenus.Close(0);
}

int32_t DisplayServer::RunAlert(const AlertRequest& request) {
    auto wait = std::make_shared<ServerAlerts::Wait>();
    wait->window = request.window;
    ShowAndAwait([this, request, wait] { mAlerts.Show(request, wait); }, *wait);
    return wait->result;
}

std::vector<int32_t> DisplayServer::RunPopUpMenu(const PopUpMenuRequest& request) {
    auto wait = std::make_shared<ServerMenus::Wait>();
    wait->window = request.window;
    auto show = [this, request, wait] { mMenus.Show(request, wait); };
    if (!request.wait) {
        Post(show);
        return {};
    }
    ShowAndAwait(std::move(show), *wait);
    return wait->result;
}

void DisplayServer::CreateFilePanel(const FilePanelRequest& request) {
    Post([this, request] { mFilePanels.Create(request); });
}

void DisplayServer::SetFilePanelTarget(uint64_t panel, BMessenger target) {
    Post([this, panel, target] { mFilePanels.SetTarget(panel, target); });
}

void DisplayServer::SetFilePanelMessage(uint64_t panel, const BMessage* message) {
    std::shared_ptr<BMessage> copy = message ? std::make_shared<BMessage>(*message) : nullptr;
    Post([this, panel, copy] { mFilePanels.SetMessage(panel, copy.get()); });
}

void DisplayServer::SetFilePanelVisible(uint64_t panel, bool visible) {
    Post([this, panel, visible] { mFilePanels.SetVisible(panel, visible); });
}

void DisplayServer::SetFilePanelSaveText(uint64_t panel, const std::string& text) {
    Post([this, panel, text] { mFilePanels.SetSaveText(panel, text); });
}

void DisplayServer::DestroyFilePanel(uint64_t panel) {
    Post([this, panel] { mFilePanels.Destroy(panel); });
}

// --- lookups ---------------------------------------------------------------------------------

ServerWindow* DisplayServer::FindWindow(uint64_t id) const {
    auto it = mWindows.find(id);
    return it == mWindows.end() ? nullptr : it->second;
}

ServerView* DisplayServer::FindView(uint64_t id) const {
    auto it = mViews.find(id);
    return it == mViews.end() ? nullptr : it->second;
}

std::vector<ServerWindow*> DisplayServer::Windows() const {
    std::vector<ServerWindow*> windows;
    for (auto& [id, window] : mWindows)
        windows.push_back(window);
    std::sort(windows.begin(), windows.end(),
              [](ServerWindow* a, ServerWindow* b) { return a->Age() < b->Age(); });
    return windows;
}
