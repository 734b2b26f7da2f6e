// Each panel a QFileDialog made when the client makes its panel and kept until it is destroyed.

#include "server/ServerFilePanels.h"

#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include "server/DisplayServer.h"
#include "storage/FilePanel.h"
#include "support/Entry.h"

// What the server keeps for one panel. The dialog is held by a guarded pointer that turns null
// when Qt deletes it, so a panel's end doesn't delete its dialog; Retire or DestroyAll must. A
// null message stands for the default one that ReportFiles builds.
struct ServerFilePanels::Panel {
    QPointer<QFileDialog> dialog;
    BMessenger target;
    std::unique_ptr<BMessage> message;
    bool hideWhenDone = true;
    bool save = false;
};

// Unlike Destroy, this deletes at once, whatever loops run, and doesn't go through Retire. Dialogs
// already gone are null here, and deleting null does nothing.
void ServerFilePanels::DestroyAll() {
    for (auto& [id, panel] : mPanels)
        delete panel->dialog.data();
    mPanels.clear();
    for (QPointer<QFileDialog>& dialog : mRetired)
        delete dialog.data();
    mRetired.clear();
}

// The dialog runs loops of its own: its question whether to replace a file, its warnings, its
// context menu. Deleted from a command served inside such a loop, it would be freed under its
// own frames; so it is silenced, hidden and its question closed, and deleted once the server's
// loop is back at its top level.
void ServerFilePanels::Retire(QFileDialog* dialog) {
    if (dialog == nullptr)
        return;
    // The server's own loop counts as level 1, so 2 or more means that some loop runs inside it,
    // perhaps the dialog's.
    if (QThread::currentThread()->loopLevel() <= 1) {
        delete dialog;
        return;
    }
    // Silenced before anything closes, so that nothing the dialog still emits reaches the server.
    // Only its connections to the server are cut; those inside the dialog keep working.
    QObject::disconnect(dialog, nullptr, &mServer, nullptr);
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible())
            child->close(); // a question closes as its Escape button: nothing is replaced
    dialog->hide();
    mRetired.emplace_back(dialog);
    // The timer may fire while the inner loop still runs, which is why DeleteRetired checks the
    // level again.
    QTimer::singleShot(0, &mServer, [this] { DeleteRetired(); });
}

// Each Retire that puts a dialog aside starts its own timer, and the first call at top level
// deletes them all; later calls find the list empty and end there.
void ServerFilePanels::DeleteRetired() {
    if (mRetired.empty())
        return;
    if (QThread::currentThread()->loopLevel() > 1) {
        // Tries again every 20 ms until the inner loops have returned.
        QTimer::singleShot(20, &mServer, [this] { DeleteRetired(); });
        return;
    }
    // Swapped out first, so that the list being walked can't change if a deletion leads to another
    // Retire.
    std::vector<QPointer<QFileDialog>> retired;
    retired.swap(mRetired);
    for (QPointer<QFileDialog>& dialog : retired)
        delete dialog.data();
}

void ServerFilePanels::Create(const FilePanelRequest& request) {
    auto panel = std::make_shared<Panel>();
    const bool save = request.mode == B_SAVE_PANEL;
    auto* dialog = new QFileDialog(nullptr, save ? QStringLiteral("Save") : QStringLiteral("Open"),
                                   QString::fromStdString(request.directory));
    // Qt's own dialog is made of widgets, which Retire relies on to find and close the windows it
    // has open.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save panel must accept a name that doesn't exist yet; an open panel takes existing files
    // only.
    if (save)
        dialog->setFileMode(QFileDialog::AnyFile);
    else
        dialog->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    if (save && !request.saveText.empty())
        dialog->selectFile(QString::fromStdString(request.saveText));
    panel->save = save;
    dialog->setModal(request.modal);
    panel->dialog = dialog;
    panel->hideWhenDone = request.hideWhenDone;
    uint64_t id = request.id;
    // The connection holds the id rather than the panel, so a report that comes after Destroy
    // finds no entry and is dropped. The server is the receiver because Retire disconnects by
    // receiver.
    QObject::connect(dialog, &QFileDialog::filesSelected, &mServer,
                     [this, id](const QStringList& files) { ReportFiles(id, files); });
    mPanels[id] = std::move(panel);
}

// Turns the confirmed paths into one message to the target. The panel's message is copied, so each
// confirmation starts from the same template and doesn't pile up the files of earlier ones.
void ServerFilePanels::ReportFiles(uint64_t id, const QStringList& files) {
    auto it = mPanels.find(id);
    if (it == mPanels.end())
        return;
    Panel& panel = *it->second;
    if (panel.save) {
        BMessage message = panel.message ? *panel.message : BMessage(B_SAVE_REQUESTED);
        entry_ref file;
        if (files.isEmpty() || get_ref_for_path(files.front().toStdString().c_str(), &file) != B_OK)
            return;
        // The target gets the folder and the name apart, since the file itself need not exist: for
        // /tmp/a.txt, "directory" refers to /tmp and "name" is a.txt.
        entry_ref folder;
        get_ref_for_path(file.directory().c_str(), &folder);
        message.AddRef("directory", &folder);
        message.AddString("name", file.name);
        panel.target.SendMessage(&message);
        if (!panel.hideWhenDone && panel.dialog)
            panel.dialog->show();
        return;
    }
    BMessage message = panel.message ? *panel.message : BMessage(B_REFS_RECEIVED);
    for (const QString& file : files) {
        entry_ref ref;
        std::string path = file.toStdString();
        // A path that gives no ref is left out; the others keep their order.
        if (get_ref_for_path(path.c_str(), &ref) == B_OK)
            message.AddRef("refs", &ref);
    }
    panel.target.SendMessage(&message);
    // The dialog hides itself on accept; a panel that stays up is shown again.
    if (!panel.hideWhenDone && panel.dialog)
        panel.dialog->show();
}

void ServerFilePanels::SetTarget(uint64_t id, BMessenger target) {
    auto it = mPanels.find(id);
    if (it != mPanels.end())
        it->second->target = target;
}

// Keeps a copy, so the caller's message may go afterwards. Null brings back the default message,
// B_SAVE_REQUESTED or B_REFS_RECEIVED by the panel's kind.
void ServerFilePanels::SetMessage(uint64_t id, const BMessage* message) {
    auto it = mPanels.find(id);
    if (it != mPanels.end())
        it->second->message = message ? std::make_unique<BMessage>(*message) : nullptr;
}

void ServerFilePanels::SetVisible(uint64_t id, bool visible) {
    auto it = mPanels.find(id);
    if (it == mPanels.end() || !it->second->dialog)
        return;
    if (visible)
        it->second->dialog->show();
    else
        it->second->dialog->hide();
}

// Ignored for an open panel, as for an unknown id.
void ServerFilePanels::SetSaveText(uint64_t id, const std::string& text) {
    auto it = mPanels.find(id);
    if (it != mPanels.end() && it->second->dialog && it->second->save)
        it->second->dialog->selectFile(QString::fromStdString(text));
}

void ServerFilePanels::Destroy(uint64_t id) {
    auto it = mPanels.find(id);
    if (it == mPanels.end())
        return;
    // Read before the erase, which frees the panel and ends the iterator. With the entry gone
    // first, commands served in an inner loop no longer reach a dialog that waits for its
    // deletion.
    QFileDialog* dialog = it->second->dialog.data();
    mPanels.erase(it);
    Retire(dialog);
}

// In the order of the ids, hidden dialogs included; retired ones have left the map and aren't
// listed.
std::vector<QFileDialog*> ServerFilePanels::Dialogs() const {
    std::vector<QFileDialog*> dialogs;
    for (auto& [id, panel] : mPanels)
        if (panel->dialog)
            dialogs.push_back(panel->dialog.data());
    return dialogs;
}
