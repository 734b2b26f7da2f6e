// How the program ends: closing the panel closes every window and ends Run; closing any other
// window leaves the panel running.

#include <vector>

#include <gtest/gtest.h>

#include "core/medium/Milieu2D.h"
#include "display/OndaraWindow.h"
#include "interface/Button.h"
#include "settings/ColorPickerWindow.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

BView* MouseViewOf(OndaraWindow* window) {
    window->Lock();
    BView* view = window->ChildAt(0);
    window->Unlock();
    return view;
}

} // namespace

// Scenario: two simulations run, the mouse held down on one of them, and the user closes the
// panel.
TEST(PanelQuit, ClosingThePanelClosesEverything) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    std::atomic<int32_t> threadsWithAll{0};
    std::atomic<bool> closedInScenario{false};
    bool ran = RunScenario(app, [&](UserDriver& user) {
        int32_t threadsWithPanelOnly = CountProcessThreads();
        OndaraWindow* first = Restart(user, panel);
        OndaraWindow* second = Restart(user, panel);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Each simulation adds its window's thread, its drawing thread and its propagation.
        EXPECT_GE(CountProcessThreads(), threadsWithPanelOnly + 6);
        ASSERT_TRUE(user.PressMouse(panel->Preview(), BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.ReleaseMouse(panel->Preview(), BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return OpenPickers(user).size() == 1; }));

        // The button stays down on the second simulation: its window's thread keeps dropping.
        BView* mouse = MouseViewOf(second);
        ASSERT_NE(mouse, nullptr);
        ASSERT_TRUE(user.PressMouse(mouse, BPoint(200, 200), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.MoveMouse(mouse, BPoint(220, 210)));
        Milieu2D* medium = &second->Milieu();
        ASSERT_TRUE(user.WaitFor([&] { return medium->Valeur(105, 110) != 0.0f; }));

        threadsWithAll = CountProcessThreads();
        ASSERT_TRUE(user.CloseWindow(panel));
        // Every window goes and every looper thread is joined before Run returns.
        closedInScenario = user.WaitFor([] { return CountLooperThreads() == 0; });
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(closedInScenario);
    EXPECT_EQ(CountLooperThreads(), 0);
    // Gone: the threads of the panel, the picker and the two simulation windows, and the
    // simulations' drawing and propagation threads.
    EXPECT_LE(CountProcessThreads(), threadsWithAll.load() - 8);
}

TEST(PanelQuit, ClosingASimulationOrAPickerLeavesThePanelRunning) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = Restart(user, panel);
        ASSERT_NE(window, nullptr);
        int32_t threadsWithSimulation = CountProcessThreads();
        ASSERT_TRUE(user.CloseWindow(window));
        ASSERT_TRUE(user.WaitFor([&] { return SimulationWindows(user).empty(); }));
        // Its window's thread, drawing thread and propagation thread have ended.
        EXPECT_TRUE(
            user.WaitFor([&] { return CountProcessThreads() <= threadsWithSimulation - 3; }));

        ASSERT_TRUE(user.PressMouse(panel->Preview(), BPoint(100, 5), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.ReleaseMouse(panel->Preview(), BPoint(100, 5), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return OpenPickers(user).size() == 1; }));
        ASSERT_TRUE(user.CloseWindow(OpenPickers(user).front()));
        ASSERT_TRUE(user.WaitFor([&] { return OpenPickers(user).empty(); }));

        std::vector<WindowInfo> panels = WindowsTitled(user, kPanelTitle);
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_TRUE(panels[0].visible);
        // The panel still answers: Restart opens a new simulation.
        EXPECT_NE(Restart(user, panel), nullptr);
    });
    EXPECT_TRUE(ran);
}
