// The scene put into a medium: the planes it gives, the surface it carries across media, and
// the sources' one clock.

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "core/medium/Drop.h"
#include "core/medium/testing/HeldMedium.h"
#include "core/scene/EditStack.h"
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
            if (std::memcmp(&a.Value(y, x), &b.Value(y, x), 4) != 0 ||
                std::memcmp(&a.Velocity(y, x), &b.Velocity(y, x), 4) != 0)
                return false;
    return true;
}

} // namespace

TEST(SceneTest, MapsTileTheGridAndWallsHaveNoTension) {
    Scene scene = SmallScene();
    scene.settings.tensionSource = ValueSource::Map;
    scene.settings.frictionConstant = 0.5f;
    scene.tensionMap = Stripes(7, 5);
    scene.SetWall(4, 3, true);
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count

    for (int32_t y = 0; y < scene.Rows(); ++y) {
        for (int32_t x = 0; x < scene.Columns(); ++x) {
            const uint32_t red = (scene.tensionMap->pixels[(y % 5) * 7 + x % 7] >> 16) & 0xff;
            const float expected = x == 3 && y == 4 ? 0.0f : static_cast<float>(red) / 256.0f;
            ASSERT_EQ(medium.Tension(y, x), expected) << x << "," << y;
            ASSERT_EQ(medium.Friction(y, x), 0.5f);
        }
    }
    EXPECT_EQ(scene.BaseTension(4, 3), static_cast<float>((3 * 40 + 4) & 0xff) / 256.0f);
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
    scene.SetWall(15, 20, true);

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
    EXPECT_EQ(medium.Value(6, 5), expected);
    EXPECT_EQ(medium.Value(20, 30), expected);
    EXPECT_EQ(medium.Velocity(6, 5), 0.0f);

    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {});
    release_sem(medium->mSem);
    EXPECT_EQ(medium->mTableHook, nullptr);
}

// A source on the fixed edge, or under a wall, writes nothing: the edge and the walls stay at
// rest.
TEST(SceneTest, SourcesLeaveTheEdgeAndTheWallsAtRest) {
    Scene scene = SmallScene();
    scene.SetWall(10, 20, true);
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    TableHooks hooks;
    SourceDriver sources;
    const int32_t right = scene.settings.dimensionX;
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {{0, 10, 8}, {right, 12, 8}, {7, 0, 8}, {20, 10, 8}, {9, 9, 8}});
    release_sem(medium->mSem);
    medium.Advance(2);
    EXPECT_EQ(medium.Value(10, 0), 0.0f);
    EXPECT_EQ(medium.Value(12, right), 0.0f);
    EXPECT_EQ(medium.Value(0, 7), 0.0f);
    EXPECT_EQ(medium.Value(10, 20), 0.0f);
    EXPECT_NE(medium.Value(9, 9), 0.0f) << "an interior source writes its cell";
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {});
    release_sem(medium->mSem);
}

// Amplitude and phase enter the one clock's wave; a line drives every cell of its segment in
// phase.
TEST(SceneTest, AmplitudePhaseAndLinesDriveTheirCells) {
    Scene scene = SmallScene();
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    SceneSource point{5, 6, 20};
    point.amplitude = 1.5f;
    point.phase = 90.0f;
    SceneSource line{10, 3, 16};
    line.kind = SourceKind::Line;
    line.x2 = 20;
    line.y2 = 8;
    TableHooks hooks;
    SourceDriver sources;
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {point, line});
    release_sem(medium->mSem);
    medium.Advance(7);
    EXPECT_NEAR(medium.Value(6, 5), 1.5 * std::cos(2 * std::numbers::pi * 7 / 20), 1e-6);
    const float wave = SourceDriver::WaveAt(line, 7);
    EXPECT_NEAR(wave, 0.7 * std::sin(2 * std::numbers::pi * 7 / 16), 1e-6);
    // Every column from 10 to 20 has its one cell of the segment, at the row the slope gives.
    for (int32_t x = 10; x <= 20; ++x) {
        const auto y = static_cast<int32_t>(std::lround(3 + (x - 10) * 5.0 / 10));
        EXPECT_EQ(medium.Value(y, x), wave) << x;
    }
    EXPECT_NE(medium.Value(8, 21), wave);
}

// A moving source is where its speed and the table count put it, turned back at the edges; it
// spreads itself over the cells around that point, and the cells it left run freely.
TEST(SceneTest, AMovingSourceFollowsTheClockAndTurnsBackAtTheEdges) {
    SceneSource source{30, 15, 20};
    source.vx = 0.5f;
    source.vy = -0.25f;
    constexpr int32_t kDimX = 40, kDimY = 30;
    // x: 30 + 0.5 T, inside columns 1..39: at T = 30 it is at 45 → turned back to 33.
    const SourceDriver::Offset at30 = SourceDriver::OffsetAt(source, 30, kDimX, kDimY);
    EXPECT_DOUBLE_EQ(source.x + at30.dx, 33.0);
    EXPECT_DOUBLE_EQ(source.y + at30.dy, 15 - 7.5);
    // y: 15 − 0.25 T reaches row 1 at T = 56, and comes back down.
    const SourceDriver::Offset at100 = SourceDriver::OffsetAt(source, 100, kDimX, kDimY);
    EXPECT_DOUBLE_EQ(source.y + at100.dy, 1 + (100 - 56) * 0.25);
    // x at T = 100: 80 → 39 − (80 − 39) = −2 → turned back at 1: 4.
    EXPECT_DOUBLE_EQ(source.x + at100.dx, 4.0);
    // Far on, the same formula: 0.5 · T comes back to where it was every 152 tables, with no
    // drift from accumulated steps.
    const SourceDriver::Offset far =
        SourceDriver::OffsetAt(source, 30 + 152 * 6578947, kDimX, kDimY);
    EXPECT_DOUBLE_EQ(far.dx, at30.dx);
    Scene scene = SmallScene();
    HeldMedium medium(kDimX, kDimY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    SceneSource slow{10, 15, 8};
    slow.vx = 0.25f;
    TableHooks hooks;
    SourceDriver sources;
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {slow});
    release_sem(medium->mSem);
    // One more table beside a medium without the source: the columns of row 15 that differ
    // are those the source writes.
    auto written = [&] {
        Scene now = scene;
        acquire_sem(medium->mSem);
        now.surface = CaptureSurface(*medium);
        release_sem(medium->mSem);
        HeldMedium free(kDimX, kDimY);
        ApplyScene(now, *free);
        free.CountFromHere();
        medium.Advance(1);
        free.Advance(1);
        std::vector<int32_t> columns;
        for (int32_t x = 0; x <= kDimX; ++x)
            if (medium.Value(15, x) != free.Value(15, x))
                columns.push_back(x);
        return columns;
    };
    // After table 4 it is at x = 11: the cells beside it share it, the rest run freely.
    medium.Advance(3);
    EXPECT_EQ(written(), (std::vector<int32_t>{10, 11, 12}));
    // Half-way between two cells (table 6: x = 11.5), it lies on those two.
    medium.Advance(1);
    EXPECT_EQ(written(), (std::vector<int32_t>{11, 12}));
    // Later it has gone on (to x = 20): the cells it left run as they would without it.
    medium.Advance(33);
    EXPECT_EQ(written(), (std::vector<int32_t>{19, 20, 21}));
}

// The painted medium lies over the settings and the maps, and the walls over it.
TEST(SceneTest, PaintedMediumLiesBetweenTheMapsAndTheWalls) {
    Scene scene = SmallScene();
    scene.settings.frictionConstant = 0.9f;
    EXPECT_TRUE(scene.PaintTension(5, 4, 0.5f));
    EXPECT_FALSE(scene.PaintTension(5, 4, 0.5f));
    EXPECT_FALSE(scene.PaintTension(5, 99, 0.5f));
    EXPECT_TRUE(scene.PaintFriction(7, 6, 0.8f));
    EXPECT_TRUE(scene.PaintTension(9, 8, 0.25f));
    scene.SetWall(9, 8, true);
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    EXPECT_EQ(medium.Tension(5, 4), 0.5f);
    EXPECT_EQ(medium.Friction(5, 4), 0.9f);
    EXPECT_EQ(medium.Friction(7, 6), 0.8f);
    EXPECT_EQ(medium.Tension(7, 6), 1.0f);
    EXPECT_EQ(medium.Tension(9, 8), 0.0f);
    EXPECT_EQ(scene.Tension(9, 8), 0.25f);
    EXPECT_EQ(scene.BaseTension(5, 4), 1.0f);
    EXPECT_TRUE(scene.HasPaint());
    EXPECT_TRUE(scene.PaintTension(5, 4, Scene::kNotPainted));
    EXPECT_EQ(scene.Tension(5, 4), 1.0f);
}

// The stack keeps the last 200 edits; a new edit drops what could be redone, and an edit that
// changed nothing is not kept. Undo and Redo take the scene and the medium back and forth.
TEST(SceneTest, EditStackKeepsTwoHundredStepsAndANewEditEndsRedo) {
    Scene scene = SmallScene();
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    ApplyScene(scene, *medium);
    medium.CountFromHere(); // the scene sets the table count
    EditStack stack;
    for (int32_t i = 0; i < 250; ++i) {
        const int32_t x = i % scene.Columns(), y = i / scene.Columns();
        CellChange change{x, y, CellMediumOf(scene, y, x), CellMediumOf(scene, y, x)};
        change.after.tension = 0.5f;
        const SceneEdit edit = SceneEdit::OfCells({change});
        edit.Do(scene, *medium, {});
        stack.Push(edit);
    }
    EXPECT_EQ(stack.UndoCount(), EditStack::kMaxSteps);
    stack.Push(SceneEdit::OfSources({}, {}));
    EXPECT_EQ(stack.UndoCount(), EditStack::kMaxSteps);
    while (const SceneEdit* edit = stack.Undo())
        edit->Undo(scene, *medium, {});
    // The 50 oldest edits stay: they fell off the stack.
    EXPECT_EQ(medium.Tension(49 / 41, 49 % 41), 0.5f);
    EXPECT_EQ(medium.Tension(50 / 41, 50 % 41), 1.0f);
    EXPECT_EQ(scene.PaintedTension(50 / 41, 50 % 41), Scene::kNotPainted);
    ASSERT_TRUE(stack.CanRedo());
    stack.Redo()->Do(scene, *medium, {});
    EXPECT_EQ(medium.Tension(50 / 41, 50 % 41), 0.5f);
    stack.Push(SceneEdit::OfSources({}, {{3, 3, 20}}));
    EXPECT_FALSE(stack.CanRedo());
}
