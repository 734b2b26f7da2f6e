// The shipped absorbing edges, measured on the real medium: the friction map the build writes,
// loaded as the program loads it, on the default grid (256, tension 1), with the program's drop
// in the middle. Energy is the sum of the squares of value and velocity over the active region.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/medium/Drop.h"
#include "core/medium/testing/HeldMedium.h"
#include "pictures/MapLoaders.h"

namespace {

constexpr int kDimension = 256;
constexpr int kMiddle = kDimension / 2;
// Once the first echo from the edges has come back to the middle.
constexpr int kEchoTables[] = {350, 400};

// The program's drop in the middle; the number of cells it wrote.
int Drop(HeldMedium& medium) {
    StampDrop(*medium, kMiddle, kMiddle);
    int cells = 0;
    for (int y = 0; y <= kDimension; ++y)
        for (int x = 0; x <= kDimension; ++x)
            cells += medium.Value(y, x) != 0.0f;
    return cells;
}

struct Energies {
    double atDrop = 0;
    double afterEcho[std::size(kEchoTables)] = {};
};

// Drops into the middle of a medium whose planes are filled, and runs the tables itself.
Energies Measure(HeldMedium& medium) {
    Energies energies;
    EXPECT_EQ(Drop(medium), 709);
    energies.atDrop = medium.Energy();
    int tables = 0;
    for (size_t i = 0; i < std::size(kEchoTables); ++i) {
        for (; tables < kEchoTables[i]; ++tables)
            medium.Table(TableKernel::Auto);
        energies.afterEcho[i] = medium.Energy();
    }
    return energies;
}

TEST(AbsorbingEdges, KeepAtMostThreePercentOfWhatTheSameMediumWithoutThemKeeps) {
    const std::string path = std::string(ONDARA_MAPS_DIR) + "/friction-absorbing-edges.png";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);

    Energies edges;
    float inside = 0;
    {
        HeldMedium medium(kDimension, kDimension);
        medium->InitK(1.0f);
        medium->LoadFMap(&ref);
        inside = medium.Friction(kMiddle, kMiddle);
        ASSERT_GT(inside, 0.99f) << "the map did not load";
        ASSERT_LT(medium.Friction(kMiddle, 0), inside) << "no layer at the edge";
        edges = Measure(medium);
    }
    // Only the layer differs: the map's inside friction everywhere.
    Energies without;
    {
        HeldMedium medium(kDimension, kDimension);
        medium->InitK(1.0f);
        medium->InitF(inside);
        without = Measure(medium);
    }
    EXPECT_EQ(edges.atDrop, without.atDrop);
    for (size_t i = 0; i < std::size(kEchoTables); ++i) {
        const double kept = edges.afterEcho[i] / without.afterEcho[i];
        std::printf("%d tables after the drop: %.2f%% of the energy without the layer\n",
                    kEchoTables[i], 100 * kept);
        EXPECT_LE(kept, 0.03) << kEchoTables[i] << " tables after the drop";
    }
}

// What the layer is measured against: with friction 1 and the fixed edge the echo comes back
// whole. The sum of squares falls to about half of the drop's within 60 tables in any medium,
// as the bump turns into a ring (50.6% before the first echo), so about half is what stays:
// 49.6% at 350 tables, where the echoes meet, and 50.5% at 400.
TEST(AbsorbingEdges, WithFrictionOneAndTheFixedEdgeAboutHalfOfTheDropsEnergyStays) {
    HeldMedium medium(kDimension, kDimension);
    medium->InitK(1.0f);
    medium->InitF(1.0f);
    const Energies energies = Measure(medium);
    for (size_t i = 0; i < std::size(kEchoTables); ++i) {
        const double kept = energies.afterEcho[i] / energies.atDrop;
        std::printf("%d tables after the drop: %.2f%% of the drop's energy\n", kEchoTables[i],
                    100 * kept);
        EXPECT_GE(kept, 0.45) << kEchoTables[i] << " tables after the drop";
    }
}

} // namespace
