// The scene put into a medium: the planes it gives, the surface it carries across media, and
// the sources' one clock.

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "core/medium/Drop.h"
#include "core/medium/testing/HeldMedium.h"
#include "core/scene/Scene.h"
#include "core/scene/SourceDriver.h"

namespace {

Scene SmallScene() {
    Scene scene;
    scene.settings.dimensionX = 40;
    scene.settings.dimensionY = 30;
    return scene;
}

ScenePicture Stripes(int32_t width, int32_t height) {
    ScenePicture picture;
    picture.name = "stripes.png";
    picture.width = width;
    picture.height = height;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<uint32_t>((x * 40 + y) & 0xff) << 16 | 0x1234);
    return picture;
}

bool SamePlanes(HeldMedium& a, HeldMedium& b, int32_t columns, int32_t rows) {
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            if (std::memcmp(&a.Value(x, y), &b.Value(x, y), 4) != 0 ||
                std::memcmp(&a.Velocity(x, y), &b.Velocity(x, y), 4) != 0)
                return false;
    return true;
}

} // namespace

TEST(SceneTest, MapsTileTheGridAndWallsHaveNoTension) {
    Scene scene = SmallScene();
    scene.settings.tensionSource = ValueSource::Map;
    scene.settings.frictionConstant = 0.5f;
    scene.tensionMap = Stripes(7, 5);
    scene.SetWall(3, 4, true);
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count

    for (int32_t y = 0; y < scene.Rows(); ++y) {
        for (int32_t x = 0; x < scene.Columns(); ++x) {
            const uint32_t red = (scene.tensionMap->pixels[(y % 5) * 7 + x % 7] >> 16) & 0xff;
            const float expected = x == 3 && y == 4 ? 0.0f : static_cast<float>(red) / 256.0f;
            ASSERT_EQ(medium.Tension(x, y), expected) << x << "," << y;
            ASSERT_EQ(medium.Friction(x, y), 0.5f);
        }
    }
    EXPECT_EQ(scene.BaseTension(3, 4), static_cast<float>((3 * 40 + 4) & 0xff) / 256.0f);
}

TEST(SceneTest, AMapSourceWithoutAPictureLeavesThePlane) {
    Scene scene = SmallScene();
    scene.settings.frictionSource = ValueSource::Map;
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    medium.FillUniform(1.0f, 0.25f);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    EXPECT_EQ(medium.Friction(5, 5), 0.25f);
    EXPECT_EQ(scene.BaseFriction(5, 5), 0.0f);
}

// A surface captured from one medium and applied to another continues bit for bit: both run
// the same tables from the same state, sources included (their clock is the table count).
TEST(SceneTest, ACapturedSurfaceContinuesBitForBit) {
    Scene scene = SmallScene();
    scene.settings.frictionConstant = 0.999f;
    scene.sources.push_back({10, 12, 17});
    scene.SetWall(20, 15, true);

    HeldMedium first(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *first);
    first.CountFromHere(); // the scene sets the table count
    TableHooks firstHooks;
    SourceDriver firstSources;
    firstSources.Set(firstHooks, *first, scene.sources);
    StampDrop(*first, 15, 20 - 2);
    first.Advance(23);

    Scene saved = scene;
    acquire_sem(first->mSem);
    saved.surface = CaptureSurface(*first);
    release_sem(first->mSem);
    EXPECT_EQ(saved.surface->tableCount, 23);

    HeldMedium second(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(saved, *second);
    second.CountFromHere();
    TableHooks secondHooks;
    SourceDriver secondSources;
    secondSources.Set(secondHooks, *second, saved.sources);
    ASSERT_TRUE(SamePlanes(first, second, scene.Columns(), scene.Rows()));

    first.Advance(41);
    second.Advance(41);
    EXPECT_TRUE(SamePlanes(first, second, scene.Columns(), scene.Rows()));
    EXPECT_EQ(second->mTableCount.load(), 64);
}

// One clock: a source added after table 9 writes what one added at the start writes.
TEST(SceneTest, SourcesFollowTheTableCount) {
    Scene scene = SmallScene();
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    medium.Advance(9);
    TableHooks hooks;
    SourceDriver sources;
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {{5, 6, 20}, {30, 20, 20}, {100, 100, 20}});
    release_sem(medium->mSem);
    EXPECT_EQ(sources.Count(), 2) << "the source outside the grid is left out";
    medium.Advance(1);
    const float expected =
        static_cast<float>(SceneSource::kAmplitude * std::sin(2.0 * std::numbers::pi * 10 / 20));
    EXPECT_EQ(medium.Value(5, 6), expected);
    EXPECT_EQ(medium.Value(30, 20), expected);
    EXPECT_EQ(medium.Velocity(5, 6), 0.0f);

    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {});
    release_sem(medium->mSem);
    EXPECT_EQ(medium->mTableHook, nullptr);
}
