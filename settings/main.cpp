// The program: the control panel's application, run until the panel is closed or the terminal
// interrupts it.

#include "settings/OndaraSettingsApp.h"
#include "settings/TerminationSignals.h"

int main() {
    // Before the first thread starts, so that no thread takes the signals itself.
    TerminationSignals::Block();
    auto* app = new OndaraSettingsApp();
    {
        TerminationSignals watcher;
        app->Run();
    }
    delete app;
    return 0;
}
