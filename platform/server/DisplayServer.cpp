#include "server/DisplayServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWindow>
#include <fcntl.h>
#include <unistd.h>

#include "app/Application.h"
#include "app/Looper.h"
#include "server/ServerWidgets.h"
#include "support/Entry.h"

namespace {

constexpr int kUsualAlertWidth = 310;
// Room for the title bar's icon and buttons beside the title.
constexpr int kTitleBarAllowance = 140;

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
std::atomic<bool> gAutoAnswerAlerts{false};

int gArgc = 1;
char gProgramName[] = "ondara";
char* gArgv[] = {gProgramName, nullptr};

std::unique_ptr<ApplicationBackend> MakeDisplayServer(BApplication* application) {
    return std::make_unique<DisplayServer>(application);
}

// Any program linked with the server (the platform's umbrella library keeps all of it) runs
// Qt's loop in BApplication::Run.
[[maybe_unused]] const bool kRegistered = set_application_backend_factory(&MakeDisplayServer);

} // namespace

void set_auto_answer_alerts(bool automatic) {
    gAutoAnswerAlerts.store(automatic, std::memory_order_relaxed);
}

QtApplicationHolder::QtApplicationHolder() {
    if (QCoreApplication::instance() == nullptr)
        owned = std::make_unique<QApplication>(gArgc, gArgv);
}

struct DisplayServer::FilePanel {
    QPointer<QFileDialog> dialog;
    BMessenger target;
    std::unique_ptr<BMessage> message;
    bool hideWhenDone = true;
};

struct DisplayServer::AlertWait {
    std::binary_semaphore answeredSignal{0};
    std::atomic<bool> answered{false};
    int32_t result = -1;
    QPointer<QMessageBox> box; // main thread
    void Answer(int32_t index) {
        if (answered.exchange(true))
            return;
        result = index;
        answeredSignal.release();
    }
};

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
    mRefreshTimer.setTimerType(Qt::PreciseTimer);
    mRefreshTimer.setInterval(16);
    QObject::connect(&mRefreshTimer, &QTimer::timeout, this, [this] { Refresh(); });
    mAutoAnswerAlerts = gAutoAnswerAlerts.load(std::memory_order_relaxed);
    if (pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        mWakeNotifier = new QSocketNotifier(mWakePipe[0], QSocketNotifier::Read, this);
        QObject::connect(mWakeNotifier, &QSocketNotifier::activated, this, [this] {
            char bytes[64];
            while (read(mWakePipe[0], bytes, sizeof bytes) > 0) {
            }
            DrainCommands();
        });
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
    mRefreshTimer.stop();
    qApp->removeEventFilter(this);
    for (auto& wait : mAlertWaits)
        wait->Answer(-1);
    mAlertWaits.clear();
    for (auto& [id, panel] : mPanels)
        delete panel->dialog.data();
    mPanels.clear();
    std::map<uint64_t, ServerWindow*> windows;
    windows.swap(mWindows);
    for (auto& [id, window] : windows)
        delete window;
    delete mShowingAlert.data();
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

void DisplayServer::ApplicationQuitting() {
    // The answer first: the box's own end would answer 0.
    std::vector<std::shared_ptr<AlertWait>> waits;
    waits.swap(mAlertWaits);
    for (auto& wait : waits) {
        wait->Answer(-1);
        if (wait->box)
            wait->box->close();
    }
}

void DisplayServer::RunUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool DisplayServer::event(QEvent* event) {
    return QObject::event(event);
}

bool DisplayServer::eventFilter(QObject* watched, QEvent* event) {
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

void DisplayServer::Sync() {
    RunInServer([] {});
}

// --- windows and views ------------------------------------------------------------------------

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
        window->Disconnect();
        delete window;
        UpdateRefreshTimer();
    });
}

void DisplayServer::SetWindowVisible(uint64_t id, bool visible) {
    Post([this, id, visible] {
        if (ServerWindow* window = FindWindow(id))
            window->SetVisible(visible);
    });
}

void DisplayServer::SetWindowTitle(uint64_t id, const std::string& title) {
    Post([this, id, title] {
        if (ServerWindow* window = FindWindow(id))
            window->SetTitle(title);
    });
}

void DisplayServer::CreateView(const ViewRequest& request) {
    Post([this, request] {
        ServerWindow* window = FindWindow(request.window);
        if (window == nullptr || mViews.count(request.id) != 0)
            return;
        QWidget* parent = window;
        if (request.parent != 0) {
            ServerViewWidget* parentView = FindView(request.parent);
            if (parentView == nullptr)
                return;
            parent = parentView->Content();
        }
        ServerViewWidget* widget = make_view_widget(this, request, parent).release();
        mViews[request.id] = widget;
        widget->show();
    });
}

void DisplayServer::DestroyView(uint64_t id) {
    Post([this, id] { delete FindView(id); });
}

void DisplayServer::ForgetView(uint64_t id) {
    mViews.erase(id);
}

void DisplayServer::SetViewLabel(uint64_t id, const std::string& label) {
    Post([this, id, label] {
        if (ServerViewWidget* view = FindView(id))
            view->SetLabel(label);
    });
}

void DisplayServer::SetViewText(uint64_t id, const std::string& text) {
    Post([this, id, text] {
        if (ServerViewWidget* view = FindView(id))
            view->SetText(text);
    });
}

void DisplayServer::SetViewValue(uint64_t id, int32_t value) {
    Post([this, id, value] {
        if (ServerViewWidget* view = FindView(id))
            view->SetValue(value);
    });
}

void DisplayServer::SetViewDivider(uint64_t id, float divider) {
    Post([this, id, divider] {
        if (ServerViewWidget* view = FindView(id))
            view->SetDivider(divider);
    });
}

void DisplayServer::SetViewEnabled(uint64_t id, bool enabled) {
    Post([this, id, enabled] {
        if (ServerViewWidget* view = FindView(id))
            view->setEnabled(enabled);
    });
}

void DisplayServer::SetViewDrawing(uint64_t id, std::vector<DrawOp> ops) {
    auto shared = std::make_shared<std::vector<DrawOp>>(std::move(ops));
    Post([this, id, shared] {
        if (ServerViewWidget* view = FindView(id))
            view->SetDrawing(std::move(*shared));
    });
}

ServerWindow* DisplayServer::FindWindow(uint64_t id) const {
    auto it = mWindows.find(id);
    return it == mWindows.end() ? nullptr : it->second;
}

ServerViewWidget* DisplayServer::FindView(uint64_t id) const {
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

// --- alerts and screen ------------------------------------------------------------------------

int32_t DisplayServer::RunAlert(const AlertRequest& request) {
    auto wait = std::make_shared<AlertWait>();
    auto show = [this, request, wait] {
        mAlerts.push_back(ServerAlertRecord{request.title, request.text, request.buttons});
        if (mAutoAnswerAlerts || request.buttons.empty()) {
            wait->Answer(0);
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(request.title),
                                    QString::fromStdString(request.text), QMessageBox::NoButton);
        box->setAttribute(Qt::WA_DeleteOnClose);
        std::vector<QAbstractButton*> buttons;
        for (const std::string& label : request.buttons)
            buttons.push_back(
                box->addButton(QString::fromStdString(label), QMessageBox::AcceptRole));
        QObject::connect(
            box, &QMessageBox::buttonClicked, box, [this, wait, buttons](QAbstractButton* clicked) {
                auto it = std::find(buttons.begin(), buttons.end(), clicked);
                wait->Answer(it == buttons.end() ? 0 : int32_t(it - buttons.begin()));
                mAlertWaits.erase(std::remove(mAlertWaits.begin(), mAlertWaits.end(), wait),
                                  mAlertWaits.end());
            });
        QObject::connect(box, &QObject::destroyed, this, [wait] { wait->Answer(0); });
        // A message box sizes itself to its text alone; the usual alert width, widened to the
        // title when needed, keeps a title such as "Error Loading tension map" whole in the
        // window manager's title bar.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            const int width = std::max(kUsualAlertWidth, titleWidth + kTitleBarAllowance);
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        wait->box = box;
        mAlertWaits.push_back(wait);
        mShowingAlert = box;
        mShowingButtons = buttons;
        // Not modal to the application: other windows go on.
        box->setModal(false);
        box->show();
    };
    if (InServerThread()) {
        DrainCommands();
        show();
        while (!wait->answered.load(std::memory_order_acquire))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return wait->result;
    }
    Post(show);
    wait->answeredSignal.acquire();
    return wait->result;
}

QMessageBox* DisplayServer::ShowingAlert() const {
    return mShowingAlert && mShowingAlert->isVisible() ? mShowingAlert.data() : nullptr;
}

std::vector<QAbstractButton*> DisplayServer::ShowingAlertButtons() const {
    return ShowingAlert() != nullptr ? mShowingButtons : std::vector<QAbstractButton*>();
}

std::vector<ServerAlertRecord> DisplayServer::Alerts() const {
    return mAlerts;
}

void DisplayServer::ClearAlerts() {
    mAlerts.clear();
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

// --- file panels ------------------------------------------------------------------------------

void DisplayServer::CreateFilePanel(const FilePanelRequest& request) {
    Post([this, request] {
        auto panel = std::make_unique<FilePanel>();
        auto* dialog = new QFileDialog(nullptr, QStringLiteral("Open"),
                                       QString::fromStdString(request.directory));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(request.mode == 0 ? QFileDialog::AcceptOpen
                                                : QFileDialog::AcceptSave);
        dialog->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
        dialog->setModal(request.modal);
        panel->dialog = dialog;
        panel->hideWhenDone = request.hideWhenDone;
        uint64_t id = request.id;
        QObject::connect(dialog, &QFileDialog::filesSelected, this,
                         [this, id](const QStringList& files) { ReportFiles(id, files); });
        mPanels[id] = std::move(panel);
    });
}

void DisplayServer::ReportFiles(uint64_t id, const QStringList& files) {
    auto it = mPanels.find(id);
    if (it == mPanels.end())
        return;
    FilePanel& panel = *it->second;
    BMessage message = panel.message ? *panel.message : BMessage(B_REFS_RECEIVED);
    for (const QString& file : files) {
        entry_ref ref;
        std::string path = file.toStdString();
        if (get_ref_for_path(path.c_str(), &ref) == B_OK)
            message.AddRef("refs", &ref);
    }
    panel.target.SendMessage(&message);
    // The dialog hides itself on accept; a panel that stays up is shown again.
    if (!panel.hideWhenDone && panel.dialog)
        panel.dialog->show();
}

void DisplayServer::SetFilePanelTarget(uint64_t id, BMessenger target) {
    Post([this, id, target] {
        auto it = mPanels.find(id);
        if (it != mPanels.end())
            it->second->target = target;
    });
}

void DisplayServer::SetFilePanelMessage(uint64_t id, const BMessage* message) {
    std::shared_ptr<BMessage> copy = message ? std::make_shared<BMessage>(*message) : nullptr;
    Post([this, id, copy] {
        auto it = mPanels.find(id);
        if (it != mPanels.end())
            it->second->message = copy ? std::make_unique<BMessage>(*copy) : nullptr;
    });
}

void DisplayServer::SetFilePanelVisible(uint64_t id, bool visible) {
    Post([this, id, visible] {
        auto it = mPanels.find(id);
        if (it == mPanels.end() || !it->second->dialog)
            return;
        if (visible)
            it->second->dialog->show();
        else
            it->second->dialog->hide();
    });
}

void DisplayServer::DestroyFilePanel(uint64_t id) {
    Post([this, id] {
        auto it = mPanels.find(id);
        if (it == mPanels.end())
            return;
        delete it->second->dialog.data();
        mPanels.erase(it);
    });
}

std::vector<QFileDialog*> DisplayServer::FilePanels() const {
    std::vector<QFileDialog*> dialogs;
    for (auto& [id, panel] : mPanels)
        if (panel->dialog)
            dialogs.push_back(panel->dialog.data());
    return dialogs;
}

// --- direct access ----------------------------------------------------------------------------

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

void DisplayServer::SetFullScreen(uint64_t id, bool fullScreen) {
    Post([this, id, fullScreen] {
        if (ServerWindow* window = FindWindow(id))
            window->SetFullScreen(fullScreen);
    });
}

void DisplayServer::UpdateRefreshTimer() {
    bool any = std::any_of(mWindows.begin(), mWindows.end(),
                           [](const auto& entry) { return entry.second->IsConnected(); });
    if (any && !mRefreshTimer.isActive())
        mRefreshTimer.start();
    else if (!any && mRefreshTimer.isActive())
        mRefreshTimer.stop();
}

void DisplayServer::Refresh() {
    for (ServerWindow* window : Windows())
        window->Flip();
}
