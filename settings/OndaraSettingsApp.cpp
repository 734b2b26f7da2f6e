#include "settings/OndaraSettingsApp.h"

#include "settings/OndaraSettingsWindow.h"

OndaraSettingsApp::OndaraSettingsApp() : BApplication(kOndaraSignature), mWindow(nullptr) {
    // The window shows itself; the platform deletes it when it quits.
    mWindow = new OndaraSettingsWindow(BRect(20, 30, 420, 490));
}

void OndaraSettingsApp::OpenSetupFiles(const std::vector<std::string>&) {}
