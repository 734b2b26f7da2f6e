// The simulation window's tools, used as a user uses them: keys on the window, the pop-up menu
// on the secondary button, the save panel, and the mouse with a wall tool on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "display/WindowTools.h"
#include "display/painter/WallMask.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "testing/UserDriver.h"
#include "translation/TranslationUtils.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-ToolsTest";

// A window shown and connected, with its mouse view.
struct Shown {
    OndaraWindow* window = nullptr;
    AuxView* view = nullptr;
    Milieu2D* milieu = nullptr;
};

Shown Show(UserDriver& user, const WindowSettings& settings = WindowSettings()) {
    Shown shown;
    shown.window = MakeWindow(settings);
    shown.view = MouseViewOf(shown.window);
    shown.milieu = shown.window->mMilieu;
    EXPECT_TRUE(user.WaitFor([&] { return ReadDirectState(shown.window).connected; }));
    return shown;
}

// The tools' state, read in a thread that holds the window's lock, as the window's own does.
template <typename F> auto WithTools(const Shown& shown, F&& read) {
    shown.window->Lock();
    auto result = read(shown.view->Tools());
    shown.window->Unlock();
    return result;
}

std::string TitleOf(UserDriver& user, const OndaraWindow* window) {
    for (const WindowInfo& info : user.Windows())
        if (user.WindowFor(info) == window)
            return info.title;
    return std::string();
}

// Tables keep coming for 100 ms: the propagation runs.
bool Runs(const Shown& shown) {
    const int64_t before = shown.milieu->mTableCount.load();
    snooze(100000);
    return shown.milieu->mTableCount.load() > before;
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
    const float velocity = shown.milieu->mVitesses[row * kPlaneStride + column];
    release_sem(shown.milieu->mSem);
    return velocity;
}

float TensionOf(const Shown& shown, int32_t row, int32_t column) {
    acquire_sem(shown.milieu->mSem);
    const float tension = shown.milieu->mTensions[row * kPlaneStride + column];
    release_sem(shown.milieu->mSem);
    return tension;
}

// Space pauses: the title says so, no table starts, N and the right arrow each run exactly
// one, and a drop still lands and shows. Space again resumes.
TEST(WindowTools, PauseStepAndResumeFromTheKeys) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user);
        EXPECT_EQ(TitleOf(user, shown.window), "Ondara 0.5");
        ASSERT_TRUE(Runs(shown));

        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == "Ondara 0.5 (paused)"; }));
        EXPECT_TRUE(shown.milieu->mUserPause.load());
        EXPECT_FALSE(Runs(shown));

        for (const char* key : {"n", "N", "Right"})
            EXPECT_TRUE(StepOnce(user, shown, key)) << key;
        EXPECT_FALSE(Runs(shown));

        // A drop while paused: it lands, it shows, and the surface stays where it is.
        const int64_t tables = shown.milieu->mTableCount.load();
        ASSERT_TRUE(user.PressMouse(shown.view, BPoint(200.5f, 200.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(100, 100) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(200.5f, 200.5f), B_PRIMARY_MOUSE_BUTTON));
        const uint32_t centre = shown.window->mColorTable[51]; // 0.7 shows entry 51
        EXPECT_TRUE(user.WaitFor(
            [&] { return user.WindowPixels(shown.window).At(200, 200) == centre; }));
        EXPECT_EQ(shown.milieu->mTableCount.load(), tables);
        EXPECT_EQ(shown.milieu->mPause.load(), 1);

        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == "Ondara 0.5"; }));
        EXPECT_TRUE(Runs(shown));
        // Running, Step does nothing but the tables that run anyway; the title stays.
        EXPECT_TRUE(user.PressKey(shown.window, "n"));
        EXPECT_EQ(TitleOf(user, shown.window), "Ondara 0.5");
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
            ASSERT_TRUE(user.PressMouse(shown.view, BPoint(100.5f, 100.5f), B_PRIMARY_MOUSE_BUTTON));
            ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(50, 50) == 0.7f; }));
            ASSERT_TRUE(user.ReleaseMouse(shown.view, BPoint(100.5f, 100.5f), B_PRIMARY_MOUSE_BUTTON));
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
            EXPECT_EQ(shown.milieu->mFrictions[50 * kPlaneStride + 50], 0.99f);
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
        EXPECT_EQ(Describe(user.ShownMenu()), "Pause [Space]\n"
                                              "Step [N] (disabled)\n"
                                              "Clear [C]\n"
                                              "---\n"
                                              "Save Picture\xe2\x80\xa6 [Ctrl+S]\n"
                                              "---\n"
                                              "Add Source Here [S]\n"
                                              "  Slow (80 tables)\n"
                                              "  Medium (40 tables) (marked)\n"
                                              "  Fast (20 tables)\n"
                                              "Remove Sources [Shift+S] (disabled)\n"
                                              "---\n"
                                              "Draw Walls [W]\n"
                                              "Erase Walls [Shift+W]\n");
        ASSERT_TRUE(user.ChooseMenuItem({"Pause"}));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == "Ondara 0.5 (paused)"; }));

        // The source goes where the menu was opened, with the period chosen.
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        const std::vector<MenuEntry> paused = user.ShownMenu();
        EXPECT_TRUE(EntryOf(paused, "Resume").enabled);
        EXPECT_TRUE(EntryOf(paused, "Step").enabled);
        ASSERT_TRUE(user.MoveMouse(shown.view, BPoint(300, 300)));
        ASSERT_TRUE(user.ChooseMenuItem({"Add Source Here", "Fast (20 tables)"}));
        ASSERT_TRUE(user.WaitFor([&] { return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }) == 1; }));
        EXPECT_EQ(WithTools(shown, [](WindowTools& t) { return t.Period(); }), 20);
        ASSERT_TRUE(StepOnce(user, shown));
        const float first = static_cast<float>(0.7f * std::sin(2 * std::numbers::pi / 20));
        EXPECT_EQ(shown.milieu->Valeur(40, 30), first);

        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        std::vector<MenuEntry> entries = user.ShownMenu();
        const MenuEntry add = EntryOf(entries, "Add Source Here");
        ASSERT_EQ(add.submenu.size(), 3u);
        EXPECT_TRUE(add.submenu[2].marked);
        EXPECT_FALSE(add.submenu[1].marked);
        EXPECT_TRUE(EntryOf(entries, "Remove Sources").enabled);
        ASSERT_TRUE(user.ChooseMenuItem({"Draw Walls"}));
        ASSERT_TRUE(user.WaitFor([&] { return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Draw; }));
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        entries = user.ShownMenu();
        EXPECT_TRUE(EntryOf(entries, "Draw Walls").marked);
        EXPECT_FALSE(EntryOf(entries, "Erase Walls").marked);
        ASSERT_TRUE(user.ChooseMenuItem({"Erase Walls"}));
        ASSERT_TRUE(user.WaitFor([&] { return WithTools(shown, [](WindowTools& t) { return t.Walls(); }) == WallTool::Erase; }));

        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.ChooseMenuItem({"Remove Sources"}));
        ASSERT_TRUE(user.WaitFor([&] { return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); }) == 0; }));

        // Closed without a choice: nothing changes.
        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.CloseMenu());
        ASSERT_TRUE(user.WaitFor([&] { return user.ShownMenu().empty(); }));
        EXPECT_EQ(TitleOf(user, shown.window), "Ondara 0.5 (paused)");

        ASSERT_TRUE(OpenMenu(user, shown, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.ChooseMenuItem({"Resume"}));
        ASSERT_TRUE(user.WaitFor([&] { return TitleOf(user, shown.window) == "Ondara 0.5"; }));
    });
    EXPECT_TRUE(ok);
}

} // namespace
