// The colour scale: presses on the preview open colour pickers, and each picked colour becomes
// colour 1 or colour 2, rebuilds the scale and repaints the preview.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Messenger.h"
#include "core/painter/ColorTable.h"
#include "interface/ColorControl.h"
#include "settings/ColorPickerWindow.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelCodes.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

// The scale the panel should hold for two colours. It equals the panel's own table only while the
// panel's slope setting is 0.07, because the panel builds its table from that setting.
std::array<uint32_t, 256> TableFor(int32_t color1, int32_t color2) {
    std::array<uint32_t, 256> table;
    BuildColorTable(table.data(), color1, color2, 0.07f);
    return table;
}

// Presses on the preview and waits for one more picker; returns it.
ColorPickerWindow* PressPreview(UserDriver& user, OndaraSettingsWindow* panel, BPoint where,
                                uint32_t buttons = B_PRIMARY_MOUSE_BUTTON) {
    // Taken before the press, since the wait below looks for exactly one picker more than this. A
    // picker that is still closing would upset the count, so callers let closed ones disappear
    // first.
    size_t before = OpenPickers(user).size();
    if (!user.PressMouse(panel->Preview(), where, buttons) ||
        !user.ReleaseMouse(panel->Preview(), where, buttons))
        return nullptr;
    // Gives null when the press, the release or the wait fails, so callers assert on the result
    // before they use it.
    if (!user.WaitFor([&] { return OpenPickers(user).size() == before + 1; }))
        return nullptr;
    return OpenPickers(user).back();
}

// The recorder is a member, so it exists before a test body creates the application, and each test
// starts with its own. A failed assertion in SetUp keeps the test body from running.
class PanelColors : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(console.IsListening()); }
    ConsoleRecorder console;
};

} // namespace

TEST_F(PanelColors, TheMiddleOfThePreviewBelongsToColorOne) {
    // Every picker starts at black, so one pick at the top of a ramp gives a colour with that
    // component alone.
    struct PressCase {
        float x;
        uint32_t buttons;
        int32_t SimulationSettings::*color;
        uint32_t picked;
        int32_t stored;
    };
    // The raw value carries the colour in its upper three bytes, and the panel divides it by 256:
    // 0x0000FF00 becomes 0x0000FF, and 0xFF000000, which is -16777216 as a signed number, becomes
    // -65536. 64.0 and 64.5 lie on either side of the boundary, and the secondary button must act
    // like the primary one. Each row stores a value its colour does not hold yet, so the wait for
    // it cannot succeed early.
    const std::vector<PressCase> cases = {
        {64.0f, B_PRIMARY_MOUSE_BUTTON, &SimulationSettings::color1, 0x0000FF00u, 0x0000FF},
        {64.5f, B_PRIMARY_MOUSE_BUTTON, &SimulationSettings::color2, 0xFF000000u, -65536},
        {100.0f, B_SECONDARY_MOUSE_BUTTON, &SimulationSettings::color2, 0x00FF0000u, 0x00FF00},
        {3.0f, B_SECONDARY_MOUSE_BUTTON, &SimulationSettings::color1, 0xFF000000u, -65536},
    };
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        for (const PressCase& c : cases) {
            SCOPED_TRACE(c.x);
            ColorPickerWindow* picker = PressPreview(user, panel, BPoint(c.x, 16), c.buttons);
            ASSERT_NE(picker, nullptr);
            std::vector<WindowInfo> shown = WindowsTitled(user, kPickerTitle);
            EXPECT_EQ(shown.back().frame, BRect(200, 200, 470, 252));
            // Holds in the later rounds too: in the fourth, colour 1 is already 0x0000FF and the
            // new picker still shows 0.
            EXPECT_EQ(user.ShownValue(picker->ColorControl()), 0);

            SimulationSettings before = ReadSettings(panel);
            ASSERT_TRUE(user.PickColor(picker->ColorControl(), static_cast<int32_t>(c.picked)));
            ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).*c.color == c.stored; }))
                << std::hex << ReadSettings(panel).*c.color;
            SimulationSettings after = ReadSettings(panel);
            // The settings from before the pick with one colour replaced, so the checks also catch
            // a pick that changes the other colour.
            SimulationSettings expected = before;
            expected.*c.color = c.stored;
            EXPECT_EQ(after.color1, expected.color1);
            EXPECT_EQ(after.color2, expected.color2);
            ASSERT_TRUE(user.CloseWindow(picker));
            // The next round counts the open pickers before it presses, so this one has to be gone
            // by then.
            ASSERT_TRUE(user.WaitFor([&] { return OpenPickers(user).empty(); }));
        }
    });
    EXPECT_TRUE(ran);
}

TEST_F(PanelColors, PickingRedRebuildsTheScaleAndRepaintsThePreview) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ColorPickerWindow* picker = PressPreview(user, panel, BPoint(10, 10));
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(user.PickColor(picker->ColorControl(), static_cast<int32_t>(0xFF000000u)));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).color1 != 0; }));
        SimulationSettings settings = ReadSettings(panel);
        // Red 255 makes the raw value negative; the division keeps it so, and only the three
        // low bytes count: red 255, green 0, blue 0.
        EXPECT_EQ(settings.color1 & 0xFFFFFF, 0xFF0000);
        EXPECT_EQ(settings.color1, static_cast<int32_t>(0xFF000000u) / 256);
        EXPECT_EQ(settings.color2, 0x00FFFF);
        // Waited for separately, as the line on the console need not be there as soon as the
        // setting has changed. It shows the raw value, before the division.
        ASSERT_TRUE(user.WaitFor([&] { return console.CountPanelLines() >= 1; }));
        EXPECT_EQ(console.PanelLines(), std::vector<std::string>{"-16777216"});

        std::array<uint32_t, 256> table = ReadColorTable(panel);
        // The panel holds -65536, whose top byte is 0xFF, while this table is built from 0xFF0000;
        // they match because that byte has no effect on the scale.
        EXPECT_EQ(table, TableFor(0xFF0000, 0x00FFFF));
        // The ends of the scale are not the pure colours: entry 0 has red 245 instead of 255 and
        // already 9 each of green and blue. Entry 128 is an even mix, 127 of each.
        EXPECT_EQ(table[0], 0xF50909u);
        EXPECT_EQ(table[128], 0x7F7F7Fu);
        // The preview shows the new scale: reddish at its left end.
        ASSERT_TRUE(user.WaitFor([&] {
            // The picture may still be empty or show the old scale, so this polls until one pixel
            // has its new colour. Column x shows entry 2 * x, hence entry 2 for column 1.
            Pixels pixels = user.ViewPixels(panel->Preview());
            return !pixels.IsEmpty() && pixels.At(1, 16) == table[2];
        }));
        Pixels pixels = user.ViewPixels(panel->Preview());
        // The first and last columns are left out of the comparison.
        for (int32_t x = 1; x < pixels.width - 1; x++)
            EXPECT_EQ(pixels.At(x, 16), table[2 * x]) << x;

        // A colour of 0 gives black again.
        BMessage black(kColorPicked1);
        black.AddInt32("be:value", 0);
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&black), B_OK);
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).color1 == 0; }));
        EXPECT_EQ(ReadColorTable(panel), TableFor(0, 0x00FFFF));
        // A division rounds toward zero where a shift would round down: -255 gives black, not
        // white. The colour 2 report after it marks when both are done.
        BMessage rounding(kColorPicked1);
        rounding.AddInt32("be:value", -255);
        // Colour 1 is 0 both before and after the -255 report, so waiting for it would succeed at
        // once and prove nothing. Colour 2 does change, from 0x00FFFF to 0x00FF00.
        BMessage after(kColorPicked2);
        after.AddInt32("be:value", 0x00FF0000);
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&rounding), B_OK);
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&after), B_OK);
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).color2 == 0x00FF00; }));
        EXPECT_EQ(ReadSettings(panel).color1, 0);
    });
    EXPECT_TRUE(ran);
}

TEST_F(PanelColors, AColorMessageWithoutValueChangesNothing) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        BMessenger messenger(nullptr, panel);
        ASSERT_EQ(messenger.SendMessage(kColorPicked1), B_OK);
        ASSERT_EQ(messenger.SendMessage(kColorPicked2), B_OK);
        // A valid report sent last: once 0x0000FF00 has arrived as 0xFF, the two empty messages
        // before it have been handled.
        BMessage marker(kColorPicked2);
        marker.AddInt32("be:value", 0x0000FF00);
        ASSERT_EQ(messenger.SendMessage(&marker), B_OK);
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).color2 == 0xFF; }));
        ASSERT_TRUE(user.WaitFor([&] { return console.CountPanelLines() >= 1; }));
        // The marker's line, 0x0000FF00 in decimal, must be the only one. This also catches an
        // empty colour 2 message taken as 0, which the marker's own value would otherwise hide.
        EXPECT_EQ(console.PanelLines(), std::vector<std::string>{"65280"});
        EXPECT_EQ(ReadSettings(panel).color1, 0);
    });
    EXPECT_TRUE(ran);
}

TEST_F(PanelColors, APickerClosedWithoutAPickChangesNothing) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // Right of the middle, so this picker would report colour 2.
        ColorPickerWindow* picker = PressPreview(user, panel, BPoint(120, 20));
        ASSERT_NE(picker, nullptr);
        // Copied while the picker is open, to compare with the scale after it has closed.
        std::array<uint32_t, 256> table = ReadColorTable(panel);
        ASSERT_TRUE(user.CloseWindow(picker));
        ASSERT_TRUE(user.WaitFor([&] { return OpenPickers(user).empty(); }));
        // Colour 1 is black already: this report changes nothing, and its line comes after
        // anything the closed picker might have sent.
        BMessage marker(kColorPicked1);
        marker.AddInt32("be:value", 0);
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&marker), B_OK);
        ASSERT_TRUE(user.WaitFor([&] { return console.CountPanelLines() >= 1; }));
        EXPECT_EQ(console.PanelLines(), std::vector<std::string>{"0"});
        SimulationSettings settings = ReadSettings(panel);
        EXPECT_EQ(settings.color1, 0);
        EXPECT_EQ(settings.color2, 0x00FFFF);
        EXPECT_EQ(ReadColorTable(panel), table);
        // The panel runs on.
        std::vector<WindowInfo> panels = WindowsTitled(user, kPanelTitle);
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_TRUE(panels[0].visible);
        // A further press must still open a picker, which shows that closing the first did not
        // stop the panel from handling the mouse.
        EXPECT_NE(PressPreview(user, panel, BPoint(10, 10)), nullptr);
    });
    EXPECT_TRUE(ran);
}

TEST_F(PanelColors, TwoPickersBothReportColorOne) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ColorPickerWindow* first = PressPreview(user, panel, BPoint(5, 16));
        // Pressed while the first picker is open: the panel must open a second one, not reuse the
        // first, so the count goes from 1 to 2.
        ColorPickerWindow* second = PressPreview(user, panel, BPoint(30, 16));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first, second);
        // The two picks differ, 0x00FF00 and then 0x0000FF once divided, so each wait can be met
        // only by its own picker's report. The later report wins, and the scale is built from it.
        ASSERT_TRUE(user.PickColor(first->ColorControl(), 0x00FF0000));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).color1 == 0x00FF00; }));
        ASSERT_TRUE(user.PickColor(second->ColorControl(), 0x0000FF00));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).color1 == 0x0000FF; }));
        EXPECT_EQ(ReadSettings(panel).color2, 0x00FFFF);
        EXPECT_EQ(ReadColorTable(panel), TableFor(0x0000FF, 0x00FFFF));
    });
    EXPECT_TRUE(ran);
}
