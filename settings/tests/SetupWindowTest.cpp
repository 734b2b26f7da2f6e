// Setups from a window's menu and the panel, as a user saves and opens them: a window with
// walls, a source and waves, saved with its waves and opened again, goes on bit for bit; a file
// that cannot be opened gets its alert and opens nothing.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/medium/Milieu2D.h"
#include "core/painter/WallMask.h"
#include "display/AuxView.h"
#include "display/OndaraWindow.h"
#include "display/WindowTools.h"
#include "interface/InterfaceDefs.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr ? runtime : "/tmp";
}

struct Running {
    OndaraWindow* window = nullptr;
    AuxView* view = nullptr;
    Milieu2D* milieu = nullptr;
};

Running RunningOf(OndaraWindow* window) {
    Running running;
    running.window = window;
    window->Lock();
    running.view = dynamic_cast<AuxView*>(window->FindView("OndaraMouseView"));
    window->Unlock();
    running.milieu = &window->Milieu();
    return running;
}

// Paused, and the table that may have been in progress when the pause came is over.
bool Pause(UserDriver& user, const Running& running) {
    if (!user.PressKey(running.window, "Space") ||
        !user.WaitFor([&] { return running.milieu->mUserPause.load(); }))
        return false;
    acquire_sem(running.milieu->mSem);
    release_sem(running.milieu->mSem);
    return true;
}

bool Steps(UserDriver& user, const Running& running, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const int64_t before = running.milieu->mTableCount.load();
        if (!user.PressKey(running.window, "n") ||
            !user.WaitFor([&] { return running.milieu->mTableCount.load() == before + 1; }))
            return false;
    }
    return true;
}

// Every value, velocity and tension of the active region, as bits; the window is paused, so
// the semaphore waits for nothing but a step in progress.
std::vector<uint32_t> PlanesOf(const Running& running) {
    const Milieu2D& medium = *running.milieu;
    std::vector<uint32_t> bits;
    acquire_sem(medium.mSem);
    for (int32_t y = 0; y <= medium.mDimensionY; ++y) {
        for (int32_t x = 0; x <= medium.mDimensionX; ++x) {
            const int32_t cell = y * kPlaneSide + x;
            uint32_t word[3];
            const float value = medium.Valeur(y, x);
            std::memcpy(&word[0], &value, 4);
            std::memcpy(&word[1], &medium.mVitesses[cell], 4);
            std::memcpy(&word[2], &medium.mTensions[cell], 4);
            bits.insert(bits.end(), word, word + 3);
        }
    }
    release_sem(medium.mSem);
    return bits;
}

OndaraWindow* OpenThroughThePanel(UserDriver& user, OndaraSettingsWindow* panel,
                                  OndaraWindow* previous, const std::string& path) {
    if (!user.PressKey(panel, "o", B_CONTROL_KEY) ||
        !user.WaitFor([&] { return user.FilePanelShowing(); }) || !user.ConfirmFiles({path}))
        return nullptr;
    OndaraWindow* opened = nullptr;
    user.WaitFor([&] {
        opened = ReadLatestWindow(panel);
        return opened != nullptr && opened != previous;
    });
    return opened != previous ? opened : nullptr;
}

} // namespace

// Walls drawn, a source placed, a drop made and tables stepped; saved with its waves and
// opened again through the panel's Ctrl+O. The new window runs on at once: paused, and the
// first stepped to the same table count, both hold the same planes to the bit, and still do
// after more steps of each. The new window is named after its file, and the panel shows the
// setup's settings.
TEST(SetupWindow, SavedWithItsWavesItGoesOnBitForBit) {
    const std::string path = RuntimeFolder() + "/lesson.ondara";
    std::filesystem::remove(path);
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.Type(panel->FrictionValueField(), "0.999", Commit::LeaveField));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).frictionConstant == 0.999f; }));
        OndaraWindow* first = Restart(user, panel);
        ASSERT_NE(first, nullptr);
        const Running a = RunningOf(first);
        ASSERT_TRUE(Pause(user, a));

        ASSERT_TRUE(user.PressKey(a.window, "w"));
        // Held until the pulse has drawn there, as a user holds it.
        ASSERT_TRUE(user.PressMouse(a.view, BPoint(300, 100), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return first->Look().walls.Count() > 0; }));
        ASSERT_TRUE(user.MoveMouse(a.view, BPoint(300, 400)));
        ASSERT_TRUE(user.WaitFor([&] { return first->Look().walls.IsWall(199, 150); }));
        ASSERT_TRUE(user.ReleaseMouse(a.view, BPoint(300, 400), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.PressKey(a.window, "w"));
        ASSERT_TRUE(user.MoveMouse(a.view, BPoint(120, 256)));
        ASSERT_TRUE(user.PressKey(a.window, "s"));
        // The keys reach the window's thread in order but later than the press may: the press
        // waits until the tool is off and the source is in.
        ASSERT_TRUE(user.WaitFor([&] {
            first->Lock();
            const bool ready =
                a.view->Tools().Walls() == WallTool::Off && a.view->Tools().SourceCount() == 1;
            first->Unlock();
            return ready;
        }));
        ASSERT_TRUE(user.PressMouse(a.view, BPoint(200, 200), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return a.view->mDropCount.load() > 0; }));
        ASSERT_TRUE(user.ReleaseMouse(a.view, BPoint(200, 200), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(Steps(user, a, 25));
        first->Lock();
        const bool walls = first->ShownScene().HasWalls();
        const size_t sources = first->ShownScene().sources.size();
        first->Unlock();
        ASSERT_TRUE(walls);
        ASSERT_EQ(sources, 1u);

        ASSERT_TRUE(user.PressMouse(a.view, BPoint(10, 10), B_SECONDARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.ReleaseMouse(a.view, BPoint(10, 10), B_SECONDARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return !user.ShownMenu().empty(); }));
        ASSERT_TRUE(user.ChooseMenuItem({"Save Setup with Waves\xe2\x80\xa6"}));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        EXPECT_EQ(user.SavePanelName(), "untitled.ondara");
        ASSERT_TRUE(user.ConfirmSave(path));
        ASSERT_TRUE(user.WaitFor([&] { return std::filesystem::exists(path); }));

        OndaraWindow* second = OpenThroughThePanel(user, panel, first, path);
        ASSERT_NE(second, nullptr);
        const Running b = RunningOf(second);
        ASSERT_TRUE(Pause(user, b));
        const int64_t behind = b.milieu->mTableCount.load() - a.milieu->mTableCount.load();
        ASSERT_GE(behind, 0);
        ASSERT_TRUE(Steps(user, a, behind));
        EXPECT_TRUE(PlanesOf(a) == PlanesOf(b)) << "after " << behind << " tables of the first";
        ASSERT_TRUE(Steps(user, a, 15));
        ASSERT_TRUE(Steps(user, b, 15));
        EXPECT_TRUE(PlanesOf(a) == PlanesOf(b));

        const std::vector<WindowInfo> windows = SimulationWindows(user);
        const bool named = std::any_of(windows.begin(), windows.end(), [](const WindowInfo& w) {
            return w.title.rfind(std::string(kSimulationTitle) + kTitleSeparator + "lesson", 0) ==
                   0;
        });
        EXPECT_TRUE(named);
        EXPECT_EQ(ReadSettings(panel).frictionConstant, 0.999f);
    });
    EXPECT_TRUE(ran);
    std::filesystem::remove(path);
}

// A file that is no setup: the alert says why, no window opens, the panel keeps its settings.
TEST(SetupWindow, AFileThatCannotBeOpenedOpensNothing) {
    const std::string path = RuntimeFolder() + "/not-a-setup.ondara";
    std::ofstream(path) << "{\"format\": \"something else\"}";
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        const SimulationSettings before = ReadSettings(panel);
        const size_t alerts = CountAlerts(user);
        ASSERT_TRUE(user.PressKey(panel, "o", B_CONTROL_KEY));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmFiles({path}));
        ASSERT_TRUE(WaitForAlerts(user, alerts + 1));
        const AlertRecord alert = user.Alerts().back();
        EXPECT_EQ(alert.text.rfind("The setup could not be opened: ", 0), 0u) << alert.text;
        EXPECT_TRUE(SimulationWindows(user).empty());
        EXPECT_EQ(ReadSettings(panel), before);
    });
    EXPECT_TRUE(ran);
    std::filesystem::remove(path);
}
