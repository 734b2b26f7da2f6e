#include "settings/OndaraSettingsApp.h"

#include "app/Message.h"
#include "display/WindowTools.h"
#include "settings/OndaraSettingsWindow.h"

OndaraSettingsApp::OndaraSettingsApp() : BApplication(kOndaraSignature), mWindow(nullptr) {
    // The window shows itself; the platform deletes it when it quits.
    mWindow = new OndaraSettingsWindow(BRect(20, 30, 420, 490));
}

void OndaraSettingsApp::OpenSetupFiles(const std::vector<std::string>& paths) {
    // In the panel's thread, one after another, as a setup opened from a window.
    for (const std::string& path : paths) {
        BMessage open(kOpenSetupCommand);
        open.AddString("path", path.c_str());
        mWindow->PostMessage(&open);
    }
}
