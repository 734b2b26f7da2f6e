// What the window shows of the medium beyond its values: cells of tension 0 as walls whatever
// made them, and the colour scale's contrast and ends, which change the colours only.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "core/medium/Milieu2D.h"
#include "core/painter/WallMask.h"
#include "core/scene/Scene.h"
#include "display/AuxView.h"
#include "display/OndaraWindow.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "interface/InterfaceDefs.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-SeeingTest";
constexpr int32_t kZoom = 2;

Scene SmallScene() {
    Scene scene;
    scene.settings.dimensionX = 64;
    scene.settings.dimensionY = 48;
    scene.settings.zoom = kZoom;
    return scene;
}

OndaraWindow* Open(const Scene& scene) {
    const SimulationSettings& s = scene.settings;
    return new OndaraWindow(BRect(10, 10, s.zoom * s.dimensionX + 10, s.zoom * s.dimensionY + 10),
                            scene);
}

// The pixel of a cell's top-left corner.
uint32_t CellPixel(const Pixels& pixels, int32_t x, int32_t y) {
    return pixels.At(x * kZoom, y * kZoom);
}

// The frame shown once it holds still: the window is paused, so it changes no more once the
// last change is painted.
Pixels Settled(UserDriver& user, OndaraWindow* window) {
    Pixels last = user.WindowPixels(window);
    for (int attempt = 0; attempt < 50; ++attempt) {
        snooze(20000);
        Pixels now = user.WindowPixels(window);
        if (now.words == last.words && !now.IsEmpty())
            return now;
        last = now;
    }
    return last;
}

} // namespace

// A tension map whose red is 0 in one column: those cells are walls (tension 0) and show in the
// walls' grey, as drawn walls do, while the cells beside them show the water.
TEST(Seeing, CellsOfTensionZeroFromAMapShowAsWalls) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Scene scene = SmallScene();
        scene.settings.tensionSource = ValueSource::Map;
        ScenePicture map;
        map.name = "column.png";
        map.width = 65;
        map.height = 1;
        for (int32_t x = 0; x < map.width; ++x)
            map.pixels.push_back(x == 20 ? 0xff000000u : 0xffff0000u);
        scene.tensionMap = map;
        OndaraWindow* window = Open(scene);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        const uint32_t wall = window->Look().wallColor & 0x00ffffffu;
        ASSERT_TRUE(user.WaitFor([&] {
            const Pixels pixels = user.WindowPixels(window);
            return !pixels.IsEmpty() && CellPixel(pixels, 20, 10) == wall;
        }));
        const Pixels pixels = user.WindowPixels(window);
        for (int32_t y = 1; y < 48; y += 7)
            EXPECT_EQ(CellPixel(pixels, 20, y), wall) << y;
        EXPECT_NE(CellPixel(pixels, 19, 10), wall);
        EXPECT_NE(CellPixel(pixels, 21, 10), wall);
        ASSERT_TRUE(user.CloseWindow(window));
    });
    EXPECT_TRUE(ok);
}

// A drop, paused: ] doubles the contrast and [ gives exactly the frame back; "Scale Stops at
// Its Ends" shows the drop's crest (above the scale's top) in the scale's end colour, and
// "Scale Wraps" gives the first frame back. Show Medium tints nothing on a uniform medium.
TEST(Seeing, TheScaleChangesTheColoursOnly) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = Open(SmallScene());
        AuxView* view = MouseViewOf(window);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        ASSERT_TRUE(user.PressKey(window, "Space"));
        ASSERT_TRUE(user.WaitFor([&] { return window->Milieu().mUserPause.load(); }));
        const BPoint centre(32 * kZoom, 24 * kZoom);
        ASSERT_TRUE(user.PressMouse(view, centre, B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return view->mDropCount.load() > 0; }));
        ASSERT_TRUE(user.ReleaseMouse(view, centre, B_PRIMARY_MOUSE_BUTTON));
        const Pixels first = Settled(user, window);
        const float crest = window->Milieu().Valeur(24, 32);
        ASSERT_GT(crest, 0.5f) << "the drop's crest lies above the scale's top";

        ASSERT_TRUE(user.PressKey(window, "]"));
        ASSERT_TRUE(user.WaitFor([&] { return user.WindowPixels(window).words != first.words; }));
        ASSERT_TRUE(user.PressKey(window, "["));
        EXPECT_TRUE(user.WaitFor([&] { return user.WindowPixels(window).words == first.words; }));

        ASSERT_TRUE(user.PressKey(window, "m"));
        EXPECT_EQ(Settled(user, window).words, first.words);
        ASSERT_TRUE(user.PressKey(window, "m"));

        window->Lock();
        view->Tools().SetScaleStops(true);
        window->Unlock();
        const uint32_t top = window->Look().colorTable[254] & 0x00ffffffu;
        EXPECT_TRUE(
            user.WaitFor([&] { return CellPixel(user.WindowPixels(window), 32, 24) == top; }));
        window->Lock();
        view->Tools().SetScaleStops(false);
        const bool stops = window->ShownScene().scaleStops;
        window->Unlock();
        EXPECT_FALSE(stops);
        EXPECT_TRUE(user.WaitFor([&] { return user.WindowPixels(window).words == first.words; }));
        ASSERT_TRUE(user.CloseWindow(window));
    });
    EXPECT_TRUE(ok);
}
