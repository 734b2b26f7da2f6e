// The measuring tools as the user drives them: probes added at the pointer, drawn as rings and
// plotted in the probes window with their numbers, recorded exactly after each table, saved as
// CSV; a screen dragged across the waves; the intensity view; the ruler; the cell under the
// pointer in the title.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Application.h"
#include "charts/ChartView.h"
#include "core/medium/Milieu2D.h"
#include "display/ProbesWindow.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "interface/StringView.h"
#include "testbase/Wait.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-ProbesTest";

std::string TitleOf(UserDriver& user, const BWindow* window) {
    for (const WindowInfo& info : user.Windows())
        if (user.WindowFor(info) == window)
            return info.title;
    return std::string();
}

ProbesWindow* FindProbesWindow(UserDriver& user) {
    for (const WindowInfo& info : user.Windows())
        if (auto* probes = dynamic_cast<ProbesWindow*>(user.WindowFor(info)))
            return probes;
    return nullptr;
}

// The window's scene, copied in a thread that holds its lock, as the window's own does.
Scene SceneOf(OndaraWindow* window) {
    window->Lock();
    Scene scene = window->ShownScene();
    window->Unlock();
    return scene;
}

template <typename F> auto WithTools(OndaraWindow* window, AuxView* view, F&& act) {
    window->Lock();
    auto result = act(view->Tools());
    window->Unlock();
    return result;
}

} // namespace

TEST(Probes, AddedAtThePointerRecordedExactlyPlottedAndSaved) {
    BApplication app(kSignature);
    char folder[] = "/tmp/ondara-probes-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = MakeWindow(); // 256 × 256 at zoom 2
        AuxView* view = MouseViewOf(window);
        Milieu2D& milieu = window->Milieu();
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));

        // The pointer over cell (30, 40): its cell and numbers in the title.
        ASSERT_TRUE(user.MoveMouse(view, BPoint(60.5f, 80.5f)));
        ASSERT_TRUE(user.WaitFor([&] {
            return TitleOf(user, window)
                       .rfind(
                           "Ondara 0.5  \xe2\x80\x94  x 30, y 40: value 0.00000, tension 1.0000, "
                           "friction 1.0000",
                           0) == 0;
        })) << TitleOf(user, window);
        ASSERT_TRUE(user.PressKey(window, "s")); // a source there
        ASSERT_TRUE(user.PressKey(window, "p")); // and a probe
        ASSERT_TRUE(user.WaitFor([&] { return FindProbesWindow(user) != nullptr; }));
        ProbesWindow* probes = FindProbesWindow(user);
        EXPECT_EQ(TitleOf(user, probes), "Probes \xe2\x80\x94 Ondara 0.5");
        ASSERT_EQ(SceneOf(window).probes.size(), 1u);
        EXPECT_EQ(SceneOf(window).probes[0], (SceneProbe{30, 40}));
        // Its ring, 4 pixels from the cell's middle pixel (61, 81), in the first probe colour.
        EXPECT_TRUE(user.WaitFor([&] {
            return user.WindowPixels(window).At(61 + 4, 81) == (kProbeColors[0] & 0xffffff);
        }));

        // The plot fills live, and the numbers under it show the source's period.
        EXPECT_TRUE(user.WaitFor([&] {
            const auto lines = user.ChartLines(probes->ProbePlot());
            return lines.size() == 1 && lines[0].first == "x30 y40" && lines[0].second > 200;
        }));
        EXPECT_TRUE(user.WaitFor([&] {
            return user.Label(probes->ProbeLine(0)).find("period 40.00 tables") !=
                   std::string::npos;
        })) << user.Label(probes->ProbeLine(0));

        // Paused and stepped: each recorded value is the cell after its table, bit for bit.
        ASSERT_TRUE(user.PressKey(window, "Space"));
        // Once the title says so, no table is in progress and none starts.
        ASSERT_TRUE(user.WaitFor(
            [&] { return TitleOf(user, window).rfind("Ondara 0.5 (paused)", 0) == 0; }));
        for (int32_t step = 0; step < 5; ++step) {
            const int64_t tables = milieu.mTableCount.load();
            ASSERT_TRUE(user.PressKey(window, "n"));
            ASSERT_TRUE(user.WaitFor([&] { return milieu.mTableCount.load() == tables + 1; }));
            acquire_sem(milieu.mSem);
            const float cell = milieu.Valeur(40, 30);
            release_sem(milieu.mSem);
            const ProbeRecord last = window->ProbeRecords()->Record(1);
            ASSERT_EQ(last.Rows(), 1u);
            EXPECT_EQ(last.tables[0], tables + 1);
            EXPECT_EQ(std::memcmp(&last.values[0], &cell, 4), 0);
        }

        // Saved from the probes window's button: a header and one line per table recorded.
        const std::string path = std::string(folder) + "/probes.csv";
        ASSERT_TRUE(user.ClickLabel("Save Probe Data\xe2\x80\xa6", probes));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmSave(path));
        ASSERT_TRUE(user.WaitFor([&] { return std::filesystem::exists(path); }));
        std::ifstream csv(path);
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "table,x30y40");
        size_t rows = 0;
        while (std::getline(csv, line))
            ++rows;
        EXPECT_EQ(static_cast<int64_t>(rows), window->ProbeRecords()->Tables());

        // Closed, the probes stay; Show Probes brings the window back. Shift+P removes them
        // and their ring.
        ASSERT_TRUE(user.CloseWindow(probes));
        ASSERT_TRUE(user.WaitFor([&] { return FindProbesWindow(user) == nullptr; }));
        EXPECT_EQ(SceneOf(window).probes.size(), 1u);
        WithTools(window, view, [](WindowTools& tools) {
            tools.Probes().ShowProbes();
            return 0;
        });
        ASSERT_TRUE(user.WaitFor([&] { return FindProbesWindow(user) != nullptr; }));
        ASSERT_TRUE(user.PressKey(window, "P", B_SHIFT_KEY));
        ASSERT_TRUE(user.WaitFor([&] { return SceneOf(window).probes.empty(); }));
        EXPECT_TRUE(user.WaitFor([&] {
            return user.WindowPixels(window).At(61 + 4, 81) != (kProbeColors[0] & 0xffffff);
        }));
    });
    EXPECT_TRUE(ok);
    std::filesystem::remove_all(folder);
}

TEST(Probes, AScreenTheIntensityViewAndTheRuler) {
    BApplication app(kSignature);
    const bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = MakeWindow();
        AuxView* view = MouseViewOf(window);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        ASSERT_TRUE(user.MoveMouse(view, BPoint(100.5f, 100.5f)));
        ASSERT_TRUE(user.PressKey(window, "s")); // a source at (50, 50), period 40

        // The screen tool: a line dragged from (100, 20) to (100, 80) becomes a screen.
        WithTools(window, view, [](WindowTools& tools) {
            BMessage choose(kScreenToolCommand);
            return tools.MessageReceived(&choose);
        });
        // Each step waits for the pulse to see it, as a hand is slower than the pulse.
        ASSERT_TRUE(user.MoveMouse(view, BPoint(200.5f, 40.5f)));
        ASSERT_TRUE(user.PressMouse(view, BPoint(200.5f, 40.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return window->Overlay().LineShown(); }));
        ASSERT_TRUE(user.MoveMouse(view, BPoint(200.5f, 160.5f)));
        snooze(100000);
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(200.5f, 160.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return SceneOf(window).screens.size() == 1; }));
        EXPECT_EQ(SceneOf(window).screens[0], (SceneScreen{100, 20, 100, 80, 200}));
        EXPECT_EQ(SceneOf(window).sources.size(), 1u) << "the drag made no drop";
        ASSERT_TRUE(user.WaitFor([&] { return FindProbesWindow(user) != nullptr; }));
        ProbesWindow* probes = FindProbesWindow(user);
        EXPECT_TRUE(user.WaitFor([&] {
            const auto lines = user.ChartLines(probes->ScreenPlot());
            return lines.size() == 1 && lines[0].second == 61;
        }));

        // The intensity view: the average's hook runs only while it shows.
        ASSERT_TRUE(user.PressKey(window, "i"));
        ASSERT_TRUE(user.WaitFor([&] { return window->IntensityShown(); }));
        ASSERT_TRUE(user.WaitFor([&] {
            // The source's own cell is far above the scale: its highest colour.
            return user.WindowPixels(window).At(101, 101) == window->Look().colorTable[254];
        }));
        ASSERT_TRUE(user.PressKey(window, "i"));
        ASSERT_TRUE(user.WaitFor([&] { return !window->IntensityShown(); }));
        EXPECT_FALSE(
            WithTools(window, view, [](WindowTools& t) { return t.Probes().IntensityView(); }));

        // The ruler: 30 cells along a row, in wavelengths of the source.
        ASSERT_TRUE(user.PressKey(window, "l"));
        ASSERT_TRUE(user.MoveMouse(view, BPoint(20.5f, 20.5f)));
        ASSERT_TRUE(user.PressMouse(view, BPoint(20.5f, 20.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return window->Overlay().LineShown(); }));
        ASSERT_TRUE(user.MoveMouse(view, BPoint(80.5f, 20.5f)));
        snooze(100000);
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(80.5f, 20.5f), B_PRIMARY_MOUSE_BUTTON));
        const double wavelength = ProbeTools::Wavelength(1.0, 40);
        ASSERT_GT(wavelength, 10);
        char expected[64];
        std::snprintf(expected, sizeof expected, "ruler 30.0 cells, %.2f wavelengths",
                      30 / wavelength);
        EXPECT_TRUE(user.WaitFor([&] {
            return TitleOf(user, window).find(expected) != std::string::npos;
        })) << TitleOf(user, window)
            << " / " << expected;
    });
    EXPECT_TRUE(ok);
}
