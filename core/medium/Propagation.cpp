/*
 * Runs one table in scalar C++ directly on the medium's planes, taking each cell's arithmetic from
 * NewVelocity; it takes no lock, so the caller must hold mSem.
 */
#include "core/medium/Propagation.h"

// The ring holds old values widened to double; see Propagation.h for why the sweep is fused.
int32_t PropagePlain(Milieu2D& milieu) {
    const int32_t dimX = milieu.mDimensionX;
    const int32_t dimY = milieu.mDimensionY;
    // No interior cell exists below 2; without this test, dimensions 0 and 0 would return (−1) ×
    // (−1) = 1.
    if (dimX < 2 || dimY < 2)
        return 0;

    double ring[3][kPlaneSide];
    auto widen = [&](int32_t row) {
        const float* line = milieu.mValeurs + row * kPlaneSide;
        double* wide = ring[row % 3];
        for (int32_t x = 0; x <= dimX; ++x)
            wide[x] = line[x];
    };

    widen(0);
    widen(1);
    for (int32_t y = 1; y < dimY; ++y) {
        // Overwrites row y − 2, which no later cell needs: at y = 3, row 4 replaces row 1 in slot
        // 1.
        widen(y + 1);
        const double* above = ring[(y - 1) % 3];
        const double* here = ring[y % 3];
        const double* below = ring[(y + 1) % 3];
        const int32_t row = y * kPlaneSide;
        float* values = milieu.mValeurs + row;
        float* velocities = milieu.mVitesses + row;
        const float* tensions = milieu.mTensions + row;
        const float* frictions = milieu.mFrictions + row;
        for (int32_t x = 1; x < dimX; ++x) {
            const float velocity =
                NewVelocity(above, here, below, x, velocities[x], frictions[x], tensions[x]);
            velocities[x] = velocity;
            StoreValue(values[x], values[x] + velocity);
        }
    }
    return (dimX - 1) * (dimY - 1);
}
