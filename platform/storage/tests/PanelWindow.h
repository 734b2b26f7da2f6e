#pragma once

// A window with a file panel aimed at it, which keeps every message it receives: what a user's
// confirmation in the panel sends.

#include <mutex>
#include <vector>

#include "interface/Window.h"
#include "storage/FilePanel.h"

class PanelWindow : public BWindow {
public:
    // An open panel takes several files; a save panel offers "picture.png".
    explicit PanelWindow(file_panel_mode mode)
        : BWindow(BRect(20, 30, 420, 490), "Panel", B_TITLED_WINDOW, 0) {
        BMessenger target(this);
        panel = new BFilePanel(mode, &target, nullptr, 0, mode == B_OPEN_PANEL, nullptr, nullptr,
                               false, true);
        if (mode == B_SAVE_PANEL)
            panel->SetSaveText("picture.png");
    }
    ~PanelWindow() override { delete panel; }
    void MessageReceived(BMessage* message) override {
        std::lock_guard lock(mMutex);
        mReceived.push_back(*message);
    }
    std::vector<BMessage> Received() {
        std::lock_guard lock(mMutex);
        return mReceived;
    }

    BFilePanel* panel;

private:
    std::mutex mMutex;
    std::vector<BMessage> mReceived;
};
