// Drawn walls in the frame: an empty mask changes no pixel, walls show in their colour in both
// modes, and the colour is one the scale does not show.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/painter/ColorTable.h"
#include "core/painter/FramePainter.h"
#include "core/painter/WallMask.h"
#include "core/painter/testing/FramePlanes.h"
#include "core/painter/testing/ReferencePainter.h"
#include "kernel/CpuFeatures.h"

namespace {

constexpr uint32_t kSentinel = 0xdeadbeef;

// A window's frame buffer with random clips over it.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    clipping_rect bounds{};
    std::vector<clipping_rect> clips;
    std::vector<uint32_t> pixels;

    FrameTarget Target() {
        pixels.assign(static_cast<size_t>(width) * height, kSentinel);
        FrameTarget target;
        target.frameBuffer = pixels.data();
        target.bytesPerRow = width * 4;
        target.windowBounds = bounds;
        target.clipCount = static_cast<uint32_t>(clips.size());
        target.clipList = clips.data();
        return target;
    }
};

class WallMaskTest : public ::testing::TestWithParam<FrameKernel> {
protected:
    void SetUp() override {
        if (GetParam() == FrameKernel::Avx2 && !cpu_has_avx2())
            GTEST_SKIP() << "no AVX2 on this processor";
        BuildColorTable(mPlanes->table, 0x000000, 0x00ffff, 0.07f);
    }

    // Random values and back map, a zoom, a window of the medium's size and a few clips.
    void Scene(uint32_t seed, RenderingMode* mode, int32_t* zoom, Frame* frame) {
        std::mt19937 random(seed);
        const auto uniform = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        std::uniform_real_distribution<float> ripple(-0.8f, 0.8f);
        for (float& v : mPlanes->values)
            v = ripple(random);
        for (uint32_t& p : mPlanes->image)
            p = static_cast<uint32_t>(random()) & 0x00ffffffu;
        *mode = static_cast<RenderingMode>(uniform(0, 1));
        *zoom = seed % 4 == 0 ? uniform(5, 16) : uniform(1, 4);
        const int32_t cells = uniform(4, 600 / *zoom);
        frame->width = *zoom * cells + 1;
        frame->height = *zoom * uniform(4, 600 / *zoom) + 1;
        frame->bounds = {0, 0, frame->width - 1, frame->height - 1};
        frame->clips.clear();
        const int32_t count = uniform(1, 4);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t left = uniform(0, frame->width - 1);
            const int32_t top = uniform(0, frame->height - 1);
            frame->clips.push_back(
                {left, top, uniform(left, frame->width - 1), uniform(top, frame->height - 1)});
        }
    }

    std::unique_ptr<FramePlanes> mPlanes = std::make_unique<FramePlanes>();
    std::unique_ptr<WallMask> mWalls = std::make_unique<WallMask>();
};

// Without a wall, the mask changes no bit of any frame: neither an empty one nor one whose
// walls were all erased again.
TEST_P(WallMaskTest, AnEmptyMaskPaintsEveryFrameAsWithoutIt) {
    auto erased = std::make_unique<WallMask>();
    for (int32_t row = 0; row < kPlaneSide; row += 7)
        ASSERT_TRUE(erased->Set(row, (row * 13) % kPlaneSide, true));
    for (int32_t row = 0; row < kPlaneSide; row += 7)
        ASSERT_TRUE(erased->Set(row, (row * 13) % kPlaneSide, false));
    ASSERT_TRUE(erased->IsEmpty());
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        RenderingMode mode = RenderingMode::ColorScale;
        int32_t zoom = 1;
        Frame frame;
        Scene(seed, &mode, &zoom, &frame);
        FrameSource source = mPlanes->Source(mode, zoom, zoom);
        PaintFrame(source, frame.Target(), GetParam());
        const std::vector<uint32_t> without = frame.pixels;
        source.wallColor = WallColor(mPlanes->table);
        for (const WallMask* walls : {mWalls.get(), erased.get()}) {
            source.walls = walls;
            PaintFrame(source, frame.Target(), GetParam());
            ASSERT_EQ(frame.pixels, without)
                << "seed " << seed << " mode " << static_cast<int32_t>(mode);
        }
    }
}

// Wall cells show the wall colour over their whole block, in both modes, everywhere the
// painting rules paint them; every other pixel is what it was.
TEST_P(WallMaskTest, WallsShowInTheirColourInBothModes) {
    int64_t wallPixels = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        RenderingMode mode = RenderingMode::ColorScale;
        int32_t zoom = 1;
        Frame frame;
        Scene(seed, &mode, &zoom, &frame);
        auto walls = std::make_unique<WallMask>();
        std::mt19937 random(seed * 31);
        for (int32_t i = 0; i < 400; ++i)
            walls->Set(static_cast<int32_t>(random() % 160), static_cast<int32_t>(random() % 160),
                       true);
        FrameSource source = mPlanes->Source(mode, zoom, zoom);
        source.walls = walls.get();
        source.wallColor = WallColor(mPlanes->table);
        PaintFrame(source, frame.Target(), GetParam());
        const std::vector<uint32_t> fast = frame.pixels;
        reference::PaintFrame(source, frame.Target());
        ASSERT_EQ(fast, frame.pixels)
            << "seed " << seed << " mode " << static_cast<int32_t>(mode) << " zoom " << zoom;
        for (uint32_t p : fast)
            wallPixels += p == source.wallColor;
    }
    // Enough walls landed in the clips for the agreement to mean something.
    EXPECT_GT(wallPixels, 1000);
}

INSTANTIATE_TEST_SUITE_P(Writers, WallMaskTest,
                         ::testing::Values(FrameKernel::Sse2, FrameKernel::Avx2),
                         [](const ::testing::TestParamInfo<FrameKernel>& info) {
                             return info.param == FrameKernel::Avx2 ? "Avx2" : "Sse2";
                         });

TEST(WallMask, CountsWhatItHolds) {
    auto walls = std::make_unique<WallMask>();
    EXPECT_TRUE(walls->IsEmpty());
    EXPECT_TRUE(walls->Set(3, 7, true));
    EXPECT_FALSE(walls->Set(3, 7, true));
    EXPECT_TRUE(walls->Set(3, kPlaneSide - 1, true));
    EXPECT_TRUE(walls->Set(kPlaneSide - 1, 0, true));
    EXPECT_EQ(walls->Count(), 3);
    EXPECT_TRUE(walls->IsWall(3, 7));
    EXPECT_FALSE(walls->IsWall(7, 3));
    EXPECT_TRUE(walls->RowHasWalls(3));
    EXPECT_FALSE(walls->RowHasWalls(4));
    EXPECT_TRUE(walls->Set(3, 7, false));
    EXPECT_FALSE(walls->Set(3, 7, false));
    EXPECT_TRUE(walls->RowHasWalls(3));
    EXPECT_TRUE(walls->Set(3, kPlaneSide - 1, false));
    EXPECT_FALSE(walls->RowHasWalls(3));
    EXPECT_EQ(walls->Count(), 1);
}

// Rebuilt from a tension plane, the mask is exactly the cells of tension 0 of the active region:
// a map's zeros and drawn walls alike, walls set before and no longer of tension 0 cleared.
TEST(WallMask, ShowsExactlyTheCellsOfTensionZero) {
    std::vector<float> tensions(kPlaneCells, 0.0f); // beyond the region, as in a medium
    std::mt19937 random(5);
    const int32_t columns = 301; // dimension X 300
    const int32_t rows = 201;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            tensions[r * kPlaneSide + c] = random() % 7 == 0 ? 0.0f : 0.5f;
    tensions[5 * kPlaneSide + 6] = -0.0f;
    tensions[5 * kPlaneSide + 7] = std::numeric_limits<float>::quiet_NaN();
    auto walls = std::make_unique<WallMask>();
    walls->Set(5, 7, true);     // no longer of tension 0
    walls->Set(400, 400, true); // outside the region
    walls->ShowZeroTension(tensions.data(), kPlaneSide, columns, rows);
    int32_t zeros = 0;
    for (int32_t r = 0; r < kPlaneSide; ++r) {
        int32_t inRow = 0;
        for (int32_t c = 0; c < kPlaneSide; ++c) {
            const bool zero = r < rows && c < columns && tensions[r * kPlaneSide + c] == 0.0f;
            ASSERT_EQ(walls->IsWall(r, c), zero) << "cell (" << r << ", " << c << ")";
            inRow += zero;
        }
        ASSERT_EQ(walls->RowHasWalls(r), inRow > 0) << "row " << r;
        zeros += inRow;
    }
    EXPECT_EQ(walls->Count(), zeros);
    EXPECT_TRUE(walls->IsWall(5, 6));
    EXPECT_GT(zeros, 1000);

    // Set and ShowZeroTension keep the same counts: a cell set after it is counted once more.
    EXPECT_TRUE(walls->Set(5, 7, true));
    EXPECT_EQ(walls->Count(), zeros + 1);
    walls->ShowZeroTension(tensions.data(), kPlaneSide, 1000, -1); // no row: nothing
    EXPECT_TRUE(walls->IsEmpty());
    EXPECT_FALSE(walls->RowHasWalls(5));
}

// The wall colour is a grey, as dark as the scale leaves free, that no shown entry has.
TEST(WallColor, IsADarkGreyTheScaleDoesNotShow) {
    struct Case {
        uint32_t color1, color2;
        float slope;
    };
    const Case cases[] = {
        {0x000000, 0x00ffff, 0.07f}, // the panel's default scale: black to cyan
        {0x000000, 0xffffff, 0.07f}, // a grey scale, which holds many greys
        {0x000000, 0xffffff, 0.0f},  // a linear grey ramp
        {0x404040, 0x404040, 0.07f}, // one colour, the first candidate itself
    };
    for (const Case& c : cases) {
        uint32_t table[256];
        BuildColorTable(table, static_cast<int32_t>(c.color1), static_cast<int32_t>(c.color2),
                        c.slope);
        const uint32_t wall = WallColor(table);
        for (int32_t i = 0; i < 255; ++i)
            EXPECT_NE(table[i] & 0xffffff, wall) << "entry " << i;
        const uint32_t red = wall >> 16 & 0xff;
        const uint32_t green = wall >> 8 & 0xff;
        const uint32_t blue = wall & 0xff;
        EXPECT_EQ(red, green);
        EXPECT_LE(blue - red, 1u);
        if (c.slope != 0.0f || c.color1 != 0) {
            EXPECT_LT(red, 0x80u) << std::hex << wall;
        }
    }
    uint32_t scale[256];
    BuildColorTable(scale, 0x000000, 0x00ffff, 0.07f);
    EXPECT_EQ(WallColor(scale), 0x404040u);
}

} // namespace
