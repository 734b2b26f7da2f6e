// The simulation window on the display server: its frame and content, what it shows of a
// resting medium, the full-screen fallback, the independence of two windows and the painting
// of a medium that does not move.

#include <gtest/gtest.h>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-WindowTest";
constexpr uint32_t kBlack = 0x000000;

bool ShowsConnected(OndaraWindow* window) {
    return ReadDirectState(window).connected;
}

struct GeometryCase {
    const char* name;
    WindowSettings settings;
    BRect frame;
    int32_t width;
    int32_t height;
};

class WindowGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(WindowGeometry, FrameContentAndMouseViewFollowTheSettings) {
    const GeometryCase& c = GetParam();
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = MakeWindow(c.settings);
        ASSERT_TRUE(user.WaitFor([&] { return ShowsConnected(window); }));

        std::vector<WindowInfo> windows = user.Windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].title, kWindowTitle);
        EXPECT_EQ(windows[0].frame, c.frame);
        EXPECT_TRUE(windows[0].visible);
        EXPECT_TRUE(windows[0].direct);
        EXPECT_FALSE(windows[0].fullScreen);

        Pixels pixels = user.WindowPixels(window);
        EXPECT_EQ(pixels.width, c.width);
        EXPECT_EQ(pixels.height, c.height);

        window->Lock();
        EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
        EXPECT_EQ(window->Flags(), uint32_t(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
        EXPECT_EQ(window->Workspaces(), uint32_t(B_CURRENT_WORKSPACE));
        EXPECT_EQ(window->PulseRate(), 10000);
        EXPECT_EQ(window->Look().horizontalZoom, c.settings.pixelZoom);
        EXPECT_EQ(window->Look().verticalZoom, c.settings.pixelZoom);
        ASSERT_EQ(window->CountChildren(), 1);
        auto* view = dynamic_cast<AuxView*>(window->ChildAt(0));
        ASSERT_NE(view, nullptr);
        EXPECT_STREQ(view->Name(), "OndaraMouseView");
        EXPECT_EQ(view->Frame(), window->Bounds());
        EXPECT_EQ(view->ResizingMode(), uint32_t(B_FOLLOW_ALL_SIDES));
        EXPECT_EQ(view->Flags(), uint32_t(B_FULL_UPDATE_ON_RESIZE | B_PULSE_NEEDED));
        window->Unlock();

        DirectState state = ReadDirectState(window);
        EXPECT_EQ(state.windowBounds, (clipping_rect{0, 0, c.width - 1, c.height - 1}));
        EXPECT_EQ(state.pixelFormat, B_RGB32);
    });
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WindowGeometry,
    ::testing::Values(
        GeometryCase{"Defaults", WindowSettings(), BRect(10, 10, 522, 522), 513, 513},
        GeometryCase{"ZoomOneFourByFour", WindowSettings{4, 4, 1}, BRect(10, 10, 14, 14), 5, 5},
        GeometryCase{"Unequal", WindowSettings{150, 50, 4}, BRect(10, 10, 610, 210), 601, 201}),
    [](const auto& info) { return std::string(info.param.name); });

// A resting medium: every value 0, so every painted block is entry 128 of the colour table. The
// boundary column and row are not painted: the window's last pixel column and row keep the
// buffer's black.
TEST(OndaraWindow, RestingMediumShowsTheMiddleOfTheScale) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = MakeWindow();
        // Black to cyan at slope 0.07: entry 0 (0, 9, 9), entry 128 (0, 127, 127), entry 255
        // (0, 245, 245).
        EXPECT_EQ(window->Look().colorTable[0], 0x000909u);
        EXPECT_EQ(window->Look().colorTable[128], 0x007F7Fu);
        EXPECT_EQ(window->Look().colorTable[255], 0x00F5F5u);
        const uint32_t middle = window->Look().colorTable[128];

        Pixels pixels;
        ASSERT_TRUE(user.WaitFor([&] {
            pixels = user.WindowPixels(window);
            return !pixels.IsEmpty() && pixels.At(0, 0) == middle && pixels.At(511, 511) == middle;
        }));
        ASSERT_EQ(pixels.width, 513);
        ASSERT_EQ(pixels.height, 513);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 513; ++y) {
            for (int32_t x = 0; x < 513; ++x) {
                const bool edge = x == 512 || y == 512;
                wrong += pixels.At(x, y) != (edge ? kBlack : middle);
            }
        }
        EXPECT_EQ(wrong, 0);
    });
    EXPECT_TRUE(ok);
}

// A screen that refuses windowed direct access: the window goes full screen in its constructor,
// so the very first grant already covers the whole screen.
TEST(OndaraWindow, RefusedWindowModeGoesFullScreenBeforeDrawing) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        SetSupportsWindowMode(false);
        OndaraWindow* window = MakeWindow(WindowSettings{64, 64, 2});
        SetSupportsWindowMode(true);
        EXPECT_TRUE(window->IsFullScreen());
        ASSERT_TRUE(user.WaitFor([&] { return ShowsConnected(window); }));

        std::vector<WindowInfo> windows = user.Windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_TRUE(windows[0].fullScreen);
        // The screen's rectangle, which the window took when it went full screen.
        const BRect screen = window->Frame();
        EXPECT_GT(screen.Width(), 128);

        DirectState state = ReadDirectState(window);
        EXPECT_EQ(state.windowBounds,
                  (clipping_rect{0, 0, int32_t(screen.Width()), int32_t(screen.Height())}));
        // The grid's 129 × 129 pixels are painted from the screen's top-left corner.
        const uint32_t middle = window->Look().colorTable[128];
        EXPECT_TRUE(user.WaitFor([&] {
            Pixels pixels = user.WindowPixels(window);
            return !pixels.IsEmpty() && pixels.At(0, 0) == middle && pixels.At(127, 127) == middle;
        }));
    });
    EXPECT_TRUE(ok);
}

// Two simulation windows; the first is closed by the user. The second keeps its medium, its
// propagation thread (tables go on) and its drawing thread (a drop shows and keeps moving).
TEST(OndaraWindow, ClosingOneOfTwoLeavesTheOtherRunning) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        const int32_t loopersBefore = CountLooperThreads();
        OndaraWindow* first = MakeWindow(WindowSettings{64, 64, 2});
        OndaraWindow* second = MakeWindow(WindowSettings{64, 64, 2});
        ASSERT_TRUE(user.WaitFor([&] { return ShowsConnected(first) && ShowsConnected(second); }));
        ASSERT_EQ(CountLooperThreads(), loopersBefore + 2);
        const int32_t threadsOpen = CountProcessThreads();

        ASSERT_TRUE(user.CloseWindow(first));
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 1; }));
        EXPECT_TRUE(user.WaitFor([&] { return CountLooperThreads() == loopersBefore + 1; }));
        // Its window, drawing and propagation threads have all ended.
        EXPECT_TRUE(user.WaitFor([&] { return CountProcessThreads() <= threadsOpen - 3; }));
        std::vector<WindowInfo> windows = user.Windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].looperToken, int32_t(second->ServerId()));

        const int64_t tables = second->Milieu().mTableCount.load();
        EXPECT_TRUE(
            user.WaitFor([&] { return second->Milieu().mTableCount.load() > tables + 20; }));

        AuxView* view = MouseViewOf(second);
        ASSERT_NE(view, nullptr);
        const uint32_t middle = second->Look().colorTable[128];
        ASSERT_TRUE(user.PressMouse(view, BPoint(64.5f, 64.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return second->Milieu().Valeur(32, 32) != 0.0f; }));
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(64.5f, 64.5f), B_PRIMARY_MOUSE_BUTTON));
        Pixels before;
        ASSERT_TRUE(user.WaitFor([&] {
            before = user.WindowPixels(second);
            return !before.IsEmpty() && before.At(64, 64) != middle;
        }));
        EXPECT_TRUE(user.WaitFor([&] {
            Pixels now = user.WindowPixels(second);
            return !now.IsEmpty() && now.words != before.words;
        }));
    });
    EXPECT_TRUE(ok);
}

// A paused medium: its first frame is painted and then none, though the presentations go on,
// until a drop changes it. Hidden, the window gets no presentation at all; its drawing thread,
// waiting for one, still ends at once when the window closes.
TEST(OndaraWindow, AStillSurfaceIsPaintedOnceAndItsThreadStillEndsAtOnce) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = MakeWindow(WindowSettings{64, 64, 2});
        BMessenger messenger(window);
        Milieu2D& milieu = window->Milieu();
        milieu.mUserPause.store(true);
        // The table in progress ends; none starts after it.
        acquire_sem(milieu.mSem);
        release_sem(milieu.mSem);
        ASSERT_TRUE(user.WaitFor([&] { return window->FramesPainted() >= 1; }));
        const auto presentationsLater = [&](int64_t count) {
            const int64_t skipped = window->FramesSkipped();
            return user.WaitFor([&] { return window->FramesSkipped() >= skipped + count; });
        };
        ASSERT_TRUE(presentationsLater(2));
        const int64_t painted = window->FramesPainted();
        ASSERT_TRUE(presentationsLater(20));
        EXPECT_EQ(window->FramesPainted(), painted);

        AuxView* view = MouseViewOf(window);
        ASSERT_NE(view, nullptr);
        const uint32_t middle = window->Look().colorTable[128];
        ASSERT_TRUE(user.PressMouse(view, BPoint(64.5f, 64.5f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return milieu.Valeur(32, 32) != 0.0f; }));
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(64.5f, 64.5f), B_PRIMARY_MOUSE_BUTTON));
        EXPECT_TRUE(user.WaitFor([&] {
            Pixels pixels = user.WindowPixels(window);
            return !pixels.IsEmpty() && pixels.At(64, 64) != middle;
        }));
        EXPECT_GT(window->FramesPainted(), painted);

        window->Lock();
        window->Hide();
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return !ShowsConnected(window); }));
        messenger.SendMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(user.WaitFor([&] { return !messenger.IsValid(); }));
    });
    EXPECT_TRUE(ok);
}

} // namespace
