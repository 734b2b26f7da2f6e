// Which window takes the user's input: an alert takes all of it until it is answered, and a
// colour picker is the panel's tool window, kept above it.

#include <gtest/gtest.h>

#include "interface/Button.h"
#include "interface/TextControl.h"
#include "settings/ColorPickerWindow.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

// Scenario: a refused tension leaves its alert up; the user types a friction, presses
// "Restart Simulation" and the preview behind it, then answers the alert.
TEST(AlertModality, ClicksAndKeysBehindAnAlertDoNothing) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        SetAutoAnswerAlerts(false);
        ASSERT_TRUE(user.Type(panel->TensionValueField(), "5", Commit::LeaveField));
        ASSERT_TRUE(user.WaitFor([&] { return user.AlertShowing(); }));

        EXPECT_TRUE(user.Type(panel->FrictionValueField(), "0.5"));
        EXPECT_EQ(user.Text(panel->FrictionValueField()), "1.000000") << "the keys reached it";
        EXPECT_TRUE(user.Click(panel->RestartButton()));
        EXPECT_TRUE(user.PressMouse(panel->Preview(), BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
        EXPECT_TRUE(user.ReleaseMouse(panel->Preview(), BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
        EXPECT_TRUE(user.AlertShowing());

        ASSERT_TRUE(user.AnswerAlert(0));
        ASSERT_TRUE(user.WaitFor([&] { return !user.AlertShowing(); }));
        SetAutoAnswerAlerts(true);
        // Input reaches the panel again. Its effect comes after anything that input behind
        // the alert would have queued.
        ASSERT_TRUE(user.Type(panel->DimensionXField(), "100", Commit::LeaveField));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).dimensionX == 100; }));
        SimulationSettings settings = ReadSettings(panel);
        EXPECT_EQ(settings.tensionConstant, 1.0f);
        EXPECT_EQ(settings.frictionConstant, 1.0f);
        EXPECT_TRUE(SimulationWindows(user).empty());
        EXPECT_TRUE(WindowsTitled(user, kPickerTitle).empty());
        EXPECT_EQ(CountAlerts(user), 1u);
    });
    EXPECT_TRUE(ran);
}

TEST(ColorPickerWindow, StaysAboveThePanel) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.PressMouse(panel->Preview(), BPoint(100, 5), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.ReleaseMouse(panel->Preview(), BPoint(100, 5), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return OpenPickers(user).size() == 1; }));
        // The user goes back to the panel; the picker is not lost behind it.
        ASSERT_TRUE(user.Type(panel->ZoomField(), "3", Commit::LeaveField));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).zoom == 3; }));
        std::vector<WindowInfo> panels = WindowsTitled(user, kPanelTitle);
        std::vector<WindowInfo> pickers = WindowsTitled(user, kPickerTitle);
        ASSERT_EQ(panels.size(), 1u);
        ASSERT_EQ(pickers.size(), 1u);
        EXPECT_EQ(pickers[0].staysAbove, panels[0].looperToken);
        EXPECT_EQ(panels[0].staysAbove, -1);
    });
    EXPECT_TRUE(ran);
}
