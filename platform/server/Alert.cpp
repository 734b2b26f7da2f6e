// The server side of BAlert: a message box, answered by the user (or at once, in tests), and
// the record of every alert shown.

#include "server/DisplayServer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <QSpacerItem>
#include <algorithm>
#include <semaphore>

namespace {

constexpr int kUsualAlertWidth = 310;
// Room for the title bar's icon and buttons beside the title.
constexpr int kTitleBarAllowance = 140;

} // namespace

std::atomic<bool> DisplayServer::sAutoAnswerAlerts{false};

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

void DisplayServer::ApplicationQuitting() {
    // The answer first: the box's own end would answer 0.
    std::vector<std::shared_ptr<AlertWait>> waits;
    waits.swap(mAlertWaits);
    for (auto& wait : waits) {
        wait->Answer(-1);
        if (wait->box)
            wait->box->close();
    }
    CloseMenus(0);
}

void DisplayServer::EndAlerts() {
    for (auto& wait : mAlertWaits)
        wait->Answer(-1);
    mAlertWaits.clear();
}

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
