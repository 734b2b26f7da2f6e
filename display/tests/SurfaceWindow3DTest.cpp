// The 3-D view as a user sees it, on a real X server (Xvfb) with Mesa's OpenGL: key 3 opens
// it beside its window, a drop changes what it shows, a drag turns it and Home brings the first
// view back, and it closes with its window or by its own close button.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Application.h"
#include "display/SurfaceView3D.h"
#include "display/SurfaceWindow3D.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "testing/UserDriver.h"
#include "testing/XServer.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-View3DTest";
constexpr const char* kTitle = "3-D \xe2\x80\x94 Ondara 0.5";

SurfaceWindow3D* Find3DView(UserDriver& user) {
    for (const WindowInfo& info : user.Windows())
        if (info.title == kTitle && info.visible)
            return dynamic_cast<SurfaceWindow3D*>(user.WindowFor(info));
    return nullptr;
}

// What the view shows once it has drawn a few more frames of a surface at rest.
Pixels Settled(UserDriver& user, SurfaceWindow3D* window) {
    const int64_t drawn = window->FramesDrawn();
    EXPECT_TRUE(user.WaitFor([&] { return window->FramesDrawn() > drawn + 3; }));
    return user.ViewPixels(window->View());
}

TEST(SurfaceWindow3D, ShowsTurnsAndClosesWithItsWindow) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/Xvfb")) << "./dev installs Xvfb";
    XServer xserver;
    ASSERT_TRUE(xserver.Running());
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        std::string why;
        ASSERT_TRUE(SurfaceWindow3D::Available(&why)) << why;
        OndaraWindow* window = MakeWindow();
        AuxView* mouse = MouseViewOf(window);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        ASSERT_TRUE(user.PressKey(window, "3"));
        SurfaceWindow3D* view3D = nullptr;
        ASSERT_TRUE(user.WaitFor([&] { return (view3D = Find3DView(user)) != nullptr; }));
        // Beside its window.
        for (const WindowInfo& info : user.Windows()) {
            if (info.title == kTitle) {
                EXPECT_GT(info.frame.left, window->Frame().right);
            }
        }

        // The surface at rest: lit, so not one colour, and not the background alone.
        const Pixels flat = Settled(user, view3D);
        ASSERT_FALSE(flat.IsEmpty());
        const uint32_t corner = flat.At(0, 0);
        const uint32_t middle = flat.At(flat.width / 2, flat.height / 2);
        EXPECT_NE(middle, corner);

        // A drop, then the propagation paused: the surface holds still, changed.
        ASSERT_TRUE(user.PressMouse(mouse, BPoint(256, 256), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return mouse->mDropCount.load() > 0; }));
        ASSERT_TRUE(user.ReleaseMouse(mouse, BPoint(256, 256), B_PRIMARY_MOUSE_BUTTON));
        snooze(100000);
        ASSERT_TRUE(user.PressKey(window, "Space"));
        snooze(50000);
        const Pixels dropped = Settled(user, view3D);
        EXPECT_NE(dropped.words, flat.words);
        EXPECT_EQ(Settled(user, view3D).words, dropped.words);

        // A drag turns it; Home gives the first view back, pixel for pixel.
        SurfaceView3D* view = view3D->View();
        ASSERT_TRUE(user.PressMouse(view, BPoint(100, 200), B_PRIMARY_MOUSE_BUTTON));
        for (int step = 1; step <= 10; ++step) {
            ASSERT_TRUE(user.MoveMouse(view, BPoint(100 + 15 * step, 200 + 3 * step)));
            snooze(30000);
        }
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(250, 230), B_PRIMARY_MOUSE_BUTTON));
        const Pixels turned = Settled(user, view3D);
        EXPECT_NE(turned.words, dropped.words);
        ASSERT_TRUE(user.PressKey(view3D, "Home"));
        ASSERT_TRUE(user.WaitFor([&] { return Settled(user, view3D).words == dropped.words; }));

        // Its own close button, then 3 again; then it closes with its window.
        ASSERT_TRUE(user.CloseWindow(view3D));
        ASSERT_TRUE(user.WaitFor([&] { return Find3DView(user) == nullptr; }));
        ASSERT_TRUE(user.PressKey(window, "3"));
        ASSERT_TRUE(user.WaitFor([&] { return Find3DView(user) != nullptr; }));
        ASSERT_TRUE(user.CloseWindow(window));
        ASSERT_TRUE(user.WaitFor([&] { return Find3DView(user) == nullptr; }));
        ASSERT_TRUE(user.WaitFor([&] {
            for (const WindowInfo& info : user.Windows())
                if (info.title == kTitle)
                    return false;
            return true;
        }));
    });
    EXPECT_TRUE(ok);
}

} // namespace
