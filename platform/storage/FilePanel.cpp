/*
 * Drives a file dialog in the display server through an id drawn at construction, which every
 * later call passes along. The constructor creates the panel first, because the target and message
 * that follow refer to it by that id. Without a server link, calls send nothing. The free function
 * at the end handles the other direction, turning a save panel's message into a path.
 */
#include "storage/FilePanel.h"

#include "app/Message.h"
#include "interface/ServerLink.h"

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32_t, bool allowMultipleSelection, BMessage* message, BRefFilter*,
                       bool modal, bool hideWhenDone)
    : mId(next_server_object_id()) {
    if (target != nullptr)
        mTarget = *target;
    if (ServerLink* link = server_link()) {
        FilePanelRequest request;
        request.id = mId;
        request.mode = mode;
        request.multipleSelection = allowMultipleSelection;
        request.hideWhenDone = hideWhenDone;
        request.modal = modal;
        // A null or empty reference leaves the request's directory at its default.
        if (directory != nullptr && directory->name != nullptr)
            request.directory = directory->Path();
        link->CreateFilePanel(request);
        link->SetFilePanelTarget(mId, mTarget);
        if (message != nullptr)
            link->SetFilePanelMessage(mId, message);
    }
}

BFilePanel::~BFilePanel() {
    if (ServerLink* link = server_link())
        link->DestroyFilePanel(mId);
}

void BFilePanel::Show() {
    if (ServerLink* link = server_link())
        link->SetFilePanelVisible(mId, true);
}

void BFilePanel::Hide() {
    if (ServerLink* link = server_link())
        link->SetFilePanelVisible(mId, false);
}

void BFilePanel::SetTarget(BMessenger target) {
    mTarget = target;
    if (ServerLink* link = server_link())
        link->SetFilePanelTarget(mId, target);
}

void BFilePanel::SetSaveText(const char* text) {
    if (ServerLink* link = server_link())
        link->SetFilePanelSaveText(mId, text ? text : "");
}

// Null is passed on, unlike in the constructor, so a message set earlier can be withdrawn.
void BFilePanel::SetMessage(BMessage* message) {
    if (ServerLink* link = server_link())
        link->SetFilePanelMessage(mId, message);
}

// path must not be null; name may be.
bool save_requested_path(const BMessage* message, std::string* path, std::string* name) {
    entry_ref folder;
    const char* chosen = nullptr;
    if (message == nullptr || message->FindRef("directory", &folder) != B_OK ||
        message->FindString("name", &chosen) != B_OK || chosen == nullptr || *chosen == '\0')
        return false;
    std::string joined = folder.Path();
    // The root's path already ends in a slash: "/" gives "/a.png", while "/tmp" gives
    // "/tmp/a.png".
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += chosen;
    *path = std::move(joined);
    if (name != nullptr)
        *name = chosen;
    return true;
}
