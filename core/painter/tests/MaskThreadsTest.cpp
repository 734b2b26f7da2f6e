// The masks are rebuilt in the window's thread while the drawing thread paints from them: no
// data race (the ThreadSanitizer run), and every frame painted meanwhile shows each cell either
// as one build left it or as the next did.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "core/painter/testing/FramePlanes.h"

namespace {

TEST(MaskThreads, RebuildingWhilePaintingShowsOneBuildOrTheOther) {
    auto planes = std::make_unique<FramePlanes>();
    for (uint32_t i = 0; i < 256; ++i)
        planes->table[i] = 0x00a00000u + i;
    auto tint = std::make_unique<MediumTint>();
    auto walls = std::make_unique<WallMask>();
    // Two media, built in turn: all slower with a wall in row 0, or plain and no wall.
    std::vector<float> slower(kPlaneCells, 0.5f);
    std::vector<float> plain(kPlaneCells, 1.0f);
    std::vector<float> frictions(kPlaneCells, 1.0f);
    for (int32_t c = 0; c < 64; ++c)
        slower[c] = 0.0f;
    const uint32_t wall = 0x404040;
    const uint32_t untinted = planes->table[128];
    const uint32_t tinted = [&] {
        std::vector<uint32_t> one(16, 0);
        tint->Build(slower.data(), frictions.data(), kPlaneSide, 64, 64, 1.0f, 1.0f);
        FrameSource source = planes->Source(RenderingMode::ColorScale, 1, 1);
        source.tint = tint.get();
        // Cell (1, 0), in the tinted rows, at pixel (0, 1).
        const clipping_rect bounds{0, 0, 3, 3};
        const clipping_rect clip{0, 1, 3, 2};
        FrameTarget target;
        target.frameBuffer = one.data();
        target.bytesPerRow = 16;
        target.windowBounds = bounds;
        target.clipCount = 1;
        target.clipList = &clip;
        PaintFrame(source, target);
        return one[4];
    }();

    std::atomic<bool> stop{false};
    std::thread builder([&] {
        for (int32_t i = 0; i < 40; ++i) {
            const std::vector<float>& tensions = i % 2 == 0 ? plain : slower;
            tint->Build(tensions.data(), frictions.data(), kPlaneSide, 64, 64, 1.0f, 1.0f);
            walls->ShowZeroTension(tensions.data(), kPlaneSide, 64, 64);
        }
        stop.store(true, std::memory_order_release);
    });
    FrameSource source = planes->Source(RenderingMode::ColorScale, 2, 2);
    source.tint = tint.get();
    source.walls = walls.get();
    source.wallColor = wall;
    std::vector<uint32_t> pixels(129 * 129);
    const clipping_rect bounds{0, 0, 128, 128};
    FrameTarget target;
    target.frameBuffer = pixels.data();
    target.bytesPerRow = 129 * 4;
    target.windowBounds = bounds;
    target.clipCount = 1;
    target.clipList = &bounds;
    int32_t frames = 0;
    int64_t odd = 0;
    while (!stop.load(std::memory_order_acquire) || frames == 0) {
        PaintFrame(source, target);
        ++frames;
        for (int32_t y = 0; y < 128; ++y) {
            for (int32_t x = 0; x < 128; ++x) {
                const uint32_t p = pixels[y * 129 + x];
                odd += p != untinted && p != (y < 2 ? wall : tinted);
            }
        }
    }
    builder.join();
    EXPECT_EQ(odd, 0);
    EXPECT_NE(tinted, untinted);
}

} // namespace
