#pragma once

// BFilePanel: the dialog in which the user chooses files.
//
// An open panel is a non-modal file dialog with multiple selection (when allowed). When the
// user confirms, it hides itself (when hideWhenDone) and sends its target one message: its own
// message if it was given one, else B_REFS_RECEIVED, with every chosen file, in the order
// chosen, in the entry_ref field "refs". A save panel is a non-modal dialog in which the user
// names one file, starting from the save text; confirmed, it sends its message, or else
// B_SAVE_REQUESTED, with the folder in the entry_ref field "directory" and the file's name in
// the string field "name" (the file itself is the target's to write). Threads: the object is used
// by the thread that owns it (for the settings window, the window's thread); the dialog itself
// lives in the display server and only posts its message.

#include <cstdint>
#include <memory>
#include <string>

#include "app/Messenger.h"
#include "support/Entry.h"

enum file_panel_mode : int32_t {
    B_OPEN_PANEL = 0,
    B_SAVE_PANEL = 1,
};

// Node flavours.
enum : uint32_t {
    B_FILE_NODE = 0x01,
    B_SYMLINK_NODE = 0x02,
    B_DIRECTORY_NODE = 0x04,
    B_ANY_NODE = 0x07,
};

// Accepted for the original signature; the panel shows every file.
class BRefFilter {
public:
    virtual ~BRefFilter() = default;
};

class BFilePanel {
public:
    // The target and the message are copied; the caller keeps its own.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32_t nodeFlavors = 0,
               bool allowMultipleSelection = true, BMessage* message = nullptr,
               BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    ~BFilePanel();
    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    void Show();
    void Hide();
    void SetTarget(BMessenger target);
    // A copy is kept; nullptr: report with B_REFS_RECEIVED.
    void SetMessage(BMessage* message);
    // The name a save panel shows to start with.
    void SetSaveText(const char* text);

private:
    uint64_t mId;
    BMessenger mTarget;
};

// The file a save panel's message names: its "directory" and its "name" joined into *path (and
// the name alone into *name when asked). False, and nothing written, when it names no folder or
// an empty name.
bool save_requested_path(const BMessage* message, std::string* path, std::string* name = nullptr);
