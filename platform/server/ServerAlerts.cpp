// Each alert a message box, answered by the user (or at once, in tests), and recorded.

#include "server/ServerAlerts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QWindow>
#include <algorithm>

#include "app/Application.h"
#include "server/DisplayServer.h"
#include "server/Window.h"

namespace {

constexpr int kUsualAlertWidth = 310;
// A run of characters without a space longer than this (a path) may break anywhere.
constexpr int kLongestUnbrokenRun = 40;

// The text with a zero-width space between the characters of each long run: a message box
// wraps only at breaks, and cuts at its greatest width (1000 pixels) a word wider than that.
QString Breakable(const QString& text) {
    QString result;
    result.reserve(text.size() * 2);
    int runStart = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        const QStringView run = QStringView(text).mid(runStart, i - runStart);
        if (run.size() <= kLongestUnbrokenRun) {
            result += run;
        } else {
            for (int j = 0; j < run.size(); ++j) {
                result += run.at(j);
                // Never between the halves of a surrogate pair.
                if (j + 1 < run.size() && !run.at(j).isHighSurrogate())
                    result += QChar(0x200b);
            }
        }
        if (i < text.size())
            result += text.at(i);
        runStart = i + 1;
    }
    return result;
}
// Room for the title bar's icon and buttons beside the title.
constexpr int kTitleBarAllowance = 140;

} // namespace

std::atomic<bool> ServerAlerts::sAutoAnswer{false};

void ServerAlerts::Wait::Answer(int32_t index) {
    if (!Take())
        return;
    result = index;
    Release();
}

ServerAlerts::ServerAlerts(DisplayServer& server, BApplication* application)
    : mServer(server), mApplication(application) {}

void ServerAlerts::SetAutoAnswerForNewServers(bool automatic) {
    sAutoAnswer.store(automatic, std::memory_order_relaxed);
}

void ServerAlerts::CloseAll() {
    // The answer first: the box's own end would answer 0.
    std::vector<std::shared_ptr<Wait>> waits;
    waits.swap(mWaits);
    for (auto& wait : waits) {
        wait->Answer(-1);
        if (wait->box)
            wait->box->close();
    }
}

void ServerAlerts::EndOf(uint64_t window) {
    std::vector<std::shared_ptr<Wait>> ended;
    for (auto& wait : mWaits)
        if (wait->window == window)
            ended.push_back(wait);
    for (auto& wait : ended) {
        mWaits.erase(std::remove(mWaits.begin(), mWaits.end(), wait), mWaits.end());
        wait->Answer(-1);
        if (wait->box)
            wait->box->close();
    }
}

bool ServerAlerts::Blocks(QObject* watched, QEvent* event) const {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        break;
    default:
        // A release, or a move of a drag that began before the alert, ends what it began.
        return false;
    }
    QMessageBox* showing = nullptr;
    for (auto& wait : mWaits)
        if (wait->box && wait->box->isVisible())
            showing = wait->box;
    if (showing == nullptr)
        return false;
    QWidget* topLevel = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(watched))
        topLevel = widget->window();
    auto* handle = qobject_cast<QWindow*>(watched);
    for (auto& wait : mWaits) {
        if (!wait->box)
            continue;
        if (topLevel == wait->box || (handle != nullptr && handle == wait->box->windowHandle()))
            return false;
    }
    if (topLevel == nullptr && handle == nullptr)
        return false;
    // As a modal dialog does: the alert comes to the front to be answered.
    if (event->type() == QEvent::MouseButtonPress) {
        showing->raise();
        showing->activateWindow();
    }
    return true;
}

void ServerAlerts::EndAll() {
    for (auto& wait : mWaits)
        wait->Answer(-1);
    mWaits.clear();
}

void ServerAlerts::DeleteShowing() {
    delete mShowing.data();
}

QMessageBox* ServerAlerts::Showing() const {
    return mShowing && mShowing->isVisible() ? mShowing.data() : nullptr;
}

void ServerAlerts::Show(const AlertRequest& request, const std::shared_ptr<Wait>& wait) {
    mRecords.push_back(ServerAlertRecord{request.title, request.text, request.buttons});
    // Once quitting has begun no alert shows: its thread must get to the request to quit.
    if (mApplication->IsQuitting()) {
        wait->Answer(-1);
        return;
    }
    if (mAutoAnswer || request.buttons.empty()) {
        wait->Answer(0);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Information, QString::fromStdString(request.title),
                        Breakable(QString::fromStdString(request.text)), QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    std::vector<QAbstractButton*> buttons;
    for (const std::string& label : request.buttons)
        buttons.push_back(box->addButton(QString::fromStdString(label), QMessageBox::AcceptRole));
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [this, wait, buttons](QAbstractButton* clicked) {
            auto it = std::find(buttons.begin(), buttons.end(), clicked);
            wait->Answer(it == buttons.end() ? 0 : int32_t(it - buttons.begin()));
            mWaits.erase(std::remove(mWaits.begin(), mWaits.end(), wait), mWaits.end());
        });
    QObject::connect(box, &QObject::destroyed, &mServer, [wait] { wait->Answer(0); });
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
    mWaits.push_back(wait);
    mShowing = box;
    mShowingButtons = buttons;
    // Modal in our own way (Blocks) rather than Qt's: Qt would also drop the window system's
    // close request of a blocked window, and the close button must still ask the window
    // (closing a program's main window ends it). The window whose thread waits keeps the alert
    // above it.
    box->setModal(false);
    if (ServerWindow* owner = mServer.FindWindow(request.window)) {
        box->winId();
        if (owner->windowHandle() != nullptr)
            box->windowHandle()->setTransientParent(owner->windowHandle());
    }
    box->show();
    box->activateWindow();
}
