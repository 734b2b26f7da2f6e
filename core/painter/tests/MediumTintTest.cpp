// The medium tint: which cells it tints, in which colour, how strongly, and that walls stay
// walls over it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "core/painter/testing/FramePlanes.h"

namespace {

uint32_t Strength(uint32_t tint) {
    return tint >> 24;
}

uint32_t Color(uint32_t tint) {
    return tint & 0xffffff;
}

// Along each way away from the constants, the strength never falls, starts at the least and
// reaches the most; the colour says which way.
TEST(MediumTint, StrengthGrowsWithTheDifference) {
    struct Case {
        const char* name;
        float tensionConstant;
        float frictionConstant;
        float from; // the tension, or the friction, moving away from its constant
        float to;
        bool tension;
        uint32_t color;
    };
    const Case cases[] = {
        {"slower", 1.0f, 1.0f, 1.0f, 0.01f, true, MediumTint::kSlowerColor},
        {"faster", 0.5f, 1.0f, 0.5f, 2.0f, true, MediumTint::kFasterColor},
        {"absorbing", 1.0f, 1.0f, 1.0f, 0.0f, false, MediumTint::kAbsorbingColor},
        {"absorbing below a lower constant", 2.0f, 0.9f, 0.9f, 0.5f, false,
         MediumTint::kAbsorbingColor},
    };
    for (const Case& c : cases) {
        uint32_t previous = 0;
        for (int32_t i = 0; i <= 400; ++i) {
            const float x = c.from + (c.to - c.from) * static_cast<float>(i) / 400.0f;
            const float tension = c.tension ? x : c.tensionConstant;
            const float friction = c.tension ? c.frictionConstant : x;
            const uint32_t tint =
                MediumTint::CellTint(tension, friction, c.tensionConstant, c.frictionConstant);
            if (i == 0) {
                EXPECT_EQ(tint, 0u) << c.name << ": the constants themselves";
                continue;
            }
            EXPECT_EQ(Color(tint), c.color) << c.name << " at " << x;
            EXPECT_GE(Strength(tint), Strength(previous)) << c.name << " at " << x;
            EXPECT_GE(Strength(tint), MediumTint::kMinStrength) << c.name << " at " << x;
            previous = tint;
        }
        EXPECT_EQ(Strength(previous), MediumTint::kMaxStrength) << c.name;
    }
    // Half the wave speed, a quarter of the tension, is as strong as it goes; a friction above
    // its constant, which absorbs less, is not tinted.
    EXPECT_EQ(Strength(MediumTint::CellTint(0.25f, 1.0f, 1.0f, 1.0f)), MediumTint::kMaxStrength);
    EXPECT_EQ(MediumTint::CellTint(1.0f, 0.95f, 1.0f, 0.9f), 0u);
}

TEST(MediumTint, OddCellsAndBothDifferences) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A wall is no medium, whatever its friction.
    EXPECT_EQ(MediumTint::CellTint(0.0f, 0.5f, 1.0f, 1.0f), 0u);
    EXPECT_EQ(MediumTint::CellTint(-0.0f, 1.0f, 1.0f, 1.0f), 0u);
    // Values that are not a medium's show at full strength rather than not at all.
    for (float odd : {nan, inf, -1.0f})
        EXPECT_EQ(Strength(MediumTint::CellTint(odd, 1.0f, 1.0f, 1.0f)), MediumTint::kMaxStrength)
            << odd;
    EXPECT_EQ(Strength(MediumTint::CellTint(1.0f, -1.0f, 1.0f, 1.0f)), MediumTint::kMaxStrength);
    // Slower and absorbing at once: a colour between the two, as strong as the stronger.
    const uint32_t both = MediumTint::CellTint(0.81f, 0.99f, 1.0f, 1.0f);
    const uint32_t slower = MediumTint::CellTint(0.81f, 1.0f, 1.0f, 1.0f);
    const uint32_t absorbing = MediumTint::CellTint(1.0f, 0.99f, 1.0f, 1.0f);
    EXPECT_EQ(Strength(both), std::max(Strength(slower), Strength(absorbing)));
    for (int shift : {0, 8, 16}) {
        const uint32_t a = MediumTint::kSlowerColor >> shift & 0xff;
        const uint32_t b = MediumTint::kAbsorbingColor >> shift & 0xff;
        const uint32_t mixed = both >> shift & 0xff;
        EXPECT_GE(mixed, std::min(a, b));
        EXPECT_LE(mixed, std::max(a, b));
    }
    EXPECT_NE(Color(both), MediumTint::kSlowerColor);
    EXPECT_NE(Color(both), MediumTint::kAbsorbingColor);
}

// Built from the planes: the active region only, rebuilt whole each time, cut to the plane.
TEST(MediumTint, BuildTintsTheDifferingCellsOfTheActiveRegion) {
    auto tint = std::make_unique<MediumTint>();
    std::vector<float> tensions(kPlaneCells, 1.0f);
    std::vector<float> frictions(kPlaneCells, 1.0f);
    const auto cell = [](int32_t row, int32_t column) { return row * kPlaneSide + column; };
    tensions[cell(3, 4)] = 0.5f;   // a lens cell
    tensions[cell(3, 5)] = 0.0f;   // a wall
    frictions[cell(7, 0)] = 0.9f;  // an absorbing cell
    tensions[cell(9, 300)] = 0.5f; // beyond a 257-column region
    tensions[cell(300, 9)] = 0.5f; // beyond a 257-row region
    tint->Build(tensions.data(), frictions.data(), kPlaneSide, 257, 257, 1.0f, 1.0f);
    EXPECT_EQ(tint->Count(), 2);
    EXPECT_EQ(Color(tint->At(3, 4)), MediumTint::kSlowerColor);
    EXPECT_EQ(Color(tint->At(7, 0)), MediumTint::kAbsorbingColor);
    EXPECT_EQ(tint->At(3, 5), 0u);
    EXPECT_EQ(tint->At(9, 300), 0u);
    EXPECT_EQ(tint->At(300, 9), 0u);
    EXPECT_TRUE(tint->RowHasTint(3));
    EXPECT_FALSE(tint->RowHasTint(4));

    // The whole plane, and then regions beyond it or negative: cut, never read outside.
    tint->Build(tensions.data(), frictions.data(), kPlaneSide, kPlaneSide, kPlaneSide, 1.0f, 1.0f);
    EXPECT_EQ(tint->Count(), 4);
    tint->Build(tensions.data(), frictions.data(), kPlaneSide, 9000, 9000, 1.0f, 1.0f);
    EXPECT_EQ(tint->Count(), 4);
    tint->Build(tensions.data(), frictions.data(), kPlaneSide, -3, kPlaneSide, 1.0f, 1.0f);
    EXPECT_TRUE(tint->IsEmpty());
    EXPECT_FALSE(tint->RowHasTint(3));

    // Against other constants the medium itself differs, the lens cell no longer.
    tint->Build(tensions.data(), frictions.data(), kPlaneSide, 10, 10, 0.5f, 1.0f);
    EXPECT_EQ(tint->Count(), 10 * 10 - 2);
    EXPECT_EQ(tint->At(3, 4), 0u);
    EXPECT_EQ(Color(tint->At(0, 0)), MediumTint::kFasterColor);
}

// Over a tinted cell a wall still shows its own colour; next to it the tint shows, and outside
// the clip nothing is written.
TEST(MediumTint, WallsStayWallColouredOverTheTint) {
    auto planes = std::make_unique<FramePlanes>();
    for (uint32_t i = 0; i < 256; ++i)
        planes->table[i] = 0x00a00000u + i;
    auto tint = std::make_unique<MediumTint>();
    std::vector<float> tensions(kPlaneCells, 0.5f);
    std::vector<float> frictions(kPlaneCells, 1.0f);
    tint->Build(tensions.data(), frictions.data(), kPlaneSide, kPlaneSide, kPlaneSide, 1.0f, 1.0f);
    auto walls = std::make_unique<WallMask>();
    walls->Set(1, 1, true);
    const int32_t zoom = 3;
    std::vector<uint32_t> pixels(12 * 12, 0);
    const clipping_rect bounds{0, 0, 11, 11};
    const clipping_rect clip{0, 0, 8, 11}; // cells 0 and 1 of each row, pixel columns 0..5
    FrameSource source = planes->Source(RenderingMode::ColorScale, zoom, zoom);
    source.tint = tint.get();
    source.walls = walls.get();
    source.wallColor = 0x404040;
    FrameTarget target;
    target.frameBuffer = pixels.data();
    target.bytesPerRow = 12 * 4;
    target.windowBounds = bounds;
    target.clipCount = 1;
    target.clipList = &clip;
    for (FrameKernel kernel : {FrameKernel::Sse2, FrameKernel::Auto}) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        PaintFrame(source, target, kernel);
        EXPECT_EQ(pixels[4 * 12 + 4], 0x404040u); // in the wall cell (1, 1)
        const uint32_t tinted = pixels[0];
        EXPECT_NE(tinted, planes->table[128]);
        // Each channel moved from entry 128's towards the tint's.
        for (int shift : {0, 8, 16}) {
            const int32_t from = static_cast<int32_t>(planes->table[128] >> shift & 0xff);
            const int32_t to = static_cast<int32_t>(MediumTint::kSlowerColor >> shift & 0xff);
            const int32_t got = static_cast<int32_t>(tinted >> shift & 0xff);
            EXPECT_LE(std::abs(got - to), std::abs(from - to)) << shift;
        }
        EXPECT_EQ(pixels[4 * 12 + 1], tinted); // cell (1, 0)
        EXPECT_EQ(pixels[0 * 12 + 6], 0u);     // cell (0, 2), beyond the clip's last cell
    }
}

} // namespace
