// The table and the planes, driven one table at a time with the medium's thread held.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/medium/testing/HeldMedium.h"
#include "core/medium/testing/LiteralTable.h"

namespace {

// 1 / 5.440000057220459 and 0.36000001430511475 / 5.440000057220459.
constexpr float kOrthogonalShare = 0.18382353f;
// The four orthogonal and four diagonal shares add up to 1 (4 × 0.18382353 + 4 × 0.06617647), so a
// cell whose eight neighbours are equal has that same value as its average.
constexpr float kDiagonalShare = 0.06617647f;

// Copies of the planes, advanced by the literal table.
struct Planes {
    // The dimensions are the last active column and row, not counts: columns 0..dimX are active,
    // and only 1..dimX-1 are computed by a table. Cells are addressed as row * kPlaneSide + column
    // whatever the dimensions.
    int dimX = 0;
    int dimY = 0;
    std::vector<float> u, v, k, f;

    // Takes whole planes, the part outside the active region included, so that a later comparison
    // also catches a stray write there. Construct it once the medium is fully set up and before
    // its first table; both then start from the same bits.
    explicit Planes(const Milieu2D& milieu)
        : dimX(milieu.mDimensionX), dimY(milieu.mDimensionY),
          u(milieu.mValeurs, milieu.mValeurs + kPlaneCells),
          v(milieu.mVitesses, milieu.mVitesses + kPlaneCells),
          k(milieu.mTensions, milieu.mTensions + kPlaneCells),
          f(milieu.mFrictions, milieu.mFrictions + kPlaneCells) {}

    void Table() { LiteralTable(dimX, dimY, u.data(), v.data(), k.data(), f.data()); }
};

// Empty when every cell of both planes holds the same bits; otherwise the first difference.
std::string FirstDifference(const Planes& expected, const Milieu2D& milieu) {
    const std::pair<const char*, std::pair<const float*, const float*>> planes[] = {
        {"value", {expected.u.data(), milieu.mValeurs}},
        {"velocity", {expected.v.data(), milieu.mVitesses}},
    };
    for (const auto& [name, cells] : planes) {
        // Comparing bytes rather than floats tells +0 from -0, which == would call equal, and lets
        // identical NaNs match. The cell by cell search below runs only for a plane that differs.
        if (std::memcmp(cells.first, cells.second, kPlaneCells * sizeof(float)) == 0)
            continue;
        for (int i = 0; i < kPlaneCells; ++i) {
            const auto want = std::bit_cast<uint32_t>(cells.first[i]);
            const auto got = std::bit_cast<uint32_t>(cells.second[i]);
            if (want != got) {
                char text[160];
                // %a prints the floats in hexadecimal, so two values that differ only in the last
                // bit still read differently in the message.
                snprintf(text, sizeof text, "%s plane at column %d row %d: %a expected, %a got",
                         name, i % kPlaneSide, i / kPlaneSide, cells.first[i], cells.second[i]);
                return text;
            }
        }
    }
    return {};
}

// Two planes that both overflowed to the same infinities or NaNs would still compare as identical,
// so RandomPlanes asks this as well.
bool AllFinite(const std::vector<float>& cells) {
    for (float cell : cells)
        if (!std::isfinite(cell))
            return false;
    return true;
}

// Holds no state: each test builds its own medium and passes GetParam() to Table, so every
// available kernel has to meet the same expectations.
class TableTest : public ::testing::TestWithParam<TableKernel> {};

// The result becomes part of the test's name, for which GoogleTest accepts only letters, digits
// and underscores, and no duplicates within a suite.
std::string KernelParamName(const ::testing::TestParamInfo<TableKernel>& info) {
    return KernelName(info.param);
}

TEST_P(TableTest, SingleDisplacedCellSpreadsToItsEightNeighbours) {
    HeldMedium milieu(20, 20);
    milieu->InitK(1.0f);
    milieu->InitF(1.0f);
    milieu->SetValeur(10, 10, 1.0f);
    milieu.Table(GetParam());

    // With tension 1 the centre's velocity is the average of its neighbours, 0, minus its own
    // value, 1; adding that to the value brings it to 0. The neighbours nevertheless receive their
    // share of the old 1, so a kernel must not let a velocity depend on a value already moved in
    // the same table.
    EXPECT_EQ(milieu.Velocity(10, 10), -1.0f);
    EXPECT_EQ(milieu.Value(10, 10), 0.0f);
    for (int y = 0; y < kPlaneSide; ++y) {
        for (int x = 0; x < kPlaneSide; ++x) {
            const int dx = std::abs(x - 10);
            const int dy = std::abs(y - 10);
            if (dx > 1 || dy > 1) {
                ASSERT_EQ(milieu.Value(y, x), 0.0f) << "column " << x << " row " << y;
                ASSERT_EQ(milieu.Velocity(y, x), 0.0f) << "column " << x << " row " << y;
            } else if (dx + dy == 1) {
                EXPECT_FLOAT_EQ(milieu.Velocity(y, x), kOrthogonalShare);
                EXPECT_FLOAT_EQ(milieu.Value(y, x), kOrthogonalShare);
            } else if (dx + dy == 2) {
                EXPECT_FLOAT_EQ(milieu.Velocity(y, x), kDiagonalShare);
                EXPECT_FLOAT_EQ(milieu.Value(y, x), kDiagonalShare);
            }
        }
    }
}

TEST_P(TableTest, FlatSurfaceStaysFlat) {
    HeldMedium milieu(40, 30);
    milieu->InitK(1.3f);
    milieu->InitF(0.97f);
    // The boundary ring is filled too, hence <=. Left at 0, it would pull on the cells beside it
    // and the surface would not stay flat.
    for (int y = 0; y <= 30; ++y)
        for (int x = 0; x <= 40; ++x)
            milieu.Value(y, x) = 0.3f;
    for (int table = 0; table < 50; ++table)
        milieu.Table(GetParam());
    for (int y = 0; y <= 30; ++y) {
        for (int x = 0; x <= 40; ++x) {
            // The comparison is exact on purpose: the average of eight equal values must leave no
            // rounding residue at all, since a velocity, however small, would be carried on from
            // table to table.
            ASSERT_EQ(milieu.Value(y, x), 0.3f) << "column " << x << " row " << y;
            ASSERT_EQ(milieu.Velocity(y, x), 0.0f) << "column " << x << " row " << y;
        }
    }
}

// Without tension the neighbours do not matter: the friction alone decides the velocity.
struct TensionlessCase {
    const char* name;
    float friction;
    bool velocityPersists;
};

TEST_P(TableTest, WithoutTensionOnlyFrictionActs) {
    const TensionlessCase cases[] = {
        {"F = 1: every velocity persists, every value moves by it each table", 1.0f, true},
        {"F = 0: every velocity vanishes at once, values never change", 0.0f, false},
    };
    for (const TensionlessCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeldMedium milieu(24, 18);
        milieu->InitK(0.0f);
        milieu->InitF(c.friction);
        std::vector<float> initial(kPlaneCells);
        for (int y = 0; y <= 18; ++y) {
            for (int x = 0; x <= 24; ++x) {
                // Values are multiples of 1/4 and velocities multiples of 1/8, all small, so every
                // sum below is exact in a float and can be compared with ==. At column 3, row 1
                // the value is 24 % 11 * 0.25 - 1 = -0.5 and the velocity 0.25; with friction 1,
                // five tables bring the value to 0.75.
                milieu.Value(y, x) = static_cast<float>((x * 7 + y * 3) % 11) * 0.25f - 1.0f;
                initial[y * kPlaneSide + x] = milieu.Value(y, x);
                if (x > 0 && x < 24 && y > 0 && y < 18)
                    milieu.Velocity(y, x) = static_cast<float>(x - y) * 0.125f;
            }
        }
        for (int table = 1; table <= 5; ++table) {
            milieu.Table(GetParam());
            for (int y = 1; y < 18; ++y) {
                for (int x = 1; x < 24; ++x) {
                    const float start = initial[y * kPlaneSide + x];
                    const float velocity = static_cast<float>(x - y) * 0.125f;
                    if (c.velocityPersists) {
                        ASSERT_EQ(milieu.Velocity(y, x), velocity);
                        // The value moves by the velocity of the same table, so it has already
                        // gained one step after table 1.
                        ASSERT_EQ(milieu.Value(y, x), start + table * velocity);
                    } else {
                        ASSERT_EQ(milieu.Velocity(y, x), 0.0f);
                        // The friction acts before the value moves: with F = 0 the initial
                        // velocity is gone before it can displace the cell even once.
                        ASSERT_EQ(milieu.Value(y, x), start);
                    }
                }
            }
        }
    }
}

TEST_P(TableTest, BoundaryValueNeverChangesAndKeepsPushing) {
    HeldMedium milieu(30, 30);
    milieu->InitK(1.0f);
    milieu->InitF(0.9f);
    milieu->SetValeur(15, 0, 1.0f); // row 15, column 0: on the left edge
    milieu.Table(GetParam());
    // The raised point is an orthogonal neighbour of row 15 in column 1, and a diagonal one of
    // rows 14 and 16.
    EXPECT_FLOAT_EQ(milieu.Velocity(15, 1), kOrthogonalShare);
    EXPECT_FLOAT_EQ(milieu.Velocity(14, 1), kDiagonalShare);
    EXPECT_FLOAT_EQ(milieu.Velocity(16, 1), kDiagonalShare);
    for (int table = 2; table <= 400; ++table) {
        milieu.Table(GetParam());
        ASSERT_EQ(milieu.Value(15, 0), 1.0f) << "table " << table;
        ASSERT_EQ(milieu.Velocity(15, 0), 0.0f) << "table " << table;
    }
    // Damped out, the surface rests against the raised edge point: it is still held up there.
    EXPECT_GT(milieu.Value(15, 1), 0.05f);
    // At rest each interior value equals the average of its neighbours. With one edge point at 1
    // and the rest of the edge at 0, the height therefore falls with the distance from that point
    // but stays above 0.
    EXPECT_GT(milieu.Value(15, 1), milieu.Value(15, 2));
    EXPECT_GT(milieu.Value(15, 2), milieu.Value(15, 5));
    EXPECT_GT(milieu.Value(15, 5), 0.0f);
}

// What the fills and a table write, and what stays zero, for dimensions at and around the
// limits. The boundary ring is raised so that a table has something to spread.
struct DimensionCase {
    // Both are the highest active index, so a plane has dimX + 1 active columns. {0, 0} is a
    // single cell, {1, 1} four cells that are all ring, and {2, 2} the smallest case with an
    // interior cell.
    int dimX;
    int dimY;
};

TEST_P(TableTest, FillsAndTablesStayInsideTheirRegions) {
    const DimensionCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {300, 100}, {510, 510}};
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimensions " << c.dimX << " x " << c.dimY);
        HeldMedium milieu(c.dimX, c.dimY);
        milieu->InitK(0.5f);
        milieu->InitF(0.25f);
        auto active = [&c](int row, int column) { return row <= c.dimY && column <= c.dimX; };
        auto interior = [&c](int row, int column) {
            return row >= 1 && row < c.dimY && column >= 1 && column < c.dimX;
        };
        int tensionCells = 0;
        for (int y = 0; y < kPlaneSide; ++y) {
            for (int x = 0; x < kPlaneSide; ++x) {
                const float inside = active(y, x) ? 1.0f : 0.0f;
                ASSERT_EQ(milieu.Tension(y, x), 0.5f * inside) << "column " << x << " row " << y;
                ASSERT_EQ(milieu.Friction(y, x), 0.25f * inside) << "column " << x << " row " << y;
                // The fill value is not 0, so counting nonzero cells counts the filled ones: 301 ×
                // 101 = 30401 for {300, 100}.
                tensionCells += milieu.Tension(y, x) != 0.0f;
            }
        }
        EXPECT_EQ(tensionCells, (c.dimX + 1) * (c.dimY + 1));

        for (int y = 0; y <= c.dimY; ++y)
            for (int x = 0; x <= c.dimX; ++x)
                if (!interior(y, x))
                    milieu->SetValeur(y, x, 1.0f);
        // Table returns the number of cells it computed, 299 × 99 = 29601 for {300, 100}. The
        // condition is needed because for {0, 0} the bare product would be (-1) × (-1) = 1.
        const int32_t expectedCells = c.dimX >= 2 && c.dimY >= 2 ? (c.dimX - 1) * (c.dimY - 1) : 0;
        EXPECT_EQ(milieu.Table(GetParam()), expectedCells);

        // The ring keeps its values; outside the active region nothing is ever written.
        int moved = 0;
        for (int y = 0; y < kPlaneSide; ++y) {
            for (int x = 0; x < kPlaneSide; ++x) {
                // Tables work on the planes alone and must leave the image untouched. The index
                // has the column first here, but as every cell is expected to be 0, the order does
                // not affect the outcome.
                ASSERT_EQ(milieu->mImage[x * kPlaneSide + y], 0u) << "column " << x << " row " << y;
                if (interior(y, x)) {
                    moved += milieu.Velocity(y, x) != 0.0f;
                    continue;
                }
                const float ring = active(y, x) ? 1.0f : 0.0f;
                ASSERT_EQ(milieu.Value(y, x), ring) << "column " << x << " row " << y;
                ASSERT_EQ(milieu.Velocity(y, x), 0.0f) << "column " << x << " row " << y;
            }
        }
        // After one table exactly the interior cells that touch the ring have moved.
        const int inner = std::max(0, c.dimX - 3) * std::max(0, c.dimY - 3);
        EXPECT_EQ(moved, expectedCells - inner);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, TableTest, ::testing::ValuesIn(AvailableKernels()),
                         KernelParamName);

TEST(Planes, SetValeurTakesTheRowFirst) {
    HeldMedium milieu(20, 20);
    milieu->SetValeur(3, 7, 1.0f);
    // Checks the whole plane, so a write to the transposed cell or a second write elsewhere fails
    // as well.
    for (int i = 0; i < kPlaneCells; ++i)
        ASSERT_EQ(milieu->mValeurs[i], i == 3 * kPlaneSide + 7 ? 1.0f : 0.0f) << "index " << i;
    EXPECT_EQ(milieu->Valeur(3, 7), 1.0f);
    EXPECT_EQ(milieu->Valeur(7, 3), 0.0f);
    // Compares addresses, not values: the pointer must lead into the medium's own plane, laid out
    // row by row.
    EXPECT_EQ(milieu->PlanDesValeurs() + 3 * kPlaneSide + 7, &milieu.Value(3, 7));
}

TEST(Planes, InitMilieuZeroesTheActiveRegionOnly) {
    HeldMedium milieu(12, 9);
    milieu->InitK(2.0f);
    milieu->InitF(0.75f);
    // Fills the planes beyond the active region as well, so that clearing too much would show. The
    // unequal dimensions, 12 and 9, would reveal swapped axes.
    for (int i = 0; i < kPlaneCells; ++i) {
        milieu->mValeurs[i] = 3.0f;
        milieu->mVitesses[i] = 1.0f;
    }
    milieu->InitMilieu();
    for (int y = 0; y < kPlaneSide; ++y) {
        for (int x = 0; x < kPlaneSide; ++x) {
            const bool active = x <= 12 && y <= 9;
            ASSERT_EQ(milieu.Value(y, x), active ? 0.0f : 3.0f) << "column " << x << " row " << y;
            ASSERT_EQ(milieu.Velocity(y, x), active ? 0.0f : 1.0f)
                << "column " << x << " row " << y;
            // The tension set before InitMilieu has to survive it; only values and velocities are
            // reset.
            ASSERT_EQ(milieu.Tension(y, x), active ? 2.0f : 0.0f) << "column " << x << " row " << y;
        }
    }
}

// Bit identity with the literal table, for every kernel, table after table.
class BitIdentityTest : public ::testing::TestWithParam<TableKernel> {};

TEST_P(BitIdentityTest, DropWithFrictionOverHundredTables) {
    HeldMedium milieu(510, 510);
    milieu->InitK(1.0f);
    milieu->InitF(0.999f);
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (dx * dx + dy * dy <= 144)
                milieu->SetValeur(200 + dy, 300 + dx,
                                  static_cast<float>(std::exp(-(dx * dx + dy * dy) / 18.0)));
    // Copied after the drop is in place, so both sides start from the same surface.
    Planes expected(*milieu);
    for (int table = 1; table <= 100; ++table) {
        expected.Table();
        milieu.Table(GetParam());
        // Compared after every table rather than once at the end, so that a failure names the
        // first table that diverged, before the difference has spread.
        const std::string difference = FirstDifference(expected, *milieu);
        ASSERT_TRUE(difference.empty()) << "table " << table << ": " << difference;
    }
}

// Values with exponents 2^-40..2^10, signed zeros and subnormals; K in [0, 2], F in [0.9, 1].
float RandomValue(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<uint32_t> mantissa(0, (1u << 23) - 1);
    std::uniform_int_distribution<uint32_t> sign(0, 1);
    std::uniform_int_distribution<int> exponent(-40, 10);
    const uint32_t signBit = sign(random) << 31;
    // Of ten equally likely kinds, one gives a signed zero, one a subnormal and the other eight a
    // normal number.
    switch (kind(random)) {
    case 0:
        return std::bit_cast<float>(signBit);
    case 1:
        // A zero exponent field with a nonzero mantissa is a subnormal. The lower limit of 1 keeps
        // a drawn mantissa of 0 from turning it into another zero.
        return std::bit_cast<float>(signBit | std::max(1u, mantissa(random)));
    default:
        // The exponent is stored with a bias of 127, so -40..10 becomes 87..137, well inside the
        // range of normal numbers.
        return std::bit_cast<float>(signBit | static_cast<uint32_t>(exponent(random) + 127) << 23 |
                                    mantissa(random));
    }
}

TEST_P(BitIdentityTest, RandomPlanes) {
    const DimensionCase cases[] = {{510, 510}, {256, 256}, {300, 100}};
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> tension(0.0f, 2.0f);
    std::uniform_real_distribution<float> friction(0.9f, 1.0f);
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimensions " << c.dimX << " x " << c.dimY);
        HeldMedium milieu(c.dimX, c.dimY);
        for (int y = 0; y <= c.dimY; ++y) {
            for (int x = 0; x <= c.dimX; ++x) {
                milieu.Value(y, x) = RandomValue(random);
                milieu.Velocity(y, x) = RandomValue(random);
                milieu.Tension(y, x) = tension(random);
                milieu.Friction(y, x) = friction(random);
            }
        }
        // Must follow the filling, as it copies tension and friction along with values and
        // velocities.
        Planes expected(*milieu);
        for (int table = 1; table <= 20; ++table) {
            expected.Table();
            milieu.Table(GetParam());
            const std::string difference = FirstDifference(expected, *milieu);
            ASSERT_TRUE(difference.empty()) << "table " << table << ": " << difference;
        }
        // The comparison means something only while the surface stays finite.
        EXPECT_TRUE(AllFinite(expected.u) && AllFinite(expected.v));
    }
}

// Cells whose new velocity shows a one-ulp change of their double average: each cell's value
// is its average rounded to float, so the velocity is the rounding residue, and a change in the
// average's last bit (another division, another order of the sums) reaches the float result
// for a good share of the cells. Neighbours of mixed magnitudes make the sums round.
TEST_P(BitIdentityTest, CellsThatShowTheLastBitOfTheirAverage) {
    // 300 columns put targets among the last cells of each row, which a vector kernel may
    // treat apart.
    const DimensionCase cases[] = {{510, 510}, {300, 100}};
    std::mt19937 random(7);
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimensions " << c.dimX << " x " << c.dimY);
        HeldMedium milieu(c.dimX, c.dimY);
        // With tension 1 and friction 0 the new velocity is just average minus value, so no
        // earlier velocity can hide the residue.
        milieu->InitK(1.0f);
        milieu->InitF(0.0f);
        for (int y = 0; y <= c.dimY; ++y)
            for (int x = 0; x <= c.dimX; ++x)
                milieu.Value(y, x) = RandomValue(random);
        // Targets three apart: no target is another one's neighbour.
        Planes start(*milieu);
        int targets = 0;
        int sensitive = 0;
        for (int y = 1; y < c.dimY; y += 3) {
            for (int x = 1; x < c.dimX; x += 3) {
                // Read from the copy taken before any target was changed. Since no target
                // neighbours another, these are still the averages the table will find.
                const double average = LiteralAverage(start.u.data(), y * kPlaneSide + x);
                const auto value = static_cast<float>(average);
                milieu.Value(y, x) = value;
                const float exact = LiteralVelocity(average, value, 0.0f, 0.0f, 1.0f);
                // Steps one ulp away from zero for either sign, as average * 2 lies further out on
                // the same side. An average of 0 stays as it is and so does not count as
                // sensitive.
                const double nudged = std::nextafter(average, average * 2);
                sensitive += LiteralVelocity(nudged, value, 0.0f, 0.0f, 1.0f) != exact;
                ++targets;
            }
        }
        // Guards the test itself: with few sensitive cells a kernel that rounds differently could
        // pass. For {510, 510} there are 170 × 170 = 28900 targets, so more than 2890 must react.
        ASSERT_GT(sensitive, targets / 10) << "too few cells would show a one-ulp difference";

        // A new copy is needed, since start still has the values from before the targets were set.
        // One table is enough: it moves the values off their rounded averages, and the prepared
        // sensitivity is lost.
        Planes expected(*milieu);
        expected.Table();
        milieu.Table(GetParam());
        const std::string difference = FirstDifference(expected, *milieu);
        EXPECT_TRUE(difference.empty()) << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BitIdentityTest, ::testing::ValuesIn(AvailableKernels()),
                         KernelParamName);

} // namespace
