// The program, started as `ondara` starts it, and brought by a user into the state named on the
// command line; the quitting tests (ProgramTest.cpp) then end it from outside.
//
//   alert       an alert of the panel waits for "Ok"
//   late-alert  the panel is busy with a restart whose alert comes only once quitting began
//   drop        the mouse is held down on a simulation, dropping
//   picker      a colour picker is open
//   file-panel  the open panel shows
//   windows     20 simulation windows run
//   stalled-console  the panel waits in a debug line's send to a console that never reads
//   idle        nothing but the panel
//
// It prints "ready" once the state is reached. Then a line "close" on its input closes the
// panel with its close button; SIGINT and SIGTERM come from outside. The exit status is 0 when
// the program ended with every thread it started joined, 3 when threads were left, 4 when the
// state could not be reached.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "app/ConsoleLine.h"
#include "app/Signature.h"
#include "core/medium/Milieu2D.h"
#include "display/OndaraWindow.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelCodes.h"
#include "settings/TerminationSignals.h"
#include "settings/tests/PanelTestSupport.h"
#include "testbase/Wait.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr int32_t kManyWindows = 20;

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

BView* MouseViewOf(OndaraWindow* window) {
    window->Lock();
    BView* view = window->ChildAt(0);
    window->Unlock();
    return view;
}

// Reads the input without waiting; closes the panel once a line "close" has come. True from
// then on.
class CloseOrder {
public:
    bool Poll(UserDriver& user, OndaraSettingsWindow* panel) {
        while (!mClosed) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 0) <= 0)
                break;
            char byte = 0;
            if (read(STDIN_FILENO, &byte, 1) != 1)
                break;
            if (byte != '\n') {
                mLine += byte;
                continue;
            }
            if (mLine == "close") {
                user.CloseWindow(panel);
                mClosed = true;
            }
            mLine.clear();
        }
        return mClosed;
    }

private:
    std::string mLine;
    bool mClosed = false;
};

// A console that holds its socket and never reads (a suspended one): once its queue is full,
// every sender waits for room.
bool StallConsole(SignatureListener& console) {
    if (console.Listen(kDebugConsoleSignature) != B_OK)
        return false;
    const BMessage line = make_console_line("filler", 0, "never read");
    for (int32_t i = 0; i < 100000; i++)
        if (send_to_signature(kDebugConsoleSignature, line, 0) == B_WOULD_BLOCK)
            return true;
    return false;
}

// Brings the program into the state; false when it could not.
bool Reach(const std::string& state, UserDriver& user, OndaraSettingsWindow* panel,
           CloseOrder& close, SignatureListener& console) {
    if (state == "idle")
        return true;
    if (state == "stalled-console") {
        // With no picture chosen, a restart that reads the tension map tells the console "no
        // ref" first: the panel's thread then waits in that send, taking no message.
        if (!StallConsole(console) || !user.Click(panel->TensionMapRadio()) ||
            !user.WaitFor([&] { return ReadSettings(panel).tensionSource == ValueSource::Map; }) ||
            !user.Click(panel->RestartButton()))
            return false;
        return user.WaitFor([&] {
            if (panel->LockWithTimeout(100000) != B_OK)
                return true;
            panel->Unlock();
            return false;
        });
    }
    if (state == "alert") {
        return user.Type(panel->TensionValueField(), "5") &&
               user.WaitFor([&] { return user.AlertShowing(); });
    }
    if (state == "late-alert") {
        // With no picture chosen, a restart that reads the tension map shows "Error Loading
        // tension map". The panel is held between two messages until the request to quit has
        // reached it, with the restart waiting in its queue before that request: the button's
        // own message, which its click posts (a click reaches the panel as the control's report
        // first, and would post the restart behind the request to quit).
        if (!user.Click(panel->TensionMapRadio()) ||
            !user.WaitFor([&] { return ReadSettings(panel).tensionSource == ValueSource::Map; }))
            return false;
        panel->Lock();
        panel->PostMessage(kRestartSimulation);
        Say("ready");
        bool asked = user.WaitFor(
            [&] {
                close.Poll(user, panel);
                return panel->HasPendingQuitRequest();
            },
            20000000);
        panel->Unlock();
        return asked;
    }
    if (state == "drop") {
        OndaraWindow* window = Restart(user, panel);
        if (window == nullptr)
            return false;
        Milieu2D* medium = &window->Milieu();
        return user.PressMouse(MouseViewOf(window), BPoint(200, 200), B_PRIMARY_MOUSE_BUTTON) &&
               user.WaitFor([&] { return medium->Valeur(100, 100) != 0.0f; });
    }
    if (state == "picker") {
        return user.PressMouse(panel->Preview(), BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON) &&
               user.ReleaseMouse(panel->Preview(), BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON) &&
               user.WaitFor([&] { return OpenPickers(user).size() == 1; });
    }
    if (state == "file-panel") {
        return user.Click(panel->TensionChooseButton()) &&
               user.WaitFor([&] { return user.FilePanelShowing(); });
    }
    if (state == "windows") {
        for (int32_t i = 0; i < kManyWindows; i++)
            if (Restart(user, panel) == nullptr)
                return false;
        return true;
    }
    return false;
}

std::string ThreadNames() {
    std::string names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += " " + name;
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    TerminationSignals::Block();
    // A sanitizer runtime starts a thread of its own with the process's second thread: have it
    // started before the threads are counted.
    std::thread([] {}).join();
    const int32_t threadsAtStart = CountProcessThreads();
    const std::string state = argc > 1 ? argv[1] : "";
    SetAutoAnswerAlerts(false);

    auto* app = new OndaraSettingsApp();
    OndaraSettingsWindow* panel = app->SettingsWindow();
    std::atomic<bool> ended{false};
    std::atomic<bool> reached{false};
    // Held until the program has ended: the console does not wake up meanwhile.
    SignatureListener console;
    {
        TerminationSignals watcher;
        std::thread user([&] {
            UserDriver driver;
            CloseOrder close;
            // The panel takes clicks once its last control shows.
            driver.WaitFor(
                [&] { return driver.Label(panel->RestartButton()) == "Restart Simulation"; });
            if (!Reach(state, driver, panel, close, console)) {
                Say("unreachable");
                be_app->PostMessage(B_QUIT_REQUESTED);
                return;
            }
            reached = true;
            if (state != "late-alert")
                Say("ready");
            // Until the panel is closed or the program ends by a signal.
            while (!ended.load() && !close.Poll(driver, panel))
                snooze(10000);
        });
        app->Run();
        ended = true;
        user.join();
    }
    delete app;
    if (!reached.load())
        return 4;
    // Qt's own pool threads (the file panel's) are detached: once its pool has let them go
    // they may still be leaving. A thread of ours that was never asked to stop stays.
    WaitUntil([&] { return CountProcessThreads() == threadsAtStart; }, 1000000);
    const int32_t left = CountProcessThreads() - threadsAtStart;
    if (left != 0) {
        std::fprintf(stderr, "%d threads left:%s\n", left, ThreadNames().c_str());
        return 3;
    }
    return 0;
}
