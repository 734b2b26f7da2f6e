#pragma once

// OndaraSettingsApp: the program's application object. Its constructor opens the control
// panel; closing the panel quits the application, which closes every other window.
// Made, run and deleted in the main thread.

#include <string>
#include <vector>

#include "app/Application.h"

class OndaraSettingsWindow;

inline constexpr const char* kOndaraSignature = "application/x-vnd.Be-OndaraSettings";

class OndaraSettingsApp : public BApplication {
public:
    OndaraSettingsApp();

    // The control panel made by the constructor. It deletes itself when it quits: use the
    // pointer only while the panel runs.
    OndaraSettingsWindow* SettingsWindow() const { return mWindow; }
    // Opens each setup file in a window of its own, as the panel's "Open Setup…" does; a file
    // that cannot be opened gets its alert. Main thread, before Run.
    void OpenSetupFiles(const std::vector<std::string>& paths);

private:
    OndaraSettingsWindow* mWindow;
};
