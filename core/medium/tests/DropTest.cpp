// A drop sets the water's shape at rest. Held down, the mouse stamps the same disc every 10 ms,
// that is every few tables; were the stamped cells left moving, each stamp would put the
// values back while the velocities kept what the tables between stamps gave them, and at a
// steady period the surface would grow without bound (a million times and more within a
// thousand tables). The tables here are the literal reference of the arithmetic, run on a
// medium whose own thread is held; the stamps are the mouse view's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/medium/Drop.h"
#include "core/medium/Milieu2D.h"
#include "core/medium/testing/HeldMedium.h"
#include "core/medium/testing/LiteralTable.h"

namespace {

constexpr int32_t kDimension = 256;
constexpr int32_t kCentre = 128;

// The drop's value at an offset, computed as its definition reads.
float DropValue(int32_t dx, int32_t dy) {
    const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * 0.125);
    return static_cast<float>(0.7 * std::exp(-(((1.5f * d) * 1.5f) * d) * 0.5));
}

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// On still water a drop is exactly the Gaussian disc, at rest: what it always was there.
TEST(DropStamp, OnStillWaterIsTheGaussianDiscAtRest) {
    HeldMedium medium(kDimension, kDimension, Hold::Semaphore);
    medium.FillUniform(1.0f, 1.0f);
    StampDrop(*medium, kCentre, kCentre);
    int32_t written = 0;
    for (int32_t y = 0; y < kPlaneSide; ++y) {
        for (int32_t x = 0; x < kPlaneSide; ++x) {
            const int32_t dx = x - kCentre;
            const int32_t dy = y - kCentre;
            const bool inDisc = dx * dx + dy * dy <= 225;
            written += inDisc;
            const float expected = inDisc ? DropValue(dx, dy) : 0.0f;
            ASSERT_EQ(Bits(medium.Value(y, x)), Bits(expected)) << "column " << x << " row " << y;
            ASSERT_EQ(Bits(medium.Velocity(y, x)), Bits(0.0f)) << "column " << x << " row " << y;
        }
    }
    EXPECT_EQ(written, 709);
}

// Near the fixed edge or over a wall, a drop writes only the cells that move: the edge, what
// lies beyond it and the walls stay at rest (0), and every other cell of the disc takes the
// drop's value. Left displaced, a wall cell would stay so for good, and an edge cell would
// drive the water from outside.
TEST(DropStamp, LeavesTheFixedEdgeAndTheWallsAtRest) {
    constexpr int32_t kDimensionX = 100;
    constexpr int32_t kDimensionY = 80;
    struct Case {
        const char* where;
        int32_t row;
        int32_t column;
        int32_t wallColumn; // a wall down the whole grid, or -1
    };
    for (const Case& c :
         {Case{"by the right edge", 40, kDimensionX - 3, -1},
          Case{"by the bottom edge", kDimensionY - 2, 50, -1},
          Case{"by the top left corner", 4, 4, -1}, Case{"on a wall", 40, 50, 52}}) {
        SCOPED_TRACE(c.where);
        HeldMedium medium(kDimensionX, kDimensionY, Hold::Semaphore);
        medium.FillUniform(1.0f, 1.0f);
        if (c.wallColumn >= 0)
            for (int32_t y = 0; y <= kDimensionY; ++y)
                medium.Tension(y, c.wallColumn) = 0.0f;
        StampDrop(*medium, c.row, c.column);
        for (int32_t y = c.row - kDropRadius; y <= c.row + kDropRadius; ++y) {
            for (int32_t x = c.column - kDropRadius; x <= c.column + kDropRadius; ++x) {
                if (x < 0 || y < 0)
                    continue;
                const int32_t dx = x - c.column;
                const int32_t dy = y - c.row;
                const bool moves =
                    x >= 1 && y >= 1 && x < kDimensionX && y < kDimensionY && x != c.wallColumn;
                const float expected = moves && dx * dx + dy * dy <= 225 ? DropValue(dx, dy) : 0.0f;
                ASSERT_EQ(Bits(medium.Value(y, x)), Bits(expected))
                    << "column " << x << " row " << y;
            }
        }
    }
}

// Scenario: the button held still at the default settings (tension 1, friction 1, 256 × 256),
// the pulse falling every `period` tables.
class SteadyStamps : public ::testing::TestWithParam<int32_t> {};

TEST_P(SteadyStamps, KeepTheSurfaceBelowTenTimesOneDrop) {
    const int32_t period = GetParam();
    constexpr int32_t kTables = 2500;
    HeldMedium medium(kDimension, kDimension, Hold::Semaphore);
    medium.FillUniform(1.0f, 1.0f);
    StampDrop(*medium, kCentre, kCentre);
    const double oneDrop = medium.Energy();
    ASSERT_GT(oneDrop, 0.0);

    double highest = oneDrop;
    double atThousand = 0;
    for (int32_t table = 1; table <= kTables; ++table) {
        LiteralTable(*medium);
        if (table % period == 0)
            StampDrop(*medium, kCentre, kCentre);
        const double energy = medium.Energy();
        highest = std::isnan(energy) ? INFINITY : std::max(highest, energy);
        if (table == 1000)
            atThousand = energy;
    }
    RecordProperty("highest_per_drop", std::to_string(highest / oneDrop));
    RecordProperty("after_1000_per_drop", std::to_string(atThousand / oneDrop));
    EXPECT_LT(highest, 10 * oneDrop)
        << "after 1000 tables: " << atThousand / oneDrop << " times one drop";
}

INSTANTIATE_TEST_SUITE_P(EveryPeriodOfThreeToThirteenTables, SteadyStamps, ::testing::Range(3, 14));
