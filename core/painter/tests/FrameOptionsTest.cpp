// The scale's options, the medium tint and the walls in the frame: each option picks the entries
// the rules say, every combination agrees with the pixel-by-pixel rules in every writer, and
// every option left off paints exactly the frame painted without it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/painter/ColorTable.h"
#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "core/painter/testing/FramePlanes.h"
#include "core/painter/testing/ReferencePainter.h"
#include "kernel/CpuFeatures.h"

namespace {

constexpr uint32_t kSentinel = 0xdeadbeef;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A window's frame buffer, its bounds and clips; each Target() starts from sentinels.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t slack = 0;
    clipping_rect bounds{};
    std::vector<clipping_rect> clips;
    std::vector<uint32_t> pixels;

    FrameTarget Target() {
        pixels.assign(static_cast<size_t>(width + slack) * height, kSentinel);
        FrameTarget target;
        target.frameBuffer = pixels.data();
        target.bytesPerRow = (width + slack) * 4;
        target.windowBounds = bounds;
        target.clipCount = static_cast<uint32_t>(clips.size());
        target.clipList = clips.data();
        return target;
    }
};

class FrameOptionsTest : public ::testing::TestWithParam<FrameKernel> {
protected:
    void SetUp() override {
        if (GetParam() == FrameKernel::Avx2 && !cpu_has_avx2())
            GTEST_SKIP() << "no AVX2 on this processor";
        // Entry i is 0x00a00000 + i: every pixel says which entry it shows.
        for (uint32_t i = 0; i < 256; ++i)
            mPlanes->table[i] = 0x00a00000u + i;
    }

    // Random values (the odd non-finite or huge one among them), back map, zooms, a window
    // inside or beyond the plane, and a few clips, some reaching out of the window.
    void Scene(std::mt19937& random, FrameSource* source, Frame* frame) {
        const auto uniform = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        const float specials[] = {kInf, -kInf, kNaN, 1e30f, -1e30f, 0.49609375f, -0.5f};
        std::uniform_real_distribution<float> ripple(-1.2f, 1.2f);
        for (float& v : mPlanes->values)
            v = uniform(0, 99) == 0 ? specials[uniform(0, 6)] : ripple(random);
        for (uint32_t& p : mPlanes->image)
            p = static_cast<uint32_t>(random());
        const int32_t hZoom = uniform(0, 3) == 0 ? uniform(5, 16) : uniform(1, 4);
        const int32_t vZoom = uniform(0, 3) == 0 ? uniform(1, 16) : hZoom;
        *source = mPlanes->Source(static_cast<RenderingMode>(uniform(0, 1)), hZoom, vZoom);
        frame->width = hZoom * uniform(4, 700 / hZoom) + 1;
        frame->height = vZoom * uniform(4, 700 / vZoom) + 1;
        frame->slack = uniform(0, 3);
        frame->bounds = {0, 0, frame->width - 1, frame->height - 1};
        frame->clips.clear();
        const int32_t count = uniform(1, 4);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t left = uniform(-5, frame->width - 1);
            const int32_t top = uniform(-5, frame->height - 1);
            frame->clips.push_back(
                {left, top, uniform(left, frame->width + 5), uniform(top, frame->height + 5)});
        }
    }

    std::unique_ptr<FramePlanes> mPlanes = std::make_unique<FramePlanes>();
};

TEST_P(FrameOptionsTest, ValuesPickTheEntriesOfTheirOptions) {
    struct Case {
        float value;
        ScaleEnd end;
        int32_t contrastStep;
        int entry;
    };
    constexpr ScaleEnd W = ScaleEnd::Wraps;
    constexpr ScaleEnd S = ScaleEnd::Stops;
    const Case cases[] = {
        {0.6f, W, 0, 25}, // 281.6: wrapped round to the dark end
        {0.6f, S, 0, 254},        {-0.6f, W, 0, 231},
        {-0.6f, S, 0, 0},         {0.49609375f, W, 0, 0}, // 255 shows as 0 when wrapping
        {0.49609375f, S, 0, 254}, {0.48828125f, S, 0, 253},
        {-0.49609375f, S, 0, 1},  {-0.5f, S, 0, 0},
        {kNaN, S, 0, 0},          {kInf, S, 0, 254},
        {-kInf, S, 0, 0},         {1e30f, S, 0, 254},
        {0.1f, W, 2, 230},  // 0.1 × 1024 + 128 = 230.4
        {0.1f, W, 1, 179},  // × 512: 179.2
        {0.1f, W, -1, 140}, // × 128: 140.8
        {0.1f, W, -2, 134}, // × 64: 134.4
        {0.1f, W, 7, 230},  // beyond ×4: ×4
        {0.1f, W, -9, 134}, // beyond ×¼: ×¼
        {0.25f, W, 1, 0},   // 256 wraps to 0
        {0.25f, S, 1, 254},       {-0.2f, S, 2, 0},
        {0.9f, S, -2, 185},                         // 0.9 × 64 + 128 = 185.6
        {1.9f, W, -2, 249},       {2.1f, W, -2, 6}, // 262.4 wraps
        {2.1f, S, -2, 254},
    };
    const int32_t count = static_cast<int32_t>(std::size(cases));
    // Each case fills a row of 20 cells, so that every writer's wide path and its tail see it.
    for (int32_t zoom : {1, 2, 3, 4, 9}) {
        for (int32_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            for (int32_t column = 0; column < 20; ++column)
                mPlanes->values[column] = c.value;
            Frame frame;
            frame.width = zoom * 20 + 1;
            frame.height = zoom + 1;
            frame.bounds = {0, 0, frame.width - 1, frame.height - 1};
            frame.clips = {frame.bounds};
            FrameSource source = mPlanes->Source(RenderingMode::ColorScale, zoom, zoom);
            source.scale = {c.end, c.contrastStep};
            PaintFrame(source, frame.Target(), GetParam());
            for (int32_t x = 0; x < zoom * 20; ++x)
                ASSERT_EQ(frame.pixels[x], mPlanes->table[c.entry])
                    << "value " << c.value << " case " << i << " zoom " << zoom << " pixel " << x;
        }
    }
}

// Random scenes, each with random scale options, a tint built from random planes and walls:
// the fast painter writes exactly what the rules write, pixel by pixel.
TEST_P(FrameOptionsTest, EveryOptionAgreesWithThePixelByPixelRules) {
    auto tint = std::make_unique<MediumTint>();
    auto walls = std::make_unique<WallMask>();
    std::vector<float> tensions(kPlaneCells);
    std::vector<float> frictions(kPlaneCells);
    int64_t tinted = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto uniform = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        FrameSource source;
        Frame frame;
        Scene(random, &source, &frame);
        source.scale = {uniform(0, 1) == 0 ? ScaleEnd::Wraps : ScaleEnd::Stops, uniform(-3, 3)};
        // A lens, an absorbing layer and zero-tension cells over a uniform medium.
        for (int32_t r = 0; r < kPlaneSide; ++r) {
            for (int32_t c = 0; c < kPlaneSide; ++c) {
                const int32_t roll = uniform(0, 9);
                tensions[r * kPlaneSide + c] = roll == 0 ? 0.0f : roll < 4 ? 0.3f * roll : 1.0f;
                frictions[r * kPlaneSide + c] = roll == 9 ? 0.97f : 1.0f;
            }
        }
        tint->Build(tensions.data(), frictions.data(), kPlaneSide, uniform(0, kPlaneSide),
                    uniform(0, kPlaneSide), 1.0f, 1.0f);
        walls->ShowZeroTension(tensions.data(), kPlaneSide, uniform(0, kPlaneSide),
                               uniform(0, kPlaneSide));
        source.tint = uniform(0, 3) == 0 ? nullptr : tint.get();
        source.walls = uniform(0, 2) == 0 ? nullptr : walls.get();
        source.wallColor = 0x404040;

        PaintFrame(source, frame.Target(), GetParam());
        const std::vector<uint32_t> fast = frame.pixels;
        reference::PaintFrame(source, frame.Target());
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i], frame.pixels[i])
                << "seed " << seed << " mode " << static_cast<int32_t>(source.renderingMode)
                << " zoom " << source.horizontalZoom << "x" << source.verticalZoom << " word " << i;
        // The pixels the tint changed.
        source.tint = nullptr;
        reference::PaintFrame(source, frame.Target());
        for (size_t i = 0; i < fast.size(); ++i)
            tinted += fast[i] != frame.pixels[i];
    }
    // Enough tinted pixels landed in the clips for the agreement to mean something.
    EXPECT_GT(tinted, 100000);
}

// Options left off paint the very frame painted before they existed: the default options
// spelled out, no tint, a tint of a medium that is its constants everywhere, and a cleared one.
TEST_P(FrameOptionsTest, OptionsLeftOffChangeNoPixel) {
    auto uniformTint = std::make_unique<MediumTint>();
    std::vector<float> tensions(kPlaneCells, 0.75f);
    std::vector<float> frictions(kPlaneCells, 0.995f);
    uniformTint->Build(tensions.data(), frictions.data(), kPlaneSide, kPlaneSide, kPlaneSide, 0.75f,
                       0.995f);
    ASSERT_TRUE(uniformTint->IsEmpty());
    auto cleared = std::make_unique<MediumTint>();
    cleared->Build(tensions.data(), frictions.data(), kPlaneSide, kPlaneSide, kPlaneSide, 1.0f,
                   1.0f);
    ASSERT_FALSE(cleared->IsEmpty());
    cleared->Clear();
    ASSERT_TRUE(cleared->IsEmpty());
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        FrameSource plain;
        Frame frame;
        Scene(random, &plain, &frame);
        PaintFrame(plain, frame.Target(), GetParam());
        const std::vector<uint32_t> today = frame.pixels;
        reference::PaintFrame(plain, frame.Target());
        ASSERT_EQ(today, frame.pixels) << "seed " << seed;
        for (const MediumTint* tint :
             {static_cast<MediumTint*>(nullptr), uniformTint.get(), cleared.get()}) {
            FrameSource source = plain;
            source.scale = ScaleOptions{ScaleEnd::Wraps, 0};
            source.tint = tint;
            PaintFrame(source, frame.Target(), GetParam());
            ASSERT_EQ(today, frame.pixels) << "seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, FrameOptionsTest,
                         ::testing::Values(FrameKernel::Sse2, FrameKernel::Avx2),
                         [](const ::testing::TestParamInfo<FrameKernel>& info) {
                             return info.param == FrameKernel::Avx2 ? "Avx2" : "Sse2";
                         });

} // namespace
