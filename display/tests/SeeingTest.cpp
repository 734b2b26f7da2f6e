// What the window shows of the medium beyond its values: cells of tension 0 as walls whatever
// made them, and the colour scale's contrast and ends, which change the colours only; and a
// batch run's picture of a scene, which is the window's.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "core/medium/Milieu2D.h"
#include "core/painter/WallMask.h"
#include "core/scene/Scene.h"
#include "display/AuxView.h"
#include "display/OndaraWindow.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "interface/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "setup/Batch.h"
#include "setup/SetupFile.h"
#include "testing/UserDriver.h"
#include "translation/TranslationUtils.h"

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

// A tension map of one row, stretched over the medium: red 0 (tension 0) in column 20, the
// given colour elsewhere.
ScenePicture ColumnMap(uint32_t water) {
    ScenePicture map;
    map.name = "column.png";
    map.width = 65;
    map.height = 1;
    for (int32_t x = 0; x < map.width; ++x)
        map.pixels.push_back(x == 20 ? 0xff000000u : water);
    return map;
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
        scene.tensionMap = ColumnMap(0xffff0000u);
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

namespace {

// A scene that shows everything a frame is painted from: waves over the whole surface, walls
// drawn and walls of a tension map (red 0 in column 20), the scale's contrast and ends.
Scene LookingScene(RenderingMode mode) {
    Scene scene = SmallScene();
    scene.settings.renderingMode = mode;
    scene.settings.color1 = 0x102030;
    scene.settings.color2 = 0xf0c040;
    scene.settings.tensionSource = ValueSource::Map;
    scene.tensionMap = ColumnMap(0xffc00000u);
    ScenePicture back;
    back.name = "back.png";
    back.width = 16;
    back.height = 16;
    for (int32_t i = 0; i < 16 * 16; ++i)
        back.pixels.push_back(0xff000000u | static_cast<uint32_t>(i * 0x010307));
    scene.backMap = back;
    for (int32_t y = 5; y < 30; ++y)
        scene.SetWall(y, 40, true);
    scene.scaleStops = true;
    scene.contrastStep = 1;
    SceneSurface surface;
    for (int32_t y = 0; y < scene.Rows(); ++y)
        for (int32_t x = 0; x < scene.Columns(); ++x) {
            // Crests beyond the scale's ends at this contrast, and slopes that shift the image.
            surface.values.push_back(0.6f * std::sin(0.3f * x) * std::cos(0.2f * y));
            surface.velocities.push_back(0.0f);
        }
    scene.surface = surface;
    return scene;
}

} // namespace

// The batch run's picture of a setup is what the window's Save Picture writes of the same waves
// (and so what the window shows), pixel for pixel, in both modes: the same colours, contrast and
// ends of the scale, walls drawn and walls of the map alike, and the same image plane.
TEST(Seeing, ABatchPictureIsTheWindowsPicture) {
    char name[] = "/tmp/ondara-seeing-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string folder = name;
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        for (const RenderingMode mode :
             {RenderingMode::ColorScale, RenderingMode::TranslucentImage}) {
            SCOPED_TRACE(static_cast<int32_t>(mode));
            const Scene scene = LookingScene(mode);
            const std::string setup = folder + "/scene.ondara";
            ASSERT_TRUE(WriteSetupFile(scene, Waves::Included, setup, nullptr));
            BatchRequest request;
            request.setup = setup;
            request.tables = 0;
            request.picture = folder + "/batch.png";
            FILE* err = std::tmpfile();
            ASSERT_EQ(RunBatch(request, err), 0);
            std::fclose(err);
            const std::unique_ptr<BBitmap> batch(
                BTranslationUtils::GetBitmap(request.picture.c_str()));
            ASSERT_NE(batch, nullptr);

            OndaraWindow* window = Open(scene);
            AuxView* view = MouseViewOf(window);
            std::vector<float> values(kPlaneCells, 0.0f);
            for (int32_t y = 0; y < scene.Rows(); ++y)
                for (int32_t x = 0; x < scene.Columns(); ++x)
                    values[y * kPlaneSide + x] = scene.surface->values[y * scene.Columns() + x];
            window->Lock();
            const std::unique_ptr<BBitmap> saved(
                view->Tools().Picture(values.data(), window->Look().walls));
            const uint32_t wall = window->Look().wallColor;
            window->Unlock();
            ASSERT_NE(saved, nullptr);
            ASSERT_EQ(batch->Bounds(), saved->Bounds());
            const int32_t width = kZoom * 64 + 1;
            const int32_t height = kZoom * 48 + 1;
            ASSERT_EQ(saved->Bounds(), BRect(0, 0, width - 1, height - 1));
            const auto pixel = [](const BBitmap& bitmap, int32_t x, int32_t y) {
                const auto* row = static_cast<const uint8_t*>(bitmap.Bits()) +
                                  static_cast<size_t>(y) * bitmap.BytesPerRow();
                return reinterpret_cast<const uint32_t*>(row)[x] & 0x00ffffffu;
            };
            int32_t different = 0;
            int32_t walls = 0;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    different += pixel(*batch, x, y) != pixel(*saved, x, y);
                    walls += pixel(*saved, x, y) == (wall & 0x00ffffffu);
                }
            EXPECT_EQ(different, 0);
            // The map's column and the drawn one, each a cell wide.
            EXPECT_GE(walls, kZoom * kZoom * (48 + 25));
            ASSERT_TRUE(user.CloseWindow(window));
        }
    });
    EXPECT_TRUE(ok);
    std::filesystem::remove_all(folder);
}
