/*
 * Computes a reference table in place on the arrays it is given, with plain stores and no lock:
 * one pass derives every interior velocity through LiteralAverage and LiteralVelocity, the next
 * adds them to the values.
 */
#include "core/medium/testing/LiteralTable.h"

#include "core/medium/Milieu2D.h"

// Reads from i − 513 to i + 513, so i must be an interior cell.
double LiteralAverage(const float* u, int32_t i) {
    const float weight = 0.36f;
    // The order (right, below, left, above) matches NewVelocity; regrouping the additions could
    // round differently.
    const double s = static_cast<double>(u[i + 1]) + static_cast<double>(u[i + kPlaneSide]) +
                     static_cast<double>(u[i - 1]) + static_cast<double>(u[i - kPlaneSide]);
    const double d =
        static_cast<double>(u[i + kPlaneSide + 1]) + static_cast<double>(u[i + kPlaneSide - 1]) +
        static_cast<double>(u[i - kPlaneSide - 1]) + static_cast<double>(u[i - kPlaneSide + 1]);
    return (s + static_cast<double>(weight) * d) / (4.0 * static_cast<double>(weight) + 4.0);
}

float LiteralVelocity(double average, float value, float velocity, float friction, float tension) {
    return static_cast<float>(static_cast<double>(velocity) * static_cast<double>(friction) +
                              (average - static_cast<double>(value)) *
                                  static_cast<double>(tension));
}

int32_t LiteralTable(int32_t dimensionX, int32_t dimensionY, float* u, float* v, const float* k,
                     const float* f) {
    int32_t cells = 0;
    for (int32_t y = 1; y < dimensionY; ++y) {
        for (int32_t x = 1; x < dimensionX; ++x) {
            const int32_t i = y * kPlaneSide + x;
            v[i] = LiteralVelocity(LiteralAverage(u, i), u[i], v[i], f[i], k[i]);
        }
    }
    // Starts only after the velocity pass ends: values updated earlier would leak into the
    // averages of neighbours still to come.
    for (int32_t y = 1; y < dimensionY; ++y) {
        for (int32_t x = 1; x < dimensionX; ++x) {
            const int32_t i = y * kPlaneSide + x;
            u[i] = u[i] + v[i];
            ++cells;
        }
    }
    // Dimensions 4 and 3 give 3 × 2 = 6 cells.
    return cells;
}

int32_t LiteralTable(Milieu2D& milieu) {
    return LiteralTable(milieu.mDimensionX, milieu.mDimensionY, milieu.mValeurs, milieu.mVitesses,
                        milieu.mTensions, milieu.mFrictions);
}
