/*
 * Ends the application when the panel closes, frees its file panels and debug channel, and hands
 * out copies of the colour table.
 */
#include "settings/OndaraSettingsWindow.h"

#include <cstring>

#include "app/Application.h"
#include "diagnostics/BeDC.h"
#include "storage/FilePanel.h"

OndaraSettingsWindow::~OndaraSettingsWindow() {
    delete mFilePanel;
    delete mSetupPanel;
    delete mDebug;
}

bool OndaraSettingsWindow::QuitRequested() {
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

std::array<uint32_t, 256> OndaraSettingsWindow::ColorTable() const {
    std::array<uint32_t, 256> table;
    // The member is an array, so sizeof covers all 256 entries.
    std::memcpy(table.data(), mColorTable, sizeof mColorTable);
    return table;
}
