#pragma once

// The server side of BFilePanel: a non-modal file dialog per panel, reporting what the user
// confirms to the panel's target (the files chosen to open, or the name given to save), and
// the dialogs put aside until the server's loop can delete them.
//
// Owner: the display server, one member. Main thread only; the server queues the commands.

#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Messenger.h"
#include "interface/ServerLink.h"

class DisplayServer;
class QFileDialog;

class ServerFilePanels {
public:
    explicit ServerFilePanels(DisplayServer& server) : mServer(server) {}

    void Create(const FilePanelRequest& request);
    void SetTarget(uint64_t panel, BMessenger target);
    void SetMessage(uint64_t panel, const BMessage* message);
    void SetVisible(uint64_t panel, bool visible);
    void SetSaveText(uint64_t panel, const std::string& text);
    void Destroy(uint64_t panel);
    // At the end: every panel's dialog deleted, the retired ones too.
    void DestroyAll();
    // The panels' dialogs (tests, through ServerInspector).
    std::vector<QFileDialog*> Dialogs() const;

private:
    struct Panel;

    void ReportFiles(uint64_t panel, const QStringList& files);
    // Deletes the panel's dialog, or puts it aside while a loop of its own runs.
    void Retire(QFileDialog* dialog);
    void DeleteRetired();

    DisplayServer& mServer;
    std::map<uint64_t, std::shared_ptr<Panel>> mPanels;
    std::vector<QPointer<QFileDialog>> mRetired; // hidden, silent, deleted at top level
};
