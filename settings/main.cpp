// The program: the control panel's application, run until the panel is closed or the terminal
// interrupts it. Its command line has --help, --version and Qt's own options (-platform, …).

#include "commandline/CommandLine.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/TerminationSignals.h"

int main(int argc, char** argv) {
    const ProgramDescription program = {
        "ondara", ONDARA_VERSION,
        "An interactive two-dimensional wave simulator. It opens its control\n"
        "panel, where the physics, the grid and the colours are set and simulation\n"
        "windows are started; hold the mouse on a simulation window to drop\n"
        "ripples into the surface.",
        ToolkitOptions::Accepted};
    if (std::optional<int> status = read_command_line(argc, argv, program))
        return *status;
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
