// Where the table stays bounded, derived from its stencil and checked on both sides of the
// boundary.
//
// A table is v' = F v + K (A(u) − u), u' = u + v', with A the nine-cell average
// (S + w D) / (4w + 4). On a Fourier mode A(u) = a u, and the highest mode, the checkerboard
// (a cell against its four orthogonal and four diagonal neighbours: −1, +1), has the lowest a,
// (w − 1) / (w + 1), so 1 − a at most 2 / (1 + w). With λ = K (1 − a), one table maps (u, v) by
// [[1 − λ, F], [−λ, F]], whose eigenvalues z solve z² − (1 + F − λ) z + F = 0. For 0 < F ≤ 1
// both lie in the unit disc exactly when 0 ≤ λ ≤ 2 (1 + F). So the surface stays bounded while
//     K < (1 + w)(1 + F) = 1.36 (1 + F),
// and the checkerboard grows table after table beyond it. The panel's range (K up to 2, F up to
// 1) therefore holds diverging settings only where F < 2 / 1.36 − 1 = 0.47.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/medium/Propagation.h"
#include "core/medium/testing/HeldMedium.h"

namespace {

constexpr int kDimension = 64; // its highest mode is within 0.1% of the checkerboard's
constexpr int kTables = 1000;

double Bound(double friction) {
    return (1 + static_cast<double>(kDiagonalWeight)) * (1 + friction);
}

// The largest |value| after the tables, from small noise that holds every mode; infinity once
// the surface has left the floats.
double LargestAfterTables(float tension, float friction) {
    HeldMedium medium(kDimension, kDimension);
    medium.FillUniform(tension, friction);
    uint32_t state = 12345;
    for (int y = 1; y < kDimension; ++y) {
        for (int x = 1; x < kDimension; ++x) {
            state = state * 1664525u + 1013904223u;
            medium.Value(y, x) = 0.01f * (static_cast<float>(state >> 8) / (1 << 24) - 0.5f);
        }
    }
    double largest = 0;
    for (int table = 0; table < kTables; ++table) {
        medium.Table(TableKernel::Auto);
        for (int y = 1; y < kDimension; ++y)
            for (int x = 1; x < kDimension; ++x)
                largest = std::fmax(largest, std::fabs(medium.Value(y, x)));
        if (!std::isfinite(largest))
            return INFINITY;
    }
    return largest;
}

struct StabilityCase {
    float tension;
    float friction;
    bool bounded;
};

TEST(Stability, TheSurfaceStaysBoundedExactlyBelowTheDerivedTension) {
    const StabilityCase cases[] = {
        // The boundary itself, 3% either side of it.
        {static_cast<float>(0.97 * Bound(1.0)), 1.0f, true},
        {static_cast<float>(1.03 * Bound(1.0)), 1.0f, false},
        {static_cast<float>(0.97 * Bound(0.4)), 0.4f, true},
        {static_cast<float>(1.03 * Bound(0.4)), 0.4f, false},
        {static_cast<float>(0.97 * Bound(0.1)), 0.1f, true},
        {static_cast<float>(1.03 * Bound(0.1)), 0.1f, false},
        // Settings the panel accepts.
        {1.0f, 1.0f, true},   // its defaults
        {1.5f, 1.0f, true},   // below 2.72: nothing damps, nothing grows
        {2.0f, 1.0f, true},   // the largest tension, undamped
        {2.0f, 0.5f, true},   // above 0.47 every tension is bounded
        {2.0f, 0.4f, false},  // 2 > 1.36 × 1.4 = 1.904
        {1.5f, 0.05f, false}, // 1.5 > 1.36 × 1.05 = 1.428
    };
    for (const StabilityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tension " << c.tension << ", friction " << c.friction);
        const double largest = LargestAfterTables(c.tension, c.friction);
        // The noise starts below 0.005; bounded, no cell comes near 1 (a hundred times that).
        if (c.bounded)
            EXPECT_LT(largest, 0.5);
        else
            EXPECT_GT(largest, 1e6);
    }
}

} // namespace
