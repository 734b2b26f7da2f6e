// "Restart Simulation": each press opens one more simulation window built from the settings of
// that moment; maps are used only where their source (or the rendering mode) asks for them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/medium/Milieu2D.h"
#include "core/painter/ColorTable.h"
#include "display/OndaraWindow.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

// What a simulation window was built with, read under its lock. After its constructor nothing
// writes these but the propagation, which leaves the tension, friction and image planes alone.
struct Built {
    // The member initialisers are zeros and ColorScale, so a field ReadBuilt failed to fill would
    // show up as 0 against expectations such as 256 cells or a tension of 1.0. The exceptions are
    // the rendering mode and the image, where the initial value is also what the default settings
    // give.
    int32_t dimensionX = 0;
    int32_t dimensionY = 0;
    int32_t zoom = 0;
    RenderingMode renderingMode = RenderingMode::ColorScale;
    float slope = 0;
    float tension = 0;
    float friction = 0;
    uint32_t image = 0;
    std::array<uint32_t, 256> table{};
};

// Copies everything out under one lock, so the caller can compare the result after Unlock without
// touching the window again. The window must not be null: callers assert that first. The check
// inside is an EXPECT because GoogleTest's ASSERT macros need a void function, and because
// returning early would skip the Unlock.
Built ReadBuilt(OndaraWindow* window) {
    Built built;
    window->Lock();
    Milieu2D* medium = &window->Milieu();
    built.dimensionX = medium->mDimensionX;
    built.dimensionY = medium->mDimensionY;
    // One number stands for both zooms; the next check makes that valid by requiring the vertical
    // zoom to be equal.
    built.zoom = window->Look().horizontalZoom;
    EXPECT_EQ(window->Look().verticalZoom, window->Look().horizontalZoom);
    built.renderingMode = window->Look().renderingMode;
    built.slope = window->ScaleSlope();
    // An interior cell, away from the edge.
    built.tension = medium->mTensions[2 * kPlaneSide + 3];
    built.friction = medium->mFrictions[2 * kPlaneSide + 3];
    // Row 3, column 2 of a plane whose rows are kPlaneSide apart. The test pictures are a single
    // colour, so the exact cell does not matter as long as the map covers it.
    built.image = medium->mImage[3 * kPlaneSide + 2];
    std::copy(std::begin(window->Look().colorTable), std::end(window->Look().colorTable),
              built.table.begin());
    window->Unlock();
    return built;
}

// Types a value, leaves the field (Return would also restart) and waits until the panel has
// stored it.
bool TypeAndWait(UserDriver& user, OndaraSettingsWindow* panel, BTextControl* field,
                 const std::string& text, int32_t SimulationSettings::*setting, int32_t stored) {
    // The wait matters because a restart uses the settings of its moment: pressing the button
    // before the value is stored could build the window from the old one. If typing fails, &&
    // skips the wait and the result is false.
    return user.Type(field, text, Commit::LeaveField) &&
           user.WaitFor([&] { return ReadSettings(panel).*setting == stored; });
}

// Returns the file's leaf name once the button shows it, or an empty string if the click, the file
// panel or the label wait fails. Callers therefore test for empty() rather than compare names.
std::string ChooseMap(UserDriver& user, BButton* choose, const std::string& path) {
    if (!user.Click(choose) || !user.WaitFor([&] { return user.FilePanelShowing(); }) ||
        !ConfirmInFilePanel(user, {path}))
        return std::string();
    // "/a/b/tension.png" gives "tension.png". A path without a slash is kept whole, since npos + 1
    // wraps to 0.
    std::string leaf = path.substr(path.find_last_of('/') + 1);
    if (!user.WaitFor([&] { return user.Label(choose) == leaf; }))
        return std::string();
    return leaf;
}

} // namespace

TEST(PanelRestart, TheDefaultsOpenAWindowAtRest) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    // An ASSERT that fails in here returns from the lambda only, not from the test, so the check
    // of ran after it is still reached.
    bool ran = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = Restart(user, panel);
        ASSERT_NE(window, nullptr);
        std::vector<WindowInfo> shown = SimulationWindows(user);
        // Has to be an ASSERT: shown[0] below is valid only if there is a window in the list.
        ASSERT_EQ(shown.size(), 1u);
        // 256 cells at zoom 2 make 512, added to the corner at 10. A BRect includes both its
        // edges, so this frame is 513 pixels wide, the size checked in the pixels further down.
        EXPECT_EQ(shown[0].frame, BRect(10, 10, 522, 522));
        EXPECT_TRUE(shown[0].visible);
        EXPECT_TRUE(shown[0].direct);

        Built built = ReadBuilt(window);
        EXPECT_EQ(built.dimensionX, 256);
        EXPECT_EQ(built.dimensionY, 256);
        EXPECT_EQ(built.zoom, 2);
        EXPECT_EQ(built.renderingMode, RenderingMode::ColorScale);
        EXPECT_FLOAT_EQ(built.slope, 0.07f);
        EXPECT_FLOAT_EQ(built.tension, 1.0f);
        EXPECT_FLOAT_EQ(built.friction, 1.0f);
        uint32_t expectedTable[256];
        // The expected table comes from the same function with the default colours and slope,
        // black to 0x00FFFF at 0.07, so this checks which inputs the window was given, not the
        // table's arithmetic.
        BuildColorTable(expectedTable, 0x000000, 0x00FFFF, 0.07f);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(built.table[i], expectedTable[i]) << i;

        // A medium at rest shows the middle of the scale everywhere.
        EXPECT_TRUE(user.WaitFor([&] {
            Pixels pixels = user.WindowPixels(window);
            // The size is compared first, so the && reads the pixels only in a picture large
            // enough to hold them. Besides the centre, points 3 pixels in from two opposite
            // corners show that the painting reaches across the window.
            return pixels.width == 513 && pixels.height == 513 &&
                   pixels.At(256, 256) == 0x007F7Fu && pixels.At(3, 3) == 0x007F7Fu &&
                   pixels.At(509, 509) == 0x007F7Fu;
        }));
    });
    EXPECT_TRUE(ran);
}

// Very unequal dimensions make a swap of X and Y visible: 10 + 16 * 510 = 8170 on the right and 10
// + 16 * 4 = 74 at the bottom.
TEST(PanelRestart, ZoomAndDimensionsSetTheFrame) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(
            TypeAndWait(user, panel, panel->ZoomField(), "16", &SimulationSettings::zoom, 16));
        ASSERT_TRUE(TypeAndWait(user, panel, panel->DimensionXField(), "510",
                                &SimulationSettings::dimensionX, 510));
        ASSERT_TRUE(TypeAndWait(user, panel, panel->DimensionYField(), "4",
                                &SimulationSettings::dimensionY, 4));
        OndaraWindow* window = Restart(user, panel);
        ASSERT_NE(window, nullptr);
        std::vector<WindowInfo> shown = SimulationWindows(user);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].frame, BRect(10, 10, 8170, 74));
        Built built = ReadBuilt(window);
        EXPECT_EQ(built.dimensionX, 510);
        EXPECT_EQ(built.dimensionY, 4);
        EXPECT_EQ(built.zoom, 16);
    });
    EXPECT_TRUE(ran);
}

// Return presses "Restart Simulation", the panel's default button: in a field, once the field's
// value is taken.
TEST(PanelRestart, ReturnRestartsWithTheValueJustTyped) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // TypeAndWait does not fit here, as it leaves the field without restarting. The single
        // Enter has to store the 3 and open the window, which the right edge at 10 + 3 * 256 = 778
        // proves.
        ASSERT_TRUE(user.Type(panel->ZoomField(), "3", Commit::Enter));
        ASSERT_TRUE(user.WaitFor([&] { return SimulationWindows(user).size() == 1; }));
        std::vector<WindowInfo> shown = SimulationWindows(user);
        EXPECT_EQ(shown[0].frame, BRect(10, 10, 10 + 3 * 256, 10 + 3 * 256));
        EXPECT_TRUE(user.PressKey(panel, "Enter"));
        // The count reaches 2 only if the first window is still open.
        EXPECT_TRUE(user.WaitFor([&] { return SimulationWindows(user).size() == 2; }));
    });
    EXPECT_TRUE(ran);
}

TEST(PanelRestart, EachRestartOpensOneMoreWindowAndKeepsTheOthers) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* first = Restart(user, panel);
        ASSERT_NE(first, nullptr);
        // A change after a restart reaches only the windows opened later.
        ASSERT_TRUE(
            TypeAndWait(user, panel, panel->ZoomField(), "1", &SimulationSettings::zoom, 1));
        OndaraWindow* second = Restart(user, panel);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(ReadLatestWindow(panel), second);
        std::vector<WindowInfo> shown = SimulationWindows(user);
        ASSERT_EQ(shown.size(), 2u);
        for (const WindowInfo& info : shown) {
            EXPECT_TRUE(info.visible);
            EXPECT_TRUE(info.direct);
        }
        // The first window keeps the default zoom of 2 although the panel now holds 1.
        EXPECT_EQ(ReadBuilt(first).zoom, 2);
        EXPECT_EQ(ReadBuilt(second).zoom, 1);
        // Both are painted: each shows its medium at rest.
        for (OndaraWindow* window : {first, second})
            EXPECT_TRUE(user.WaitFor([&] {
                // Point (100, 100) lies inside both windows, even the smaller one, which spans 257
                // pixels at zoom 1.
                Pixels pixels = user.WindowPixels(window);
                return !pixels.IsEmpty() && pixels.At(100, 100) == 0x007F7Fu;
            }));
    });
    EXPECT_TRUE(ran);
}

TEST(PanelRestart, MapsAreUsedOnlyWhenTheirSourceAsksForThem) {
    // Declared before the app, so it is destroyed after it and the pictures outlive the program
    // that reads them.
    PictureFolder folder;
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // Red 0x80 gives 0.5 in the tension and friction planes.
        std::string tension = folder.Picture("tension.png", 8, 8, 0x800000);
        // Red 0x40 is 64 / 256 = 0.25. It differs from the tension map's 0.5, so planes filled
        // from each other's map would be noticed.
        std::string friction = folder.Picture("friction.png", 8, 8, 0x400000);
        // Three different channel values, so a mix-up in the channel order would change the
        // result.
        std::string back = folder.Picture("back.png", 8, 8, 0x204080);
        ASSERT_FALSE(ChooseMap(user, panel->TensionChooseButton(), tension).empty());
        ASSERT_FALSE(ChooseMap(user, panel->FrictionChooseButton(), friction).empty());
        ASSERT_FALSE(ChooseMap(user, panel->BackMapChooseButton(), back).empty());

        // All three maps are chosen by now, but the sources are still constants and the mode is
        // ColorScale, so none of them may show in this window.
        OndaraWindow* unused = Restart(user, panel);
        ASSERT_NE(unused, nullptr);
        Built constants = ReadBuilt(unused);
        EXPECT_FLOAT_EQ(constants.tension, 1.0f);
        EXPECT_FLOAT_EQ(constants.friction, 1.0f);
        EXPECT_EQ(constants.renderingMode, RenderingMode::ColorScale);
        EXPECT_EQ(constants.image, 0u);

        ASSERT_TRUE(user.Click(panel->TensionMapRadio()));
        ASSERT_TRUE(
            user.WaitFor([&] { return ReadSettings(panel).tensionSource == ValueSource::Map; }));
        OndaraWindow* tensionMap = Restart(user, panel);
        ASSERT_NE(tensionMap, nullptr);
        Built withTension = ReadBuilt(tensionMap);
        EXPECT_FLOAT_EQ(withTension.tension, 0.5f);
        // The friction map is chosen too, but its source is still the constant: each plane follows
        // its own setting.
        EXPECT_FLOAT_EQ(withTension.friction, 1.0f);
        EXPECT_EQ(withTension.image, 0u);

        ASSERT_TRUE(user.Click(panel->FrictionMapRadio()));
        ASSERT_TRUE(user.Click(panel->TranslucentRadio()));
        // Waits for both clicks to be stored, since a restart after only one of them would build a
        // window with a mixture of old and new settings.
        ASSERT_TRUE(user.WaitFor([&] {
            SimulationSettings s = ReadSettings(panel);
            return s.frictionSource == ValueSource::Map &&
                   s.renderingMode == RenderingMode::TranslucentImage;
        }));
        OndaraWindow* allMaps = Restart(user, panel);
        ASSERT_NE(allMaps, nullptr);
        Built withAll = ReadBuilt(allMaps);
        // The tension source was set to Map before the previous restart and stays so.
        EXPECT_FLOAT_EQ(withAll.tension, 0.5f);
        EXPECT_FLOAT_EQ(withAll.friction, 0.25f);
        EXPECT_EQ(withAll.renderingMode, RenderingMode::TranslucentImage);
        // The mask leaves the top byte out of the comparison, so only the picture's colour is
        // checked.
        EXPECT_EQ(withAll.image & 0x00ffffffu, 0x204080u);
        // Loading maps raised no alert.
        EXPECT_TRUE(user.Alerts().empty());
    });
    EXPECT_TRUE(ran);
}
