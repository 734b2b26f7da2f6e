// The simulation window's tools, used as a user uses them: keys on the window, the pop-up menu
// on the secondary button, the save panel, and the mouse with a wall tool on.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "core/painter/WallMask.h"
#include "display/PictureSaver.h"
#include "display/SurfaceWindow3D.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "display/tests/ShownWindow.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "setup/Presets.h"
#include "testbase/Wait.h"
#include "testing/UserDriver.h"
#include "translation/TranslationUtils.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-ToolsTest";

// The title without the cell under the pointer, which follows it after an em dash while the
// pointer is over the window (the probes' tests read that part).
std::string TitleOf(UserDriver& user, const OndaraWindow* window) {
    for (const WindowInfo& info : user.Windows())
        if (user.WindowFor(info) == window)
            return info.title.substr(0, info.title.find("  \xe2\x80\x94  "));
    return std::string();
}

// Tables come: the propagation runs.
bool Runs(const Shown& shown) {
    const int64_t before = shown.milieu->mTableCount.load();
    return WaitUntil([&] { return shown.milieu->mTableCount.load() > before + 2; },
                     kDefaultDeadline);
}

// No table comes for 100 ms: the propagation is held.
bool Holds(const Shown& shown) {
    const int64_t before = shown.milieu->mTableCount.load();
    snooze(100000);
    return shown.milieu->mTableCount.load() == before;
}

// Presses the key and waits until exactly one more table has been computed.
bool StepOnce(UserDriver& user, const Shown& shown, const std::string& key = "n") {
    const int64_t before = shown.milieu->mTableCount.load();
    if (!user.PressKey(shown.window, key))
        return false;
    return user.WaitFor([&] { return shown.milieu->mTableCount.load() == before + 1; });
}

float VelocityOf(const Shown& shown, int32_t row, int32_t column) {
    acquire_sem(shown.milieu->mSem);
    const float velocity = shown.milieu->mVitesses[row * kPlaneSide + column];
    release_sem(shown.milieu->mSem);
    return velocity;
}

float TensionOf(const Shown& shown, int32_t row, int32_t column) {
    acquire_sem(shown.milieu->mSem);
    const float tension = shown.milieu->mTensions[row * kPlaneSide + column];
    release_sem(shown.milieu->mSem);
    return tension;
}

// Space pauses: the title says so, no table starts, N and the right arrow each run exactly
// one, and a drop still lands and shows. Space again resumes.
TEST(WindowTools, PauseStepAndResumeFromTheKeys) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user);
        EXPECT_EQ(TitleOf(user, shown.window), kWindowTitle);
        ASSERT_TRUE(Runs(shown));

        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == kPausedTitle; }));
        EXPECT_TRUE(shown.milieu->mUserPause.load());
        EXPECT_TRUE(Holds(shown));

        for (const char* key : {"n", "N", "Right"})
            EXPECT_TRUE(StepOnce(user, shown, key)) << key;
        EXPECT_TRUE(Holds(shown));

        // A drop while paused: it lands, it shows, and the surface stays where it is.
        const int64_t tables = shown.milieu->mTableCount.load();
        ASSERT_TRUE(user.PressMouse(shown.view, BPoint(200.5f, 200.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(100, 100) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(200.5f, 200.5f), B_PRIMARY_MOUSE_BUTTON));
        const uint32_t centre = shown.window->Look().colorTable[51]; // 0.7 shows entry 51
        EXPECT_TRUE(
            user.WaitFor([&] { return user.WindowPixels(shown.window).At(200, 200) == centre; }));
        EXPECT_EQ(shown.milieu->mTableCount.load(), tables);
        EXPECT_EQ(shown.milieu->mPause.load(), 1);

        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == kWindowTitle; }));
        EXPECT_TRUE(Runs(shown));
        // Running, Step does nothing but the tables that run anyway; the title stays.
        EXPECT_TRUE(user.PressKey(shown.window, "n"));
        EXPECT_EQ(TitleOf(user, shown.window), kWindowTitle);
    });
    EXPECT_TRUE(ok);
}

// Held down, a key acts once: Space pauses and stays paused, W turns its tool on and leaves it
// on, S adds one source. Only Step goes on with the repeats. The key pressed after a held one
// shows, once its effect is seen, that the window has handled every repeat before it.
TEST(WindowTools, AHeldKeyActsOnceAndOnlyStepRepeats) {
    constexpr int32_t kRepeats = 3;
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user);
        const auto walls = [&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); });
        };
        ASSERT_TRUE(Runs(shown));

        ASSERT_TRUE(user.PressKey(shown.window, "Space", 0, kRepeats));
        ASSERT_TRUE(user.PressKey(shown.window, "w"));
        ASSERT_TRUE(user.WaitFor([&] { return walls() == WallTool::Draw; }));
        EXPECT_TRUE(WithTools(shown, [](WindowTools& t) { return t.Paused(); }));
        EXPECT_EQ(TitleOf(user, shown.window), kPausedTitle);
        ASSERT_TRUE(Holds(shown));

        const int64_t before = shown.milieu->mTableCount.load();
        ASSERT_TRUE(user.PressKey(shown.window, "n", 0, kRepeats));
        EXPECT_TRUE(user.WaitFor(
            [&] { return shown.milieu->mTableCount.load() == before + kRepeats + 1; }));
        EXPECT_TRUE(Holds(shown));

        ASSERT_TRUE(user.PressKey(shown.window, "w")); // off
        ASSERT_TRUE(user.PressKey(shown.window, "w", 0, kRepeats));
        ASSERT_TRUE(user.MoveMouse(shown.view, BPoint(100.5f, 100.5f)));
        ASSERT_TRUE(user.PressKey(shown.window, "s", 0, kRepeats));
        ASSERT_TRUE(StepOnce(user, shown));
        EXPECT_EQ(walls(), WallTool::Draw);
        EXPECT_EQ(WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }), 1);
    });
    EXPECT_TRUE(ok);
}

// C and Delete set every value and velocity back to 0; the tension and friction stay.
TEST(WindowTools, ClearFromEitherKey) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        WindowSettings settings;
        settings.tension = 0.5f;
        settings.friction = 0.99f;
        Shown shown = Show(user, settings);
        for (const char* key : {"c", "Delete"}) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(
                user.PressMouse(shown.view, BPoint(100.5f, 100.5f), B_PRIMARY_MOUSE_BUTTON));
            ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(50, 50) == 0.7f; }));
            ASSERT_TRUE(
                user.ReleaseMouse(shown.view, BPoint(100.5f, 100.5f), B_PRIMARY_MOUSE_BUTTON));
            ASSERT_TRUE(user.WaitFor([&] { return VelocityOf(shown, 50, 66) != 0.0f; }));
            ASSERT_TRUE(user.PressKey(shown.window, key));
            ASSERT_TRUE(user.WaitFor([&] {
                acquire_sem(shown.milieu->mSem);
                bool zero = true;
                for (int32_t i = 0; i < kPlaneCells && zero; ++i)
                    zero = shown.milieu->mValeurs[i] == 0.0f && shown.milieu->mVitesses[i] == 0.0f;
                release_sem(shown.milieu->mSem);
                return zero;
            }));
            EXPECT_EQ(TensionOf(shown, 50, 50), 0.5f);
            EXPECT_EQ(shown.milieu->mFrictions[50 * kPlaneSide + 50], 0.99f);
        }
    });
    EXPECT_TRUE(ok);
}

std::string Describe(const std::vector<MenuEntry>& entries) {
    std::string text;
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            text += "---\n";
            continue;
        }
        text += entry.label;
        if (!entry.shortcut.empty())
            text += " [" + entry.shortcut + "]";
        if (entry.marked)
            text += " (marked)";
        if (!entry.enabled)
            text += " (disabled)";
        text += "\n";
        for (const MenuEntry& item : entry.submenu)
            text += "  " + Describe({item});
    }
    return text;
}

// The entry of that label; a failed test, not a crash, when there is none.
MenuEntry EntryOf(const std::vector<MenuEntry>& entries, const std::string& label) {
    for (const MenuEntry& entry : entries)
        if (entry.label == label && !entry.separator)
            return entry;
    ADD_FAILURE() << "no entry " << label;
    return MenuEntry();
}

bool OpenMenu(UserDriver& user, const Shown& shown, BPoint where) {
    if (!user.PressMouse(shown.view, where, B_SECONDARY_MOUSE_BUTTON) ||
        !user.ReleaseMouse(shown.view, where, B_SECONDARY_MOUSE_BUTTON))
        return false;
    return user.WaitFor([&] { return !user.ShownMenu().empty(); });
}

// The pop-up menu on the secondary button: every tool with its key, Step only while paused,
// marks on the tools that are on, and each item doing what its key does.
TEST(WindowTools, PopUpMenuShowsAndRunsEveryTool) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user);
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        // Every preset the program finds, by name.
        std::string presets;
        for (const Preset& preset : Presets())
            presets += "  " + preset.name + "\n";
        ASSERT_FALSE(presets.empty());
        // Headless, the 3-D view has no OpenGL; on a display with it, it has.
        std::string why;
        const bool gl = SurfaceWindow3D::Available(&why);
        EXPECT_EQ(Describe(user.ShownMenu()), std::string("Pause [Space]\n"
                                                          "Step [N] (disabled)\n"
                                                          "Clear [C]\n"
                                                          "Speed\n"
                                                          "  Full (marked)\n"
                                                          "  1/2\n"
                                                          "  1/4\n"
                                                          "  1/10\n"
                                                          "  1/30\n"
                                                          "Undo [Ctrl+Z] (disabled)\n"
                                                          "Redo [Ctrl+Shift+Z] (disabled)\n"
                                                          "---\n"
                                                          "Save Picture\xe2\x80\xa6 [Ctrl+S]\n"
                                                          "Record Movie\xe2\x80\xa6 [R]\n"
                                                          "3-D View [3]") +
                                                  (gl ? "" : " (disabled)") +
                                                  "\n"
                                                  "---\n"
                                                  "Save Setup\xe2\x80\xa6 [Ctrl+Shift+S]\n"
                                                  "Save Setup with Waves\xe2\x80\xa6\n"
                                                  "Open Setup\xe2\x80\xa6 [Ctrl+O]\n"
                                                  "Setups\n" +
                                                  presets +
                                                  "---\n"
                                                  "Add Source Here [S]\n"
                                                  "  Slow (80 tables)\n"
                                                  "  Medium (40 tables) (marked)\n"
                                                  "  Fast (20 tables)\n"
                                                  "Add Line Source\n"
                                                  "Move Sources\n"
                                                  "Edit Source\xe2\x80\xa6 (disabled)\n"
                                                  "Remove Source (disabled)\n"
                                                  "Remove Sources [Shift+S] (disabled)\n"
                                                  "---\n"
                                                  "Draw Walls [W]\n"
                                                  "Erase Walls [Shift+W]\n"
                                                  "Paint Slow Medium\n"
                                                  "Paint Absorber\n"
                                                  "Erase Medium\n"
                                                  "Brush Radius\n"
                                                  "  1 cell\n"
                                                  "  2 cells (marked)\n"
                                                  "  3 cells\n"
                                                  "  5 cells\n"
                                                  "  10 cells\n"
                                                  "Slow Medium Tension\n"
                                                  "  0.25\n"
                                                  "  0.5 (marked)\n"
                                                  "  0.75\n"
                                                  "  1.5\n"
                                                  "Absorber Friction\n"
                                                  "  0.99\n"
                                                  "  0.95 (marked)\n"
                                                  "  0.9\n"
                                                  "  0.8\n"
                                                  "Clear Walls (disabled)\n"
                                                  "Clear Medium (disabled)\n"
                                                  "---\n"
                                                  "Show Medium [M]\n"
                                                  "Scale Wraps (marked)\n"
                                                  "Scale Stops at Its Ends\n"
                                                  "Less Contrast [[]\n"
                                                  "More Contrast []]\n"
                                                  "---\n"
                                                  "Add Probe [P]\n"
                                                  "Remove Probes [Shift+P] (disabled)\n"
                                                  "Show Probes\n"
                                                  "Add Screen\n"
                                                  "Remove Screens (disabled)\n"
                                                  "Intensity View [I]\n"
                                                  "Measure [L]\n");
        // A disabled 3-D view says why.
        EXPECT_EQ(EntryOf(user.ShownMenu(), "3-D View").toolTip, why);
        EXPECT_EQ(!gl, !why.empty());
        ASSERT_TRUE(user.ChooseMenuItem({"Pause"}));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == kPausedTitle; }));

        // The source goes where the menu was opened, with the period chosen.
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        const std::vector<MenuEntry> paused = user.ShownMenu();
        EXPECT_TRUE(EntryOf(paused, "Resume").enabled);
        EXPECT_TRUE(EntryOf(paused, "Step").enabled);
        ASSERT_TRUE(user.MoveMouse(shown.view, BPoint(300, 300)));
        ASSERT_TRUE(user.ChooseMenuItem({"Add Source Here", "Fast (20 tables)"}));
        ASSERT_TRUE(user.WaitFor(
            [&] { return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }) == 1; }));
        EXPECT_EQ(WithTools(shown, [](WindowTools& t) { return t.Period(); }), 20);
        // Sources keep the medium's clock: the table count, whenever they were added.
        const int64_t table = shown.milieu->mTableCount.load() + 1;
        ASSERT_TRUE(StepOnce(user, shown));
        const float first =
            static_cast<float>(0.7f * std::sin(2 * std::numbers::pi * double(table) / 20));
        EXPECT_EQ(shown.milieu->Valeur(40, 30), first);

        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        std::vector<MenuEntry> entries = user.ShownMenu();
        const MenuEntry add = EntryOf(entries, "Add Source Here");
        ASSERT_EQ(add.submenu.size(), 3u);
        EXPECT_TRUE(add.submenu[2].marked);
        EXPECT_FALSE(add.submenu[1].marked);
        EXPECT_TRUE(EntryOf(entries, "Remove Sources").enabled);
        ASSERT_TRUE(user.ChooseMenuItem({"Draw Walls"}));
        ASSERT_TRUE(user.WaitFor([&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Draw;
        }));
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        entries = user.ShownMenu();
        EXPECT_TRUE(EntryOf(entries, "Draw Walls").marked);
        EXPECT_FALSE(EntryOf(entries, "Erase Walls").marked);
        ASSERT_TRUE(user.ChooseMenuItem({"Erase Walls"}));
        ASSERT_TRUE(user.WaitFor([&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Erase;
        }));

        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.ChooseMenuItem({"Remove Sources"}));
        ASSERT_TRUE(user.WaitFor(
            [&] { return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }) == 0; }));

        // Closed without a choice: nothing changes.
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.CloseMenu());
        ASSERT_TRUE(user.WaitFor([&] { return user.ShownMenu().empty(); }));
        EXPECT_EQ(TitleOf(user, shown.window), kPausedTitle);

        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.ChooseMenuItem({"Resume"}));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == kWindowTitle; }));
    });
    EXPECT_TRUE(ok);
}

} // namespace

namespace {

// A source of the medium period at the pointer (key S), stepped table by table: its cell holds
// 0.7 · sin(2π T / 40) after table T of the medium (its clock is the table count), and its wave
// reaches a probe 30 cells away when the medium's wave speed says. With the nine-cell average, a
// long wave moves at c = sqrt(K (1 + 2w) / (4 + 4w)) cells per table (w the diagonal weight 0.36):
// 0.562 for K = 1, so 53 tables for 30 cells. No cell further than n cells from the source can have
// moved after n tables, so the probe is exactly 0 until then.
TEST(WindowTools, SourceWaveReachesAProbeWhenTheWaveSpeedSays) {
    constexpr int32_t kRow = 128;
    constexpr int32_t kColumn = 128;
    constexpr int32_t kDistance = 30;
    constexpr int32_t kTables = 80;
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user); // 256 × 256, zoom 2, tension 1, friction 1
        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->mUserPause.load(); }));
        ASSERT_TRUE(user.MoveMouse(shown.view, BPoint(2 * kColumn + 0.5f, 2 * kRow + 0.5f)));
        ASSERT_TRUE(user.PressKey(shown.window, "s"));
        ASSERT_TRUE(user.WaitFor(
            [&] { return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }) == 1; }));
        const int64_t added = shown.milieu->mTableCount.load();

        int32_t arrival = -1;
        for (int32_t n = 1; n <= kTables; ++n) {
            ASSERT_TRUE(StepOnce(user, shown)) << "table " << n;
            const double phase =
                2 * std::numbers::pi * double(added + n) / WindowTools::kMediumPeriod;
            ASSERT_EQ(shown.milieu->Valeur(kRow, kColumn),
                      static_cast<float>(0.7f * std::sin(phase)))
                << "table " << n;
            // Held at rest, so that nothing is left to jump once the source goes.
            ASSERT_EQ(shown.milieu->mVitesses[kRow * kPlaneSide + kColumn], 0.0f) << "table " << n;
            const float probe = shown.milieu->Valeur(kRow, kColumn + kDistance);
            if (n <= kDistance) {
                ASSERT_EQ(probe, 0.0f) << "table " << n;
            }
            if (arrival < 0 && std::fabs(probe) > 0.01f)
                arrival = n;
        }
        const double speed = std::sqrt((1 + 2 * 0.36) / (4 + 4 * 0.36));
        const double expected = kDistance / speed;
        EXPECT_GT(arrival, 0);
        EXPECT_NEAR(arrival, expected, 0.15 * expected) << "arrived after " << arrival;
        // The source keeps its cell but moves nothing else of its own: removed, its cell
        // becomes an ordinary one again.
        ASSERT_TRUE(user.PressKey(shown.window, "s", B_SHIFT_KEY));
        ASSERT_TRUE(user.WaitFor(
            [&] { return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }) == 0; }));
        acquire_sem(shown.milieu->mSem);
        EXPECT_EQ(shown.milieu->mTableHook, nullptr);
        release_sem(shown.milieu->mSem);
    });
    EXPECT_TRUE(ok);
}

// Sixty-four sources at most: the sixty-fifth key press adds nothing, and the menu's item is
// then disabled.
TEST(WindowTools, AtMostSixtyFourSources) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user);
        const auto count = [&] {
            return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); });
        };
        for (int32_t i = 1; i <= 65; ++i) {
            ASSERT_TRUE(user.MoveMouse(shown.view, BPoint(6.5f * i, 40.5f + 2 * (i % 7))));
            ASSERT_TRUE(user.PressKey(shown.window, "s"));
            ASSERT_TRUE(user.WaitFor([&] { return count() == std::min(i, 64); }));
        }
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(100, 100)));
        EXPECT_FALSE(EntryOf(user.ShownMenu(), "Add Source Here").enabled);
        ASSERT_TRUE(user.CloseMenu());
        EXPECT_EQ(count(), 64);
    });
    EXPECT_TRUE(ok);
}

} // namespace

namespace {

// Strokes with the primary button from one view point to another: waits until the pulse has
// painted at the start, moves, waits until it has painted at the end, releases.
void Stroke(UserDriver& user, const Shown& shown, BPoint from, BPoint to,
            const std::function<bool()>& startDone, const std::function<bool()>& endDone) {
    ASSERT_TRUE(user.MoveMouse(shown.view, from));
    ASSERT_TRUE(user.PressMouse(shown.view, from, B_PRIMARY_MOUSE_BUTTON));
    ASSERT_TRUE(user.WaitFor(startDone));
    ASSERT_TRUE(user.MoveMouse(shown.view, to));
    ASSERT_TRUE(user.WaitFor(endDone));
    ASSERT_TRUE(user.ReleaseMouse(shown.view, to, B_PRIMARY_MOUSE_BUTTON));
    // The pulse has returned once the window takes the lock again.
    shown.window->Lock();
    shown.window->Unlock();
}

// W, then a stroke from the top edge to the bottom one: a wall five cells thick across the
// whole medium, shown in the wall colour. A drop on its left never moves a cell on its right.
// Shift+W and the same stroke erase it: the tension is what it was, the colour is gone.
TEST(WindowTools, DrawnWallStopsAWaveAndErasingGivesTheTensionBack) {
    constexpr int32_t kWallColumn = 100;
    // The stroke's brush: the wall covers kWallColumn ± kRadius.
    constexpr int32_t kRadius = WindowTools::kDefaultBrushRadius;
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user); // 256 × 256, zoom 2, tension 1, friction 1
        const WallMask& walls = shown.window->Look().walls;
        ASSERT_TRUE(user.PressKey(shown.window, "w"));
        ASSERT_TRUE(user.WaitFor([&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Draw;
        }));
        const BPoint top(2 * kWallColumn + 0.5f, 0.5f);
        const BPoint bottom(2 * kWallColumn + 0.5f, 512.5f);
        Stroke(
            user, shown, top, bottom, [&] { return walls.IsWall(0, kWallColumn); },
            [&] { return walls.IsWall(256, kWallColumn); });
        ASSERT_TRUE(user.PressKey(shown.window, "w"));
        ASSERT_TRUE(user.WaitFor([&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Off;
        }));

        for (int32_t row = 0; row <= 256; ++row) {
            for (int32_t column = kWallColumn - kRadius; column <= kWallColumn + kRadius;
                 ++column) {
                ASSERT_TRUE(walls.IsWall(row, column)) << row << ", " << column;
                ASSERT_EQ(TensionOf(shown, row, column), 0.0f) << row << ", " << column;
            }
            ASSERT_EQ(TensionOf(shown, row, kWallColumn + kRadius + 1), 1.0f);
        }
        EXPECT_EQ(walls.Count(), 257 * (2 * kRadius + 1));
        const uint32_t wall = shown.window->Look().wallColor;
        ASSERT_TRUE(user.WaitFor([&] {
            Pixels pixels = user.WindowPixels(shown.window);
            return pixels.At(2 * kWallColumn, 256) == wall &&
                   pixels.At(2 * (kWallColumn + kRadius) + 1, 3) == wall &&
                   pixels.At(2 * (kWallColumn + kRadius + 1), 3) != wall;
        }));

        // Without a tool on, the button drops again.
        ASSERT_TRUE(user.PressMouse(shown.view, BPoint(100.5f, 256.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(128, 50) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(100.5f, 256.5f), B_PRIMARY_MOUSE_BUTTON));
        const int64_t dropped = shown.milieu->mTableCount.load();
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->mTableCount.load() > dropped + 300; },
                                 60000000));
        acquire_sem(shown.milieu->mSem);
        int32_t movedRight = 0;
        for (int32_t row = 0; row <= 256; ++row)
            for (int32_t column = kWallColumn - kRadius; column <= 256; ++column)
                movedRight += shown.milieu->mValeurs[row * kPlaneSide + column] != 0.0f;
        // The wave reached the wall, and 300 tables are long enough to cross the medium.
        const float nearWall = shown.milieu->mValeurs[128 * kPlaneSide + kWallColumn - 5];
        const float farLeft = shown.milieu->mValeurs[200 * kPlaneSide + 20];
        release_sem(shown.milieu->mSem);
        EXPECT_EQ(movedRight, 0);
        EXPECT_NE(nearWall, 0.0f);
        EXPECT_NE(farLeft, 0.0f);

        ASSERT_TRUE(user.PressKey(shown.window, "W", B_SHIFT_KEY));
        ASSERT_TRUE(user.WaitFor([&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Erase;
        }));
        Stroke(
            user, shown, top, bottom, [&] { return !walls.IsWall(0, kWallColumn); },
            [&] { return !walls.IsWall(256, kWallColumn); });
        EXPECT_TRUE(walls.IsEmpty());
        for (int32_t row = 0; row <= 256; ++row)
            for (int32_t column = kWallColumn - kRadius; column <= kWallColumn + kRadius; ++column)
                ASSERT_EQ(TensionOf(shown, row, column), 1.0f) << row << ", " << column;
        EXPECT_TRUE(user.WaitFor(
            [&] { return user.WindowPixels(shown.window).At(2 * kWallColumn, 256) != wall; }));
    });
    EXPECT_TRUE(ok);
}

} // namespace

namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        char name[] = "/tmp/ondara-tools-XXXXXX";
        mPath = mkdtemp(name) ? name : "";
    }
    ~TemporaryFolder() {
        chmod(mPath.c_str(), 0700);
        std::filesystem::remove_all(mPath);
    }
    const std::string& Path() const { return mPath; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mPath))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string mPath;
};

std::string Head(const std::string& path, size_t bytes) {
    std::ifstream file(path, std::ios::binary);
    std::string head(bytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The picture of a paused window with a drop and a wall in it is exactly what the window
// shows, pixel for pixel and at its zoom; the name's extension picks the format, and a name
// without one is saved as PNG, asking first when a file has that name.
TEST(WindowTools, SavePictureWritesWhatTheWindowShows) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        WindowSettings settings;
        settings.pixelZoom = 3;
        settings.dimensionX = 160;
        settings.dimensionY = 120;
        Shown shown = Show(user, settings);
        ASSERT_TRUE(user.PressMouse(shown.view, BPoint(240.5f, 180.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(60, 80) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(240.5f, 180.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.PressKey(shown.window, "w"));
        ASSERT_TRUE(user.WaitFor([&] {
            return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Draw;
        }));
        Stroke(
            user, shown, BPoint(30.5f, 30.5f), BPoint(90.5f, 60.5f),
            [&] { return shown.window->Look().walls.IsWall(10, 10); },
            [&] { return shown.window->Look().walls.IsWall(20, 30); });
        // Let the wave move away from the drop, then hold it.
        const int64_t tables = shown.milieu->mTableCount.load();
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->mTableCount.load() > tables + 20; }));
        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->mUserPause.load(); }));

        struct Case {
            std::string name;
            std::string file; // what is written
            std::string magic;
            bool fromMenu;
        };
        const Case cases[] = {
            {"picture.png", "picture.png", "\x89PNG", false},
            {"picture.JPG", "picture.JPG", "\xff\xd8\xff", true},
            {"plain", "plain.png", "\x89PNG", false},
            {"picture.bmp", "picture.bmp", "BM", true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.fromMenu) {
                ASSERT_TRUE(OpenMenu(user, shown, BPoint(10, 10)));
                ASSERT_TRUE(user.ChooseMenuItem({"Save Picture\xe2\x80\xa6"}));
            } else {
                ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
            }
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            // The panel offers a name the first time, and then the last one given.
            if (&c == &cases[0]) {
                EXPECT_EQ(user.SavePanelName(), "ondara.png");
            }
            const std::string path = folder.Path() + "/" + c.file;
            ASSERT_TRUE(user.ConfirmSave(folder.Path() + "/" + c.name));
            ASSERT_TRUE(user.WaitFor([&] { return Exists(path); }));
            EXPECT_EQ(Head(path, c.magic.size()), c.magic);
        }
        EXPECT_EQ(folder.Entries().size(), 4u); // no file left half-written beside them

        // "plain" once more: the panel asked about "plain", which is not there, but the file
        // written would be "plain.png", which is. Only the user replaces it; alerts here are
        // answered with their first button, "Cancel".
        const std::string plain = folder.Path() + "/plain.png";
        std::ofstream(plain) << "kept";
        ClearAlerts();
        ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmSave(folder.Path() + "/plain"));
        ASSERT_TRUE(user.WaitFor([&] { return !user.Alerts().empty(); }));
        const AlertRecord asked = user.Alerts().front();
        EXPECT_EQ(asked.text,
                  "A file named \"" + plain + "\" already exists. Do you want to replace it?");
        EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Cancel", "Replace"}));
        EXPECT_EQ(Head(plain, 4), "kept");
        std::filesystem::remove(plain);

        std::unique_ptr<BBitmap> saved(
            BTranslationUtils::GetBitmap((folder.Path() + "/picture.png").c_str()));
        ASSERT_NE(saved, nullptr);
        const Pixels shownPixels = user.WindowPixels(shown.window);
        ASSERT_EQ(saved->Bounds(), BRect(0, 0, 3 * 160, 3 * 120));
        ASSERT_EQ(shownPixels.width, 3 * 160 + 1);
        ASSERT_EQ(shownPixels.height, 3 * 120 + 1);
        const auto* words = static_cast<const uint32_t*>(saved->Bits());
        int32_t different = 0;
        int32_t walls = 0;
        for (int32_t y = 0; y < shownPixels.height; ++y) {
            for (int32_t x = 0; x < shownPixels.width; ++x) {
                const uint32_t word = words[y * shownPixels.width + x] & 0xffffff;
                different += word != shownPixels.At(x, y);
                walls += word == shown.window->Look().wallColor;
            }
        }
        EXPECT_EQ(different, 0);
        EXPECT_GT(walls, 9 * 13 * 5);
    });
    EXPECT_TRUE(ok);
}

// A folder that cannot be written, a device, a format too small for the picture: an alert says
// why, and no file is left.
TEST(WindowTools, SavePictureErrorsGetAnAlertAndLeaveNoFile) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The superuser writes any folder whatever its mode: for it the folder is not tried here
    // (the writer's own tests refuse it a folder of the kernel's).
    const bool superuser = geteuid() == 0;
    if (!superuser) {
        ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
    }
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        ClearAlerts();
        Shown shown = Show(user);
        struct Case {
            std::string path;
            bool replaces; // the panel asks whether to replace what is there
            std::string reason;
        };
        std::vector<Case> cases = {
            {"/dev/full", true, "that name is a pipe, a device or a socket, not a file"},
            {folder.Path() + "/picture.ico", false,
             "that format cannot hold a picture of this size (ICO and CUR at most 256 x 256 "
             "pixels, ICNS a square of 16, 32, 64, 128, 256, 512 or 1024 pixels)"}};
        if (!superuser)
            cases.push_back(
                {folder.Path() + "/picture.png", false, "the folder cannot be written"});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            ClearAlerts();
            ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            ASSERT_TRUE(user.ConfirmSave(c.path));
            if (c.replaces) {
                ASSERT_TRUE(user.WaitFor([&] { return user.AnswerQuestion("Yes"); }));
            }
            ASSERT_TRUE(user.WaitFor([&] { return !user.Alerts().empty(); }));
            const AlertRecord alert = user.Alerts().front();
            EXPECT_EQ(alert.title, "Error Saving Picture");
            EXPECT_EQ(alert.text,
                      "The picture could not be saved as \"" + c.path + "\": " + c.reason + ".");
            EXPECT_EQ(alert.buttons, std::vector<std::string>{"Ok"});
        }
        EXPECT_TRUE(folder.Entries().empty());
        struct stat device {};
        ASSERT_EQ(stat("/dev/full", &device), 0);
        EXPECT_TRUE(S_ISCHR(device.st_mode));
        EXPECT_FALSE(Exists("/dev/full.png"));
        for (const auto& entry : std::filesystem::directory_iterator("/dev"))
            EXPECT_EQ(entry.path().filename().string().rfind(".full", 0), std::string::npos);
        // The window goes on.
        EXPECT_TRUE(Runs(shown));
    });
    EXPECT_TRUE(ok);
}

// The saving thread waits here before it writes, until the test opens the gate; after the
// deadline it goes on, so that a test that fails does not hang.
std::atomic<int32_t> gSavesHeld{0};
std::atomic<sem_id> gSaveGate{-1};

void HoldSave() {
    gSavesHeld.fetch_add(1);
    acquire_sem_etc(gSaveGate.load(), 1, B_RELATIVE_TIMEOUT, kDefaultDeadline);
}

// Saves are held at the gate while it lives; it opens the gate when it goes.
class HeldSaves {
public:
    HeldSaves() {
        gSavesHeld.store(0);
        gSaveGate.store(create_sem(0, "save gate"));
        PictureSaver::SetBeforeWrite(&HoldSave);
    }
    ~HeldSaves() {
        release_sem_etc(gSaveGate.load(), 2, 0);
        PictureSaver::SetBeforeWrite(nullptr);
        delete_sem(gSaveGate.exchange(-1));
    }
    HeldSaves(const HeldSaves&) = delete;
    HeldSaves& operator=(const HeldSaves&) = delete;
    // Saves that have reached the gate, the one let through included.
    int32_t Reached() const { return gSavesHeld.load(); }
    // Lets the save that waits (or the next one) write.
    void Open() { release_sem(gSaveGate.load()); }
};

// Every pixel of the painted area (the last column and row are the boundary's) shows colour.
bool AllShow(const BBitmap& picture, uint32_t colour) {
    const int32_t width = picture.Bounds().IntegerWidth() + 1;
    const int32_t height = picture.Bounds().IntegerHeight() + 1;
    const auto* words = static_cast<const uint32_t*>(picture.Bits());
    for (int32_t y = 0; y < height - 1; ++y)
        for (int32_t x = 0; x < width - 1; ++x)
            if ((words[y * width + x] & 0xffffff) != colour)
                return false;
    return true;
}

// One saving thread, the window's beside it: while the picture is being written (held before
// its write), a drop lands and a key acts. A second Save Picture meanwhile takes the frame of
// its moment, and its file is written once the first is whole; each file shows the frame of
// the moment the user asked.
TEST(WindowTools, APictureIsWrittenWhileTheWindowGoesOn) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        HeldSaves held;
        ClearAlerts();
        Shown shown = Show(user);
        const uint32_t resting = shown.window->Look().colorTable[128];
        const std::string first = folder.Path() + "/resting.png";
        const std::string second = folder.Path() + "/dropped.png";
        ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmSave(first));
        ASSERT_TRUE(user.WaitFor([&] { return held.Reached() == 1; }));

        ASSERT_TRUE(user.PressMouse(shown.view, BPoint(200.5f, 200.5f), B_PRIMARY_MOUSE_BUTTON));
        EXPECT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(100, 100) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(200.5f, 200.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        EXPECT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == kPausedTitle; }));

        ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmSave(second));
        EXPECT_TRUE(folder.Entries().empty());
        held.Open();
        // The second reaches the gate only once the first is written.
        ASSERT_TRUE(user.WaitFor([&] { return held.Reached() == 2; }));
        EXPECT_TRUE(Exists(first));
        EXPECT_FALSE(Exists(second));
        held.Open();
        ASSERT_TRUE(user.WaitFor([&] { return Exists(second); }));

        std::unique_ptr<BBitmap> saved(BTranslationUtils::GetBitmap(first.c_str()));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->Bounds(), BRect(0, 0, 512, 512));
        EXPECT_TRUE(AllShow(*saved, resting));
        saved.reset(BTranslationUtils::GetBitmap(second.c_str()));
        ASSERT_NE(saved, nullptr);
        EXPECT_FALSE(AllShow(*saved, resting));
        EXPECT_EQ(folder.Entries().size(), 2u);
        EXPECT_TRUE(user.Alerts().empty());
    });
    EXPECT_TRUE(ok);
}

// The window closed while its picture is being written: the closing waits for the file, which
// is then whole, and the window and its threads go.
TEST(WindowTools, ClosingDuringASaveFinishesThePicture) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        const int32_t loopers = CountLooperThreads();
        HeldSaves held;
        Shown shown = Show(user);
        const std::string path = folder.Path() + "/closing.png";
        ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmSave(path));
        ASSERT_TRUE(user.WaitFor([&] { return held.Reached() == 1; }));

        ASSERT_TRUE(user.CloseWindow(shown.window));
        // The window waits for the held save, so it is still there to be read.
        ASSERT_TRUE(user.WaitFor([&] { return shown.window->Closing(); }));
        EXPECT_TRUE(folder.Entries().empty());
        held.Open();
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().empty(); }));
        EXPECT_TRUE(user.WaitFor([&] { return CountLooperThreads() == loopers; }));
        std::unique_ptr<BBitmap> saved(BTranslationUtils::GetBitmap(path.c_str()));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->Bounds(), BRect(0, 0, 512, 512));
        EXPECT_EQ(folder.Entries().size(), 1u);
    });
    EXPECT_TRUE(ok);
}

} // namespace

namespace {

// Closing a window works in every tool's state: paused, with sources, with its menu or its save
// panel up, in the middle of a wall stroke. The window goes and so do its threads; the program
// then quits with another window in all those states at once.
TEST(WindowTools, ClosingInEveryToolsState) {
    enum class State { Paused, Sources, MenuShowing, SavePanelShowing, DrawingWalls };
    const State states[] = {State::Paused, State::Sources, State::MenuShowing,
                            State::SavePanelShowing, State::DrawingWalls};
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        const int32_t loopers = CountLooperThreads();
        const auto enter = [&](const Shown& shown, State state) {
            switch (state) {
            case State::Paused:
                ASSERT_TRUE(user.PressKey(shown.window, "Space"));
                ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->mUserPause.load(); }));
                break;
            case State::Sources:
                ASSERT_TRUE(user.MoveMouse(shown.view, BPoint(100, 100)));
                ASSERT_TRUE(user.PressKey(shown.window, "s"));
                ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(50, 50) != 0.0f; }));
                break;
            case State::MenuShowing:
                ASSERT_TRUE(OpenMenu(user, shown, BPoint(100, 100)));
                break;
            case State::SavePanelShowing:
                ASSERT_TRUE(user.PressKey(shown.window, "s", B_CONTROL_KEY));
                ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
                break;
            case State::DrawingWalls:
                ASSERT_TRUE(user.PressKey(shown.window, "w"));
                ASSERT_TRUE(user.WaitFor([&] {
                    return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) ==
                           WallTool::Draw;
                }));
                ASSERT_TRUE(
                    user.PressMouse(shown.view, BPoint(100.5f, 100.5f), B_PRIMARY_MOUSE_BUTTON));
                ASSERT_TRUE(
                    user.WaitFor([&] { return shown.window->Look().walls.IsWall(50, 50); }));
                break;
            }
        };
        for (State state : states) {
            SCOPED_TRACE(static_cast<int>(state));
            Shown shown = Show(user);
            enter(shown, state);
            ASSERT_TRUE(user.CloseWindow(shown.window));
            ASSERT_TRUE(user.WaitFor([&] { return user.Windows().empty(); }));
            EXPECT_TRUE(user.WaitFor([&] { return CountLooperThreads() == loopers; }));
            EXPECT_TRUE(
                user.WaitFor([&] { return user.ShownMenu().empty() && !user.FilePanelShowing(); }));
        }
        // Everything at once, and the program quits. The button held when the last window
        // closed goes up first.
        Shown shown = Show(user);
        ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(100.5f, 100.5f), B_PRIMARY_MOUSE_BUTTON));
        for (State state :
             {State::Sources, State::Paused, State::SavePanelShowing, State::MenuShowing})
            enter(shown, state);
    });
    EXPECT_TRUE(ok);
}

} // namespace
